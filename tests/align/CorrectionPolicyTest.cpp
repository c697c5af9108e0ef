/*
 * Feeds made-up path rows, weights and onset events to correction_policy and checks the warp map
 * that comes back. The rows carry a chosen offset between guide and dub, the weights say how much
 * of it to apply, and the onsets, when given, fix where the anchors lie. The map is either a list
 * of anchors and segments with stretch ratios, or a pass-through whose first label gives the
 * reason. Limits on distance, ratio and ratio change are checked through the labels and the
 * resulting numbers, and several maps also go through validate_warp_map.
 */
#include "align/engine/AlignmentCore.h"
#include "align/engine/CorrectionPolicy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace engine = orvantide::align::engine;

namespace
{
// Marks an onset or phrase end that has no measured offset.
constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

/** Path rows every 10 ms over the seconds, each matched, with the offset the function gives. */
std::vector<engine::PathRow> rowsWithOffset (double seconds, const std::function<double (double)>& offsetAt)
{
    std::vector<engine::PathRow> rows;
    // Rounding keeps the count exact where the division by 0.01 might land just under a whole
    // number; 8 seconds give 800 rows.
    const auto count = (std::int64_t) std::llround (seconds / 0.01);
    for (std::int64_t i = 0; i < count; ++i)
    {
        engine::PathRow row;
        row.guideFrame = i;
        row.guideTime = 0.0125 + 0.01 * (double) i;
        // A positive offset means the dub is late: the matching sound lies later in the dub than
        // in the guide.
        row.meanDubTime = row.guideTime + offsetAt (row.guideTime);
        row.points = 1;
        // A row counts as evidence through its matched points; the rejection test sets this to
        // zero to take the evidence away.
        row.matchedPoints = 1;
        rows.push_back (row);
    }
    return rows;
}

engine::CorrectionWeights fullWeights (std::size_t rows)
{
    engine::CorrectionWeights weights;
    // Weight 1 applies the whole offset. There must be one weight per path row, or the policy
    // throws.
    weights.weights.assign (rows, 1.0);
    return weights;
}

/** Onset anchors with measured offsets and no phrase ends; the Dub is Active throughout. */
engine::EventAnchors onsets (std::vector<double> times, std::vector<double> offsets)
{
    engine::EventAnchors events;
    events.valid = true;
    events.guideOnsetTimes = std::move (times);
    events.measuredOffsets = std::move (offsets);
    // The lists run parallel to the onset times, so they take their size from the stored vector;
    // the parameter has already been moved from. A time of -1 stands for no phrase end.
    events.guidePhraseEnds.assign (events.guideOnsetTimes.size(), -1.0);
    events.phraseEndOffsets.assign (events.guideOnsetTimes.size(), noValue);
    // 1000 frames of 10 ms cover the 10 seconds that policy() passes as the length, on the same
    // time grid as the path rows.
    events.dubActive.assign (1000, 1);
    events.dubFrameStep = 0.01;
    events.dubFirstFrameTime = 0.0125;
    return events;
}

engine::WarpMap policy (const std::vector<engine::PathRow>& rows,
                        const engine::CorrectionWeights& weights,
                        const engine::EventAnchors& events = {},
                        const std::vector<std::string>& labels = {})
{
    // The fixed 10.0 is the length in seconds, which is why the tests expect tails measured from
    // 10 and 10 unstretched seconds in a pass-through. Without events the anchors come from the
    // rows alone.
    return engine::correction_policy (rows, labels, 10.0, weights, engine::corePolicyParams(), events);
}

const std::string& firstLabel (const engine::WarpMap& map)
{
    // The result is a reference, so the empty case needs a string that outlives the call.
    // Otherwise it points into the map: with a temporary map it may be used within the same
    // expression but must not be stored.
    static const std::string none;
    return map.labels.empty() ? none : map.labels.front();
}
} // namespace

TEST (CorrectionPolicy, AConstantOffsetIsAPureShift)
{
    const auto rows = rowsWithOffset (8.0, [] (double) { return 0.1; });
    const auto map = policy (rows, fullWeights (rows.size()));

    ASSERT_FALSE (map.passThrough);
    ASSERT_GE (map.anchors.size(), 2u);
    // An anchor pairs an output time with the input time heard there, so input minus output is the
    // applied offset.
    for (const auto& [output, input] : map.anchors)
        EXPECT_NEAR (input - output, 0.1, 1e-12);
    for (const auto& segment : map.segments)
        EXPECT_NEAR (segment.ratio, 1.0, 1e-12);
    EXPECT_EQ (map.stretchedSeconds, 0.0);
    EXPECT_EQ (map.labels, std::vector<std::string>{ "pure_shift_no_stretch" });
    EXPECT_NEAR (map.largestCorrectionDistance, 0.1, 1e-12);
    // Head and tail are the stretches before the first anchor and after the last one, up to the
    // length of 10 seconds.
    EXPECT_DOUBLE_EQ (map.headSeconds, map.anchors.front().first);
    EXPECT_DOUBLE_EQ (map.tailSeconds, 10.0 - map.anchors.back().first);
    EXPECT_EQ (map.rows, rows.size());
    EXPECT_EQ (map.evidenceRows, rows.size());
    EXPECT_NO_THROW (engine::validate_warp_map (map, 2.0, engine::corePolicyParams()));
}

