#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::app
{
/** The program's own settings folder in the user's application-data folder: "Orvantide", or
    the legacy "Quendale" while that holds "integration-settings.json" or
    "discovery-cache.json" as a file and "Orvantide" holds neither. Creates nothing.
    It holds the discovery files, the first-run and setup markers, the update checker's state
    and the "diagnostics" folder. [any thread] */
juce::File integrationSettingsFolder();

/** The user's application-data folder (Windows: %APPDATA% when it names a folder, else the
    shell's roaming application data; Linux: ~/.config or $XDG_CONFIG_HOME). [any thread] */
juce::File userApplicationDataFolder();

/** The same rule under a given application-data folder. */
juce::File integrationSettingsFolderIn (const juce::File& applicationDataFolder);
} // namespace orvantide::app
