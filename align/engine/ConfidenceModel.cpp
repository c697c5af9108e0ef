/*
 * Scores how well a search path supports its Dub timing, and turns such scores into correction
 * weights. confidence_model gathers the matched points of the rows, then derives raw values per
 * row: whether there is evidence, how far the cost lies below the baseline, and how few other Dub
 * frames would fit about as well. Sliding windows smooth these, and their geometric mean becomes
 * the row confidence. The overall value is capped by the active coverage and decides on rejection.
 * correction_weights is a separate step that works from the row confidences and the tightness
 * alone.
 */
#include "align/engine/ConfidenceModel.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvantide::align::engine
{
namespace
{
    double clamp01 (double x)
    {
        // NaN and both infinities become 0, so a division by a zero baseline ends as no quality
        // instead of spreading through the window means.
        if (! std::isfinite (x) || x < 0.0)
            return 0.0;
        return std::min (x, 1.0);
    }

    /** Median of the values (mean of the two middle ones for an even count); reorders them. */
    double medianInPlace (std::vector<double>& values)
    {
        const std::size_t n = values.size();
        if (n == 0)
            return 0.0;
        const auto middle = values.begin() + (std::ptrdiff_t) (n / 2);
        // Everything before the middle is now no larger than it, so for an even count the other
        // middle value is the largest of that front part: 1, 2, 4, 9 gives 0.5 * (2 + 4) = 3.
        std::nth_element (values.begin(), middle, values.end());
        const double upper = *middle;
        if (n % 2 == 1)
            return upper;
        const double lower = *std::max_element (values.begin(), middle);
        return 0.5 * (lower + upper);
    }

    // The window is cut off at both ends of the vector, and index must lie inside it. The caller's
    // scratch is overwritten, so one buffer can serve a whole loop over rows.
    double spreadWithScratch (const std::vector<double>& values,
                              std::size_t index,
                              std::int32_t halfWindow,
                              std::vector<double>& scratch)
    {
        if (values.empty())
            return 0.0;
        const std::size_t window = (std::size_t) std::max (halfWindow, 0);
        const std::size_t from = index >= window ? index - window : 0;
        const std::size_t to = std::min (values.size() - 1, index + window);

        scratch.assign (values.begin() + (std::ptrdiff_t) from, values.begin() + (std::ptrdiff_t) to + 1);
        const double median = medianInPlace (scratch);
        // The first median reordered scratch, so the deviations are taken from values again.
        for (std::size_t k = 0; k < scratch.size(); ++k)
            scratch[k] = std::abs (values[from + k] - median);
        return medianInPlace (scratch);
    }

    /** What the path says about one row: its first Dub frame and its matched points. */
    struct RowEvidence
    {
        bool hasFirstDubFrame = false;
        std::int64_t firstDubFrame = 0;
        double matchedCostSum = 0.0;
        std::int32_t matchedCount = 0;
    };

    // Walks path and rows together once, so both must be in ascending guideFrame order. Points on
    // frames without a row are skipped, and a row without points keeps its empty evidence.
    std::vector<RowEvidence> collectEvidence (const std::vector<PathPoint>& path,
                                              const std::vector<PathRow>& rows)
    {
        std::vector<RowEvidence> evidence (rows.size());
        std::size_t k = 0;
        for (std::size_t r = 0; r < rows.size(); ++r)
        {
            const auto frame = rows[r].guideFrame;
            while (k < path.size() && path[k].guideFrame < frame)
                ++k;
            auto& e = evidence[r];
            for (; k < path.size() && path[k].guideFrame == frame; ++k)
            {
                // The first point of the row counts here even when it is not matched.
                if (! e.hasFirstDubFrame)
                {
                    e.hasFirstDubFrame = true;
                    e.firstDubFrame = path[k].dubFrame;
                }
                if (path[k].matched)
                {
                    e.matchedCostSum += path[k].localCost;
                    ++e.matchedCount;
                }
            }
        }
        return evidence;
    }

    bool isInformative (const SignalAnalysis& analysis, const UnitFeatures& units, std::int64_t t)
    {
        return t >= 0 && (std::uint64_t) t < units.frames && (std::size_t) t < analysis.activity.size()
               && analysis.activity[(std::size_t) t] == Activity::Active
               && units.usable[(std::size_t) t] != 0;
    }

    // Both ends are included, so from must not exceed to.
    double windowMean (const std::vector<double>& values, std::size_t from, std::size_t to)
    {
        double sum = 0.0;
        for (std::size_t k = from; k <= to; ++k)
            sum += values[k];
        return sum / (double) (to - from + 1);
    }
} // namespace

double offset_spread (const std::vector<double>& values, std::size_t index, std::int32_t halfWindow)
{
    std::vector<double> scratch;
    return spreadWithScratch (values, index, halfWindow, scratch);
}

Confidence confidence_model (const SearchResult& search,
                             const std::vector<PathRow>& rows,
                             const PairAnalysis& pair,
                             const ConfidenceParams& params)
{
    Confidence c;
    const std::size_t n = rows.size();
    c.density.assign (n, 0.0);
    c.quality.assign (n, 0.0);
    c.stability.assign (n, 0.0);
    c.distinctiveness.assign (n, 0.0);
    c.rowConfidence.assign (n, 0.0);
    c.coverage = active_coverage (search.statistics);

    if (n == 0)
    {
        c.rejected = true;
        c.reason = "rejected_confidence_no_rows";
        return c;
    }

    const auto evidence = collectEvidence (search.path, rows);
    const bool baselineValid = search.baseline.valid;
    const double baseline = search.baseline.meanDistance;

    std::vector<double> offsets (n), hasEvidence (n), rawQuality (n), rawDistinct (n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
    {
        offsets[i] = rows[i].meanDubTime - rows[i].guideTime;
        const auto& e = evidence[i];
        hasEvidence[i] = e.matchedCount > 0 ? 1.0 : 0.0;
        // The share of the baseline distance that the matches save: baseline 0.8 and mean cost 0.2
        // give 0.75, while a mean cost above the baseline gives 0.
        rawQuality[i] = (e.matchedCount > 0 && baselineValid)
                            ? clamp01 ((baseline - e.matchedCostSum / e.matchedCount) / baseline)
                            : 0.0;
    }

    const auto distinctStart = std::chrono::steady_clock::now();
    const auto dubFrames = (std::int64_t) search.dubUnits.frames;
    const std::int64_t band = search.bandHalfWidth;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Reached at row 0 and then once per 256 rows, because the scan below can cost a whole
        // band of distances per row. A throw from here ends the call without a result.
        if (i % 256 == 0)
            runCheckpoint();

        const auto& e = evidence[i];
        const std::int64_t g = rows[i].guideFrame;
        // Skipped rows keep a raw distinctiveness of 0, which also lowers the window means of
        // their neighbours.
        if (e.matchedCount == 0 || ! e.hasFirstDubFrame || ! baselineValid
            || ! isInformative (pair.guide, search.guideUnits, g) || e.firstDubFrame < 0
            || e.firstDubFrame >= dubFrames)
            continue;

        const double chosen = cosine_distance (search.guideUnits, g, search.dubUnits, e.firstDubFrame);
        const double expected = baseline;
        if (expected - chosen <= 1e-9)
            continue;

        // With expected 0.8, chosen 0.2 and a fraction of 0.95 the limit is 0.23, so a rival must
        // fit almost as well as the chosen frame to count.
        const double competitorLimit = expected - params.competitorFraction * (expected - chosen);
        std::int64_t candidates = 0, competitors = 0;
        for (std::int64_t j = std::max<std::int64_t> (0, g - band); j <= std::min (dubFrames - 1, g + band);
             ++j)
        {
            // Frames close to the chosen one tend to fit nearly as well because sound changes
            // gradually; counting them would make good matches look ambiguous.
            if (std::abs (j - e.firstDubFrame) < params.competitorExclusion
                || ! isInformative (pair.dub, search.dubUnits, j))
                continue;
            ++candidates;
            if (cosine_distance (search.guideUnits, g, search.dubUnits, j) <= competitorLimit)
                ++competitors;
        }
        // 10 rivals among 40 candidates give 0.75. With no candidate to compare against, the match
        // counts as fully distinct.
        rawDistinct[i] = candidates > 0 ? clamp01 (1.0 - (double) competitors / (double) candidates) : 1.0;
    }
    c.distinctivenessSeconds =
        std::chrono::duration<double> (std::chrono::steady_clock::now() - distinctStart).count();

    const auto window = (std::size_t) std::max (params.halfWindowRows, 0);
    const double spreadScale = std::max (params.offsetSpreadScale, 1e-12);
    std::vector<double> scratch;
    scratch.reserve (2 * window + 1);
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::size_t from = i >= window ? i - window : 0;
        const std::size_t to = std::min (n - 1, i + window);
        c.density[i] = windowMean (hasEvidence, from, to);
        c.quality[i] = windowMean (rawQuality, from, to);
        c.distinctiveness[i] = windowMean (rawDistinct, from, to);
        // A spread of 0.01 s at a scale of 0.05 s gives 0.8; a spread of the full scale or more
        // gives 0.
        c.stability[i] =
            clamp01 (1.0 - spreadWithScratch (offsets, i, params.halfWindowRows, scratch) / spreadScale);
        // As a geometric mean, one factor of 0 makes the row confidence 0; 1.0, 0.5 and 0.25 give
        // 0.5.
        c.rowConfidence[i] =
            clamp01 (std::cbrt (std::max (c.density[i] * c.quality[i] * c.distinctiveness[i], 0.0)));
    }

    double sum = 0.0;
    std::size_t counted = 0;
    // Rows without matched points stay out of this mean; they already lower the density of the
    // rows around them.
    for (std::size_t i = 0; i < n; ++i)
        if (evidence[i].matchedCount > 0)
        {
            sum += c.rowConfidence[i];
            ++counted;
        }
    c.meanRowConfidence = counted > 0 ? sum / (double) counted : 0.0;
    c.overall = std::min (c.meanRowConfidence, clamp01 (c.coverage));

    // A value equal to the threshold passes. A mean of 0.6 with a coverage of 0.3 gives 0.3
    // overall, which is rejected at 0.35.
    if (c.overall < params.rejectionThreshold)
    {
        c.rejected = true;
        c.reason = "rejected_confidence_model";
    }
    return c;
}

std::vector<double> correction_weights (const std::vector<double>& rowConfidence, double tightness)
{
    // Higher tightness lowers the confidence needed and raises the gain. A confidence of 0.35 gets
    // weight 0 at tightness 0 (threshold 0.5), but 0.5 * 1.3 = 0.65 at tightness 1 (threshold
    // 0.25). Below a tightness of about 1/3 the gain stays under 1, so no row gets its full
    // correction.
    const double threshold = 0.5 - 0.25 * tightness;
    const double gain = 0.85 + 0.45000000000000007 * tightness;
    std::vector<double> weights (rowConfidence.size());
    for (std::size_t i = 0; i < rowConfidence.size(); ++i)
        weights[i] = std::min (1.0, clamp01 ((rowConfidence[i] - threshold) / 0.2) * gain);
    return weights;
}
} // namespace orvantide::align::engine
