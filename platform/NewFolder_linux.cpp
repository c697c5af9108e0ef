#include "platform/NewFolder.h"

#include <cerrno>
#include <sys/stat.h>

namespace orvantide::platform
{
namespace
{
    bool isFolder (const std::string& path)
    {
        struct stat info
        {
        };
        return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }
} // namespace

bool createFoldersWritableByOwnerOnly (const std::string& utf8Path)
{
    if (utf8Path.empty())
        return false;

    // Outermost first: each missing folder is made by this call, so each gets the mode.
    std::string::size_type end = 0;

    do
    {
        end = utf8Path.find ('/', end + 1);
        const auto folder = utf8Path.substr (0, end);

        if (folder.back() != '/' && ! isFolder (folder) && ::mkdir (folder.c_str(), 0755) != 0
            && errno != EEXIST)
            return false;
    } while (end != std::string::npos);

    return isFolder (utf8Path);
}
} // namespace orvantide::platform
