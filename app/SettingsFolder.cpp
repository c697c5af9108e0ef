#include "app/SettingsFolder.h"

namespace
{
    bool holdsDiscoveryFiles (const juce::File& folder)
    {
        return folder.getChildFile ("integration-settings.json").existsAsFile()
               || folder.getChildFile ("discovery-cache.json").existsAsFile();
    }
}

juce::File integrationSettingsFolderIn (const juce::File& applicationDataFolder)
{
    const auto current = applicationDataFolder.getChildFile ("Orvantide");
    const auto legacy = applicationDataFolder.getChildFile ("Quendale");
    return holdsDiscoveryFiles (legacy) && ! holdsDiscoveryFiles (current) ? legacy : current;
}

juce::File integrationSettingsFolder()
{
    return integrationSettingsFolderIn (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}
