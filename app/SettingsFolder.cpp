#include "app/SettingsFolder.h"

namespace orvantide::app
{
namespace
{
    bool holdsDiscoveryFiles (const juce::File& folder)
    {
        return folder.getChildFile ("integration-settings.json").existsAsFile()
               || folder.getChildFile ("discovery-cache.json").existsAsFile();
    }
} // namespace

juce::File integrationSettingsFolderIn (const juce::File& applicationDataFolder)
{
    const auto current = applicationDataFolder.getChildFile ("Orvantide");
    const auto legacy = applicationDataFolder.getChildFile ("Quendale");
    return holdsDiscoveryFiles (legacy) && ! holdsDiscoveryFiles (current) ? legacy : current;
}

bool createFolderBesideOtherThreads (const juce::File& folder)
{
    // Each lost race means the other thread made a folder of the path: a few tries cover any
    // path of the settings folder's depth.
    for (int attempt = 0; attempt < 16; ++attempt)
        if (folder.createDirectory().wasOk() || folder.isDirectory())
            return true;

    return false;
}

juce::File integrationSettingsFolder() { return integrationSettingsFolderIn (userApplicationDataFolder()); }

juce::File userApplicationDataFolder()
{
#if JUCE_WINDOWS
    // Windows gives every program of the user %APPDATA% (the roaming application data); it is
    // taken when it names a folder, so that it can be pointed elsewhere, as the tests do.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("APPDATA", {});
    if (juce::File::isAbsolutePath (fromEnvironment) && juce::File (fromEnvironment).isDirectory())
        return juce::File (fromEnvironment);
#endif
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
} // namespace orvantide::app
