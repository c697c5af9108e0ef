/*
 * Turns the path rows into a warp map: anchors that pair Guide times with Dub times, and one
 * stretch ratio per segment between them. correction_policy first rejects input it cannot use,
 * then smooths and weights the row offsets, and picks anchors from Guide onsets or, failing that,
 * from rows with evidence. A single pass from left to right then limits the ratios, each segment
 * starting where the previous one really ended. Totals and labels are derived last from the
 * finished segments. Rows and onsets must be in ascending time order.
 */
#include "align/engine/CorrectionPolicy.h"

#include "align/engine/EngineFailure.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvantide::align::engine
{
namespace
{
    // Keeps an anchor that misses the spacing only by a rounding error.
    constexpr double spacingTolerance = 1e-9;
    // Stands in for the onset after the last one, so that the gap behind the last phrase counts as
    // long enough.
    constexpr double noNextOnset = 1e30;
    // These two bounds hold whatever the policy parameters say; the parameters can only narrow
    // them.
    constexpr double absoluteLowestRatio = 0.25;
    constexpr double absoluteHighestRatio = 4.0;
    // The zero-weight time is counted as 10 ms per row and is not read from the rows' own times.
    constexpr double secondsPerRow = 0.01;
    constexpr double zeroWeight = 1e-12;
    constexpr double unitRatioTolerance = 1e-12;

    // Measured offsets jitter by a few hundredths of a millisecond even for an identical Dub;
    // offsets closer than this are one offset, so that an aligned Dub is left alone and a
    // shifted one is moved, not stretched.
    constexpr double sameOffsetSeconds = 0.0005;

    /** When all anchors' offsets lie within sameOffsetSeconds, gives them their common (mean)
        offset, or none at all when that is within sameOffsetSeconds of zero. */
    void mergeNearlyEqualOffsets (const std::vector<double>& out, std::vector<double>& in)
    {
        // The extreme starting values make the first offset replace both; with no anchors they
        // stay as they are, and the empty check below returns before they are used.
        double lowest = std::numeric_limits<double>::max(), highest = std::numeric_limits<double>::lowest(),
               sum = 0.0;
        for (std::size_t k = 0; k < out.size(); ++k)
        {
            const double offset = in[k] - out[k];
            lowest = std::min (lowest, offset);
            highest = std::max (highest, offset);
            sum += offset;
        }
        if (out.empty() || highest - lowest >= sameOffsetSeconds)
            return;

        // Offsets of 20.1 and 20.3 ms both become 20.2 ms, a plain shift. Offsets of 0.1 and -0.2
        // ms both become 0, so the Dub stays where it is.
        const double mean = sum / (double) out.size();
        const double common = std::abs (mean) < sameOffsetSeconds ? 0.0 : mean;
        for (std::size_t k = 0; k < out.size(); ++k)
            in[k] = out[k] + common;
    }

    struct Candidate
    {
        double time = 0.0;   // output (Guide) seconds
        double offset = 0.0; // Dub minus Guide, seconds
    };

    bool hasAnyLabel (const std::vector<std::string>& labels, std::initializer_list<const char*> wanted)
    {
        for (const auto& label : labels)
            for (const auto* w : wanted)
                if (label == w)
                    return true;
        return false;
    }

    bool isEvidence (const PathRow& row) { return row.matchedPoints > 0; }

    /** Anchors placed on Guide onsets (and on the ends of phrases long enough to hold one). */
    std::vector<Candidate> onsetCandidates (const std::vector<PathRow>& rows,
                                            const std::vector<double>& smoothed,
                                            const EventAnchors& events,
                                            double spacing)
    {
        // Onsets without a usable measurement take the smoothed offset of the nearest row. By then
        // the correction weights are already in the smoothed offsets, while measured offsets are
        // used as they were given.
        std::vector<Candidate> candidates;
        const double firstRowTime = rows.front().guideTime;
        const double lastRowTime = rows.back().guideTime;
        const auto& onsets = events.guideOnsetTimes;

        for (std::size_t j = 0; j < onsets.size(); ++j)
        {
            const double t = onsets[j];
            // Written as a negation so that a NaN onset time is skipped too.
            if (! (t >= firstRowTime && t <= lastRowTime))
                continue;

            const double measured = j < events.measuredOffsets.size()
                                        ? events.measuredOffsets[j]
                                        : std::numeric_limits<double>::quiet_NaN();
            candidates.push_back ({ t, std::isnan (measured) ? smoothed[nearest_row (rows, t)] : measured });

            const double phraseEnd = j < events.guidePhraseEnds.size() ? events.guidePhraseEnds[j] : -1.0;
            const double next = j + 1 < onsets.size() ? onsets[j + 1] : noNextOnset;
            // The phrase must be longer than one spacing and be followed by a gap of at least one.
            // With a spacing of 0.5 s, an onset at 2.0 and a phrase end at 3.0 give two anchors
            // when the next onset is at 3.6, but only the onset anchor when it is at 3.3. A
            // missing phrase end is -1 and fails the test for onsets at or after time 0.
            if (phraseEnd > t + spacing && next - phraseEnd >= spacing)
            {
                const double endOffset = j < events.phraseEndOffsets.size()
                                             ? events.phraseEndOffsets[j]
                                             : std::numeric_limits<double>::quiet_NaN();
                candidates.push_back (
                    { phraseEnd,
                      std::isnan (endOffset) ? smoothed[nearest_row (rows, phraseEnd)] : endOffset });
            }
        }
        return candidates;
    }

    /** Anchors on evidence rows at least one spacing apart, the last evidence row included. */
    std::vector<Candidate>
    rowCandidates (const std::vector<PathRow>& rows, const std::vector<double>& smoothed, double spacing)
    {
        std::vector<Candidate> candidates;
        std::size_t lastTaken = 0, lastEvidence = 0;
        bool anyTaken = false, anyEvidence = false;
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            if (! isEvidence (rows[i]))
                continue;
            anyEvidence = true;
            lastEvidence = i;
            // The spacing counts from the last row taken, not from the previous evidence row: with
            // a spacing of 0.5 s, evidence at 0.0, 0.3, 0.6 and 0.9 gives anchors at 0.0 and 0.6.
            if (! anyTaken || rows[i].guideTime >= rows[lastTaken].guideTime + spacing)
            {
                candidates.push_back ({ rows[i].guideTime, smoothed[i] });
                lastTaken = i;
                anyTaken = true;
            }
        }
        if (anyEvidence && anyTaken && lastEvidence != lastTaken
            && rows[lastEvidence].guideTime >= rows[lastTaken].guideTime + spacing)
            candidates.push_back ({ rows[lastEvidence].guideTime, smoothed[lastEvidence] });
        return candidates;
    }

    // Goes forward and lets the earlier candidate win, whatever its kind: with a spacing of 0.5 s,
    // times 1.0, 1.3 and 1.5 keep 1.0 and 1.5. The candidates must be in ascending order.
    std::vector<Candidate> thinned (const std::vector<Candidate>& candidates, double spacing)
    {
        std::vector<Candidate> kept;
        for (const auto& c : candidates)
            if (kept.empty() || c.time >= kept.back().time + spacing - spacingTolerance)
                kept.push_back (c);
        return kept;
    }

    /** The share of Active Dub frames between two input times; 1 without activity data. */
    double dubActivityCoverage (const EventAnchors& events, double inputA, double inputB)
    {
        if (events.dubActive.empty() || ! (events.dubFrameStep > 0.0))
            return 1.0;

        const auto frames = (std::int64_t) events.dubActive.size();
        const double first = events.dubFirstFrameTime;
        const double step = events.dubFrameStep;
        // Rounding outwards includes frames the span only touches. With frames every 0.01 s from
        // 0, inputs 0.105 and 0.125 cover frames 10 to 13, and three Active ones give 0.75.
        const auto lower = std::max<std::int64_t> (
            0, (std::int64_t) std::floor ((std::min (inputA, inputB) - first) / step));
        const auto upper = std::min<std::int64_t> (
            frames - 1, (std::int64_t) std::ceil ((std::max (inputA, inputB) - first) / step));
        // The span lies wholly outside the analysed frames, which is treated like missing activity
        // data.
        if (upper < lower)
            return 1.0;

        std::int64_t active = 0;
        for (auto f = lower; f <= upper; ++f)
            active += events.dubActive[(std::size_t) f] != 0 ? 1 : 0;
        return (double) active / (double) (upper - lower + 1);
    }

    // The end is excluded, so a row exactly on an anchor between two segments is counted once, in
    // the later one.
    std::uint64_t evidenceRowsWithin (const std::vector<PathRow>& rows, double start, double end)
    {
        std::uint64_t count = 0;
        for (const auto& row : rows)
            if (isEvidence (row) && row.guideTime >= start && row.guideTime < end)
                ++count;
        return count;
    }
} // namespace

