/*
 * Turns a clip's warp markers into straight pieces that map seconds of the source file to seconds
 * of the project. The parser fills a window without judging it; the builder checks it, collects
 * the beats where the curve may bend, converts each to a source and a project time, cuts the
 * result to the file and thins it before forming pieces. Refused input comes back as a map with a
 * message and no pieces. The remaining functions shift and compare finished pieces, or work out
 * padded sample windows and rate-dependent counts.
 */
#include "edit/opening/ClipWarpTimeMap.h"

#include <algorithm>
#include <cmath>

using namespace orvantide::shared;

namespace orvantide::edit
{
namespace
{
    // Besides being the parser's tolerance, this is the switch between two ways of following a
    // tempo map: up to this value its sampled points are used, above it the stretches are refined.
    constexpr double fineTolerance = 0.0005;
    constexpr std::uint64_t maxSampledPoints = 4096;
    // A stretch that never meets the tolerance ends up split into this many parts.
    constexpr int maxRefinementParts = 64;
    constexpr double closeSeconds = 0.001;
    // Applies both ways: a piece may last at most eight times, and at least one eighth of, its
    // source time.
    constexpr double stretchLimit = 8.0;

    bool isNumber (const juce::var& value) { return value.isInt() || value.isInt64() || value.isDouble(); }

    ClipWarpTimeMap failure (const char* message)
    {
        ClipWarpTimeMap map;
        map.message = message;
        return map;
    }

    struct CurvePoint
    {
        double source = 0.0;
        double project = 0.0;
    };

    /** Project seconds of a clip-beat, through the map or at the fixed tempo. */
    struct ProjectClock
    {
        const ClipWarpWindow& window;
        bool useMap;

        double seconds (double clipBeat) const
        {
            // With a window start of 4 and a clip start of 16, clip beat 6 is project beat 18,
            // which is 9 seconds at a fixed 120 BPM.
            const auto projectBeat = clipBeat - window.windowStart + window.clipStartBeats;
            return useMap ? window.tempoMap->beatsToSeconds (projectBeat) : projectBeat * 60.0 / window.bpm;
        }
    };

    // Needs at least two markers with rising beats. The segment chosen is the last one starting at
    // or before the beat, so beats outside the markers continue the slope of the first or last
    // segment: markers (0, 0) and (4, 2) put beat 6 at 3 seconds.
    double sourceTimeAt (const std::vector<std::pair<double, double>>& markers, double beat)
    {
        std::size_t segment = 0;

        for (std::size_t i = 0; i + 1 < markers.size(); ++i)
            if (markers[i].first <= beat)
                segment = i;

        const auto& [b0, t0] = markers[segment];
        const auto& [b1, t1] = markers[segment + 1];
        return t0 + (beat - b0) * (t1 - t0) / (b1 - b0);
    }

    /** The part of the curve whose source time lies in [0, end], with points where it crosses. */
    std::vector<CurvePoint> cutToSource (const std::vector<CurvePoint>& curve, double end)
    {
        std::vector<CurvePoint> kept;
        const auto inside = [end] (const CurvePoint& p) { return p.source >= 0.0 && p.source <= end; };
        const auto crossing = [] (const CurvePoint& a, const CurvePoint& b, double at)
        {
            // Linear between the two points: from source -1, project 10 to source 3, project 14,
            // the crossing at 0 has f = 0.25 and project time 11.
            const auto f = (at - a.source) / (b.source - a.source);
            return CurvePoint{ at, a.project + f * (b.project - a.project) };
        };

        for (std::size_t i = 0; i < curve.size(); ++i)
        {
            if (i > 0)
            {
                const auto& a = curve[i - 1];
                const auto& b = curve[i];

                for (const double threshold : { 0.0, end })
                    if ((a.source < threshold && b.source > threshold)
                        || (a.source > threshold && b.source < threshold))
                        kept.push_back (crossing (a, b, threshold));
            }

            if (inside (curve[i]))
                kept.push_back (curve[i]);
        }

        std::stable_sort (
            kept.begin(), kept.end(), [] (const auto& a, const auto& b) { return a.source < b.source; });
        return kept;
    }

