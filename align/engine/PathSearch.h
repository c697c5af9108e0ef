#pragma once

#include "align/engine/PairAnalysis.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvantide::align::engine
{
/** Frames on each side of equal times that the path may stray (200 frames, 2 s). */
inline constexpr std::int32_t pathBandHalfWidth = 200;

struct SearchParams
{
    double stepPenaltyFactor = 0.5;
    double repeatPenaltyFactor = 0.25;
    double onsetWeight = 1.5;
    double onsetDecayFrames = 2.0;
    std::int32_t onsetScope = 1; // 1: the onset term applies to every cell; otherwise to matched cells only
};

/** Unit-length feature vectors of one recording, frames x 40, row-major. A frame whose feature
    vector is all zero stays zero and is not usable. */
struct UnitFeatures
{
    std::vector<float> vectors;
    std::vector<std::uint8_t> usable;
    std::uint64_t frames = 0;

    const float* frame (std::size_t t) const { return vectors.data() + t * (std::size_t) melBandCount; }
};

/** The mean feature distance of frame pairs taken at random lags: the pair's own scale of "no match". */
struct MatchBaseline
{
    double meanDistance = 0.0;
    std::int32_t pairs = 0;
    bool valid = false;
};

/** How a path point was reached. */
enum class PathMove : std::uint8_t
{
    Diagonal = 0,  // both recordings advance one frame
    GuideStep = 1, // the Guide advances, the Dub frame repeats
    DubStep = 2    // the Dub advances, the Guide frame repeats
};

struct PathPoint
{
    std::int64_t guideFrame = 0;
    std::int64_t dubFrame = 0;
    PathMove move = PathMove::Diagonal;
    double localCost = 0.0;
    bool matched = false; // both frames informative; the cost is a feature distance
};

/** All points of one Guide frame: the Dub time that frame maps to. */
struct PathRow
{
    std::int64_t guideFrame = 0;
    double guideTime = 0.0;
    double meanDubTime = 0.0;
    std::int32_t points = 0;
    std::int32_t matchedPoints = 0;
};

struct PathStatistics
{
    std::uint64_t matchedPoints = 0;
    double matchedCostSum = 0.0;
    std::uint64_t bandEdgePoints = 0;
    std::uint64_t informativeGuideFrames = 0;
    std::uint64_t coveredGuideFrames = 0;
    double totalCost = 0.0;
};

/** The fixed costs of one search, scaled by the pair's baseline. */
struct PathCosts
{
    double unmatched = 0.0;
    double stepPenalty = 0.0;
    double repeatPenalty = 0.0;
    double edgeMismatch = 0.0;
};

/** What the banded search returns: the path, ascending in Guide frames, with its statistics. */
struct BandedPath
{
    std::vector<PathPoint> path;
    PathStatistics statistics;
    std::int32_t smallestLag = 0;
    std::int32_t largestLag = 0;
};

struct SearchResult
{
    UnitFeatures guideUnits;
    UnitFeatures dubUnits;
    MatchBaseline baseline;
    std::vector<PathPoint> path;
    std::int32_t bandHalfWidth = pathBandHalfWidth;
    PathStatistics statistics;
    std::int32_t smallestLag = 0;
    std::int32_t largestLag = 0;
    std::vector<PathRow> rows;
    std::vector<std::string> qualityLabels;
};

/** Finds the Dub frame of every Guide frame. Works in the caller's buffers when given (the
    back-pointer table is the largest thing it needs). Throws Fail code 9 when no path exists,
    and the checkpoint's Stopped. */
SearchResult
search_path (const PairAnalysis& pair, const SearchParams& params, AnalysisBuffers* buffers = nullptr);

UnitFeatures unit_features (const SignalAnalysis& analysis);

/** 1 minus the dot product of the two unit vectors, summed in 64-bit floats. */
double cosine_distance (const UnitFeatures& guide,
                        std::int64_t guideFrame,
                        const UnitFeatures& dub,
                        std::int64_t dubFrame);

/** Per-frame rising parts of the features, normalised locally and held with a leaky decay:
    frames x 40 values. */
std::vector<float> rise_features (const SignalAnalysis& analysis, double decayFrames);

/** The same into a vector of the caller's, which keeps its capacity. */
void rise_features (const SignalAnalysis& analysis, double decayFrames, std::vector<float>& out);

/** Euclidean distance of two 40-value rise vectors. */
double rise_distance (const std::vector<float>& guideRise,
                      std::int64_t guideFrame,
                      const std::vector<float>& dubRise,
                      std::int64_t dubFrame);

/** Per frame: bit 0 informative; 0x02 a silent frame just after sound, 0x04 just before sound
    (within 15 frames); 0x10 and 0x08 the same edges seen from an informative frame. */
std::vector<std::uint8_t> boundary_classes (const SignalAnalysis& analysis, const UnitFeatures& units);

/** The three-state dynamic-time-warping path within +-bandHalfWidth frames of equal times.
    guideRise and dubRise may be null (no onset term). The cells' feature matches are dot
    products of the unit vectors in single precision, added band after band. */
BandedPath banded_path (const SignalAnalysis& guide,
                        const UnitFeatures& guideUnits,
                        const SignalAnalysis& dub,
                        const UnitFeatures& dubUnits,
                        std::int32_t bandHalfWidth,
                        const PathCosts& costs,
                        double onsetWeight,
                        const std::vector<float>* guideRise,
                        const std::vector<float>* dubRise,
                        bool onsetOnEveryCell,
                        AnalysisBuffers* buffers = nullptr);

std::vector<PathRow>
path_rows (const std::vector<PathPoint>& path, const SignalAnalysis& guide, const SignalAnalysis& dub);

std::vector<std::string> quality_labels (const std::vector<PathPoint>& path,
                                         const PathStatistics& statistics,
                                         const MatchBaseline& baseline);

/** Covered / informative Guide frames; 0 when no Guide frame is informative. */
double active_coverage (const PathStatistics& statistics);
} // namespace orvantide::align::engine
