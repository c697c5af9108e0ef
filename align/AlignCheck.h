#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace orvantide::align
{
/** The built-in aligner's last result as the TELVA panel's aligned screen checks it: the files
    the engine read and wrote, each drawn whole, and what it did to each Dub. A plain value. */
struct AlignCheck
{
    /** One Dub of the last job. */
    struct Result
    {
        /** The Dub's name as the TELVA session records it (compared with a Dub row's track). */
        juce::String name;
        /** The Dub file the engine read and the file it wrote. */
        juce::String dubFile;
        juce::String alignedFile;
        /** The engine did not leave the Dub as it was. */
        bool moved = false;
        float maxShiftMs = 0.0f;
        /** Number pairs the waveform painter marks on the aligned wave. */
        std::vector<std::pair<double, double>> marks;
    };

    /** The Guide file. */
    juce::String guideFile;
    std::vector<Result> results;

    /** The first result of that name, or null. */
    const Result* findDub (const juce::String& name) const;
};
} // namespace orvantide::align
