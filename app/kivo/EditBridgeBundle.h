#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace orvantide::app
{
/** Where the KIVO Bridge plug-in lies: the bundle the program brings with it, and the two
    places an installed copy goes. */
namespace editbridge
{
    inline constexpr const char* bundleName = "Orvantide KIVO Bridge.vst3";

    /** The bundle beside the program; else the one a build tree keeps in
        "EditBridge_artefacts/Release/VST3" below the folder three levels up from the program;
        else none. */
    juce::File bundledEditBridgePath (const juce::File& programFile);

    /** The installed copy for every user, then the one for this user alone; a place that cannot
        be found is an empty file. */
    std::array<juce::File, 2> installedEditBridgePaths();

    /** Whether either installed copy exists. [any thread] */
    bool isEditBridgeInstalled();
} // namespace editbridge
} // namespace orvantide::app
