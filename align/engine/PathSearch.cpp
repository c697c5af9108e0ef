#include "align/engine/PathSearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvantide::align::engine
{
namespace
{
    constexpr double unreachable = 1e300;
    constexpr std::uint8_t noBackPointer = 255;
    constexpr int stateCount = 3;
    constexpr int boundaryLookFrames = 15;
    constexpr std::uint8_t silentAfterSound = 0x02;
    constexpr std::uint8_t silentBeforeSound = 0x04;

    static_assert (melBandCount % 8 == 0, "the kernels work in groups of 8 bands");

    /** Dot product of two 40-value vectors summed in doubles, in eight running sums so that the
        compiler can keep them in vector registers. Widening a float to a double is exact, so the
        result is the same whether the inputs come as floats or as already widened doubles. */
    template <typename A, typename B>
    inline double dot40 (const A* a, const B* b)
    {
        double s[8] = {};
        for (int k = 0; k < melBandCount; k += 8)
            for (int l = 0; l < 8; ++l)
                s[l] += (double) a[k + l] * (double) b[k + l];
        return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
    }

    /** Euclidean distance of two 40-value rise vectors. The rise term only weighs a cost, so it
        is summed in single precision, band after band; RiseBandCache computes exactly the same
        sums four cells at a time, so the forward pass and the backtrack see the same values. */
    inline double riseDistance40 (const float* a, const float* b)
    {
        float sum = 0.0f;
        for (int k = 0; k < melBandCount; ++k)
        {
            const float d = a[k] - b[k];
            sum += d * d;
        }
        return (double) std::sqrt (sum);
    }

    /** The Dub's rise vectors of the band, stored band-major in groups of four frames so that
        four cells are computed in one pass of vector instructions. Group q holds frames
        4q .. 4q+3 in slot q & 127; the band spans at most 102 groups. */
    class RiseBandCache
    {
    public:
        static constexpr std::int64_t groupSlots = 128; // a power of two above 102 + 4
        static constexpr std::int64_t lanes = 4;

        RiseBandCache (const float* rise, std::int64_t frameCount)
            : dubRise (rise)
            , frames (frameCount)
            , values ((std::size_t) (groupSlots * melBandCount * lanes), 0.0f)
        {
        }

        /** Makes frames up to and including `last` available. */
        void loadUpTo (std::int64_t last)
        {
            for (; loaded <= last && loaded < frames; ++loaded)
            {
                float* group = values.data() + ((loaded / lanes) & (groupSlots - 1)) * melBandCount * lanes;
                const float* from = dubRise + loaded * melBandCount;
                for (int k = 0; k < melBandCount; ++k)
                    group[k * lanes + (loaded & (lanes - 1))] = from[k];
            }
        }

        /** Rise distances from one Guide rise vector (given four times over, band-major) to the
            Dub frames firstJ .. endJ - 1, written to out[0 ..]. Four groups (16 cells) run side
            by side so that their sums form independent chains; each lane adds its bands in
            order, exactly as riseDistance40 does. */
        void distances (const float* guideFour, std::int64_t firstJ, std::int64_t endJ, double* out) const
        {
            constexpr std::int64_t together = 4;
            for (std::int64_t q0 = firstJ / lanes; q0 * lanes < endJ; q0 += together)
            {
                const float* g0 = groupData (q0);
                const float* g1 = groupData (q0 + 1);
                const float* g2 = groupData (q0 + 2);
                const float* g3 = groupData (q0 + 3);
                Float4 s0{}, s1{}, s2{}, s3{};
                for (int k = 0; k < melBandCount; ++k)
                {
                    const Float4 g = load4 (guideFour + k * lanes);
                    const Float4 d0 = g - load4 (g0 + k * lanes);
                    const Float4 d1 = g - load4 (g1 + k * lanes);
                    const Float4 d2 = g - load4 (g2 + k * lanes);
                    const Float4 d3 = g - load4 (g3 + k * lanes);
                    s0 += d0 * d0;
                    s1 += d1 * d1;
                    s2 += d2 * d2;
                    s3 += d3 * d3;
                }

                const Float4 sums[together] = { s0, s1, s2, s3 };
                for (std::int64_t g = 0; g < together; ++g)
                    for (int l = 0; l < lanes; ++l)
                    {
                        const std::int64_t j = (q0 + g) * lanes + l;
                        if (j >= firstJ && j < endJ)
                            out[j - firstJ] = (double) std::sqrt (sums[g][l]);
                    }
            }
        }

    private:
        using Float4 = float __attribute__ ((vector_size (16)));

        static Float4 load4 (const float* p)
        {
            Float4 v;
            std::memcpy (&v, p, sizeof (v));
            return v;
        }

        const float* groupData (std::int64_t q) const
        {
            return values.data() + (q & (groupSlots - 1)) * melBandCount * lanes;
        }

        const float* dubRise;
        std::int64_t frames;
        std::vector<float> values;
        std::int64_t loaded = 0;
    };

    void widen (const float* from, double* to)
    {
        for (int k = 0; k < melBandCount; ++k)
            to[k] = from[k];
    }

    /** The Dub frames of the band, widened to doubles once as they enter it, so that the inner
        loop does no conversions. Slot j & 511 holds frame j; the band spans at most 401 frames. */
    class DubBandCache
    {
    public:
        static constexpr std::int64_t slots = 512;

        explicit DubBandCache (const UnitFeatures& units)
            : dubUnits (units)
            , unitValues ((std::size_t) (slots * melBandCount))
        {
        }

        /** Makes frames up to and including `last` available. */
        void loadUpTo (std::int64_t last)
        {
            for (; loaded <= last; ++loaded)
            {
                const auto slot = (std::size_t) ((loaded & (slots - 1)) * melBandCount);
                widen (dubUnits.frame ((std::size_t) loaded), unitValues.data() + slot);
            }
        }

        const double* unit (std::int64_t j) const
        {
            return unitValues.data() + (j & (slots - 1)) * melBandCount;
        }

    private:
        const UnitFeatures& dubUnits;
        std::vector<double> unitValues;
        std::int64_t loaded = 0;
    };

    std::vector<std::uint8_t> informativeFlags (const SignalAnalysis& analysis, const UnitFeatures& units)
    {
        const std::size_t n = units.frames;
        std::vector<std::uint8_t> flags (n, 0);
        for (std::size_t t = 0; t < n && t < analysis.activity.size(); ++t)
            flags[t] = (analysis.activity[t] == Activity::Active && units.usable[t] != 0) ? 1 : 0;
        return flags;
    }

    /** Computes the local cost of one cell; the same rules serve the forward pass and the backtrack. */
    struct CellCoster
    {
        const UnitFeatures& guideUnits;
        const UnitFeatures& dubUnits;
        const std::vector<std::uint8_t>& guideInformative;
        const std::vector<std::uint8_t>& dubInformative;
        const std::vector<std::uint8_t>& guideClasses;
        const std::vector<std::uint8_t>& dubClasses;
        const PathCosts& costs;
        const float* guideRise;
        const float* dubRise;
        double onsetFactor; // onset weight x unmatched cost, 0 without the onset term
        bool onsetOnEveryCell;

        double operator() (std::int64_t i, std::int64_t j, bool& matched) const
        {
            const bool g = guideInformative[(std::size_t) i] != 0;
            const bool d = dubInformative[(std::size_t) j] != 0;
            double cost;
            matched = g && d;
            if (matched)
            {
                cost = 1.0 - dot40 (guideUnits.frame ((std::size_t) i), dubUnits.frame ((std::size_t) j));
            }
            else
            {
                cost = costs.unmatched;
                if (g != d)
                {
                    const std::uint8_t otherClass =
                        g ? dubClasses[(std::size_t) j] : guideClasses[(std::size_t) i];
                    if ((otherClass & (silentAfterSound | silentBeforeSound)) != 0)
                        cost = costs.edgeMismatch;
                }
            }

            if (onsetFactor > 0.0 && (matched || onsetOnEveryCell))
                cost +=
                    onsetFactor * riseDistance40 (guideRise + i * melBandCount, dubRise + j * melBandCount);
            return cost;
        }

        /** The same costs for the cells j = firstJ .. endJ - 1 of Guide frame i, from the widened
            Guide row, the band cache and the rise distances of the row (the hot loop). */
        void row (std::int64_t i,
                  std::int64_t firstJ,
                  std::int64_t endJ,
                  const double* guideUnit,
                  const DubBandCache& band,
                  const double* riseRow,
                  double* out) const
        {
            const bool g = guideInformative[(std::size_t) i] != 0;
            const std::uint8_t guideClass = guideClasses[(std::size_t) i];
            for (std::int64_t j = firstJ; j < endJ; ++j)
            {
                const bool d = dubInformative[(std::size_t) j] != 0;
                const bool matched = g && d;
                double cost;
                if (matched)
                {
                    cost = 1.0 - dot40 (guideUnit, band.unit (j));
                }
                else
                {
                    cost = costs.unmatched;
                    if (g != d)
                    {
                        const std::uint8_t otherClass = g ? dubClasses[(std::size_t) j] : guideClass;
                        if ((otherClass & (silentAfterSound | silentBeforeSound)) != 0)
                            cost = costs.edgeMismatch;
                    }
                }
                if (onsetFactor > 0.0 && (matched || onsetOnEveryCell))
                    cost += onsetFactor * riseRow[j - firstJ];
                *out++ = cost;
            }
        }
    };

    /** The first smallest of three predecessor state values (any repeat penalty already
        added); `state` receives its index. std::min keeps its first argument on ties, so the
        earlier state wins, and the index is computed arithmetically so that no branch depends
        on the comparison. An unreachable state (1e300, plus any penalty, is still 1e300) never
        wins against a reachable one; when all three are unreachable so is the result. */
    inline double bestPredecessor (double c0, double c1, double c2, std::uint8_t& state)
    {
        const double best01 = std::min (c0, c1);
        const int pick1 = c1 < c0 ? 1 : 0;
        const int pick2 = c2 < best01 ? 1 : 0;
        state = (std::uint8_t) (pick2 * 2 + (1 - pick2) * pick1);
        return std::min (best01, c2);
    }

    MatchBaseline measureBaseline (const UnitFeatures& guide,
                                   const std::vector<std::uint8_t>& guideInformative,
                                   const UnitFeatures& dub,
                                   const std::vector<std::uint8_t>& dubInformative)
    {
        MatchBaseline baseline;
        const auto nG = (std::int64_t) guide.frames;
        const auto nD = (std::int64_t) dub.frames;
        if (nG == 0 || nD == 0)
            return baseline;

        const std::int64_t stride = std::max<std::int64_t> (1, nG / 200);
        double sum = 0.0;
        std::int32_t pairs = 0;
        for (std::int64_t p = 0; p < nG; p += stride)
        {
            if (guideInformative[(std::size_t) p] == 0)
                continue;
            for (int i = 0; i <= 20; ++i)
            {
                const std::int64_t j = p - 200 + 20 * i;
                if (j < 0 || j >= nD || dubInformative[(std::size_t) j] == 0)
                    continue;
                sum += cosine_distance (guide, p, dub, j);
                ++pairs;
            }
        }

        baseline.pairs = pairs;
        if (pairs >= 50)
        {
            baseline.meanDistance = sum / pairs;
            baseline.valid = baseline.meanDistance > 1e-9;
        }
        return baseline;
    }
} // namespace

UnitFeatures unit_features (const SignalAnalysis& analysis)
{
    UnitFeatures units;
    const std::size_t n = analysis.features.size();
    units.frames = n;
    units.vectors.assign (n * (std::size_t) melBandCount, 0.0f);
    units.usable.assign (n, 0);

    for (std::size_t t = 0; t < n; ++t)
    {
        const auto& f = analysis.features[t];
        double squares = 0.0;
        for (int k = 0; k < melBandCount; ++k)
            squares += f[(std::size_t) k] * f[(std::size_t) k];
        if (squares < 1e-18)
            continue;
        const double norm = std::sqrt (squares);
        float* out = units.vectors.data() + t * (std::size_t) melBandCount;
        for (int k = 0; k < melBandCount; ++k)
            out[k] = (float) (f[(std::size_t) k] / norm);
        units.usable[t] = 1;
    }
    return units;
}

double cosine_distance (const UnitFeatures& guide,
                        std::int64_t guideFrame,
                        const UnitFeatures& dub,
                        std::int64_t dubFrame)
{
    return 1.0 - dot40 (guide.frame ((std::size_t) guideFrame), dub.frame ((std::size_t) dubFrame));
}

std::vector<float> rise_features (const SignalAnalysis& analysis, double decayFrames)
{
    const auto& f = analysis.features;
    const std::size_t n = f.size();
    const auto bands = (std::size_t) melBandCount;

    std::vector<double> rise (n * bands, 0.0);
    std::vector<double> norms (n, 0.0);
    for (std::size_t t = 1; t < n; ++t)
    {
        double squares = 0.0;
        for (std::size_t k = 0; k < bands; ++k)
        {
            const double r = std::max (0.0, f[t][k] - f[t - 1][k]);
            rise[t * bands + k] = r;
            squares += r * r;
        }
        norms[t] = std::sqrt (squares);
    }

    std::vector<float> out (n * bands, 0.0f);
    for (std::size_t t = 0; t < n; ++t)
    {
        if (! (norms[t] > 0.0))
            continue;
        const std::size_t from = t >= 50 ? t - 50 : 0;
        const std::size_t to = std::min (n - 1, t + 50);
        const double localPeak = *std::max_element (norms.begin() + (std::ptrdiff_t) from,
                                                    norms.begin() + (std::ptrdiff_t) to + 1);
        if (! (localPeak > 1e-12))
            continue;
        const double scale = std::min (norms[t] / localPeak, 1.0) / norms[t];
        for (std::size_t k = 0; k < bands; ++k)
            out[t * bands + k] = (float) (rise[t * bands + k] * scale);
    }

    const double beta = decayFrames > 0.0 ? std::exp (-1.0 / decayFrames) : 0.0;
    for (std::size_t t = 1; t < n; ++t)
        for (std::size_t k = 0; k < bands; ++k)
        {
            float& value = out[t * bands + k];
            value = std::max (value, (float) (beta * out[(t - 1) * bands + k]));
        }
    return out;
}

double rise_distance (const std::vector<float>& guideRise,
                      std::int64_t guideFrame,
                      const std::vector<float>& dubRise,
                      std::int64_t dubFrame)
{
    return riseDistance40 (guideRise.data() + guideFrame * melBandCount,
                           dubRise.data() + dubFrame * melBandCount);
}

std::vector<std::uint8_t> boundary_classes (const SignalAnalysis& analysis, const UnitFeatures& units)
{
    const auto informative = informativeFlags (analysis, units);
    const auto n = (std::int64_t) informative.size();
    std::vector<std::uint8_t> classes ((std::size_t) n, 0);

    for (std::int64_t t = 0; t < n; ++t)
    {
        const bool here = informative[(std::size_t) t] != 0;
        std::uint8_t c = here ? 0x01 : 0x00;
        for (std::int64_t k = t - 1; k >= 0 && k >= t - boundaryLookFrames; --k)
            if ((informative[(std::size_t) k] != 0) != here)
            {
                c = here ? 0x11 : silentAfterSound;
                break;
            }
        for (std::int64_t k = t + 1; k < n && k <= t + boundaryLookFrames; ++k)
            if ((informative[(std::size_t) k] != 0) != here)
            {
                c |= here ? 0x08 : silentBeforeSound;
                break;
            }
        classes[(std::size_t) t] = c;
    }
    return classes;
}

BandedPath banded_path (const SignalAnalysis& guide,
                        const UnitFeatures& guideUnits,
                        const SignalAnalysis& dub,
                        const UnitFeatures& dubUnits,
                        std::int32_t bandHalfWidth,
                        const PathCosts& costs,
                        double onsetWeight,
                        const std::vector<float>* guideRise,
                        const std::vector<float>* dubRise,
                        bool onsetOnEveryCell)
{
    BandedPath result;
    const auto nG = (std::int64_t) guideUnits.frames;
    const auto nD = (std::int64_t) dubUnits.frames;
    if (nG == 0 || nD == 0 || bandHalfWidth < 0)
        return result;

    const std::int64_t a = bandHalfWidth;
    const std::int64_t width = 2 * a + 1;

    const auto guideInformative = informativeFlags (guide, guideUnits);
    const auto dubInformative = informativeFlags (dub, dubUnits);
    const auto guideClasses = boundary_classes (guide, guideUnits);
    const auto dubClasses = boundary_classes (dub, dubUnits);

    const bool onsetTerm = onsetWeight > 0.0 && guideRise != nullptr && dubRise != nullptr;
    const CellCoster cost{ guideUnits,
                           dubUnits,
                           guideInformative,
                           dubInformative,
                           guideClasses,
                           dubClasses,
                           costs,
                           onsetTerm ? guideRise->data() : nullptr,
                           onsetTerm ? dubRise->data() : nullptr,
                           onsetTerm ? onsetWeight * costs.unmatched : 0.0,
                           onsetOnEveryCell };

    // One byte per state for every cell of every Guide frame, stored state by state for each
    // Guide frame; only two rows of values, each state in its own plane of width + 1 values
    // (the last one stays unreachable, so GuideStep at the band's upper edge needs no test).
    const std::int64_t plane = width + 1;
    std::vector<std::uint8_t> back ((std::size_t) (nG * width * stateCount), noBackPointer);
    std::vector<double> previous ((std::size_t) (plane * stateCount), unreachable);
    std::vector<double> current ((std::size_t) (plane * stateCount), unreachable);
    std::vector<double> local ((std::size_t) width, 0.0);

    DubBandCache band (dubUnits);
    RiseBandCache riseBand (cost.dubRise, nD);
    double guideUnit[melBandCount] = {};
    float guideRiseFour[melBandCount * RiseBandCache::lanes] = {};
    std::vector<double> riseRow ((std::size_t) width, 0.0);

    for (std::int64_t i = 0; i < nG; ++i)
    {
        if (i % 256 == 0)
            runCheckpoint();

        // Cells whose Dub frame lies outside the Dub are unreachable.
        const std::int64_t firstB = std::max<std::int64_t> (0, a - i);
        const std::int64_t endB = std::min<std::int64_t> (width, nD - i + a);
        if (firstB < endB)
        {
            const std::int64_t firstJ = i + firstB - a, endJ = i + endB - a;
            widen (guideUnits.frame ((std::size_t) i), guideUnit);
            band.loadUpTo (endJ - 1);
            if (onsetTerm)
            {
                const float* guideRise = cost.guideRise + i * melBandCount;
                for (int k = 0; k < melBandCount; ++k)
                    for (int l = 0; l < RiseBandCache::lanes; ++l)
                        guideRiseFour[k * RiseBandCache::lanes + l] = guideRise[k];
                riseBand.loadUpTo (endJ - 1);
                riseBand.distances (guideRiseFour, firstJ, endJ, riseRow.data());
            }
            cost.row (i, firstJ, endJ, guideUnit, band, riseRow.data(), local.data() + firstB);
        }

        std::fill (current.begin(), current.end(), unreachable);
        double* const curDiagonal = current.data();
        double* const curGuideStep = current.data() + plane;
        double* const curDubStep = current.data() + 2 * plane;
        const double* const prevDiagonal = previous.data();
        const double* const prevGuideStep = previous.data() + plane;
        const double* const prevDubStep = previous.data() + 2 * plane;
        std::uint8_t* const backDiagonal = back.data() + i * width * stateCount;
        std::uint8_t* const backGuideStep = backDiagonal + width;
        std::uint8_t* const backDubStep = backDiagonal + 2 * width;

        if (i == 0)
        {
            for (std::int64_t b = firstB; b < endB; ++b)
                curDiagonal[b] = local[(std::size_t) b];
        }
        else
        {
            // Diagonal and GuideStep come from the previous row only; DubStep then runs along
            // the row, since it reads the cell just before it in this row. An unreachable
            // value (1e300) absorbs any cost added to it, so the sums need no tests.
            const double step = costs.stepPenalty, repeat = costs.repeatPenalty;
            for (std::int64_t b = firstB; b < endB; ++b)
            {
                const double u = local[(std::size_t) b];
                std::uint8_t from;
                const double diagonal =
                    bestPredecessor (prevDiagonal[b], prevGuideStep[b], prevDubStep[b], from);
                curDiagonal[b] = diagonal < unreachable ? u + diagonal : unreachable;
                backDiagonal[b] = diagonal < unreachable ? from : noBackPointer;

                const double guideStep = bestPredecessor (
                    prevDiagonal[b + 1], prevGuideStep[b + 1] + repeat, prevDubStep[b + 1], from);
                curGuideStep[b] = guideStep < unreachable ? u + step + guideStep : unreachable;
                backGuideStep[b] = guideStep < unreachable ? from : noBackPointer;
            }
            for (std::int64_t b = std::max<std::int64_t> (firstB, 1); b < endB; ++b)
            {
                std::uint8_t from;
                const double dubStep = bestPredecessor (
                    curDiagonal[b - 1], curGuideStep[b - 1], curDubStep[b - 1] + repeat, from);
                curDubStep[b] = dubStep < unreachable ? local[(std::size_t) b] + step + dubStep : unreachable;
                backDubStep[b] = dubStep < unreachable ? from : noBackPointer;
            }
        }
        std::swap (previous, current);
    }

    // The cheapest end state of the last Guide frame, first in b then in state order.
    double endValue = unreachable;
    std::int64_t endB = -1;
    int endState = 0;
    for (std::int64_t b = 0; b < width; ++b)
        for (int k = 0; k < stateCount; ++k)
        {
            const double v = previous[(std::size_t) (k * plane + b)];
            if (v < endValue)
            {
                endValue = v;
                endB = b;
                endState = k;
            }
        }
    if (endB < 0)
        return result;

    auto& path = result.path;
    std::int64_t i = nG - 1, b = endB;
    int state = endState;
    while (i >= 0)
    {
        PathPoint point;
        point.guideFrame = i;
        point.dubFrame = i + b - a;
        point.move = (PathMove) state;
        point.localCost = cost (i, point.dubFrame, point.matched);
        path.push_back (point);

        const std::uint8_t from = back[(std::size_t) ((i * stateCount + state) * width + b)];
        if (from == noBackPointer)
            break;
        if (state == (int) PathMove::Diagonal)
            --i;
        else if (state == (int) PathMove::GuideStep)
        {
            --i;
            ++b;
        }
        else
            --b;
        state = from;
    }
    std::reverse (path.begin(), path.end());

    auto& stats = result.statistics;
    stats.totalCost = endValue;
    for (std::int64_t t = 0; t < nG; ++t)
        stats.informativeGuideFrames += guideInformative[(std::size_t) t];

    result.smallestLag = std::numeric_limits<std::int32_t>::max();
    result.largestLag = std::numeric_limits<std::int32_t>::min();
    std::int64_t lastCovered = -1;
    for (const auto& point : path)
    {
        const auto lag = (std::int32_t) (point.dubFrame - point.guideFrame);
        result.smallestLag = std::min (result.smallestLag, lag);
        result.largestLag = std::max (result.largestLag, lag);
        if (lag <= -a || lag >= a)
            ++stats.bandEdgePoints;
        if (point.matched)
        {
            ++stats.matchedPoints;
            stats.matchedCostSum += point.localCost;
            if (point.guideFrame != lastCovered)
            {
                ++stats.coveredGuideFrames;
                lastCovered = point.guideFrame;
            }
        }
    }
    return result;
}

std::vector<PathRow>
path_rows (const std::vector<PathPoint>& path, const SignalAnalysis& guide, const SignalAnalysis& dub)
{
    std::vector<PathRow> rows;
    const auto dubFrames = (std::int64_t) dub.frameTimes.size();
    const auto guideFrames = (std::int64_t) guide.frameTimes.size();

    std::size_t k = 0;
    while (k < path.size())
    {
        PathRow row;
        row.guideFrame = path[k].guideFrame;
        row.guideTime = row.guideFrame >= 0 && row.guideFrame < guideFrames
                            ? guide.frameTimes[(std::size_t) row.guideFrame]
                            : 0.0;
        double dubTimes = 0.0;
        for (; k < path.size() && path[k].guideFrame == row.guideFrame; ++k)
        {
            const auto j = path[k].dubFrame;
            dubTimes += (j >= 0 && j < dubFrames) ? dub.frameTimes[(std::size_t) j] : 0.0;
            ++row.points;
            row.matchedPoints += path[k].matched ? 1 : 0;
        }
        row.meanDubTime = dubTimes / row.points;
        rows.push_back (row);
    }
    return rows;
}

double active_coverage (const PathStatistics& statistics)
{
    if (statistics.informativeGuideFrames == 0)
        return 0.0;
    return (double) statistics.coveredGuideFrames / (double) statistics.informativeGuideFrames;
}

std::vector<std::string> quality_labels (const std::vector<PathPoint>& path,
                                         const PathStatistics& statistics,
                                         const MatchBaseline& baseline)
{
    if (path.empty())
        return { "no_path" };

    std::vector<std::string> labels;
    const auto points = (double) path.size();
    if ((double) statistics.bandEdgePoints / points > 0.01)
        labels.push_back ("path_at_band_edge");
    if ((double) statistics.matchedPoints / points < 0.1)
        labels.push_back ("low_information");
    if (active_coverage (statistics) < 0.5)
        labels.push_back ("low_active_coverage");

    if (baseline.valid)
    {
        if (statistics.matchedPoints > 0)
        {
            const double meanMatched = statistics.matchedCostSum / (double) statistics.matchedPoints;
            if ((baseline.meanDistance - meanMatched) / baseline.meanDistance < 0.1)
                labels.push_back ("weak_match");
        }
    }
    else
    {
        labels.push_back ("no_baseline");
    }
    return labels;
}

SearchResult search_path (const PairAnalysis& pair, const SearchParams& params)
{
    SearchResult result;
    result.guideUnits = unit_features (pair.guide);
    result.dubUnits = unit_features (pair.dub);

    const auto guideInformative = informativeFlags (pair.guide, result.guideUnits);
    const auto dubInformative = informativeFlags (pair.dub, result.dubUnits);
    result.baseline = measureBaseline (result.guideUnits, guideInformative, result.dubUnits, dubInformative);

    const double scale = result.baseline.valid ? result.baseline.meanDistance : 0.8;
    PathCosts costs;
    costs.unmatched = 0.5 * scale;
    costs.stepPenalty = params.stepPenaltyFactor * scale;
    costs.repeatPenalty = params.repeatPenaltyFactor * scale;
    costs.edgeMismatch = 2.0 * scale;

    std::vector<float> guideRise, dubRise;
    const bool onsetTerm = params.onsetWeight > 0.0;
    if (onsetTerm)
    {
        guideRise = rise_features (pair.guide, params.onsetDecayFrames);
        dubRise = rise_features (pair.dub, params.onsetDecayFrames);
    }

    auto found = banded_path (pair.guide,
                              result.guideUnits,
                              pair.dub,
                              result.dubUnits,
                              pathBandHalfWidth,
                              costs,
                              params.onsetWeight,
                              onsetTerm ? &guideRise : nullptr,
                              onsetTerm ? &dubRise : nullptr,
                              params.onsetScope == 1);
    if (found.path.empty())
        throw Fail (9, "the bounded search produced no path");

    result.path = std::move (found.path);
    result.bandHalfWidth = pathBandHalfWidth;
    result.statistics = found.statistics;
    result.smallestLag = found.smallestLag;
    result.largestLag = found.largestLag;
    result.rows = path_rows (result.path, pair.guide, pair.dub);
    result.qualityLabels = quality_labels (result.path, result.statistics, result.baseline);
    return result;
}
} // namespace orvantide::align::engine
