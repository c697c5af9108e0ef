/*
 * Tests the guard that checks a warp map before use and the function that turns a rejected map
 * into a pass-through. Most tests start from goodMap(), spoil one part and compare the guard's
 * message, where an empty message means the map passed. The maps are built by hand, so each rule
 * can be tried just inside and just outside its limit.
 */
#include "align/engine/EngineFailure.h"
#include "align/engine/WarpMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engine = orvantide::align::engine;

namespace
{
// Gives the segment material limits of 0.5 to 2.0 and leaves the sustained and locallyClamped
// flags at their defaults.
engine::WarpSegment segment (double start, double end, double ratio)
{
    engine::WarpSegment s;
    s.start = start;
    s.end = end;
    s.ratio = ratio;
    s.lowLimit = 0.5;
    s.highLimit = 2.0;
    return s;
}

/** A well-formed map: anchors one second apart shifted by 0.1 s, ratio 1 everywhere. */
engine::WarpMap goodMap()
{
    engine::WarpMap map;
    map.duration = 4.0;
    // An anchor pairs output time with input time: (0, 0.1), (1, 1.1), (2, 2.1) and (3, 3.1). The
    // three segments fill the gaps between them.
    for (int k = 0; k < 4; ++k)
        map.anchors.push_back ({ (double) k, k + 0.1 });
    for (int k = 0; k < 3; ++k)
        map.segments.push_back (segment (k, k + 1.0, 1.0));
    map.anchorCount = map.anchors.size();
    return map;
}

/** The guard's message for the map, or "" when it passes. */
std::string guardMessage (const engine::WarpMap& map, const engine::PolicyParams& params = {})
{
    try
    {
        // The correction distance limit is fixed at 2.0 s, which the distance cases below rely on.
        engine::validate_warp_map (map, 2.0, params);
        return "";
    }
    catch (const engine::Fail& f)
    {
        // Each guard failure must carry the same code. Exceptions of another type are not caught
        // and fail the test.
        EXPECT_EQ (f.code, 9);
        return f.message;
    }
}
} // namespace

TEST (WarpMapGuard, EveryRuleWithItsMessage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::function<void (engine::WarpMap&)> change;
        std::string message;
    };

    // The "just inside" cases overshoot their limit by 0.0000000005 and still pass, so the guard
    // allows a small tolerance for rounding.
    const std::vector<Case> cases = {
        { "good map", [] (engine::WarpMap&) {}, "" },
        { "nan anchor",
          [nan] (engine::WarpMap& m) { m.anchors[1].second = nan; },
          "warp anchor is not finite" },
        { "infinite anchor",
          [] (engine::WarpMap& m) { m.anchors[0].first = -INFINITY; },
          "warp anchor is not finite" },
        { "distance just inside", [] (engine::WarpMap& m) { m.anchors[3].second = 3.0 + 2.0000000005; }, "" },
        { "distance 2.01",
          [] (engine::WarpMap& m) { m.anchors[3].second = 5.01; },
          "warp anchor exceeds the correction distance limit" },
        { "output not increasing",
          [] (engine::WarpMap& m) { m.anchors[2].first = 1.0; },
          "warp map is not strictly monotonic in output time" },
        { "equal input times",
          [] (engine::WarpMap& m) { m.anchors[2].second = m.anchors[1].second; },
          "warp map is not strictly monotonic in input time" },
        { "anchors 0.2 s apart",
          [] (engine::WarpMap& m) {
              // Moves output and input together, leaving a gap of 0.2 s on both sides. The
              // distance stays 0.1 s, so the length rule is the one that fails.
              m.anchors[1] = { 0.2, 0.3 };
          },
          "warp map has a segment shorter than the minimum stable segment" },
        { "anchors 0.25 s apart",
          [] (engine::WarpMap& m) {
              m.anchors[1] = { 0.25, 0.35 };
          },
          "" },
        { "nan ratio",
          [nan] (engine::WarpMap& m) { m.segments[1].ratio = nan; },
          "warp segment ratio is not finite" },
        { "limits below the ceiling",
          [] (engine::WarpMap& m) { m.segments[0].lowLimit = 0.2; },
          "warp segment limits are outside the absolute ratio ceiling" },
        { "limits above the ceiling",
          [] (engine::WarpMap& m) { m.segments[2].highLimit = 4.01; },
          "warp segment limits are outside the absolute ratio ceiling" },
        { "ratio above its limits",
          [] (engine::WarpMap& m)
          {
              // Being locally clamped does not excuse a segment from its own limits, here 0.5 to
              // 2.0.
              m.segments[1].ratio = 2.01;
              m.segments[1].locallyClamped = true;
          },
          "warp segment ratio is outside its own material limits" },
        { "sustained ratio just inside",
          [] (engine::WarpMap& m)
          {
              m.segments[1] = segment (1, 2, 2.0000000005);
              m.segments[1].sustained = true;
              m.segments[1].locallyClamped = true;
          },
          "" },
        { "sustained ratio 2.1 within wide limits",
          [] (engine::WarpMap& m)
          {
              // Wider limits let 2.1 pass the material check, so the sustained rule is what stops
              // it. They also show that 0.25 and 4.0 lie within the absolute ceiling.
              m.segments[1].lowLimit = 0.25;
              m.segments[1].highLimit = 4.0;
              m.segments[1].ratio = 2.1;
              m.segments[1].sustained = true;
              m.segments[1].locallyClamped = true;
          },
          "sustained segment ratio is outside the frozen AE04 guardrails" },
        { "ratio changes faster than allowed",
          [] (engine::WarpMap& m)
          {
              // A step of 1.0000001 between neighbours of 0.5 s each, just over what the next case
              // allows.
              m.segments[0] = segment (0, 0.5, 0.7);
              m.segments[1] = segment (0.5, 1.0, 1.7000001);
          },
          "warp map exceeds the rate-of-ratio-change limit" },
        { "ratio change of exactly 1.0 over two 0.5 s segments",
          [] (engine::WarpMap& m)
          {
              // The steps are 1.0 and then 0.5. The segments now end at 1.5 s while the anchors
              // run to 3 s, which the guard accepts.
              m.segments[0] = segment (0, 0.5, 1.0);
              m.segments[1] = segment (0.5, 1.0, 2.0);
              m.segments[2] = segment (1.0, 1.5, 1.5);
          },
          "" },
        { "locally clamped neighbours are exempt",
          [] (engine::WarpMap& m)
          {
              // A step of 1.5 would break the rule, but the flag on one of the two neighbours is
              // enough to lift it.
              m.segments[0] = segment (0, 0.5, 0.5);
              m.segments[1] = segment (0.5, 1.0, 2.0);
              m.segments[1].locallyClamped = true;
          },
          "" },
    };

    for (const auto& c : cases)
    {
        auto map = goodMap();
        c.change (map);
        EXPECT_EQ (guardMessage (map), c.message) << c.name;
    }
}

