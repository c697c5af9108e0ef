#pragma once

#include "shared/TempoMap.h"

#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace orvantide::app
{
/** A warped clip's markers and where its window lies in the Set, for thinBeatPointsByTime. */
struct WarpWindow
{
    /** (position in the clip's beats, position in the audio file in seconds), in order. */
    std::vector<std::pair<double, double>> markers;
    /** In clip beats; not a number when the clip has no window. */
    double windowStart = std::numeric_limits<double>::quiet_NaN();
    /** The clip's start in the Set, in beats. */
    double clipStart = 0.0;
    double windowLength = 0.0;
    /** The Set's tempo, used when the tempo map is absent or empty. */
    double tempo = 120.0;
    const shared::orvedit::TempoMap* tempoMap = nullptr;
};

/** The level step in dB at a position of the clip's audio (seconds); 1000 when it cannot be
    measured. */
using LevelProbe = std::function<double (double audioSeconds)>;

/** The markers with the weak ones removed that lie close together in Set time and on the
    straight line through their neighbours, so an editor is not handed a marker per transient
    of a crowded warp. The first and last markers and those outside the window always stay.
    Keeps no state; any thread. */
std::vector<std::pair<double, double>> thinBeatPointsByTime (const WarpWindow& window,
                                                             const LevelProbe& levelStepDb);
} // namespace orvantide::app
