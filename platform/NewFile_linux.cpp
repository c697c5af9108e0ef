#include "platform/NewFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvantide::platform
{
NewFile createNewFile (const std::string& utf8Path, NewFileAccess access)
{
    if (utf8Path.empty())
        return {};

    // O_EXCL refuses any name that exists, a link included (even one that leads nowhere);
    // O_NOFOLLOW states the same for the last element. The mode goes through the umask.
    const mode_t mode = access == NewFileAccess::writableByOwnerOnly ? 0644 : 0666;
    int descriptor = -1;
    do
        descriptor =
            ::open (utf8Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor >= 0)
    {
        noteNewFileCreated (utf8Path);
        return { NewFileOutcome::created, descriptor };
    }

    return { errno == EEXIST || errno == ELOOP ? NewFileOutcome::pathTaken : NewFileOutcome::failed, -1 };
}

bool keepWritableByOwnerOnly (const std::string& utf8Path)
{
    // Opened as itself (no link followed) and without waiting (a FIFO's open would wait for a
    // writer), checked, then changed through the descriptor.
    const int descriptor =
        ::open (utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);

    if (descriptor < 0)
        return false;

    struct stat info
    {
    };
    bool done = ::fstat (descriptor, &info) == 0 && S_ISREG (info.st_mode);

    if (done)
    {
        const auto mode =
            ((info.st_mode & 0777) & ~static_cast<mode_t> (S_IWGRP | S_IWOTH)) | S_IRUSR | S_IWUSR;
        done = (info.st_mode & 0777) == mode || ::fchmod (descriptor, mode) == 0;
    }

    ::close (descriptor);
    return done;
}

bool writeToNewFile (int descriptor, const void* data, std::size_t bytes)
{
    const auto* next = static_cast<const char*> (data);

    while (bytes > 0)
    {
        const auto written = ::write (descriptor, next, bytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        next += written;
        bytes -= static_cast<std::size_t> (written);
    }

    return true;
}

bool seekInNewFile (int descriptor, std::int64_t position)
{
    return position >= 0 && ::lseek (descriptor, static_cast<off_t> (position), SEEK_SET) == position;
}

bool syncNewFileToDisk (int descriptor)
{
    int result = -1;
    do
        result = ::fsync (descriptor);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool closeNewFile (int descriptor)
{
    // The descriptor is gone even when close reports an error (a write the system took but could
    // not complete), so it is never retried: the error counts as a failed write.
    return ::close (descriptor) == 0;
}

bool newFileIsStillAt (int descriptor, const std::string& utf8Path)
{
    struct stat written
    {
    };
    struct stat named
    {
    };
    return ::fstat (descriptor, &written) == 0 && ::lstat (utf8Path.c_str(), &named) == 0
           && S_ISREG (named.st_mode) && written.st_dev == named.st_dev && written.st_ino == named.st_ino;
}

NewFileOutcome claimNewFile (const std::string& utf8Path, NewFileAccess access)
{
    const auto file = createNewFile (utf8Path, access);
    if (file.descriptor >= 0)
        ::close (file.descriptor);
    return file.outcome;
}
} // namespace orvantide::platform
