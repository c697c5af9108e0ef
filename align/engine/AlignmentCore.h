#pragma once

#include "align/engine/ConfidenceModel.h"
#include "align/engine/CorrectionPolicy.h"
#include "align/engine/EngineFailure.h"
#include "align/engine/TakeOffset.h"
#include "align/engine/WarpMap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvantide::align::engine
{
/** The fixed stage parameters of the alignment core. */
inline constexpr double maximumCorrectionDistance = 2.0; // seconds
inline constexpr double onsetOffsetSearch = 0.03;        // seconds either way

/** The first label of the pass-through map of a Dub whose offset from the Guide lies beyond the
    path search's band: no path within the band could line it up. */
inline constexpr const char* beyondBandLabel = "rejected_offset_beyond_band";

SearchParams coreSearchParams();
ConfidenceParams coreConfidenceParams();
PolicyParams corePolicyParams();

/** Everything one alignment of a Dub against the Guide produced before rendering. */
struct CoreResult
{
    WarpMap map;
    std::vector<std::string> qualityLabels;
    std::vector<PathRow> rows;
    Confidence confidence;
    std::vector<double> correctionWeights;
    std::uint64_t guideOnsets = 0;
    std::uint64_t dubOnsets = 0;
    std::uint64_t measuredOnsets = 0; // Guide onsets whose Dub offset could be measured
    TakeOffset takeOffset;            // the whole Dub's offset, estimated before the search
};

/** Analyses the pair, searches the path, weighs it by the tightness (0..1), builds and guards the
    warp map. A Dub whose estimated offset lies beyond the search band is not searched: its map
    passes it through with beyondBandLabel. Reports stages 0 to 4 through the callback (which may
    be empty). Works in the caller's buffers when given, and takes the Guide's analysis from
    sharedGuide when given for this Guide; holds no other shared state, so several Dubs may be
    aligned at once on different threads. Throws Fail and the checkpoint's Stopped. [worker thread] */
CoreResult align_core (const std::string& guidePath,
                       const std::string& dubPath,
                       double tightness,
                       const StageCallback& onStage,
                       AnalysisBuffers* buffers = nullptr,
                       SharedGuide* sharedGuide = nullptr);

/** The onset anchors of a pair for the correction policy: the measured Dub offset at every Guide
    onset and the end of the phrase that follows it. Empty and not valid when either recording
    has no onsets or there are no rows. */
EventAnchors gather_event_anchors (const PairAnalysis& pair,
                                   const std::vector<PathRow>& rows,
                                   std::uint64_t& measuredOnsets);
} // namespace orvantide::align::engine