TEST (CorrectionPolicy, OffsetsWithinHalfAMillisecondAreOneOffset)
{
    const struct
    {
        const char* what;
        double offset, jitter; // seconds; the jitter alternates in sign from row to row
        const char* label;
    } cases[] = {
        { "an identical Dub", 0.0, 0.00002, "no_correction_needed" },
        { "an offset under half a millisecond", 0.0004, 0.00002, "no_correction_needed" },
        { "a Dub 40 ms late", 0.040, 0.00003, "pure_shift_no_stretch" },
        { "a Dub 40 ms early", -0.040, 0.0002, "pure_shift_no_stretch" },
    };

    for (const auto& c : cases)
    {
        // Captured by reference and raised once per row, so the jitter flips its sign from one row
        // to the next. In the last case the offsets run from -40.2 to -39.8 ms, a spread of 0.4
        // ms.
        int row = 0;
        const auto rows =
            rowsWithOffset (8.0, [&] (double) { return c.offset + ((row++ % 2) ? c.jitter : -c.jitter); });
        const auto map = policy (rows, fullWeights (rows.size()));

        EXPECT_EQ (firstLabel (map), c.label) << c.what;
        EXPECT_EQ (map.stretchedSeconds, 0.0) << c.what;
        // Anchors are compared with the first one and not with c.offset: what matters is that they
        // share a single shift, whatever value the policy settles on.
        for (const auto& [output, input] : map.anchors)
            EXPECT_NEAR (input - output, map.anchors.front().second - map.anchors.front().first, 1e-12)
                << c.what;
    }

    // Offsets a millisecond apart are a real change of timing and are stretched.
    const auto rows = rowsWithOffset (8.0, [] (double t) { return t < 4.0 ? 0.040 : 0.041; });
    EXPECT_GT (policy (rows, fullWeights (rows.size())).stretchedSeconds, 0.0);
}

TEST (CorrectionPolicy, NoOffsetNeedsNoCorrection)
{
    const auto rows = rowsWithOffset (8.0, [] (double) { return 0.0; });
    const auto map = policy (rows, fullWeights (rows.size()));

    EXPECT_TRUE (map.passThrough);
    EXPECT_EQ (firstLabel (map), "no_correction_needed");
    // A pass-through map carries no anchors or segments, so code that reads a map has to look at
    // passThrough before touching them.
    EXPECT_TRUE (map.anchors.empty());
    EXPECT_TRUE (map.segments.empty());
}

TEST (CorrectionPolicy, AnOffsetBeyondTwoSecondsIsClampedToTwo)
{
    const auto rows = rowsWithOffset (8.0, [] (double) { return 2.5; });
    const auto map = policy (rows, fullWeights (rows.size()));

    ASSERT_FALSE (map.passThrough);
    // Output time t reads the input at t + 2.0 instead of t + 2.5. The correction is limited, not
    // dropped.
    for (const auto& [output, input] : map.anchors)
        EXPECT_NEAR (input - output, 2.0, 1e-12);
    EXPECT_EQ (firstLabel (map), "correction_distance_clamped");
    EXPECT_GT (map.distanceClamps, 0u);
}

TEST (CorrectionPolicy, OnlyLabelsOfAnUnusablePathReject)
{
    // An offset of 0.1 s needs a correction, so a pass-through here can only come from the label.
    const auto rows = rowsWithOffset (4.0, [] (double) { return 0.1; });
    const struct
    {
        const char* label;
        bool rejects;
    } cases[] = { { "no_baseline", false },       { "weak_match", false },
                  { "path_at_band_edge", false }, { "low_active_coverage", true },
                  { "low_information", true },    { "no_path", true } };

    for (const auto& c : cases)
    {
        const auto map = policy (rows, fullWeights (rows.size()), {}, { c.label });
        EXPECT_EQ (map.passThrough, c.rejects) << c.label;
        if (c.rejects)
        {
            // The map reports one common reason, not the path label that caused the rejection.
            EXPECT_EQ (firstLabel (map), "rejected_low_confidence") << c.label;
        }
    }
}

