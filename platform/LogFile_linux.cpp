/*
 * Appends bytes to a log through POSIX calls and caps its size by emptying it or by keeping its
 * newer half. Both variants create the folders, open the file without following a link, check its
 * type and owner, shrink it if needed, write and close. The checks use the open descriptor, so the
 * file checked is the file written.
 */
#include "platform/LogFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvantide::platform
{
namespace
{
    /** Makes every missing folder above the file, for this user only. */
    void createParentFolders (const std::string& path)
    {
        // Starting at index 1 skips the root slash: "/a/b/log" makes "/a", then "/a/b".
        for (auto slash = path.find ('/', 1); slash != std::string::npos; slash = path.find ('/', slash + 1))
        {
            const auto folder = path.substr (0, slash);

            if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
                return;
        }
    }

    bool writeAll (int handle, const std::string& bytes)
    {
        std::size_t written = 0;

        while (written < bytes.size())
        {
            // A write may take only part of the bytes; the loop goes on from the first unwritten
            // one.
            const auto result = ::write (handle, bytes.data() + written, bytes.size() - written);

            if (result < 0 && errno == EINTR)
                continue;

            if (result <= 0)
                return false;

            written += (std::size_t) result;
        }

        return true;
    }
} // namespace

bool appendToLogFile (const std::string& path, const std::string& bytes, std::int64_t maxBytes)
{
    if (path.empty())
        return false;

    createParentFolders (path);

    const int handle =
        ::open (path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);

    if (handle < 0)
        return false;

    struct stat facts
    {
    };
    bool ok = ::fstat (handle, &facts) == 0 && S_ISREG (facts.st_mode) && facts.st_uid == ::geteuid();

    if (ok && facts.st_size > maxBytes)
        ok = ::ftruncate (handle, 0) == 0;

    // O_APPEND puts each write at the current end, which is 0 after the truncation.
    ok = ok && writeAll (handle, bytes);
    ::close (handle);
    return ok;
}

bool appendToLogFileKeepingNewerHalf (const std::string& path,
                                      const std::string& bytes,
                                      std::int64_t maxBytes)
{
    if (path.empty())
        return false;

    createParentFolders (path);

    const int handle = ::open (path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);

    if (handle < 0)
        return false;

    struct stat facts
    {
    };
    bool ok = ::fstat (handle, &facts) == 0 && S_ISREG (facts.st_mode) && facts.st_uid == ::geteuid();
    auto size = (std::int64_t) facts.st_size;

    if (ok && size > maxBytes)
    {
        // With 1000 bytes and a cap of 900, the last 500 are read; a first line end at index 19
        // leaves 480.
        const auto middle = size / 2;
        std::string tail ((std::size_t) (size - middle), '\0');
        const auto read = ::pread (handle, tail.data(), tail.size(), (off_t) middle);
        tail.resize (read > 0 ? (std::size_t) read : 0);
        const auto kept = linesAfterFirstBreak (tail);
        ok = ::ftruncate (handle, 0) == 0
             && (kept.empty() || ::pwrite (handle, kept.data(), kept.size(), 0) == (ssize_t) kept.size());
        size = (std::int64_t) kept.size();
    }

    // The file is opened without O_APPEND and pwrite does not move the offset, so without this
    // seek the bytes would overwrite the start.
    ok = ok && ::lseek (handle, (off_t) size, SEEK_SET) >= 0 && writeAll (handle, bytes);
    ::close (handle);
    return ok;
}
} // namespace orvantide::platform