    void refine (std::vector<double>& points, const ProjectClock& clock, double tolerance)
    {
        // New points are gathered apart because the loop still walks the list by index; they are
        // merged and sorted afterwards.
        std::vector<double> added;

        for (std::size_t i = 0; i + 1 < points.size(); ++i)
        {
            const auto b0 = points[i];
            const auto b1 = points[i + 1];
            int parts = 1;

            for (; parts < maxRefinementParts; ++parts)
            {
                const auto end = b0 + (b1 - b0) / parts;
                const auto s0 = clock.seconds (b0);
                const auto s1 = clock.seconds (end);
                double worst = 0.0;

                for (int k = 1; k <= 15; ++k)
                {
                    const auto f = k / 16.0;
                    const auto beat = b0 + (end - b0) * f;
                    worst = std::max (worst, std::abs (clock.seconds (beat) - (s0 + (s1 - s0) * f)));
                }

                if (worst <= tolerance)
                    break;
            }

            for (int k = 1; k < parts; ++k)
                added.push_back (b0 + (b1 - b0) * k / parts);
        }

        points.insert (points.end(), added.begin(), added.end());
        std::sort (points.begin(), points.end());
    }
} // namespace

ClipWarpWindow parseClipWarpWindow (const juce::var& warp,
                                    double clipStartBeats,
                                    double clipLengthBeats,
                                    double bpm,
                                    double sourceSeconds,
                                    std::shared_ptr<const orvedit::TempoMap> tempoMap)
{
    ClipWarpWindow window;

    if (const auto start = warp["windowStart"]; isNumber (start))
        window.windowStart = static_cast<double> (start);

    // The list is flat, beat then time. An odd count or a single entry that is not a number drops
    // the whole list, and the builder then reports too few markers.
    if (const auto* list = warp["markers"].getArray();
        list != nullptr && list->size() % 2 == 0 && std::all_of (list->begin(), list->end(), isNumber))
        for (int i = 0; i + 1 < list->size(); i += 2)
            window.markers.emplace_back (static_cast<double> (list->getReference (i)),
                                         static_cast<double> (list->getReference (i + 1)));

    window.clipStartBeats = clipStartBeats;
    window.clipLengthBeats = clipLengthBeats;
    window.bpm = bpm;
    window.sourceSeconds = sourceSeconds;
    window.tempoMap = std::move (tempoMap);
    window.tolerance = fineTolerance;
    return window;
}

ClipWarpTimeMap buildClipWarpTimeMap (const ClipWarpWindow& window)
{
    // A tempo map without segments counts as none, and then the fixed tempo must be usable.
    const bool useMap = window.tempoMap != nullptr && ! window.tempoMap->segments.empty();

    if (! useMap && ! (window.bpm > 0.0 && std::isfinite (window.bpm)))
        return failure ("no clip window");

    // Written as negated comparisons so that NaN fails too.
    if (! (window.clipLengthBeats > 0.0 && window.clipLengthBeats < 1.0e9) || ! (window.sourceSeconds > 0.0)
        || ! std::isfinite (window.sourceSeconds) || ! std::isfinite (window.windowStart)
        || ! std::isfinite (window.clipStartBeats))
        return failure ("no clip window");

    const auto& markers = window.markers;

    if (markers.size() < 2)
        return failure ("too few warp markers");

    for (const auto& [beat, time] : markers)
        if (! std::isfinite (beat) || ! std::isfinite (time))
            return failure ("unreadable warp markers");

    // Both columns must rise strictly: equal beats would divide by zero in sourceTimeAt, and equal
    // times would give a piece without source length.
    for (std::size_t i = 1; i < markers.size(); ++i)
        if (! (markers[i].first > markers[i - 1].first) || ! (markers[i].second > markers[i - 1].second))
            return failure ("warp markers out of order");

    const ProjectClock clock{ window, useMap };
    const auto windowEnd = window.windowStart + window.clipLengthBeats;
    std::vector<double> breaks{ window.windowStart };

    for (const auto& marker : markers)
        if (marker.first > window.windowStart && marker.first < windowEnd)
            breaks.push_back (marker.first);

    breaks.push_back (windowEnd);

    if (useMap && window.tolerance <= fineTolerance)
    {
        // A sampled tempo point may fall on a marker's beat; the doubled curve point is removed by
        // the thinning below.
        for (const auto& point : window.tempoMap->sample (window.tolerance, maxSampledPoints))
        {
            const auto clipBeat = point.beat - window.clipStartBeats + window.windowStart;

            if (clipBeat > window.windowStart && clipBeat < windowEnd)
                breaks.push_back (clipBeat);
        }
    }

    std::sort (breaks.begin(), breaks.end());

    if (useMap && window.tolerance > fineTolerance)
        refine (breaks, clock, window.tolerance);

    std::vector<CurvePoint> curve;
    curve.reserve (breaks.size());

    for (const auto beat : breaks)
        curve.push_back ({ sourceTimeAt (markers, beat), clock.seconds (beat) });

    // Beats whose source time lies before the file's start or past its end have no audio, so the
    // pieces may cover less than the clip's window.
    const auto cut = cutToSource (curve, window.sourceSeconds);

    if (cut.size() < 2)
        return failure ("no audio in the clip's window");

    std::vector<CurvePoint> kept{ cut.front() };

    for (std::size_t i = 1; i < cut.size(); ++i)
    {
        const auto& last = kept.back();
        // A point goes only when it is near the last kept one in both times, so a real jump in
        // either survives. Measuring from the last kept point lets a run of tiny steps add up
        // until one is kept.
        const bool close = std::abs (cut[i].source - last.source) < closeSeconds
                           && std::abs (cut[i].project - last.project) < closeSeconds;

        // The final point replaces a close neighbour, so the map still ends exactly where the
        // audio does. With only one point kept it does not, as that would lose the start.
        if (! close)
            kept.push_back (cut[i]);
        else if (i + 1 == cut.size() && kept.size() >= 2)
            kept.back() = cut[i];
    }

    if (kept.size() < 2)
        return failure ("no audio in the clip's window");

    ClipWarpTimeMap map;

    for (std::size_t i = 1; i < kept.size(); ++i)
    {
        const ClipWarpPiece piece{ kept[i - 1].source,
                                   kept[i].source - kept[i - 1].source,
                                   kept[i - 1].project,
                                   kept[i].project - kept[i - 1].project };
        // Project seconds per source second: 2 seconds of source played in 1 second give 0.5.
        const auto speed = piece.projectLength / piece.sourceLength;

        if (! (speed <= stretchLimit && speed >= 1.0 / stretchLimit))
            return failure ("a warp segment is stretched too far");

        map.pieces.push_back (piece);
    }

    map.ok = true;
    // At least two points were kept, so there is a first and a last piece, and each piece begins
    // where the one before it ends.
    map.sourceStart = map.pieces.front().sourceStart;
    map.sourceEnd = map.pieces.back().sourceStart + map.pieces.back().sourceLength;
    return map;
}

void shiftTimes (std::vector<ClipWarpPiece>& pieces, double offsetSeconds)
{
    for (auto& piece : pieces)
        piece.sourceStart += offsetSeconds;
}

// Looks at the project side alone, so a move by shiftTimes or any other change in source times
// does not count as a difference.
bool timeMapsDiffer (const std::vector<ClipWarpPiece>& a, const std::vector<ClipWarpPiece>& b)
{
    if (a.size() != b.size())
        return true;

    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs (a[i].projectStart - b[i].projectStart) > 1e-9
            || std::abs (a[i].projectLength - b[i].projectLength) > 1e-9)
            return true;

