#pragma once

#include "panel/PanelPlacement.h"
#include "panel/PanelPrefs.h"

#include <juce_core/juce_core.h>

#include <array>

namespace orvantide::panel
{
/** The three small files in the application-data folder that the floating panels keep
    between runs: whether they are on, their preferences, and each panel's place and scale.
    Files are indented JSON with "\r\n" line ends, written whole beside the target and moved
    over it. A file that exists but cannot be read is put aside under a new name and read as
    the defaults, so that the next save never overwrites what the user may want back.
    [message thread] */
namespace settingsfiles
{
    inline constexpr const char* enabledFileName = "native-panels.json";
    inline constexpr const char* preferencesFileName = "native-panel-preferences.json";
    inline constexpr const char* placementFileName = "native-panel-placement.json";

    /** False only when "native-panels.json" is at most 4096 bytes, parses, and holds the
        boolean "enabled" false. The program never writes this file. */
    bool readPanelsEnabled (const juce::File& dataFolder);

    /** The preferences in the file, the defaults for anything missing or unreadable. */
    PanelPrefs loadPreferences (const juce::File& dataFolder);
    PanelPrefs preferencesFromJson (const juce::var& json);
    juce::String preferencesText (const PanelPrefs& prefs);
    bool savePreferences (const juce::File& dataFolder, const PanelPrefs& prefs);

    /** KIVO first, then TELVA. */
    using Placements = std::array<placement::Remembered, 2>;

    Placements loadPlacement (const juce::File& dataFolder);
    Placements placementFromJson (const juce::var& json);
    juce::String placementText (const Placements& placements);
    bool savePlacement (const juce::File& dataFolder, const Placements& placements);

    /** The object in indented form with "\r\n" line ends. */
    juce::String panelFileText (const juce::var& object);
} // namespace settingsfiles
} // namespace orvantide::panel
