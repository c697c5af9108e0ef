#pragma once

#include "shared/TempoMap.h"

#include <utility>
#include <vector>

namespace orvantide::ara
{
/** A tempo map from (beat, seconds) pairs: a constant segment from each kept pair to the next
    (a pair is kept when both values are finite and, after the first, both rise strictly),
    equal constant segments merged, signatures 4/4 at beat 0. Without two kept pairs the map
    has no segments, which means "no usable tempo". */
shared::orvedit::TempoMap tempoMapFromBeatTimes (const std::vector<std::pair<double, double>>& beatSeconds);

/** A tempo map from (beat, bpm) points: linear ramps between points in beat order, starting
    at beat 0 (interpolated when the first point lies later), seconds from 0, equal constant
    segments merged, signatures 4/4 at beat 0. */
shared::orvedit::TempoMap tempoMapFromTempoPoints (std::vector<std::pair<double, double>> beatBpm);
} // namespace orvantide::ara
