/*
 * Leaves the check and the creation to one open call with O_CREAT and O_EXCL, so no other process
 * can slip in between.
 */
#include "platform/ExclusiveFileCreation.h"

#include <fcntl.h>
#include <unistd.h>

namespace orvantide::platform
{
    bool createFileExclusively (const std::string& path)
    {
        const int descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (descriptor < 0)
            return false;

        return ::close (descriptor) == 0;
    }
} // namespace orvantide::platform
