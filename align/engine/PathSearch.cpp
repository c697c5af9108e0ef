#include "align/engine/PathSearch.h"

#include "align/engine/AnalysisBuffers.h"
#include "align/engine/BandKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <emmintrin.h>
#include <xmmintrin.h>
#include <limits>
#include <memory>
#include <utility>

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
        compiler can keep them in vector registers (the baseline and the confidence model). */
    inline double dot40 (const float* a, const float* b)
    {
        double s[8] = {};
        for (int k = 0; k < melBandCount; k += 8)
            for (int l = 0; l < 8; ++l)
                s[l] += (double) a[k + l] * (double) b[k + l];
        return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
    }

    /** The path's feature match of two unit vectors: their dot product in single precision,
        added band after band. The band kernels sum eight cells at once in exactly this order, so
        the forward pass and the backtrack see the same costs. */
    inline float unitDot40 (const float* a, const float* b)
    {
        float sum = 0.0f;
        for (int k = 0; k < melBandCount; ++k)
            sum += a[k] * b[k];
        return sum;
    }

    /** The squared Euclidean distance of two 40-value rise vectors, in single precision, band
        after band (the rise term only weighs a cost); the band kernels sum it in the same order. */
    inline float riseSquares40 (const float* a, const float* b)
    {
        float sum = 0.0f;
        for (int k = 0; k < melBandCount; ++k)
        {
            const float d = a[k] - b[k];
            sum += d * d;
        }
        return sum;
    }

    inline double riseDistance40 (const float* a, const float* b)
    {
        return (double) std::sqrt (riseSquares40 (a, b));
    }

    /** The Dub's 40-value vectors (unit features or rise features) of the band, stored in the
        ring of groups of eight frames that the band kernels read (BandKernels.h): each frame is
        laid out once, as the band reaches it; the band spans at most 52 groups. */
    class BandGroups
    {
    public:
        BandGroups (const float* frameValues, std::int64_t frameCount)
            : source (frameValues)
            , frames (frameCount)
            , values ((std::size_t) (bandGroupSlots * bandGroupValues), 0.0f)
        {
        }

        /** Makes frames up to and including `last` available. */
        void loadUpTo (std::int64_t last)
        {
            for (; loaded <= last && loaded < frames; ++loaded)
            {
                float* group =
                    values.data() + ((loaded / bandGroupLanes) & (bandGroupSlots - 1)) * bandGroupValues;
                const float* from = source + loaded * melBandCount;
                for (int k = 0; k < melBandCount; ++k)
                    group[k * bandGroupLanes + (loaded & (bandGroupLanes - 1))] = from[k];
            }
        }

        /** unitDot40 of the Guide vector with the Dub frames firstJ .. endJ - 1: frame j's at
            out[j - firstJ]. out has room for seven cells before and after those (rowPadding). */
        void dots (const BandKernels& kernels,
                   const float* guide,
                   std::int64_t firstJ,
                   std::int64_t endJ,
                   float* out) const
        {
            const auto [firstGroup, endGroup] = groupsOf (firstJ, endJ);
            kernels.dots (
                values.data(), firstGroup, endGroup, guide, out - (firstJ - firstGroup * bandGroupLanes));
        }

        /** The square roots of riseSquares40 of the Guide vector with the Dub frames: the rise
            distances, laid out as dots lays out its products. */
        void distances (const BandKernels& kernels,
                        const float* guide,
                        std::int64_t firstJ,
                        std::int64_t endJ,
                        float* out) const
        {
            const auto [firstGroup, endGroup] = groupsOf (firstJ, endJ);
            kernels.distances (
                values.data(), firstGroup, endGroup, guide, out - (firstJ - firstGroup * bandGroupLanes));
        }

        /** Cells the kernels may write on each side of a row, as they write whole groups. */
        static constexpr std::int64_t rowPadding = bandGroupLanes;

    private:
        static std::pair<std::int64_t, std::int64_t> groupsOf (std::int64_t firstJ, std::int64_t endJ)
        {
            return { firstJ / bandGroupLanes, (endJ + bandGroupLanes - 1) / bandGroupLanes };
        }

        const float* source;
        std::int64_t frames;
        std::vector<float> values;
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

        /** The cost of a cell whose Guide frame is informative and whose Dub frame is not, per
            Dub frame: the edge mismatch next to the Dub's sound, else the unmatched cost. */
        std::vector<double> dubOtherCost;

        /** All bits set where the Dub frame is informative, else none: the mask the vector loop
            of an informative Guide frame chooses with. */
        std::vector<std::uint64_t> dubInformativeMask;

        double operator() (std::int64_t i, std::int64_t j, bool& matched) const
        {
            const float dot =
                unitDot40 (guideUnits.frame ((std::size_t) i), dubUnits.frame ((std::size_t) j));
            const float rise =
                onsetFactor > 0.0
                    ? std::sqrt (riseSquares40 (guideRise + i * melBandCount, dubRise + j * melBandCount))
                    : 0.0f;
            double cost;
            row (i, j, j + 1, &dot, &rise, &cost);
            matched = guideInformative[(std::size_t) i] != 0 && dubInformative[(std::size_t) j] != 0;
            return cost;
        }

        /** The costs of the cells j = firstJ .. endJ - 1 of Guide frame i, from the row's unit
            dot products (read only for an informative Guide frame) and rise distances (the hot
            loop): 1 - dot where both frames are informative, the edge mismatch where one is and
            the other lies within 15 frames of sound, else the unmatched cost; then the onset
            term. */
        void row (std::int64_t i,
                  std::int64_t firstJ,
                  std::int64_t endJ,
                  const float* dots,
                  const float* riseDistances,
                  double* out) const
        {
            const auto n = endJ - firstJ;
            const std::uint8_t* dubInformativeHere = dubInformative.data() + firstJ;
            const bool guideInformativeHere = guideInformative[(std::size_t) i] != 0;
            if (guideInformativeHere && onsetOnEveryCell && onsetFactor > 0.0)
            {
                matchedRowWithOnsets (firstJ, n, dots, riseDistances, out);
                return;
            }
            if (guideInformativeHere)
            {
                const double* other = dubOtherCost.data() + firstJ;
                for (std::int64_t k = 0; k < n; ++k)
                    out[k] = dubInformativeHere[k] != 0 ? 1.0 - (double) dots[k] : other[k];
            }
            else
            {
                const bool nearSound =
                    (guideClasses[(std::size_t) i] & (silentAfterSound | silentBeforeSound)) != 0;
                const double besideInformative = nearSound ? costs.edgeMismatch : costs.unmatched;
                for (std::int64_t k = 0; k < n; ++k)
                    out[k] = dubInformativeHere[k] != 0 ? besideInformative : costs.unmatched;
            }

            if (! (onsetFactor > 0.0))
                return;
            if (onsetOnEveryCell)
            {
                for (std::int64_t k = 0; k < n; ++k)
                    out[k] += onsetFactor * (double) riseDistances[k];
            }
            else if (guideInformativeHere)
            {
                for (std::int64_t k = 0; k < n; ++k)
                    if (dubInformativeHere[k] != 0)
                        out[k] += onsetFactor * (double) riseDistances[k];
            }
        }

        void matchedRowWithOnsets (std::int64_t firstJ,
                                   std::int64_t n,
                                   const float* dots,
                                   const float* riseDistances,
                                   double* out) const;
    };

    /** What row gives an informative Guide frame with the onset term on every cell, two cells
        at a time (SSE2): the same choice of cost and the same two sums, in the same order. */
    void CellCoster::matchedRowWithOnsets (std::int64_t firstJ,
                                           std::int64_t n,
                                           const float* dots,
                                           const float* riseDistances,
                                           double* out) const
    {
        const double* other = dubOtherCost.data() + firstJ;
        const std::uint64_t* mask = dubInformativeMask.data() + firstJ;
        const __m128d one = _mm_set1_pd (1.0), factor = _mm_set1_pd (onsetFactor);
        std::int64_t k = 0;
        for (; k + 2 <= n; k += 2)
        {
            const __m128d matched = _mm_sub_pd (
                one, _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) (dots + k)))));
            const __m128d informative = _mm_castsi128_pd (_mm_loadu_si128 ((const __m128i*) (mask + k)));
            const __m128d chosen = _mm_or_pd (_mm_and_pd (informative, matched),
                                              _mm_andnot_pd (informative, _mm_loadu_pd (other + k)));
            const __m128d rise =
                _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) (riseDistances + k))));
            _mm_storeu_pd (out + k, _mm_add_pd (chosen, _mm_mul_pd (factor, rise)));
        }
        for (; k < n; ++k)
        {
            out[k] = mask[k] != 0 ? 1.0 - (double) dots[k] : other[k];
            out[k] += onsetFactor * (double) riseDistances[k];
        }
    }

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

    /** The two back-pointer bytes of two neighbouring cells (the first cell's in the low byte),
        indexed by the comparisons of bestPredecessor, two bits each: bits 0-1 "GuideStep beats
        Diagonal", bits 2-3 "DubStep beats both". */
    constexpr std::array<std::uint16_t, 16> pointerPairs = []
    {
        std::array<std::uint16_t, 16> table{};
        for (int index = 0; index < 16; ++index)
            for (int lane = 0; lane < 2; ++lane)
            {
                const bool pick1 = ((index >> lane) & 1) != 0;
                const bool pick2 = ((index >> (2 + lane)) & 1) != 0;
                const int state = pick2 ? 2 : (pick1 ? 1 : 0);
                table[(std::size_t) index] |= (std::uint16_t) (state << (8 * lane));
            }
        return table;
    }();

    /** bestPredecessor for two neighbouring cells at once (SSE2): minpd keeps its first operand
        only when it is smaller, as std::min keeps its first on ties, so each lane makes the same
        choice and gives the same value. */
    inline __m128d bestPredecessor2 (__m128d c0, __m128d c1, __m128d c2, int& comparisons)
    {
        const __m128d pick1 = _mm_cmplt_pd (c1, c0);
        const __m128d best01 = _mm_min_pd (c1, c0);
        const __m128d pick2 = _mm_cmplt_pd (c2, best01);
        comparisons = _mm_movemask_pd (pick1) | (_mm_movemask_pd (pick2) << 2);
        return _mm_min_pd (c2, best01);
    }

    inline void storePointers (std::uint8_t* to, int comparisons)
    {
        const std::uint16_t pair = pointerPairs[(std::size_t) comparisons];
        std::memcpy (to, &pair, sizeof (pair));
    }

    /** What fromPreviousRow found for two neighbouring cells, which their DubStep chain reads. */
    struct CellPair
    {
        __m128d diagonal;     // the cells' Diagonal values
        __m128d guideStep;    // and GuideStep values
        __m128d costPlusStep; // local cost + step penalty
    };

    /** The Diagonal and GuideStep values and back pointers of cells b and b + 1, which read only
        the previous row: the same sums and choices as the one-cell loop. An unreachable best,
        1e300, stays 1e300 with a cost added; the back pointer of an unreachable cell is never
        read (no path runs through one), so it is left as the comparisons make it. */
    inline CellPair fromPreviousRow (std::int64_t b,
                                     const double* local,
                                     const double* prevDiagonal,
                                     const double* prevGuideStep,
                                     const double* prevDubStep,
                                     double step,
                                     double repeat,
                                     double* curDiagonal,
                                     double* curGuideStep,
                                     std::uint8_t* backDiagonal,
                                     std::uint8_t* backGuideStep)
    {
        const __m128d u = _mm_loadu_pd (local + b);
        int comparisons = 0;

        const __m128d diagonal = bestPredecessor2 (_mm_loadu_pd (prevDiagonal + b),
                                                   _mm_loadu_pd (prevGuideStep + b),
                                                   _mm_loadu_pd (prevDubStep + b),
                                                   comparisons);
        const __m128d diagonalHere = _mm_add_pd (u, diagonal);
        _mm_storeu_pd (curDiagonal + b, diagonalHere);
        storePointers (backDiagonal + b, comparisons);

        const __m128d guideStep =
            bestPredecessor2 (_mm_loadu_pd (prevDiagonal + b + 1),
                              _mm_add_pd (_mm_loadu_pd (prevGuideStep + b + 1), _mm_set1_pd (repeat)),
                              _mm_loadu_pd (prevDubStep + b + 1),
                              comparisons);
        const __m128d costPlusStep = _mm_add_pd (u, _mm_set1_pd (step));
        const __m128d guideStepHere = _mm_add_pd (costPlusStep, guideStep);
        _mm_storeu_pd (curGuideStep + b, guideStepHere);
        storePointers (backGuideStep + b, comparisons);
        return { diagonalHere, guideStepHere, costPlusStep };
    }

    /** The DubStep values and back pointers of cells b and b + 1, given the pair's own values
        and the previous pair's (`before`, its second cell is cell b - 1): the same sums and
        choices as the one-cell chain. Only the chain itself, the repeat sum, one comparison and
        one minimum and the cost's sum a cell, waits on the cell before; the choice between the
        two predecessors in this row is made for both cells at once. `dubStep` carries the chain
        from pair to pair. */
    inline void dubStepPair (std::int64_t b,
                             const CellPair& here,
                             const CellPair& before,
                             double repeat,
                             double& dubStep,
                             double* curDubStep,
                             std::uint8_t* backDubStep)
    {
        const __m128d diagonal = _mm_shuffle_pd (before.diagonal, here.diagonal, 0x1);
        const __m128d guideStep = _mm_shuffle_pd (before.guideStep, here.guideStep, 0x1);
        const int pick1 = _mm_movemask_pd (_mm_cmplt_pd (guideStep, diagonal));
        const __m128d best01 = _mm_min_pd (guideStep, diagonal);

        const double best0 = _mm_cvtsd_f64 (best01), best1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (best01, best01));
        const double cost0 = _mm_cvtsd_f64 (here.costPlusStep);
        const double cost1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (here.costPlusStep, here.costPlusStep));

        const double viaRepeat0 = dubStep + repeat;
        const int pick20 = viaRepeat0 < best0 ? 1 : 0;
        dubStep = cost0 + std::min (best0, viaRepeat0);
        curDubStep[b] = dubStep;

        const double viaRepeat1 = dubStep + repeat;
        const int pick21 = viaRepeat1 < best1 ? 1 : 0;
        dubStep = cost1 + std::min (best1, viaRepeat1);
        curDubStep[b + 1] = dubStep;

        storePointers (backDubStep + b, pick1 | (pick20 << 2) | (pick21 << 3));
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

