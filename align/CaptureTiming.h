#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace orvantide::align
{
/** The four delays of the VocAlign capture sequence, in milliseconds. */
struct CaptureTiming
{
    std::uint32_t editorPaintMs = 400;  ///< after the aligner window opened, before the hand-over
    std::uint32_t selectionMs = 100;    ///< after the hand-over, before the first lane
    std::uint32_t settleMs = 400;       ///< between selecting a lane's target and pressing Capture
    std::uint32_t betweenLanesMs = 400; ///< after the Guide lane, before the Dub lane
    bool fromFile = false;              ///< at least one value came from "capture-timing.json"
};

/** The capture delays from "capture-timing.json" in the data root: each of the four keys whose
    value is a number is taken, clamped to 50..5000 ms; missing or non-numeric keys keep their
    defaults, and a missing or unreadable file gives the defaults. */
CaptureTiming loadCaptureTiming (const juce::File& dataRoot);
} // namespace orvantide::align
