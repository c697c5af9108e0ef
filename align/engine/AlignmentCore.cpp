/*
 * Turns a Guide and a Dub into a warp map and the figures behind it, without rendering. align_core
 * runs the steps in a fixed order, each fed by the ones before: analysis, whole-take offset, path
 * search, confidence, correction weights, onset anchors, map, validation. A take offset beyond the
 * search band leaves early with a rejected map, while a low-confidence path still goes through the
 * policy with its rejection flag. The parameter functions supply fixed settings, and results
 * gather in one CoreResult passed along by value, so concurrent calls share only what the caller
 * hands in.
 */
#include "align/engine/AlignmentCore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvantide::align::engine
{
namespace
{
    constexpr double noNextOnset = 1e30;
    constexpr double phraseGap = 0.03; // seconds of non-Active frames that end a phrase

    /** The time of the last Active Guide frame of the phrase that starts at the onset, or -1. */
    double phraseEndAfter (const SignalAnalysis& guide, double onsetTime, double nextOnsetTime)
    {
        const auto& times = guide.frameTimes;
        if (times.empty())
            return -1.0;

        // Needs ascending frame times. An onset later than every frame falls back to the last one,
        // which keeps the index in range.
        auto frame = (std::size_t) (std::lower_bound (times.begin(), times.end(), onsetTime) - times.begin());
        frame = std::min (frame, times.size() - 1);

        double phraseEnd = -1.0;
        for (; frame < times.size() && times[frame] < nextOnsetTime; ++frame)
        {
            // Short pauses stay inside a phrase: after an Active frame at 1.20 s, another at 1.22
            // extends the phrase, but a non-Active frame at 1.24 ends it at 1.20. Silence before
            // the first Active frame does not end the scan.
            if (guide.activity[frame] == Activity::Active)
                phraseEnd = times[frame];
            else if (phraseEnd > 0.0 && times[frame] > phraseEnd + phraseGap)
                break;
        }
        return phraseEnd;
    }
} // namespace

// Fields not set here keep what SearchParams itself gives them; the same holds for the two
// functions below.
SearchParams coreSearchParams()
{
    SearchParams p;
    p.stepPenaltyFactor = 0.5;
    p.repeatPenaltyFactor = 0.25;
    p.onsetWeight = 1.5;
    p.onsetDecayFrames = 2.0;
    p.onsetScope = 1;
    return p;
}

ConfidenceParams coreConfidenceParams()
{
    ConfidenceParams p;
    p.halfWindowRows = 25;
    p.offsetSpreadScale = 0.05;
    p.competitorExclusion = 25;
    p.competitorFraction = 0.95;
    p.rejectionThreshold = 0.35;
    return p;
}

PolicyParams corePolicyParams()
{
    PolicyParams p;
    p.minimumAnchorSpacing = 0.25;
    p.maximumRatioChangePerSecond = 2.0;
    p.offsetSmoothingRows = 9;
    p.sustainedRatioLow = 0.5;
    p.sustainedRatioHigh = 2.0;
    p.allowSustainedBeyondGuardrails = false;
    p.otherRatioLow = 0.5;
    p.otherRatioHigh = 2.0;
    p.sustainedDubActivity = 0.5;
    return p;
}

EventAnchors gather_event_anchors (const PairAnalysis& pair,
                                   const std::vector<PathRow>& rows,
                                   std::uint64_t& measuredOnsets)
{
    EventAnchors events;
    measuredOnsets = 0;
    if (pair.guideOnsets.empty() || pair.dubOnsets.empty() || rows.empty())
        return events;

    // Set even if no offset can be measured below; the NaN entries then carry that.
    events.valid = true;
    const auto& dubTimes = pair.dub.frameTimes;
    events.dubFrameStep = dubTimes.size() >= 2 ? dubTimes[1] - dubTimes[0] : 0.01;
    events.dubFirstFrameTime = dubTimes.empty() ? 0.0 : dubTimes.front();
    events.dubActive.reserve (pair.dub.activity.size());
    for (const auto activity : pair.dub.activity)
        events.dubActive.push_back (activity == Activity::Active ? 1 : 0);

    const auto& onsets = pair.guideOnsets;
    for (std::size_t j = 0; j < onsets.size(); ++j)
    {
        const double t = onsets[j].refinedTime;
        // The last onset has no successor, so its phrase may run to the end of the Guide.
        const double next = j + 1 < onsets.size() ? onsets[j + 1].refinedTime : noNextOnset;

        const auto& row = rows[nearest_row (rows, t)];
        // Carries the nearest row's offset over to the exact onset time: a row at 2.00 s mapped to
        // 2.12 s puts an onset at 2.004 s at 2.124 s, and the search covers 0.03 s either side of
        // that.
        const double predictedDubTime = t + (row.meanDubTime - row.guideTime);
        double offset = 0.0;
        if (refine_event_offset (
                pair.guideEnvelope, t, pair.dubEnvelope, predictedDubTime, onsetOffsetSearch, offset))
            ++measuredOnsets;
        else
            offset = std::numeric_limits<double>::quiet_NaN();

        // One entry goes into all four vectors per onset, measured or not, so an index means the
        // same onset in each.
        events.guideOnsetTimes.push_back (t);
        events.measuredOffsets.push_back (offset);
        events.guidePhraseEnds.push_back (phraseEndAfter (pair.guide, t, next));
        events.phraseEndOffsets.push_back (std::numeric_limits<double>::quiet_NaN());
    }
    return events;
}

CoreResult align_core (const std::string& guidePath,
                       const std::string& dubPath,
                       double tightness,
                       const StageCallback& onStage,
                       AnalysisBuffers* buffers,
                       SharedGuide* sharedGuide)
{
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
    if (! (tightness >= 0.0 && tightness <= 1.0))
        throw Fail (2, "tightness must be between 0.0 and 1.0");

    CoreResult result;

    const auto pair = analyse_pair (guidePath, dubPath, onStage, buffers, sharedGuide);
    result.guideOnsets = pair.guideOnsets.size();
    result.dubOnsets = pair.dubOnsets.size();

    // The path can only follow a Dub within its band; one further away would be given a wrong
    // map inside the band, so it is left as it is and the user is told to move it closer.
    result.takeOffset = estimate_take_offset (pair.guide, pair.dub, pathBandHalfWidth);
    if (lies_beyond_band (result.takeOffset))
    {
        result.map.duration = pair.dubDuration;
        reject_map (result.map, beyondBandLabel);
        // The skipped stages are still reported, so a listener sees the same sequence on either
        // route.
        for (const auto stage : { Stage::pathFound, Stage::confidenceReady, Stage::warpMapValidated })
            reportStage (onStage, stage);
        return result;
    }

    auto search = search_path (pair, coreSearchParams(), buffers);
    reportStage (onStage, Stage::pathFound);
    // Copied rather than moved because confidence_model still receives the whole search; the
    // labels are moved out, so that call must not depend on them.
    result.rows = search.rows;
    result.qualityLabels = std::move (search.qualityLabels);

    result.confidence = confidence_model (search, result.rows, pair, coreConfidenceParams());

    result.correctionWeights = correction_weights (result.confidence.rowConfidence, tightness);
    CorrectionWeights weights;
    weights.weights = result.correctionWeights;
    weights.rejected = result.confidence.rejected;
    weights.reason = result.confidence.reason;
    weights.maximumCorrectionDistance = maximumCorrectionDistance;
    reportStage (onStage, Stage::confidenceReady);

    // Also fills measuredOnsets through the reference; it stays 0 when either side has no onsets.
    const auto events = gather_event_anchors (pair, result.rows, result.measuredOnsets);

    const auto policy = corePolicyParams();
    result.map =
        correction_policy (result.rows, result.qualityLabels, pair.dubDuration, weights, policy, events);
    // Uses the same policy and distance limit the map was built with; change them together. The
    // last stage is reported only once this returns.
    validate_warp_map (result.map, maximumCorrectionDistance, policy);
    reportStage (onStage, Stage::warpMapValidated);
    return result;
}
} // namespace orvantide::align::engine