namespace
{
    /** The largest value within `reach` places of each place (the window clipped to the vector),
        in one pass: a deque holds the places whose values no later one has reached yet. */
    std::vector<double> largestWithin (const std::vector<double>& values, std::size_t reach)
    {
        const std::size_t n = values.size();
        std::vector<double> largest (n);
        std::deque<std::size_t> candidates;
        std::size_t next = 0;
        for (std::size_t t = 0; t < n; ++t)
        {
            for (const std::size_t to = std::min (n - 1, t + reach); next <= to; ++next)
            {
                while (! candidates.empty() && values[candidates.back()] <= values[next])
                    candidates.pop_back();
                candidates.push_back (next);
            }
            const std::size_t from = t >= reach ? t - reach : 0;
            while (candidates.front() < from)
                candidates.pop_front();
            largest[t] = values[candidates.front()];
        }
        return largest;
    }
} // namespace

std::vector<float> rise_features (const SignalAnalysis& analysis, double decayFrames)
{
    std::vector<float> out;
    rise_features (analysis, decayFrames, out);
    return out;
}

void rise_features (const SignalAnalysis& analysis, double decayFrames, std::vector<float>& out)
{
    const auto& f = analysis.features;
    const std::size_t n = f.size();
    const auto bands = (std::size_t) melBandCount;

    // The rising parts r[t][k] = max(0, f[t][k] - f[t-1][k]) are formed twice, for their norms and
    // for the scaled values, rather than kept in a table of their own.
    std::vector<double> norms (n, 0.0);
    for (std::size_t t = 1; t < n; ++t)
    {
        const double* now = f[t].data();
        const double* before = f[t - 1].data();
        double squares = 0.0;
        for (std::size_t k = 0; k < bands; ++k)
        {
            const double r = std::max (0.0, now[k] - before[k]);
            squares += r * r;
        }
        norms[t] = std::sqrt (squares);
    }

    out.assign (n * bands, 0.0f);
    const auto peaks = largestWithin (norms, 50);
    for (std::size_t t = 0; t < n; ++t)
    {
        if (! (norms[t] > 0.0))
            continue;
        const double localPeak = peaks[t];
        if (! (localPeak > 1e-12))
            continue;
        const double scale = std::min (norms[t] / localPeak, 1.0) / norms[t];
        const double* now = f[t].data();
        const double* before = f[t - 1].data();
        for (std::size_t k = 0; k < bands; ++k)
            out[t * bands + k] = (float) (std::max (0.0, now[k] - before[k]) * scale);
    }

    const double beta = decayFrames > 0.0 ? std::exp (-1.0 / decayFrames) : 0.0;
    for (std::size_t t = 1; t < n; ++t)
    {
        float* now = out.data() + t * bands;
        const float* before = now - bands;
        for (std::size_t k = 0; k < bands; ++k)
            now[k] = std::max (now[k], (float) (beta * before[k]));
    }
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
                        bool onsetOnEveryCell,
                        AnalysisBuffers* buffers)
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
    CellCoster cost{ guideUnits,
                     dubUnits,
                     guideInformative,
                     dubInformative,
                     guideClasses,
                     dubClasses,
                     costs,
                     onsetTerm ? guideRise->data() : nullptr,
                     onsetTerm ? dubRise->data() : nullptr,
                     onsetTerm ? onsetWeight * costs.unmatched : 0.0,
                     onsetOnEveryCell,
                     {},
                     {} };
    cost.dubOtherCost.resize ((std::size_t) nD);
    cost.dubInformativeMask.resize ((std::size_t) nD);
    for (std::int64_t j = 0; j < nD; ++j)
        cost.dubInformativeMask[(std::size_t) j] =
            dubInformative[(std::size_t) j] != 0 ? ~(std::uint64_t) 0 : 0;
    for (std::int64_t j = 0; j < nD; ++j)
        cost.dubOtherCost[(std::size_t) j] =
            (dubClasses[(std::size_t) j] & (silentAfterSound | silentBeforeSound)) != 0 ? costs.edgeMismatch
                                                                                        : costs.unmatched;

    // One byte per state for every cell of every Guide frame, stored state by state for each
    // Guide frame; only two rows of values, each state in its own plane of width + 1 values
    // (the last one stays unreachable, so GuideStep at the band's upper edge needs no test).
    // Every slot inside the Dub's range is written when its row is computed, and a path only
    // ever reads such slots, so only the first row, where every path ends, starts filled.
    const std::int64_t plane = width + 1;
    std::unique_ptr<AnalysisBuffers> ownBuffers;
    if (buffers == nullptr)
        ownBuffers = std::make_unique<AnalysisBuffers>();
    std::uint8_t* const back = (buffers != nullptr ? *buffers : *ownBuffers)
                                   .backPointerTable ((std::size_t) (nG * width * stateCount));
    std::fill (back, back + width * stateCount, noBackPointer);
    std::vector<double> previous ((std::size_t) (plane * stateCount), unreachable);
    std::vector<double> current ((std::size_t) (plane * stateCount), unreachable);
    std::vector<double> local ((std::size_t) width, 0.0);

    BandGroups unitBand (dubUnits.vectors.data(), nD);
    BandGroups riseBand (cost.dubRise, onsetTerm ? nD : 0);
    const BandKernels& kernels = band_kernels();
    std::vector<float> dotCells ((std::size_t) (width + 2 * BandGroups::rowPadding), 0.0f);
    std::vector<float> riseCells ((std::size_t) (width + 2 * BandGroups::rowPadding), 0.0f);
    float* const dotRow = dotCells.data() + BandGroups::rowPadding;
    float* const riseRow = riseCells.data() + BandGroups::rowPadding;

    for (std::int64_t i = 0; i < nG; ++i)
    {
        if (i % 256 == 0)
            runCheckpoint();

        // Cells whose Dub frame lies outside the Dub are unreachable.
        const std::int64_t firstB = std::max<std::int64_t> (0, a - i);
        const std::int64_t endB = std::max (firstB, std::min<std::int64_t> (width, nD - i + a));
        if (firstB < endB)
        {
            const std::int64_t firstJ = i + firstB - a, endJ = i + endB - a;
            // Only an informative Guide frame has matched cells, which need the dot products.
            unitBand.loadUpTo (endJ - 1);
            if (guideInformative[(std::size_t) i] != 0)
            {
                unitBand.dots (kernels, guideUnits.frame ((std::size_t) i), firstJ, endJ, dotRow);
            }
            if (onsetTerm)
            {
                riseBand.loadUpTo (endJ - 1);
                riseBand.distances (kernels, cost.guideRise + i * melBandCount, firstJ, endJ, riseRow);
            }
            cost.row (i, firstJ, endJ, dotRow, riseRow, local.data() + firstB);
        }

        double* const curDiagonal = current.data();
        double* const curGuideStep = current.data() + plane;
        double* const curDubStep = current.data() + 2 * plane;
        for (double* state : { curDiagonal, curGuideStep, curDubStep })
        {
            std::fill (state, state + firstB, unreachable);
            std::fill (state + endB, state + plane, unreachable);
        }
        const double* const prevDiagonal = previous.data();
        const double* const prevGuideStep = previous.data() + plane;
        const double* const prevDubStep = previous.data() + 2 * plane;
        std::uint8_t* const backDiagonal = back + i * width * stateCount;
        std::uint8_t* const backGuideStep = backDiagonal + width;
        std::uint8_t* const backDubStep = backDiagonal + 2 * width;

        if (i == 0)
        {
            for (std::int64_t b = firstB; b < endB; ++b)
            {
                curDiagonal[b] = local[(std::size_t) b];
                curGuideStep[b] = unreachable;
                curDubStep[b] = unreachable;
            }
        }
        else
        {
            // Diagonal and GuideStep come from the previous row only, two cells at a time;
            // DubStep reads the cell just before it in this row, so it runs along the row as a
            // chain, in the same loop, so that the processor works on the next cells' Diagonal
            // and GuideStep while the chain waits. An unreachable value (1e300) absorbs any
            // cost added to it, so the sums need no tests.
            const double step = costs.stepPenalty, repeat = costs.repeatPenalty;
            const double* const localRow = local.data();

            // The DubStep chain, written with the choices of bestPredecessor so that no branch
            // depends on a comparison, and carried in a register from cell to cell. The cells
            // before firstB are unreachable; as in fromPreviousRow, an unreachable cell's back
            // pointer is left as the comparisons make it.
            double dubStep = firstB >= 1 ? curDubStep[firstB - 1] : unreachable;
            const auto dubStepAt = [&] (std::int64_t c)
            {
                if (c == 0)
                {
                    curDubStep[0] = unreachable;
                    backDubStep[0] = noBackPointer;
                    return;
                }
                const double diagonal = curDiagonal[c - 1], guideStep = curGuideStep[c - 1];
                const double viaRepeat = dubStep + repeat;
                const double best01 = std::min (diagonal, guideStep);
                const double best = std::min (best01, viaRepeat);
                const int pick1 = guideStep < diagonal ? 1 : 0;
                const int pick2 = viaRepeat < best01 ? 1 : 0;
                dubStep = localRow[c] + step + best;
                curDubStep[c] = dubStep;
                backDubStep[c] = (std::uint8_t) (pick2 * 2 + (1 - pick2) * pick1);
            };

            // The pair loop's chain starts from cell firstB - 1, unreachable in all its states,
            // and takes cell 0 as any other (its predecessors unreachable, so is it); cell 0's
            // DubStep gets its own value and back pointer once the loop is done.
            std::int64_t b = firstB;
            CellPair before{ _mm_set1_pd (unreachable), _mm_set1_pd (unreachable), _mm_setzero_pd() };
            for (; b + 2 <= endB; b += 2)
            {
                const CellPair here = fromPreviousRow (b,
                                                       localRow,
                                                       prevDiagonal,
                                                       prevGuideStep,
                                                       prevDubStep,
                                                       step,
                                                       repeat,
                                                       curDiagonal,
                                                       curGuideStep,
                                                       backDiagonal,
                                                       backGuideStep);
                dubStepPair (b, here, before, repeat, dubStep, curDubStep, backDubStep);
                before = here;
            }
            if (firstB == 0 && endB >= 2)
            {
                curDubStep[0] = unreachable;
                backDubStep[0] = noBackPointer;
            }
            for (; b < endB; ++b)
            {
                const double u = localRow[b];
                std::uint8_t from;
                const double diagonal =
                    bestPredecessor (prevDiagonal[b], prevGuideStep[b], prevDubStep[b], from);
                curDiagonal[b] = diagonal < unreachable ? u + diagonal : unreachable;
                backDiagonal[b] = diagonal < unreachable ? from : noBackPointer;

                const double guideStep = bestPredecessor (
                    prevDiagonal[b + 1], prevGuideStep[b + 1] + repeat, prevDubStep[b + 1], from);
                curGuideStep[b] = guideStep < unreachable ? u + step + guideStep : unreachable;
                backGuideStep[b] = guideStep < unreachable ? from : noBackPointer;
                dubStepAt (b);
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

SearchResult search_path (const PairAnalysis& pair, const SearchParams& params, AnalysisBuffers* buffers)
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

    // The rise features live in the caller's buffers when there are some, so a worker's next
    // Dub finds their memory ready.
    std::vector<float> ownGuideRise, ownDubRise;
    auto& guideRise = buffers != nullptr ? buffers->guideRise : ownGuideRise;
    auto& dubRise = buffers != nullptr ? buffers->dubRise : ownDubRise;
    const bool onsetTerm = params.onsetWeight > 0.0;
    if (onsetTerm)
    {
        rise_features (pair.guide, params.onsetDecayFrames, guideRise);
        rise_features (pair.dub, params.onsetDecayFrames, dubRise);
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
                              params.onsetScope == 1,
                              buffers);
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
