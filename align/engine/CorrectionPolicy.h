#pragma once

#include "align/engine/PathSearch.h"
#include "align/engine/WarpMap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvantide::align::engine
{
/** How strongly each path row may correct the Dub, and the confidence model's verdict. */
struct CorrectionWeights
{
    std::vector<double> weights; // one per row
    bool rejected = false;
    std::string reason;
    double maximumCorrectionDistance = 2.0; // seconds
};

/** Guide onsets with the Dub offset measured at each, for placing anchors on sound starts. */
struct EventAnchors
{
    bool valid = false;
    std::vector<double> guideOnsetTimes;  // seconds, ascending
    std::vector<double> measuredOffsets;  // Dub minus Guide, NaN where none was measured
    std::vector<double> guidePhraseEnds;  // seconds, -1 where none
    std::vector<double> phraseEndOffsets; // NaN where none
    std::vector<std::uint8_t> dubActive;  // one per Dub frame, 1 for an Active frame
    double dubFrameStep = 0.01;           // seconds
    double dubFirstFrameTime = 0.0;       // seconds
};

/** Decides whether the Dub is corrected and builds its warp map: anchors on onsets (or on
    evidence rows), smoothed and weighted offsets, and segment ratios within the material
    limits, the ratio-change limit and the correction distance. A rejection is a pass-through
    map whose first label is the reason. Throws Fail code 9 when the weights do not match the
    rows. */
WarpMap correction_policy (const std::vector<PathRow>& rows,
                           const std::vector<std::string>& qualityLabels,
                           double dubDuration,
                           const CorrectionWeights& weights,
                           const PolicyParams& params,
                           const EventAnchors& anchors);

/** The median of values[index - halfWindow .. index + halfWindow] inside the vector (the mean of
    the two middle values for an even count). */
double running_median (const std::vector<double>& values, std::size_t index, std::int32_t halfWindow);

/** The index of the row whose Guide time is nearest to the time; the earlier of two equally
    near rows. The rows must not be empty. */
std::size_t nearest_row (const std::vector<PathRow>& rows, double time);
} // namespace orvantide::align::engine
