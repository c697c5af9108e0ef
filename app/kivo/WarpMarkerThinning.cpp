/*
 * Thins a crowded warp by walking neighbouring marker pairs from left to right and deleting one of
 * a pair that lies close together in Set time, has a small level step and sits almost on the line
 * through its neighbours. The lambdas read the shrinking `markers` list itself, so each test after
 * a deletion sees the new neighbours.
 */
#include "app/kivo/WarpMarkerThinning.h"

#include <algorithm>
#include <cmath>

namespace orvantide::app
{
namespace
{
    constexpr double closeInSetSeconds = 0.2;
    constexpr double lineSlackSeconds = 0.04;
    constexpr double weakStepDb = 6.0;
    constexpr double removableStepDb = 9.0;
    constexpr double clearlyWeakerDb = 1.5;
} // namespace

std::vector<std::pair<double, double>> thinBeatPointsByTime (const WarpWindow& window,
                                                             const LevelProbe& levelStepDb)
{
    auto markers = window.markers;

    if (markers.size() < 2)
        return markers;

    const auto windowEnd = window.windowStart + window.windowLength;
    const auto useMap = window.tempoMap != nullptr && ! window.tempoMap->segments.empty();

    const auto setSeconds = [&] (double clipBeat)
    {
        // With the window at beat 4 and the clip at Set beat 32, clip beat 6 is Set beat 34, which
        // is 17 s at a steady 120 BPM.
        const auto setBeat = clipBeat - window.windowStart + window.clipStart;
        return useMap ? window.tempoMap->beatsToSeconds (setBeat) : setBeat * 60.0 / window.tempo;
    };

    const auto isRemovable = [&] (size_t k)
    {
        // Markers exactly on a window edge stay. A window start that is not a number fails both
        // comparisons, so nothing is removed.
        const auto beat = markers[k].first;
        return k != 0 && k + 1 != markers.size() && beat > window.windowStart && beat < windowEnd;
    };

    const auto strengthOf = [&] (size_t k)
    { return isRemovable (k) ? levelStepDb (markers[k].second) : std::numeric_limits<double>::infinity(); };

    // How far a marker lies, in audio seconds, from the straight line through its neighbours.
    const auto offLine = [&] (size_t k)
    {
        const auto& [b0, a0] = markers[k - 1];
        const auto& [b2, a2] = markers[k + 1];

        if (! (b2 != b0))
            return std::numeric_limits<double>::infinity();

        // Between (4, 2.0) and (8, 4.0) the line gives 2.5 s at beat 5: a marker at 2.53 s may go,
        // one at 2.56 s stays.
        const auto onLine = a0 + (a2 - a0) * (markers[k].first - b0) / (b2 - b0);
        return std::abs (markers[k].second - onLine);
    };

    size_t i = 0;

    while (i + 1 < markers.size())
    {
        const auto first = i, second = i + 1;

        if (markers[second].first <= window.windowStart || markers[first].first >= windowEnd
            || std::abs (setSeconds (markers[second].first) - setSeconds (markers[first].first))
                   >= closeInSetSeconds
            || (! isRemovable (first) && ! isRemovable (second)))
        {
            ++i;
            continue;
        }

        const auto strengthFirst = strengthOf (first);
        const auto strengthSecond = strengthOf (second);
        const auto bothWeak = strengthFirst < weakStepDb && strengthSecond < weakStepDb;

        size_t candidate = strengthSecond < strengthFirst ? second : first;

        if (bothWeak)
            candidate = offLine (second) < offLine (first) ? second : first;

        const auto weaker = std::min (strengthFirst, strengthSecond);
        // Steps of 5 and 7 dB differ enough for the weaker to go; 7 and 8 dB do not, so both stay.
        const auto goesOn = weaker < removableStepDb
                            && (bothWeak || std::abs (strengthFirst - strengthSecond) >= clearlyWeakerDb);

        if (! goesOn || offLine (candidate) > lineSlackSeconds)
        {
            ++i;
            continue;
        }

        markers.erase (markers.begin() + (std::ptrdiff_t) candidate);

        // With the first of the pair gone, the marker before it has a new neighbour, so that pair
        // is tested next.
        if (candidate == first && i > 0)
            --i;
    }

    return markers;
}
} // namespace orvantide::app
