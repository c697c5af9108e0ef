#pragma once

#include "align/engine/PathSearch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvantide::align::engine
{
struct ConfidenceParams
{
    std::int32_t halfWindowRows = 25;
    double offsetSpreadScale = 0.05;       // seconds
    std::int32_t competitorExclusion = 25; // Dub frames
    double competitorFraction = 0.95;
    double rejectionThreshold = 0.35;
};

/** How far each path row's Dub timing can be trusted, and whether the alignment should be
    applied at all. Every per-row value lies in 0..1. */
struct Confidence
{
    std::vector<double> density;
    std::vector<double> quality;
    std::vector<double> stability; // reported, not part of the row confidence
    std::vector<double> distinctiveness;
    std::vector<double> rowConfidence;
    double overall = 0.0;
    double coverage = 0.0;
    double meanRowConfidence = 0.0;
    bool rejected = false;
    std::string reason;
    double distinctivenessSeconds = 0.0; // diagnostics only
};

/** Judges every path row. A rejection is a result, not an error; only the checkpoint throws. */
Confidence confidence_model (const SearchResult& search,
                             const std::vector<PathRow>& rows,
                             const PairAnalysis& pair,
                             const ConfidenceParams& params);

/** Median absolute deviation of the values in index +- halfWindow (inside the vector). */
double offset_spread (const std::vector<double>& values, std::size_t index, std::int32_t halfWindow);

/** One correction weight per row from its confidence and the user's tightness (0..1). */
std::vector<double> correction_weights (const std::vector<double>& rowConfidence, double tightness);
} // namespace orvantide::align::engine
