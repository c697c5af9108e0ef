#include "platform/FileLinks.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orvantide::platform
{
bool pathHasForeignLink (const std::string& utf8Path)
{
    const auto user = ::getuid();

    // Every prefix ending before a "/" and the whole path: each element as the path names it.
    for (std::size_t end = 1; end <= utf8Path.size(); ++end)
    {
        if (end < utf8Path.size() && utf8Path[end] != '/')
            continue;

        struct stat info
        {
        };

        if (::lstat (utf8Path.substr (0, end).c_str(), &info) != 0)
            return false;

        if (S_ISLNK (info.st_mode) && info.st_uid != user && info.st_uid != 0)
            return true;
    }

    return false;
}
} // namespace orvantide::platform