TEST (WarpMapGuard, RulesAreCheckedInOrder)
{
    auto map = goodMap();
    map.anchors[2].first = 1.0;  // rule 3
    // The distance rule runs over all anchors before the monotonic rule starts, so this later
    // anchor is reported ahead of the one before it.
    map.anchors[3].second = 9.0; // rule 2, reported first
    map.segments[0].ratio = NAN; // rule 6
    EXPECT_EQ (guardMessage (map), "warp anchor exceeds the correction distance limit");
}

TEST (WarpMapGuard, SustainedGuardrailsCanBeLifted)
{
    auto map = goodMap();
    // The same segment that fails the sustained rule in the table above; the policy flag alone
    // makes it pass.
    map.segments[1].lowLimit = 0.25;
    map.segments[1].highLimit = 4.0;
    map.segments[1].ratio = 2.1;
    map.segments[1].sustained = true;
    map.segments[1].locallyClamped = true;
    engine::PolicyParams allow;
    allow.allowSustainedBeyondGuardrails = true;
    EXPECT_EQ (guardMessage (map, allow), "");
}

TEST (WarpMap, RejectedMapIsAPassThroughThatAlwaysPasses)
{
    auto map = goodMap();
    // Values other than the defaults, so the checks below show that rejecting resets the ratios.
    map.smallestRatio = 0.9;
    map.largestRatio = 1.2;
    map.stretchedSeconds = 2.0;
    const std::string earlier = "local_ratio_clamped", reason = "rejected_low_confidence";
    map.labels.push_back (earlier);
    engine::reject_map (map, reason);

    EXPECT_TRUE (map.passThrough);
    EXPECT_TRUE (map.anchors.empty());
    EXPECT_TRUE (map.segments.empty());
    EXPECT_EQ (map.anchorCount, 0u);
    EXPECT_EQ (map.smallestRatio, 1.0);
    EXPECT_EQ (map.largestRatio, 1.0);
    // The whole duration of 4 s now counts as unstretched.
    EXPECT_EQ (map.unstretchedSeconds, 4.0);
    // The reason is added after the labels already there.
    EXPECT_EQ (map.labels.back(), reason);
    EXPECT_EQ (guardMessage (map), "");

    // A map without anchors or segments can be rejected too, and ends up with the reason as its
    // single label.
    engine::WarpMap fresh;
    fresh.duration = 3.0;
    engine::reject_map (fresh, "rejected_too_few_anchors");
    ASSERT_EQ (fresh.labels.size(), 1u);
    EXPECT_EQ (fresh.labels[0], "rejected_too_few_anchors");
    EXPECT_EQ (guardMessage (fresh), "");
}
