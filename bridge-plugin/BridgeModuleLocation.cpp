/*
 * Finds the file this code was loaded from and tells whether it lies below the user's own VST3
 * folder, by comparing the two paths; an unknown path comes out as an empty string and the answer
 * as false.
 */
#include "bridge-plugin/BridgeModuleLocation.h"

#include <juce_core/juce_core.h>

namespace orvantide::bridge
{
const std::string& BridgeModuleLocation::modulePath()
{
    // Inside a plug-in JUCE answers with the module's own file (the DLL or the shared object
    // that holds this code), not the host's.
    static const std::string path =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    return path;
}

bool BridgeModuleLocation::loadedFromUserFolder()
{
    static const bool inside = isInsideFolder (modulePath(), userPluginFolder());
    return inside;
}

std::string BridgeModuleLocation::userPluginFolder()
{
#if JUCE_WINDOWS
    const auto base = juce::File::getSpecialLocation (juce::File::windowsLocalAppData);

    // Without this check the folder would be built on an empty base and no longer be absolute.
    if (base.getFullPathName().isEmpty())
        return {};

    return base.getChildFile ("Programs")
        .getChildFile ("Common")
        .getChildFile ("VST3")
        .getFullPathName()
        .toStdString();
#else
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    if (home.getFullPathName().isEmpty())
        return {};

    return home.getChildFile (".vst3").getFullPathName().toStdString();
#endif
}

bool BridgeModuleLocation::isInsideFolder (const std::string& module, const std::string& folder)
{
    // juce::File expects absolute paths, so others are refused before one is constructed.
    if (module.empty() || folder.empty() || ! juce::File::isAbsolutePath (module)
        || ! juce::File::isAbsolutePath (folder))
        return false;

    // Compares parent folders, not text prefixes: a module in "/home/u/.vst3-old" is not inside
    // "/home/u/.vst3".
    return juce::File (module).isAChildOf (juce::File (folder));
}
} // namespace orvantide::bridge
