/*
 * Turns beats into sample positions, span lengths and tempi, through the tempo map where it has
 * segments and at a fixed tempo otherwise. A map with no segments is treated like no map. Missing
 * tempi or rates give 0 or the caller's fallback, so a result of 0 can also mean that nothing
 * could be converted.
 */
#include "edit/opening/BeatSampleConversion.h"

#include <algorithm>
#include <cmath>

using namespace orvantide::shared;

namespace orvantide::edit
{
namespace
{
    // llrint follows the current rounding mode; in the default one 2.5 becomes 2 and 3.5 becomes
    // 4.
    std::int64_t roundToSample (double value) { return static_cast<std::int64_t> (std::llrint (value)); }

    bool hasSegments (const orvedit::TempoMap* map) { return map != nullptr && ! map->segments.empty(); }
} // namespace

std::int64_t beatToSamples (const orvedit::TempoMap* tempoMap, double beat, double bpm, double sampleRate)
{
    if (hasSegments (tempoMap) && sampleRate > 0.0)
        return roundToSample (tempoMap->beatsToSeconds (beat) * sampleRate);

    if (bpm > 0.0 && sampleRate > 0.0)
        return roundToSample (60.0 / bpm * beat * sampleRate);

    return 0;
}

std::int64_t beatsToSamplesAtBpm (double beats, double bpm, double sampleRate)
{
    if (bpm <= 0.0 || sampleRate <= 0.0)
        return 0;

    return roundToSample (60.0 / bpm * beats * sampleRate);
}

std::int64_t beatSpanToSamples (const orvedit::TempoMap* tempoMap,
                                double startBeat,
                                double lengthBeats,
                                double bpm,
                                double sampleRate)
{
    // With ends at 0, 100.4 and 200.8 samples the two spans give 100 and 101, which add up to 201;
    // rounding each length by itself would give 200.
    if (hasSegments (tempoMap) && sampleRate > 0.0)
        return roundToSample (tempoMap->beatsToSeconds (startBeat + lengthBeats) * sampleRate)
               - roundToSample (tempoMap->beatsToSeconds (startBeat) * sampleRate);

    return beatsToSamplesAtBpm (lengthBeats, bpm, sampleRate);
}

double effectiveTempoOfSpan (const orvedit::TempoMap* tempoMap,
                             double startBeat,
                             double lengthBeats,
                             double fallbackBpm)
{
    if (! hasSegments (tempoMap) || lengthBeats <= 0.0)
        return fallbackBpm;

    const auto endBeat = startBeat + lengthBeats;
    auto lowest = tempoMap->tempoAtBeat (startBeat);
    auto highest = lowest;
    const auto note = [&] (double bpm)
    {
        lowest = std::min (lowest, bpm);
        highest = std::max (highest, bpm);
    };

    // A tempo can jump at a segment's start, so both sides are read: the new segment's own tempo
    // and the one just before it. Segments that start on either end of the span are left out, as
    // those ends are read separately.
    for (const auto& segment : tempoMap->segments)
    {
        if (segment.startBeat > startBeat && segment.startBeat < endBeat)
        {
            note (segment.startBpm);
            note (tempoMap->tempoAtBeat (segment.startBeat - 1e-9));
        }
    }

    note (tempoMap->tempoAtBeat (endBeat - 1e-9));

    if (highest - lowest <= 0.01)
    {
        const auto mean = (highest + lowest) / 2.0;
        return mean > 0.0 ? mean : fallbackBpm;
    }

    // Beats over seconds weighs each tempo by its duration: two beats at 120 bpm and two at 60
    // take 1 + 2 seconds, so the result is 4 * 60 / 3 = 80, not 90.
    const auto seconds = tempoMap->beatsToSeconds (endBeat) - tempoMap->beatsToSeconds (startBeat);
    return seconds > 0.0 ? lengthBeats * 60.0 / seconds : fallbackBpm;
}

bool useWholeClipLength (std::int64_t startSample,
                         std::int64_t endSample,
                         bool warped,
                         double lengthBeats,
                         double bpm,
                         double sampleRate)
{
    // A window of one sample or less counts as none: 0 to 1 qualifies, 0 to 2 does not.
    return ! warped && endSample <= startSample + 1 && lengthBeats > 0.02 && bpm > 0.0 && sampleRate > 0.0;
}
} // namespace orvantide::edit
