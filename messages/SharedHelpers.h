#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace orvantide::messages
{
/** Small self-contained helpers that other parts of the main program call. None keeps state;
    any thread. */

/** The failed form of a clip warp time map result: not ok, the given message, no pieces, start
    and end 0. The result type is the warp time map builder's (fields ok, message, pieces,
    sourceStart, sourceEnd). */
template <typename WarpTimeMap, typename Text>
WarpTimeMap warpMapFailure (WarpTimeMap result, Text&& message)
{
    result.ok = false;
    result.message = std::forward<Text> (message);
    result.pieces.clear();
    result.sourceStart = 0;
    result.sourceEnd = 0;
    return result;
}

/** One (x, y) point of a piecewise-linear curve. */
using CurvePoint = std::pair<double, double>;

/** Cuts a piecewise-linear curve (points in order of x) at x = limit, keeping the part at and after
    the limit (keepFromLimit) or at and before it, with an interpolated point where the curve
    crosses the limit. A point on the limit is inside. */
void clipCurveAtX (std::vector<CurvePoint>& points, double limit, bool keepFromLimit);

/** The RMS level over every channel of the buffer from start for count samples, plus 1e-7 so that
    silence gives 1e-7 rather than 0. The caller passes at least one sample and one channel. */
double rmsOfRange (const juce::AudioBuffer<float>& buffer, int start, int count);

/** Appends an OSC string: the text's UTF-8 bytes, one zero byte, then zero bytes up to a multiple
    of 4 in the buffer's total length. */
void appendZeroPaddedString (std::vector<uint8_t>& bytes, const juce::String& text);

/** A backslash when the path contains a backslash and no slash; a slash otherwise. */
juce::String pathSeparatorOf (const juce::String& path);

/** A value rounded to 6 decimal places, halves away from zero. */
inline double roundToMicro (double value) { return std::round (value * 1000000.0) / 1000000.0; }

/** The JSON form of a tempo map for Live's tempo check: {"id": id, "segments": [[start beat,
    start seconds, start bpm, end bpm], ...] (each rounded to 6 places), "sig": [numerator,
    denominator] of the first time signature}. The map type is the tempo map's (segments with
    startBeat, startSeconds, startBpm, endBpm; signatures with numerator, denominator). */
template <typename TempoMap>
juce::var tempoMapToJson (const TempoMap& map, int64_t id)
{
    juce::Array<juce::var> segments;

    for (const auto& segment : map.segments)
        segments.add (juce::Array<juce::var>{ roundToMicro (segment.startBeat),
                                              roundToMicro (segment.startSeconds),
                                              roundToMicro (segment.startBpm),
                                              roundToMicro (segment.endBpm) });

    int numerator = 4, denominator = 4;

    if (! map.signatures.empty())
    {
        numerator = map.signatures.front().numerator;
        denominator = map.signatures.front().denominator;
    }

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("id", (juce::int64) id);
    object->setProperty ("segments", segments);
    object->setProperty ("sig", juce::Array<juce::var>{ numerator, denominator });
    return juce::var (object.release());
}
} // namespace orvantide::messages