// The window shrinks at the ends of the vector instead of being padded, so the first and last rows
// use fewer values. An empty vector, or an index so far past the end that its window is empty,
// gives 0.
double running_median (const std::vector<double>& values, std::size_t index, std::int32_t halfWindow)
{
    if (values.empty())
        return 0.0;
    const auto half = (std::size_t) std::max (0, halfWindow);
    const std::size_t lower = index > half ? index - half : 0;
    const std::size_t upper = std::min (values.size() - 1, index + half);
    if (lower > upper)
        return 0.0;

    std::vector<double> window (values.begin() + (std::ptrdiff_t) lower,
                                values.begin() + (std::ptrdiff_t) upper + 1);
    const std::size_t middle = window.size() / 2;
    std::nth_element (window.begin(), window.begin() + (std::ptrdiff_t) middle, window.end());
    const double upperMiddle = window[middle];
    if (window.size() % 2 == 1)
        return upperMiddle;
    const double lowerMiddle = *std::max_element (window.begin(), window.begin() + (std::ptrdiff_t) middle);
    return 0.5 * (lowerMiddle + upperMiddle);
}

// Binary search, so the rows must ascend by guideTime. Times outside the rows get the first or
// last row, and a tie goes to the earlier one: rows at 1.0 and 1.5 with time 1.25 give the row at
// 1.0. The 0 for empty rows is not a usable index.
std::size_t nearest_row (const std::vector<PathRow>& rows, double time)
{
    if (rows.empty())
        return 0;
    const auto after = std::lower_bound (
        rows.begin(), rows.end(), time, [] (const PathRow& row, double t) { return row.guideTime < t; });
    if (after == rows.begin())
        return 0;
    if (after == rows.end())
        return rows.size() - 1;
    const auto before = after - 1;
    return (std::size_t) ((time - before->guideTime <= after->guideTime - time) ? before - rows.begin()
                                                                                : after - rows.begin());
}

