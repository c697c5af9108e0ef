/*
 * Decides from plain strings whether an application is Live, and cuts the file name out of a path.
 */
#include "platform/PanelWindow.h"

namespace orvantide::platform
{
namespace
{
    bool startsWith (const std::string& text, const char* prefix) { return text.rfind (prefix, 0) == 0; }
} // namespace

bool isLiveApp (const std::string& appId, const std::string& processName)
{
    // The space in "Live " keeps a name such as "Livestream" out.
    return startsWith (appId, "com.ableton.live") || processName == "Live"
           || startsWith (processName, "Live ") || startsWith (processName, "Ableton Live");
}

std::string processNameFromPath (const std::string& path)
{
    const auto slash = path.find_last_of ("/\\");
    return slash == std::string::npos ? path : path.substr (slash + 1);
}
} // namespace orvantide::platform
