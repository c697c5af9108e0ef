/*
 * Guards the last step before rendering. validate_warp_map walks the anchors, then the segments,
 * then neighbouring segment pairs, and throws at the first broken rule without changing the map.
 * reject_map empties a map into a pass-through. The two don't call each other, so a caller that
 * catches a refusal still holds the refused map.
 */
#include "align/engine/WarpMap.h"

#include "align/engine/EngineFailure.h"

#include <cmath>

namespace orvantide::align::engine
{
namespace
{
    constexpr double tolerance = 1e-9;
    // The absolute limits are 0.25 and 4, each widened by 1e-9 so that rounding cannot refuse a
    // limit lying exactly on them.
    constexpr double absoluteLowestLimit = 0.249999999;
    constexpr double absoluteHighestLimit = 4.000000001;
    constexpr double sustainedGuardLow = 0.499999999;
    constexpr double sustainedGuardHigh = 2.000000001;

    [[noreturn]] void refuse (const char* message) { throw Fail (9, message); }
} // namespace

void reject_map (WarpMap& map, const std::string& reason)
{
    map.anchors.clear();
    map.segments.clear();
    map.anchorCount = 0;
    map.smallestRatio = 1.0;
    map.largestRatio = 1.0;
    map.stretchedSeconds = 0.0;
    // Needs duration to be set already: with no segment left, the Dub's whole length counts as
    // unstretched.
    map.unstretchedSeconds = map.duration;
    map.passThrough = true;
    map.labels.push_back (reason);
}

void validate_warp_map (const WarpMap& map, double maximumCorrectionDistance, const PolicyParams& params)
{
    for (const auto& [output, input] : map.anchors)
    {
        if (! std::isfinite (output) || ! std::isfinite (input))
            refuse ("warp anchor is not finite");
        // Negated comparisons, here and below, also refuse NaN, for which every ordered comparison
        // is false.
        if (! (std::abs (input - output) <= maximumCorrectionDistance + tolerance))
            refuse ("warp anchor exceeds the correction distance limit");
    }

    for (std::size_t k = 1; k < map.anchors.size(); ++k)
    {
        const auto& before = map.anchors[k - 1];
        const auto& after = map.anchors[k];
        if (! (after.first > before.first))
            refuse ("warp map is not strictly monotonic in output time");
        if (! (after.second > before.second))
            refuse ("warp map is not strictly monotonic in input time");
        if (! (after.first - before.first >= params.minimumAnchorSpacing - tolerance))
            refuse ("warp map has a segment shorter than the minimum stable segment");
    }

    for (const auto& segment : map.segments)
    {
        if (! std::isfinite (segment.ratio))
            refuse ("warp segment ratio is not finite");
        if (! (segment.lowLimit >= absoluteLowestLimit && segment.highLimit <= absoluteHighestLimit))
            refuse ("warp segment limits are outside the absolute ratio ceiling");
        if (! (segment.ratio >= segment.lowLimit - tolerance
               && segment.ratio <= segment.highLimit + tolerance))
            refuse ("warp segment ratio is outside its own material limits");
        // A sustained ratio of 2.5 under a highLimit of 4 passes the check above but stops here
        // unless the policy allows it.
        if (segment.sustained && ! params.allowSustainedBeyondGuardrails
            && ! (segment.ratio >= sustainedGuardLow && segment.ratio <= sustainedGuardHigh))
            refuse ("sustained segment ratio is outside the frozen AE04 guardrails");
    }

    for (std::size_t k = 1; k < map.segments.size(); ++k)
    {
        const auto& before = map.segments[k - 1];
        const auto& after = map.segments[k];
        if (before.locallyClamped || after.locallyClamped)
            continue;
        const double durations = (before.end - before.start) + (after.end - after.start);
        // Half the summed durations is the distance between the segments' midpoints: 0.5 s and 1.0
        // s give 0.75 s, so at 2.0 per second the ratio may change by 1.5.
        const double allowed = durations * params.maximumRatioChangePerSecond * 0.5 + tolerance;
        if (! (std::abs (after.ratio - before.ratio) <= allowed))
            refuse ("warp map exceeds the rate-of-ratio-change limit");
    }
}
} // namespace orvantide::align::engine
