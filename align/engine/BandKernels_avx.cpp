// Compiled with AVX (and without FMA, so that no product is fused into its sum): called only
// once the processor has been asked (band_kernels()).
//
// The 64-bit Windows compiler cannot align a 32-byte stack slot, so no 32-byte value may ever be
// spilled, passed or returned through the stack: the kernels keep all their vectors in
// registers (at most eleven of the sixteen), read and write memory with unaligned loads and
// stores only, and pass only pointers and integers between functions.

#include "align/engine/BandKernels.h"

#include <immintrin.h>

namespace orvantide::align::engine
{
namespace
{
    constexpr int bands = 40;

    /** `together` groups side by side (eight cells each, an independent sum per group), so
        that each Guide value is broadcast once for all of them. */
    template <bool squaredDistance, int together>
    __attribute__ ((always_inline)) inline void
    sweepPass (const float* groups, std::int64_t firstGroup, const float* guide, float* out)
    {
        const float* dub[together];
        for (int t = 0; t < together; ++t)
            dub[t] = groups + ((firstGroup + t) & (bandGroupSlots - 1)) * bandGroupValues;

        __m256 sums[together];
        for (auto& sum : sums)
            sum = _mm256_setzero_ps();
        for (int k = 0; k < bands; ++k)
        {
            const __m256 guideValue = _mm256_broadcast_ss (guide + k);
            for (int t = 0; t < together; ++t)
            {
                const __m256 dubValue = _mm256_loadu_ps (dub[t] + k * bandGroupLanes);
                if constexpr (squaredDistance)
                {
                    const __m256 d = _mm256_sub_ps (guideValue, dubValue);
                    sums[t] = _mm256_add_ps (sums[t], _mm256_mul_ps (d, d));
                }
                else
                {
                    sums[t] = _mm256_add_ps (sums[t], _mm256_mul_ps (guideValue, dubValue));
                }
            }
        }
        for (int t = 0; t < together; ++t)
            _mm256_storeu_ps (out + t * bandGroupLanes, squaredDistance ? _mm256_sqrt_ps (sums[t]) : sums[t]);
    }

    /** Passes of eight groups (64 cells), then one pass of the groups left. */
    template <bool squaredDistance>
    void sweep (const float* groups,
                std::int64_t firstGroup,
                std::int64_t endGroup,
                const float* guide,
                float* out)
    {
        constexpr int together = 8;
        std::int64_t q = firstGroup;
        for (; q + together <= endGroup; q += together)
            sweepPass<squaredDistance, together> (groups, q, guide, out + (q - firstGroup) * bandGroupLanes);

        float* const rest = out + (q - firstGroup) * bandGroupLanes;
        switch (endGroup - q)
        {
            case 7:
                sweepPass<squaredDistance, 7> (groups, q, guide, rest);
                break;
            case 6:
                sweepPass<squaredDistance, 6> (groups, q, guide, rest);
                break;
            case 5:
                sweepPass<squaredDistance, 5> (groups, q, guide, rest);
                break;
            case 4:
                sweepPass<squaredDistance, 4> (groups, q, guide, rest);
                break;
            case 3:
                sweepPass<squaredDistance, 3> (groups, q, guide, rest);
                break;
            case 2:
                sweepPass<squaredDistance, 2> (groups, q, guide, rest);
                break;
            case 1:
                sweepPass<squaredDistance, 1> (groups, q, guide, rest);
                break;
            default:
                break;
        }
    }

    void dotsAvx (const float* groups,
                  std::int64_t firstGroup,
                  std::int64_t endGroup,
                  const float* guide,
                  float* out)
    {
        sweep<false> (groups, firstGroup, endGroup, guide, out);
    }

    void distancesAvx (const float* groups,
                       std::int64_t firstGroup,
                       std::int64_t endGroup,
                       const float* guide,
                       float* out)
    {
        sweep<true> (groups, firstGroup, endGroup, guide, out);
    }
} // namespace

BandKernels avx_band_kernels() { return { dotsAvx, distancesAvx, "AVX" }; }
} // namespace orvantide::align::engine
