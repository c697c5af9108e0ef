#include "platform/RegularFileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvantide::platform
{
namespace
{
    bool isLargerThan (off_t size, std::size_t maximumBytes)
    {
        return size < 0 || static_cast<unsigned long long> (size) > maximumBytes;
    }

    /** The file's bytes, read to its end; tooLarge as soon as more than the limit arrived. */
    RegularFileRead readOpened (int descriptor, std::size_t maximumBytes)
    {
        RegularFileRead result;
        char buffer[16384];

        for (;;)
        {
            const auto n = ::read (descriptor, buffer, sizeof (buffer));

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
                return { RegularFileReadOutcome::failed, {} };

            if (n == 0)
                break;

            if (result.bytes.size() + static_cast<std::size_t> (n) > maximumBytes)
                return { RegularFileReadOutcome::tooLarge, {} };

            result.bytes.append (buffer, static_cast<std::size_t> (n));
        }

        result.outcome = RegularFileReadOutcome::read;
        return result;
    }
} // namespace

RegularFileRead readRegularFile (const std::string& utf8Path, std::size_t maximumBytes)
{
    if (utf8Path.empty())
        return { RegularFileReadOutcome::missing, {} };

    // Looked at before it is opened, so that no device is ever opened; stat follows links.
    struct stat seen
    {
    };

    if (::stat (utf8Path.c_str(), &seen) != 0)
        return { errno == ENOENT || errno == ENOTDIR ? RegularFileReadOutcome::missing
                                                     : RegularFileReadOutcome::failed,
                 {} };

    if (! S_ISREG (seen.st_mode))
        return { RegularFileReadOutcome::notRegular, {} };

    if (isLargerThan (seen.st_size, maximumBytes))
        return { RegularFileReadOutcome::tooLarge, {} };

    // Something else may take the name in between: O_NONBLOCK keeps the open of a FIFO from
    // waiting for a writer, and the descriptor itself is checked again.
    int descriptor = -1;

    do
        descriptor = ::open (utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
        return { errno == ENOENT ? RegularFileReadOutcome::missing : RegularFileReadOutcome::failed, {} };

    struct stat opened
    {
    };
    RegularFileRead result;

    if (::fstat (descriptor, &opened) != 0)
        result.outcome = RegularFileReadOutcome::failed;
    else if (! S_ISREG (opened.st_mode))
        result.outcome = RegularFileReadOutcome::notRegular;
    else if (isLargerThan (opened.st_size, maximumBytes))
        result.outcome = RegularFileReadOutcome::tooLarge;
    else
        result = readOpened (descriptor, maximumBytes);

    ::close (descriptor);
    return result;
}
} // namespace orvantide::platform
