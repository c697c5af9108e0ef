/*
 * Lets realpath resolve the path, after refusing relative ones, which would otherwise depend on
 * the current folder.
 */
#include "platform/RealPath.h"

#include <climits>
#include <cstdlib>

namespace orvantide::platform
{
std::string realPathOf (const std::string& utf8Path)
{
    if (utf8Path.empty() || utf8Path.front() != '/')
        return {};

    char resolved[PATH_MAX];
    return ::realpath (utf8Path.c_str(), resolved) != nullptr ? std::string (resolved) : std::string();
}
} // namespace orvantide::platform