WarpMap correction_policy (const std::vector<PathRow>& rows,
                           const std::vector<std::string>& qualityLabels,
                           double dubDuration,
                           const CorrectionWeights& weights,
                           const PolicyParams& params,
                           const EventAnchors& events)
{
    WarpMap map;
    map.rows = rows.size();
    map.duration = dubDuration;

    // The rejections run in a fixed order and the first that applies gives the reason, so a
    // quality label hides a rejection by the confidence model.
    if (hasAnyLabel (qualityLabels, { "low_active_coverage", "low_information", "no_path" }))
    {
        reject_map (map, "rejected_low_confidence");
        return map;
    }
    if (weights.rejected)
    {
        reject_map (map, weights.reason.empty() ? "rejected_confidence_model" : weights.reason);
        return map;
    }
    if (rows.size() < 2)
    {
        reject_map (map, "rejected_path_too_short");
        return map;
    }

    const std::size_t n = rows.size();
    std::vector<double> offsets (n);
    std::uint64_t evidence = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        offsets[i] = rows[i].meanDubTime - rows[i].guideTime;
        evidence += isEvidence (rows[i]) ? 1 : 0;
    }
    map.evidenceRows = evidence;
    if (evidence < 2)
    {
        reject_map (map, "rejected_no_evidence");
        return map;
    }

    std::vector<double> smoothed (n);
    // Integer division: 5 rows give 2 on each side, and 4 rows give the same window of 5.
    const std::int32_t halfWindow = params.offsetSmoothingRows / 2;
    for (std::size_t i = 0; i < n; ++i)
        smoothed[i] = running_median (offsets, i, halfWindow);

    // Without weights the smoothed offsets apply in full. Otherwise each is pulled towards zero by
    // its row's weight: 40 ms at weight 0.5 becomes 20 ms. The weights go by row index, so a
    // different length is an error and throws.
    if (! weights.weights.empty())
    {
        if (weights.weights.size() != n)
            throw Fail (9, "correction policy does not match the path length");
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double w = weights.weights[i];
            smoothed[i] *= w;
            sum += w;
            if (w <= zeroWeight)
            {
                ++map.zeroWeightRows;
                map.zeroWeightSeconds += secondsPerRow;
            }
        }
        map.meanCorrectionWeight = sum / (double) n;
    }

    const double spacing = params.minimumAnchorSpacing;
    std::vector<Candidate> candidates;
    if (events.valid && events.guideOnsetTimes.size() >= 2)
        candidates = onsetCandidates (rows, smoothed, events, spacing);
    // Rows are used only when no onset gave a candidate at all; a single onset candidate is not
    // topped up from the rows and ends in the rejection below.
    if (candidates.empty())
        candidates = rowCandidates (rows, smoothed, spacing);

    const auto kept = thinned (candidates, spacing);
    if (kept.size() < 2)
    {
        reject_map (map, "rejected_too_few_anchors");
        return map;
    }

    const double limit = weights.maximumCorrectionDistance;
    const std::size_t anchorCount = kept.size();
    std::vector<double> out (anchorCount), in (anchorCount);
    for (std::size_t k = 0; k < anchorCount; ++k)
    {
        // The limit must not be negative, as std::clamp needs an ordered range. An anchor cut here
        // can be counted again in distanceClamps if the ratio limits later push it past the limit.
        const double delta = std::clamp (kept[k].offset, -limit, limit);
        if (delta != kept[k].offset)
            ++map.distanceClamps;
        out[k] = kept[k].time;
        in[k] = kept[k].time + delta;
    }
    // Must come after the clamping and before the ratios, so that equal offsets lead to ratios of
    // 1.
    mergeNearlyEqualOffsets (out, in);

    // in holds the wanted Dub positions and adjusted the ones reached under the limits. The first
    // anchor is taken as wanted; later ones can fall short.
    std::vector<double> adjusted (anchorCount);
    adjusted[0] = in[0];
    // The first segment's change is thus measured against unstretched playback.
    double previousRatio = 1.0;
    map.segments.reserve (anchorCount - 1);
    for (std::size_t k = 0; k + 1 < anchorCount; ++k)
    {
        WarpSegment segment;
        segment.start = out[k];
        segment.end = out[k + 1];
        const double T = out[k + 1] - out[k];

        segment.dubActivityCoverage = dubActivityCoverage (events, in[k], in[k + 1]);
        segment.sustained = segment.dubActivityCoverage >= params.sustainedDubActivity;
        // A segment whose Dub span is mostly Active by this threshold gets its own pair of limits,
        // chosen before the ratio is known.
        segment.lowLimit = std::max (segment.sustained ? params.sustainedRatioLow : params.otherRatioLow,
                                     absoluteLowestRatio);
        segment.highLimit = std::min (segment.sustained ? params.sustainedRatioHigh : params.otherRatioHigh,
                                      absoluteHighestRatio);

        // Dub seconds used per Guide second, counted from the position really reached, so a
        // shortfall is made up later where the limits allow. With out at 0, 1, 2 and in at 0, 1.5,
        // 2.5, a first ratio held to 1.2 leaves 1.3 wanted for the second segment.
        double ratio = T > 0.0 ? (in[k + 1] - adjusted[k]) / T : 1.0;

        // The allowed change grows with the time between the middles of the two segments: lengths
        // of 1.0 and 0.5 s at 0.2 per second allow 0.75 * 0.2 = 0.15. The first segment has no
        // predecessor and uses its own length.
        const double previousT = k == 0 ? T : out[k] - out[k - 1];
        const double changeLimit = (k == 0 ? T : 0.5 * (T + previousT)) * params.maximumRatioChangePerSecond;
        if (ratio > previousRatio + changeLimit)
        {
            ratio = previousRatio + changeLimit;
            segment.changeLimited = true;
        }
        else if (ratio < previousRatio - changeLimit)
        {
            ratio = previousRatio - changeLimit;
            segment.changeLimited = true;
        }

        // The ratio limits go before the change limit, so the step between two segments can exceed
        // changeLimit here. Clearing changeLimited makes such a segment count only as locally
        // clamped.
        if (ratio < segment.lowLimit || ratio > segment.highLimit)
        {
            ratio = std::clamp (ratio, segment.lowLimit, segment.highLimit);
            segment.locallyClamped = true;
            segment.changeLimited = false;
        }

        adjusted[k + 1] = adjusted[k] + ratio * T;

        const double distance = adjusted[k + 1] - out[k + 1];
        // Holding back ratios can let the position drift from the Guide, so the distance is
        // checked again on the reached position. The ratio is then recomputed from the moved end,
        // which keeps segments and anchors in agreement.
        if (distance > limit || distance < -limit)
        {
            adjusted[k + 1] = out[k + 1] + (distance > 0.0 ? limit : -limit);
            ++map.distanceClamps;
            ratio = T > 0.0 ? (adjusted[k + 1] - adjusted[k]) / T : 1.0;
        }

        segment.ratio = ratio;
        segment.evidenceRows = evidenceRowsWithin (rows, segment.start, segment.end);
        // The next segment compares with the final ratio, after all limits.
        previousRatio = ratio;
        map.segments.push_back (segment);
    }

    map.anchors.reserve (anchorCount);
    for (std::size_t k = 0; k < anchorCount; ++k)
    {
        map.anchors.emplace_back (out[k], adjusted[k]);
        map.largestCorrectionDistance =
            std::max (map.largestCorrectionDistance, std::abs (adjusted[k] - out[k]));
    }
    map.anchorCount = anchorCount;

    // The stretches before the first and after the last anchor have no segment and count as
    // unstretched. The tail is 0 when the last anchor lies beyond the Dub's duration.
    map.headSeconds = out.front();
    map.tailSeconds = std::max (0.0, dubDuration - out.back());
    map.unstretchedSeconds = map.headSeconds + map.tailSeconds;
    for (const auto& segment : map.segments)
    {
        const double seconds = segment.end - segment.start;
        map.smallestRatio = std::min (map.smallestRatio, segment.ratio);
        map.largestRatio = std::max (map.largestRatio, segment.ratio);
        if (segment.locallyClamped)
        {
            ++map.locallyClampedSegments;
            map.locallyClampedSeconds += seconds;
        }
        if (segment.changeLimited)
            ++map.changeLimitedSegments;
        // The ratios come from divisions, so a pure shift may miss 1 by a rounding error; the
        // tolerance keeps that from counting as stretching.
        if (std::abs (segment.ratio - 1.0) > unitRatioTolerance)
            map.stretchedSeconds += seconds;
        else
            map.unstretchedSeconds += seconds;
    }

    if (map.locallyClampedSegments > 0)
        map.labels.emplace_back ("local_ratio_clamped");
    if (map.changeLimitedSegments > 0)
        map.labels.emplace_back ("ratio_change_limited");
    if (map.distanceClamps > 0)
        map.labels.emplace_back ("correction_distance_clamped");

    // Comparing with exactly 0 works because only segments beyond the tolerance add to this sum.
    // An equal offset everywhere is a valid map that only shifts, while a Dub that already matches
    // also leaves through reject_map, with its own reason and with anchors and segments already
    // filled in.
    if (map.stretchedSeconds == 0.0)
    {
        if (map.largestCorrectionDistance >= 1e-9)
            map.labels.emplace_back ("pure_shift_no_stretch");
        else
            reject_map (map, "no_correction_needed");
    }
    return map;
}
} // namespace orvantide::align::engine
