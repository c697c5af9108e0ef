#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace orvantide::shared
{
namespace orvedit
{
    /** The tempos a map takes from Live's side or a file, in beats per minute: Live plays 20 to
        999, and far outside that the conversions lose every digit (a ramp between tempos
        that differ by more than a double's precision ends at infinite seconds). */
    inline constexpr double lowestUsableBpm = 1.0;
    inline constexpr double highestUsableBpm = 10000.0;

    /** One piece of a Live Set's tempo curve. The four values, in this order, are also one 32-byte
        piece of the tempo-map block that the realtime renderers copy into each shared lane region,
        so the layout must not change. */
    struct TempoSegment
    {
        double startBeat = 0.0;
        /** Seconds at startBeat, counted from the same origin for every segment. */
        double startSeconds = 0.0;
        double startBpm = 0.0;
        /** Tempo reached at the next segment's startBeat; the tempo changes linearly in beats. */
        double endBpm = 0.0;

        bool operator== (const TempoSegment&) const = default;
    };

    static_assert (sizeof (TempoSegment) == 32, "a tempo segment is one 32-byte piece of the lane region");

    /** A time signature that holds from its beat on. */
    struct TimeSignature
    {
        double beat = 0.0;
        int32_t numerator = 4;
        int32_t denominator = 4;

        bool operator== (const TimeSignature&) const = default;
    };

    static_assert (sizeof (TimeSignature) == 16);

    /** One point of a sampled tempo curve: the second at which a beat falls. */
    struct TempoMapPoint
    {
        double seconds = 0.0;
        double beat = 0.0;

        bool operator== (const TempoMapPoint&) const = default;
    };

    /** The tempo map of a Live Set: segments in ascending startBeat whose tempo may ramp linearly
        in beats, and time signatures in ascending beat. Turns Arrangement beats into seconds and
        back with the exact integral of the tempo curve, so the main program and the bridge
        plug-in place every beat at the same second.

        A map without segments stands for "no tempo map": every conversion then answers 0 and
        callers use one fixed tempo of their own (beatsForDuration and beatSpanSeconds do so).
        The last segment has no length and plays at its startBpm for ever.

        Once shared a map is never changed; a new map replaces it as a whole. The conversions are
        pure, allocate nothing and take no lock, so any thread may call them on its own copy of
        the shared pointer, the audio thread included. */
    class TempoMap
    {
    public:
        /** No segments, and one signature: 4/4 at beat 0. */
        TempoMap();

        std::vector<TempoSegment> segments;
        std::vector<TimeSignature> signatures;

        /** A map from (beat, seconds) pairs where beats fall at times: one constant segment for
            each pair and its successor, kept in list order when both values are finite and rise
            strictly at a usable tempo from the pair kept before; fewer than two usable pairs give
            the default map. Signatures: 4/4 at 0. */
        static TempoMap fromEntries (const std::vector<std::pair<double, double>>& beatSeconds);

        /** A map from (beat, bpm) tempo points with linear ramps between them; two points at one
            beat make a tempo step there. Unusable points (a beat that is not finite, a tempo outside
            lowestUsableBpm..highestUsableBpm) are dropped, the curve starts at beat 0
            (interpolated when the first point lies later), seconds run from 0. Signatures: 4/4. */
        static TempoMap fromPoints (const std::vector<std::pair<double, double>>& beatBpm);

        /** Drops segments that continue a constant tempo unchanged, and ends the map at the last
            kept segment's start tempo. Nothing for a map without segments. */
        void mergeConstantSegments();

        /** Makes the usable entries, in beat order (equal beats in list order), the signatures;
            one 4/4 at beat 0 when none is usable, and a copy of the first at beat 0 when the
            first lies later. */
        void setSignatures (std::vector<TimeSignature> list);

        double beatsToSeconds (double beat) const noexcept;
        double secondsToBeats (double seconds) const noexcept;
        double tempoAtBeat (double beat) const noexcept;

        /** The signature that holds at a beat; the first one for a beat before all of them, and
            4/4 at beat 0 when the map has none. */
        const TimeSignature& timeSignatureAt (double beat) const noexcept;

        /** Points (seconds, beat) with strictly rising beats along the curve, ramps subdivided
            finely enough that straight lines between the points stay within the tolerance in
            seconds, closed one bar after the last segment's start; thinned to about maxPoints
            (at most maxPoints + 1 come back). Allocates: not for the audio thread. */
        std::vector<TempoMapPoint> sample (double toleranceSeconds, std::uint64_t maxPoints) const;

        bool operator== (const TempoMap&) const = default;

    private:
        int segmentAtBeat (double beat) const noexcept;
        int segmentAtSeconds (double seconds) const noexcept;
        double segmentLength (int index) const noexcept;
    };
} // namespace orvedit

/** The state of a tempo map read from Live (32 bits wherever it is stored or sent). */
enum class TempoMapSource : int32_t
{
    oneTempo = 0,
    map = 1,
    noScript = 2,
    needsStop = 3,
    failed = 4
};

/** Slope of a segment's ramp in bpm per beat over its length; 0 for a length that is not
    positive and finite, and for a change below 1e-9 bpm per beat. */
double rampSlope (const orvedit::TempoSegment& segment, double lengthBeats) noexcept;

/** The beats that a duration in seconds covers from a start beat: through the map when it has
    segments, else at the fallback tempo (0 when that is not positive). */
double beatsForDuration (const orvedit::TempoMap* map,
                         double startBeat,
                         double seconds,
                         double fallbackBpm) noexcept;

/** The seconds that a length in beats covers from a start beat: through the map when it has
    segments, else at the fallback tempo (0 when that is not positive). */
double beatSpanSeconds (const orvedit::TempoMap* map,
                        double startBeat,
                        double lengthBeats,
                        double fallbackBpm) noexcept;

/** "one-tempo", "map", "no-script", "needs-stop", or "failed" for every other value. */
juce::String tempoMapSourceName (int32_t source);

/** One line about a map for the logs: "none", or its pieces, ramps, first and last tempo, the
    last piece's start and the signatures. */
juce::String describeTempoMap (const orvedit::TempoMap& map);
} // namespace orvantide::shared
