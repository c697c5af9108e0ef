#pragma once

#include "align/engine/SignalAnalysis.h"

#include <cstdint>

namespace orvantide::align::engine
{
/** How far the whole Dub lies from the Guide, estimated before the path search, which only
    looks within its band. The two onset envelopes (the spectral flux of the Active frames) are
    cross-correlated over every lag at which the takes overlap enough; when the best lag lies
    out of the band, stretches of the Guide confirm it one by one, so that neither a Dub whose
    timing drifts nor a chance match of the whole take decides on its own. */
struct TakeOffset
{
    bool found = false;             // both takes had onsets to compare
    std::int64_t lagFrames = 0;     // Dub frame minus Guide frame at the best correlation
    double seconds = 0.0;           // the same in seconds
    double correlation = 0.0;       // of the two envelopes at that lag, -1..1
    std::int32_t bandHalfWidth = 0; // frames either side of equal times that the band reaches
    int stretchesBeyond = 0;        // stretches of the Guide whose own best lag lies beyond the band
    int stretchesInside = 0;        // and within it
};

/** Lags at which the takes share fewer frames than this, or than this part of the shorter
    take, are not compared: a few syllables match anywhere. */
inline constexpr std::int64_t takeOffsetMinimumOverlapFrames = 300;
inline constexpr double takeOffsetMinimumOverlapShare = 0.4;

/** The confirming stretches: 3 s of the Guide every second, searched within the band and
    within 1 s of the whole take's lag. A stretch counts only where its best correlation is
    clear and when it can see the whole take's lag with some room either side. */
inline constexpr std::int64_t takeOffsetStretchFrames = 300;
inline constexpr std::int64_t takeOffsetStretchHop = 100;
inline constexpr std::int64_t takeOffsetStretchReach = 100;
inline constexpr std::int64_t takeOffsetStretchRoom = 10;
inline constexpr double takeOffsetClearCorrelation = 0.6;

/** A Dub lies beyond the band when at least this many stretches say so, and at least twice as
    many as say it lies within. */
inline constexpr int takeOffsetStretchesNeeded = 2;

/** Estimates the offset of the Dub for a band of +-bandHalfWidth frames; not found when either
    take has no onset. Three transforms of both takes' frames, plus the stretches only when the
    best lag lies out of the band: small next to the path search. [worker thread] */
TakeOffset
estimate_take_offset (const SignalAnalysis& guide, const SignalAnalysis& dub, std::int32_t bandHalfWidth);

/** True when the estimate puts the Dub out of reach of the band it was made for. */
bool lies_beyond_band (const TakeOffset& offset);
} // namespace orvantide::align::engine
