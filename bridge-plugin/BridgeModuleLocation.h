#pragma once

#include <string>

namespace orvantide::bridge
{
/** Where the Bridge's module was loaded from, which tells the window whether Live may have
    loaded an old copy from the user's own plug-in folder. Both values are worked out once per
    process. [message thread] */
struct BridgeModuleLocation
{
    /** The full path of the plug-in's own module file (empty when the system does not say). */
    static const std::string& modulePath();

    /** The module lies in the per-user plug-in folder. */
    static bool loadedFromUserFolder();

    /** The per-user VST3 folder: "Programs/Common/VST3" below the local application-data folder
        on Windows, "~/.vst3" on Linux. */
    static std::string userPluginFolder();

    /** True when the module path lies anywhere inside the folder; false when either is empty.
        Case is ignored where the system's file names ignore it. Pure. */
    static bool isInsideFolder (const std::string& modulePath, const std::string& folder);
};
} // namespace orvantide::bridge
