#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::align
{
/** The progress of a built-in alignment of several Dubs, as the TELVA panel shows it. The
    engine's run fills it; a plain value. */
struct AlignProgressView
{
    /** The Dubs in job order. */
    juce::StringArray dubLabels;
    /** Per Dub: 0 waiting, 1 running, 2 finished (aligned), 3 failed (left as it was). */
    std::vector<int> states;
    /** The seconds the first finished Dub took, an estimate until one finished. Paces the bar. */
    double paceSeconds = 0.0;
    /** The Dub running now, or -1. */
    int runningIndex = -1;
    /** Per Dub: the engine changed it. */
    std::vector<bool> changed;
};
} // namespace orvantide::align
