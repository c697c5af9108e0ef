#include "platform/NewFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvantide::platform
{
NewFile createNewFile (const std::string& utf8Path)
{
    if (utf8Path.empty())
        return {};

    // O_EXCL refuses any name that exists, a link included (even one that leads nowhere);
    // O_NOFOLLOW states the same for the last element. The mode goes through the umask.
    int descriptor = -1;
    do
        descriptor =
            ::open (utf8Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor >= 0)
        return { NewFileOutcome::created, descriptor };

    return { errno == EEXIST || errno == ELOOP ? NewFileOutcome::pathTaken : NewFileOutcome::failed, -1 };
}

bool keepWritableByOwnerOnly (const std::string& utf8Path)
{
    // Opened as itself (no link followed), then changed through the descriptor.
    const int descriptor = ::open (utf8Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);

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

NewFileOutcome claimNewFile (const std::string& utf8Path)
{
    const auto file = createNewFile (utf8Path);
    if (file.descriptor >= 0)
        ::close (file.descriptor);
    return file.outcome;
}
} // namespace orvantide::platform