    return false;
}

ClipSampleWindow clipWindowInSamples (std::int64_t startSample,
                                      std::int64_t endSample,
                                      std::int64_t fileLength,
                                      double padSamples,
                                      bool noPadding)
{
    ClipSampleWindow window;
    window.valid = endSample > startSample + 1;

    if (! window.valid)
        return window;

    window.start = startSample;
    window.length = endSample - startSample;

    // Padding is added only when the file's length is known and the window lies inside it. Each
    // side is limited to what the file has: samples 1000 to 5000 of 5500 with a pad of 2000 get
    // 1000 before and 500 after, so start 0 and length 5500.
    if (! noPadding && padSamples > 0.0 && fileLength >= 1 && startSample >= 0 && endSample <= fileLength)
    {
        const auto pad = static_cast<std::int64_t> (std::llrint (padSamples));
        window.padBefore = std::min (pad, startSample);
        window.padAfter = std::min (pad, fileLength - endSample);
        window.start = startSample - window.padBefore;
        window.length = window.padBefore + (endSample - startSample) + window.padAfter;
    }

    return window;
}

int scaleForSampleRate (int count, double sampleRate)
{
    // Above 48 kHz the count shrinks with the square root of the rate ratio and is cut to a whole
    // number: 512 at 96000 Hz becomes 362. The half hertz keeps a rate of 48000 with rounding
    // noise unscaled.
    if (sampleRate > 48000.5)
        return static_cast<int> (count * std::sqrt (48000.0 / sampleRate));

    return count;
}
} // namespace orvantide::edit
