#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvantide::align::engine
{
/** Limits of the correction policy and of the warp-map guard. */
struct PolicyParams
{
    double minimumAnchorSpacing = 0.25; // seconds; also the minimum stable segment
    double maximumRatioChangePerSecond = 2.0;
    std::int32_t offsetSmoothingRows = 9; // half of it, rounded down, is the half-window
    double sustainedRatioLow = 0.5;
    double sustainedRatioHigh = 2.0;
    bool allowSustainedBeyondGuardrails = false;
    double otherRatioLow = 0.5;
    double otherRatioHigh = 2.0;
    double sustainedDubActivity = 0.5;
};

/** One segment between two neighbouring anchors. */
struct WarpSegment
{
    double start = 0.0; // output seconds
    double end = 0.0;
    double ratio = 1.0; // input seconds per output second
    std::uint64_t evidenceRows = 0;
    bool locallyClamped = false;
    bool changeLimited = false;
    double lowLimit = 0.5;
    double highLimit = 2.0;
    bool sustained = false;
    double dubActivityCoverage = 0.0;
};

/** What the renderer applies to the Dub: anchors that tie output (Guide) times to input (Dub)
    times, the segment ratios between them, statistics and labels. Between anchors the input
    time is interpolated on a straight line; before the first and after the last anchor that
    anchor's offset continues; with no anchors input time equals output time. A pass-through
    map is never rendered and carries its reason as its first label. */
struct WarpMap
{
    std::vector<std::pair<double, double>> anchors; // (output time, input time), seconds
    std::vector<WarpSegment> segments;
    std::uint64_t rows = 0;
    std::uint64_t evidenceRows = 0;
    std::uint64_t anchorCount = 0;
    double smallestRatio = 1.0;
    double largestRatio = 1.0;
    double largestCorrectionDistance = 0.0;
    std::uint64_t locallyClampedSegments = 0;
    double locallyClampedSeconds = 0.0;
    std::uint64_t changeLimitedSegments = 0;
    std::uint64_t distanceClamps = 0;
    double headSeconds = 0.0;
    double tailSeconds = 0.0;
    double stretchedSeconds = 0.0;
    double unstretchedSeconds = 0.0;
    double meanCorrectionWeight = 1.0;
    std::uint64_t zeroWeightRows = 0;
    double zeroWeightSeconds = 0.0;
    std::vector<std::string> labels;
    bool passThrough = false;
    double duration = 0.0; // the Dub's, seconds
};

/** Turns the map into a pass-through map labelled with the reason. */
void reject_map (WarpMap& map, const std::string& reason);

/** Proves a map safe to render; throws Fail code 9 with the first broken rule's message. */
void validate_warp_map (const WarpMap& map, double maximumCorrectionDistance, const PolicyParams& params);
} // namespace orvantide::align::engine
