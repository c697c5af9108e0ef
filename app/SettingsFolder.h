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

/** Makes the folder and those above it while another thread may be making the same ones (the
    plug-in scan writes its cache into the settings folder on its own thread): the framework
    gives up on the whole path when a folder of it appeared under it meanwhile, so a failed
    attempt is made again. True when the folder exists. [any thread] */
bool createFolderBesideOtherThreads (const juce::File& folder);
} // namespace orvantide::app
