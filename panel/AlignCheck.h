#pragma once

#include "panel/PanelWave.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace orvantide::panel
{
/** The built-in aligner's last result as the TELVA panel's aligned screen checks it. */
struct AlignCheck
{
    /** One Dub of the last job. */
    struct Result
    {
        /** The Dub's name as the TELVA session records it (compared with a Dub row's track). */
        juce::String name;
        /** The Dub file the engine read and the file it wrote. */
        PanelWave dubWave;
        PanelWave alignedWave;
        /** The engine did not leave the Dub as it was. */
        bool moved = false;
        float maxShiftMs = 0.0f;
        /** Number pairs the waveform painter marks on the aligned wave. */
        std::vector<std::pair<double, double>> marks;
    };

    /** The Guide file, from 0 to 1, no colour, no warp points. */
    PanelWave guideWave;
    std::vector<Result> results;

    /** The first result of that name, or null. */
    const Result* findDub (const juce::String& name) const
    {
        for (const auto& result : results)
            if (result.name == name)
                return &result;

        return nullptr;
    }
};
} // namespace orvantide::panel
