/*
 * Decides by a case-sensitive prefix test whether an executable file name counts as Live's.
 */
#include "platform/LiveWindowAccess.h"

namespace orvantide::platform
{
bool isLiveExecutableName (const std::string& executableName)
{
    static const std::string prefix = "Ableton Live";
    return executableName.size() > 11 && executableName.compare (0, prefix.size(), prefix) == 0;
}
} // namespace orvantide::platform