TEST (CorrectionPolicy, RejectionsAreResultsWithTheirReason)
{
    const auto rows = rowsWithOffset (4.0, [] (double) { return 0.1; });

    auto rejected = fullWeights (rows.size());
    rejected.rejected = true;
    rejected.reason = "rejected_low_overall_confidence";
    EXPECT_EQ (firstLabel (policy (rows, rejected)), "rejected_low_overall_confidence");

    // A rejection without a reason still gets a label, the general one of the confidence model.
    rejected.reason.clear();
    EXPECT_EQ (firstLabel (policy (rows, rejected)), "rejected_confidence_model");

    // The single weight matches the single row, so the length check passes and the short path
    // itself is what gets rejected.
    const std::vector<engine::PathRow> oneRow (rows.begin(), rows.begin() + 1);
    EXPECT_EQ (firstLabel (policy (oneRow, fullWeights (1))), "rejected_path_too_short");

    auto unmatched = rows;
    for (auto& row : unmatched)
        row.matchedPoints = 0;
    // One matched row out of 400 is still too little evidence.
    unmatched[5].matchedPoints = 1;
    EXPECT_EQ (firstLabel (policy (unmatched, fullWeights (rows.size()))), "rejected_no_evidence");

    for (const auto& map : { policy (rows, rejected), policy (unmatched, fullWeights (rows.size())) })
    {
        EXPECT_TRUE (map.passThrough);
        // Nothing is stretched in a rejected map, so the full length counts as unstretched, and
        // the validation accepts such a map.
        EXPECT_DOUBLE_EQ (map.unstretchedSeconds, 10.0);
        EXPECT_NO_THROW (engine::validate_warp_map (map, 2.0, engine::corePolicyParams()));
    }
}

TEST (CorrectionPolicy, WeightsOfTheWrongLengthEndTheAlignment)
{
    const auto rows = rowsWithOffset (4.0, [] (double) { return 0.1; });
    try
    {
        // 399 weights for 400 rows. Unlike the rejections, which come back as labelled maps, a
        // length mismatch throws, so callers have to handle both.
        policy (rows, fullWeights (rows.size() - 1));
        FAIL() << "expected a failure";
    }
    catch (const engine::Fail& failure)
    {
        EXPECT_EQ (failure.code, 9);
        EXPECT_EQ (failure.message, "correction policy does not match the path length");
    }
}

TEST (CorrectionPolicy, WeightsScaleTheOffsetsAndZeroWeightsAreCounted)
{
    const auto rows = rowsWithOffset (8.0, [] (double) { return 0.2; });
    auto weights = fullWeights (rows.size());
    // The first 100 rows at 10 ms each give 1 second of zero weight. The mean over 800 rows is 0.5
    // * 700 / 800 = 0.4375.
    for (std::size_t i = 0; i < rows.size(); ++i)
        weights.weights[i] = i < 100 ? 0.0 : 0.5;

    const auto map = policy (rows, weights);
    ASSERT_FALSE (map.passThrough);
    EXPECT_EQ (map.zeroWeightRows, 100u);
    EXPECT_NEAR (map.zeroWeightSeconds, 1.0, 1e-9);
    EXPECT_NEAR (map.meanCorrectionWeight, 0.5 * (double) (rows.size() - 100) / (double) rows.size(), 1e-12);
    // The last anchor lies far from the zero-weight rows, so it shows the plain product: 0.2 s at
    // weight 0.5 moves it by 0.1 s.
    EXPECT_NEAR (map.anchors.back().second - map.anchors.back().first, 0.1, 1e-12);
}

TEST (CorrectionPolicy, OnsetsCloserThanTheSpacingLeaveTooFewAnchors)
{
    const auto rows = rowsWithOffset (4.0, [] (double) { return 0.1; });
    // 0.2 s is below the minimum spacing, while the 0.25 s used in the ratio change test is
    // accepted. Dropping one of two onsets leaves no pair to build a segment from.
    const auto map = policy (rows, fullWeights (rows.size()), onsets ({ 1.0, 1.2 }, { 0.1, 0.1 }));
    EXPECT_TRUE (map.passThrough);
    EXPECT_EQ (firstLabel (map), "rejected_too_few_anchors");
}

