/*
 * Converts positions between beats and seconds along a tempo curve made of pieces, each constant
 * or changing linearly with the beat, and also samples and describes that curve. fromEntries
 * builds the pieces from beat and time pairs, fromPoints from tempo points; both finish by merging
 * equal constant pieces and setting the signatures. Conversions find a piece by binary search, so
 * the pieces must rise in both beat and seconds, with startSeconds already summed up. rampSlope
 * alone decides whether a piece counts as a ramp, which keeps the forward and inverse formulas
 * consistent. The last piece has no end and runs on at its start tempo.
 */
#include "shared/TempoMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orvantide::shared
{
namespace
{
    // In BPM per beat. Below this rampSlope reports exactly 0.0, so the ramp formulas, which
    // divide by the slope, are never used with a vanishing one.
    constexpr double flatSlope = 1e-9;

    /** More steps than this in one ramp only come from tempo values no Set holds (a tempo near
        zero); the cap keeps such a map from asking for millions of points. */
    constexpr std::int64_t maxStepsPerRamp = 65536;

    const orvedit::TimeSignature defaultSignature{ 0.0, 4, 4 };

    /** NaN is no usable tempo either. */
    bool isUsableBpm (double bpm) noexcept
    {
        return bpm >= orvedit::lowestUsableBpm && bpm <= orvedit::highestUsableBpm;
    }

    /** Seconds that a segment takes over its length when it is the last one or its ramp is
        flat, else the exact integral of 60 / bpm. */
    double segmentDuration (const orvedit::TempoSegment& segment, double length)
    {
        const auto slope = rampSlope (segment, length);

        // The exact comparison is sound because rampSlope returns a literal 0.0 for flat pieces. A
        // length of 0 also lands here and gives 0 seconds.
        if (slope == 0.0)
            return length * 60.0 / segment.startBpm;

        return (60.0 / slope) * std::log1p (slope * length / segment.startBpm);
    }

    juce::String fixed (double value, int decimals)
    {
        // snprintf cuts a very long number at 63 characters rather than writing past the buffer.
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        return text;
    }
} // namespace

namespace orvedit
{
    // A new map has a signature but no pieces; the conversions and tempoAtBeat then answer 0.0.
    TempoMap::TempoMap()
        : signatures{ defaultSignature }
    {
    }

    // Each pair of neighbouring kept entries becomes one constant piece. Entries (0, 0 s), (4, 2
    // s), (8, 6 s) give 4 * 60 / 2 = 120 BPM from beat 0 and 4 * 60 / 4 = 60 BPM from beat 4. With
    // fewer than two kept entries no tempo can be derived and the map stays without pieces.
    TempoMap TempoMap::fromEntries (const std::vector<std::pair<double, double>>& beatSeconds)
    {
        std::vector<std::pair<double, double>> kept;

        for (const auto& [beat, seconds] : beatSeconds)
        {
            if (! std::isfinite (beat) || ! std::isfinite (seconds))
                continue;

            // Beat and time must both rise strictly: the tempo below divides by the time
            // difference, and both binary searches need ordered starts. The comparison is with the
            // last kept entry, so a duplicate or a step backwards is dropped alone.
            if (! kept.empty() && ! (beat > kept.back().first && seconds > kept.back().second))
                continue;

            if (! kept.empty()
                && ! isUsableBpm ((beat - kept.back().first) * 60.0 / (seconds - kept.back().second)))
                continue;

            kept.emplace_back (beat, seconds);
        }

        TempoMap result;

        if (kept.size() < 2)
            return result;

        double bpm = 0.0;

        for (size_t i = 0; i + 1 < kept.size(); ++i)
        {
            bpm = (kept[i + 1].first - kept[i].first) * 60.0 / (kept[i + 1].second - kept[i].second);
            result.segments.push_back ({ kept[i].first, kept[i].second, bpm, bpm });
        }

        // The last entry has no successor, so its piece carries on the tempo of the one before;
        // merging then folds it into that piece when the two are equal.
        result.segments.push_back ({ kept.back().first, kept.back().second, bpm, bpm });
        result.mergeConstantSegments();
        result.setSignatures ({});
        return result;
    }

    // Tempo runs linearly from point to point, and beat 0 is pinned to 0 seconds. Points before
    // beat 0 only serve to find the tempo there. Without one usable point the map stays without
    // pieces.
    TempoMap TempoMap::fromPoints (const std::vector<std::pair<double, double>>& beatBpm)
    {
        std::vector<std::pair<double, double>> points;

        for (const auto& [beat, bpm] : beatBpm)
            if (std::isfinite (beat) && isUsableBpm (bpm))
                points.emplace_back (beat, bpm);

        TempoMap result;

        if (points.empty())
            return result;

        // Stable, because two points on one beat mean a jump and their given order says which
        // tempo comes before it and which after.
        std::stable_sort (
            points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

        const auto firstAtOrAfterZero =
            std::find_if (points.begin(), points.end(), [] (const auto& p) { return p.first >= 0.0; });

        if (firstAtOrAfterZero == points.end())
        {
            // All points lie before beat 0, so the latest one's tempo holds from there on.
            points = { { 0.0, points.back().second } };
        }
        else
        {
            const auto index = (size_t) std::distance (points.begin(), firstAtOrAfterZero);
            const auto [beat, bpm] = points[index];
            auto startBpm = bpm;

            if (index > 0)
            {
                const auto [earlierBeat, earlierBpm] = points[index - 1];
                // The tempo where the line between the neighbours crosses beat 0: points (-4, 100)
                // and (4, 140) give 100 + 40 * 4 / 8 = 120. The divisor is positive, as the
                // earlier beat is below 0 and this one is not.
                startBpm = earlierBpm + (bpm - earlierBpm) * (0.0 - earlierBeat) / (beat - earlierBeat);
            }

            points.erase (points.begin(), points.begin() + (std::ptrdiff_t) index);

            if (beat > 0.0)
                points.insert (points.begin(), { 0.0, startBpm });
        }

        // Points sharing a beat make no piece of their own. With (0, 120), (4, 120), (4, 90) the
        // first piece ends at 120 and the next starts at 90.
        for (size_t i = 0; i + 1 < points.size(); ++i)
            if (points[i + 1].first > points[i].first)
                result.segments.push_back ({ points[i].first, 0.0, points[i].second, points[i + 1].second });

        result.segments.push_back ({ points.back().first, 0.0, points.back().second, points.back().second });

        double seconds = 0.0;

        for (size_t i = 0; i < result.segments.size(); ++i)
        {
            auto& segment = result.segments[i];
            segment.startSeconds = seconds;

            if (i + 1 < result.segments.size())
                seconds += segmentDuration (segment, result.segments[i + 1].startBeat - segment.startBeat);
        }

        result.segments.back().endBpm = result.segments.back().startBpm;
        result.mergeConstantSegments();
        result.setSignatures ({});
        return result;
    }

    // Drops a piece that merely continues the constant tempo kept before it. This moves no
    // position in time, since the kept piece runs on at the same rate. A ramp starting at that
    // tempo stays, unless it is the last piece, whose end tempo has no meaning.
    void TempoMap::mergeConstantSegments()
    {
        if (segments.empty())
            return;

        std::vector<TempoSegment> kept;
        kept.reserve (segments.size());

        for (size_t i = 0; i < segments.size(); ++i)
        {
            const auto& segment = segments[i];

            if (! kept.empty())
            {
                const auto& last = kept.back();
                const auto lastIsConstant = last.startBpm == last.endBpm;
                const auto thisIsConstantOrLast =
                    segment.startBpm == segment.endBpm || i + 1 == segments.size();

                if (segment.startBpm == last.startBpm && lastIsConstant && thisIsConstantOrLast)
                    continue;
            }

            kept.push_back (segment);
        }

        kept.back().endBpm = kept.back().startBpm;
        segments = std::move (kept);
    }

    // Leaves the list sorted and never empty. When the first signature starts after beat 0, a copy
    // of it is put at beat 0: a lone 3/4 at beat 8 also covers beats 0 to 8.
    void TempoMap::setSignatures (std::vector<TimeSignature> list)
    {
        std::erase_if (list,
                       [] (const TimeSignature& s)
                       { return s.numerator <= 0 || s.denominator <= 0 || ! std::isfinite (s.beat); });
        std::stable_sort (
            list.begin(), list.end(), [] (const auto& a, const auto& b) { return a.beat < b.beat; });

        if (list.empty())
            list.push_back (defaultSignature);
        else if (list.front().beat > 0.0)
            list.insert (list.begin(),
                         TimeSignature{ 0.0, list.front().numerator, list.front().denominator });

        signatures = std::move (list);
    }

    // The last piece starting at or before the beat, or 0 when the beat is before them all or NaN.
    // Also 0 without pieces, so callers must check for that before indexing.
    int TempoMap::segmentAtBeat (double beat) const noexcept
    {
        int lo = 0, hi = (int) segments.size() - 1;

        while (hi > lo)
        {
            // Rounded up: with lo = 0 and hi = 1, rounding down would give mid = 0, and lo = mid
            // would loop forever.
            const auto mid = (lo + hi + 1) / 2;

            if (beat >= segments[(size_t) mid].startBeat)
                lo = mid;
            else
                hi = mid - 1;
        }

        return lo;
    }

    int TempoMap::segmentAtSeconds (double seconds) const noexcept
    {
        int lo = 0, hi = (int) segments.size() - 1;

        while (hi > lo)
        {
            const auto mid = (lo + hi + 1) / 2;

            if (seconds >= segments[(size_t) mid].startSeconds)
                lo = mid;
            else
                hi = mid - 1;
        }

        return lo;
    }

    double TempoMap::segmentLength (int index) const noexcept
    {
        if ((size_t) index + 1 < segments.size())
            return segments[(size_t) index + 1].startBeat - segments[(size_t) index].startBeat;

        // Zero marks the open-ended last piece; callers test for length > 0.0 before limiting
        // anything to it.
        return 0.0;
    }

    // Integrates 60 / bpm over the piece. A ramp from 60 to 120 BPM over 4 beats has slope 15 and
    // takes 60 / 15 * ln(2), about 2.7726 s. log1p keeps precision when the ramp is slight.
    double TempoMap::beatsToSeconds (double beat) const noexcept
    {
        if (segments.empty())
            return 0.0;

        const auto index = segmentAtBeat (beat);
        const auto& s = segments[(size_t) index];
        const auto x = beat - s.startBeat;

        // Beats before the first piece extend its start tempo backwards, giving earlier times. The
        // negated test also sends NaN here, which comes out as NaN.
        if (! (x > 0.0))
            return x * 60.0 / s.startBpm + s.startSeconds;

        const auto length = segmentLength (index);
        const auto slope = rampSlope (s, length);
        const auto inside = length > 0.0 ? std::min (length, x) : x;
        const auto overshoot = (length > 0.0 && x > length) ? (x - length) * 60.0 / s.endBpm : 0.0;
        const auto timeInside = slope == 0.0 ? inside * 60.0 / s.startBpm
                                             : std::log1p (slope * inside / s.startBpm) * (60.0 / slope);

        return (timeInside + s.startSeconds) + overshoot;
    }

    // The inverse of beatsToSeconds, solved for the beat: on the ramp from 60 to 120 BPM over 4
    // beats, 2.7726 s gives 60 * (e^0.693 - 1) / 15 = 4 beats.
    double TempoMap::secondsToBeats (double seconds) const noexcept
    {
        if (segments.empty())
            return 0.0;

        const auto index = segmentAtSeconds (seconds);
        const auto& s = segments[(size_t) index];
        const auto y = seconds - s.startSeconds;

        if (! (y > 0.0))
            return y * s.startBpm / 60.0 + s.startBeat;

        const auto length = segmentLength (index);
        const auto slope = rampSlope (s, length);
        auto beats =
            slope == 0.0 ? s.startBpm * y / 60.0 : s.startBpm * std::expm1 (slope * y / 60.0) / slope;

        // Rounding in expm1 must not carry the result past the start of the next piece.
        if (length > 0.0)
            beats = std::min (beats, length);

        return beats + s.startBeat;
    }

    // At a jump the tempo after it counts, since the search picks the piece that starts on that
    // beat.
    double TempoMap::tempoAtBeat (double beat) const noexcept
    {
        if (segments.empty())
            return 0.0;

        const auto index = segmentAtBeat (beat);
        const auto& s = segments[(size_t) index];
        const auto x = beat - s.startBeat;
        const auto length = segmentLength (index);

        if (! (x > 0.0) || ! (length > 0.0))
            return s.startBpm;

        return rampSlope (s, length) * std::min (length, x) + s.startBpm;
    }

    // A beat before the first signature gets the first one. The reference points into the map's
    // own list, so it must not be kept across setSignatures.
    const TimeSignature& TempoMap::timeSignatureAt (double beat) const noexcept
    {
        if (signatures.empty())
            return defaultSignature;

        size_t i = 0;

        while (i + 1 < signatures.size() && beat >= signatures[i + 1].beat)
            ++i;

        return signatures[i];
    }

    // Points between which straight lines follow the curve to within the tolerance, unless the
    // step cap or maxPoints makes them coarser. Constant pieces need just their start.
    std::vector<TempoMapPoint> TempoMap::sample (double toleranceSeconds, std::uint64_t maxPoints) const
    {
        std::vector<TempoMapPoint> points;

        if (segments.empty())
            return points;

        const auto append = [this, &points] (double beat)
        {
            if (points.empty() || beat > points.back().beat)
                points.push_back ({ beatsToSeconds (beat), beat });
        };

        for (size_t i = 0; i < segments.size(); ++i)
        {
            const auto& s = segments[i];
            append (s.startBeat);

            if (i + 1 == segments.size())
                break;

            const auto length = segments[i + 1].startBeat - s.startBeat;
            const auto slope = rampSlope (s, length);

            if (slope == 0.0)
                continue;

            const auto slowest = std::min (s.startBpm, s.endBpm);
            // A chord over h beats strays by at most h * h / 8 times the curvature, which is 60 *
            // slope / bpm squared and largest at the slowest tempo. With tolerance 0.001 s, slope
            // 15 and 60 BPM the step is about 0.179 beats, so 4 beats take 23 steps.
            const auto step =
                std::sqrt (8.0 * toleranceSeconds * slowest * slowest / (std::abs (slope) * 60.0));
            // The constant comes first so that a NaN step, from a negative tolerance, yields 1e-6
            // as well; the step cap then limits the count.
            const auto wanted = std::ceil (length / std::max (1e-6, step));
            const auto count = std::isfinite (wanted)
                                   ? (std::int64_t) std::clamp (wanted, 1.0, (double) maxStepsPerRamp)
                                   : maxStepsPerRamp;

            // Inner points only: the start is already in, and the end is the next piece's start.
            for (std::int64_t j = 1; j < count; ++j)
                append (s.startBeat + (double) j * length / (double) count);
        }

        const auto& last = segments.back();
        const auto& signature = timeSignatureAt (last.startBeat);
        // One bar past the last start, in quarter-note beats (6/8 gives 6 * 4 / 8 = 3), so that
        // even a single piece yields two points and thus a readable tempo.
        append (signature.numerator * 4.0 / signature.denominator + std::max (0.0, last.startBeat));

        const auto limit = std::max<std::uint64_t> (1, maxPoints);

        if (points.size() <= limit)
            return points;

        // Rounded up so that the stride alone never exceeds the limit: 11 points with limit 4 give
        // stride 3 and indices 0, 3, 6, 9.
        const auto stride = (points.size() + limit - 1) / limit;
        std::vector<TempoMapPoint> thinned;
        thinned.reserve ((size_t) limit + 1);

        for (size_t i = 0; i < points.size(); i += stride)
            thinned.push_back (points[i]);

        // The end point is kept even when the stride misses it, so the result may hold one point
        // more than the limit.
        if (! (thinned.back() == points.back()))
            thinned.push_back (points.back());

        return thinned;
    }
} // namespace orvedit

// BPM gained per beat. The open-ended last piece, with length 0, counts as flat whatever its
// endBpm says.
double rampSlope (const orvedit::TempoSegment& segment, double lengthBeats) noexcept
{
    if (! (lengthBeats > 0.0) || ! std::isfinite (lengthBeats))
        return 0.0;

    const auto slope = (segment.endBpm - segment.startBpm) / lengthBeats;
    return std::abs (slope) < flatSlope ? 0.0 : slope;
}

// Goes through absolute time because the tempo may change on the way. Without a usable map the
// fallback tempo applies: 3 s at 120 BPM are 6 beats; a fallback that is not positive gives 0.
double
beatsForDuration (const orvedit::TempoMap* map, double startBeat, double seconds, double fallbackBpm) noexcept
{
    if (map == nullptr || map->segments.empty())
        return fallbackBpm > 0.0 ? seconds * fallbackBpm / 60.0 : 0.0;

    return map->secondsToBeats (map->beatsToSeconds (startBeat) + seconds) - startBeat;
}

// Takes the difference of two positions, so a span across tempo changes is right and a negative
// length gives negative seconds.
double beatSpanSeconds (const orvedit::TempoMap* map,
                        double startBeat,
                        double lengthBeats,
                        double fallbackBpm) noexcept
{
    if (map != nullptr && ! map->segments.empty())
        return map->beatsToSeconds (startBeat + lengthBeats) - map->beatsToSeconds (startBeat);

    return fallbackBpm > 0.0 ? lengthBeats * 60.0 / fallbackBpm : 0.0;
}

juce::String tempoMapSourceName (int32_t source)
{
    switch (source)
    {
        case 0:
            return "one-tempo";
        case 1:
            return "map";
        case 2:
            return "no-script";
        case 3:
            return "needs-stop";
        // Any code outside 0 to 3, negative ones included, reads as failed.
        default:
            return "failed";
    }
}

juce::String describeTempoMap (const orvedit::TempoMap& map)
{
    if (map.segments.empty())
        return "none";

    int ramps = 0;

    for (size_t i = 0; i + 1 < map.segments.size(); ++i)
        if (map.segments[i].endBpm != map.segments[i].startBpm)
            ++ramps;

    const auto& first = map.segments.front();
    const auto& last = map.segments.back();
    // Minus infinity lies before every later signature's beat, so this picks the first one even
    // when it starts at a negative beat.
    const auto& signature = map.timeSignatureAt (-std::numeric_limits<double>::infinity());

    return juce::String ((int) map.segments.size()) + " pieces (" + juce::String (ramps) + " ramps), "
           + fixed (first.startBpm, 2) + " bpm at beat 0, " + fixed (last.startBpm, 2) + " bpm from beat "
           + fixed (last.startBeat, 2) + " (" + fixed (last.startSeconds, 4) + " s), "
           + juce::String ((int) map.signatures.size()) + " signature(s) from "
           + juce::String (signature.numerator) + "/" + juce::String (signature.denominator);
}
} // namespace orvantide::shared
