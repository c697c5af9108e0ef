#pragma once

#include <cstdint>

/** The four delays of the VocAlign capture sequence, in milliseconds. */
struct CaptureTiming
{
    std::uint32_t editorPaintMs = 400;  ///< after the aligner window opened, before the hand-over
    std::uint32_t selectionMs = 100;    ///< after the hand-over, before the first lane
    std::uint32_t settleMs = 400;       ///< between selecting a lane's target and pressing Capture
    std::uint32_t betweenLanesMs = 400; ///< after the Guide lane, before the Dub lane
    bool fromFile = false;              ///< at least one value came from "capture-timing.json"
};