TEST (CorrectionPolicy, OnsetAnchorsUseTheMeasuredOffsetElseTheSmoothedRowOffset)
{
    const auto rows = rowsWithOffset (4.0, [] (double) { return 0.05; });
    const auto map =
        policy (rows, fullWeights (rows.size()), onsets ({ 0.5, 1.5, 2.5 }, { 0.06, noValue, 0.07 }));

    ASSERT_EQ (map.anchors.size(), 3u);
    EXPECT_DOUBLE_EQ (map.anchors[0].first, 0.5);
    EXPECT_NEAR (map.anchors[0].second, 0.56, 1e-12);
    EXPECT_NEAR (map.anchors[1].second, 1.55, 1e-12);
    EXPECT_NEAR (map.anchors[2].second, 2.57, 1e-12);
}

TEST (CorrectionPolicy, ARatioBeyondTheSustainedLimitIsClampedLocally)
{
    const auto rows = rowsWithOffset (3.0, [] (double) { return 0.0; });
    // The offsets map output 1.0 to input 0.0 and output 2.0 to input 3.0, so one second of output
    // asks for three of input. That ratio of 3 is cut to 2.
    const auto map = policy (rows, fullWeights (rows.size()), onsets ({ 1.0, 2.0 }, { -1.0, 1.0 }));

    ASSERT_EQ (map.segments.size(), 1u);
    const auto& segment = map.segments.front();
    EXPECT_TRUE (segment.sustained);
    EXPECT_TRUE (segment.locallyClamped);
    // A lone segment has no earlier ratio to change from, so only the ratio limit can apply.
    EXPECT_FALSE (segment.changeLimited);
    EXPECT_DOUBLE_EQ (segment.ratio, 2.0);
    // The clamp also moves the second anchor, from input 3.0 to 2.0, so that anchors and ratios
    // still agree.
    EXPECT_DOUBLE_EQ (map.anchors[1].second, map.anchors[0].second + 2.0);
    EXPECT_EQ (firstLabel (map), "local_ratio_clamped");
    EXPECT_EQ (map.locallyClampedSegments, 1u);
    EXPECT_NO_THROW (engine::validate_warp_map (map, 2.0, engine::corePolicyParams()));
}

TEST (CorrectionPolicy, AFastRatioChangeIsLimited)
{
    // Anchors 0.25 s apart; the second segment asks for ratio 1.8 right after ratio 1.
    const auto rows = rowsWithOffset (3.0, [] (double) { return 0.0; });
    // The inputs are 1.0, 1.25 and 1.7, so the ratios asked for are 0.25 / 0.25 = 1 and 0.45 /
    // 0.25 = 1.8.
    const auto map = policy (rows, fullWeights (rows.size()), onsets ({ 1.0, 1.25, 1.5 }, { 0.0, 0.0, 0.2 }));

    ASSERT_EQ (map.segments.size(), 2u);
    EXPECT_DOUBLE_EQ (map.segments[0].ratio, 1.0);
    EXPECT_TRUE (map.segments[1].changeLimited);
    // The rise is held to 0.5 instead of 0.8. The result stays below the sustained limit of 2, so
    // this is a different limit from the one in the previous test.
    EXPECT_NEAR (map.segments[1].ratio, 1.5, 1e-12);
    EXPECT_EQ (firstLabel (map), "ratio_change_limited");
    EXPECT_NO_THROW (engine::validate_warp_map (map, 2.0, engine::corePolicyParams()));
}

TEST (CorrectionPolicy, RunningMedianAndNearestRow)
{
    const std::vector<double> values{ 5.0, 1.0, 4.0, 2.0, 3.0 };
    // The arguments are the centre index and the half-width. This window holds all five values,
    // whose median is 3; with half-width 0 only the value at the index remains.
    EXPECT_DOUBLE_EQ (engine::running_median (values, 2, 2), 3.0);
    EXPECT_DOUBLE_EQ (engine::running_median (values, 0, 1), 3.0); // 5, 1: mean of the two
    EXPECT_DOUBLE_EQ (engine::running_median (values, 4, 0), 3.0);

    std::vector<engine::PathRow> rows (3);
    // These times and the midpoints 0.75 and 1.25 are exact in binary, so the ties below are real
    // ties and not rounding effects.
    rows[0].guideTime = 0.5;
    rows[1].guideTime = 1.0;
    rows[2].guideTime = 1.5;
    // Times before the first row or after the last one give that end row, so the index is valid
    // for any time as long as there are rows.
    EXPECT_EQ (engine::nearest_row (rows, -1.0), 0u);
    EXPECT_EQ (engine::nearest_row (rows, 0.74), 0u);
    EXPECT_EQ (engine::nearest_row (rows, 0.75), 0u); // equally near: the earlier row
    EXPECT_EQ (engine::nearest_row (rows, 0.76), 1u);
    EXPECT_EQ (engine::nearest_row (rows, 1.25), 1u);
    EXPECT_EQ (engine::nearest_row (rows, 9.0), rows.size() - 1);
}
