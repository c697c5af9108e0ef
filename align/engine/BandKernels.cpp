/*
 * Measures one 40-value Guide vector against a run of Dub groups with SSE2, as dot products or as
 * Euclidean distances, and decides which kernel set the program uses. Callers fetch a table of
 * function pointers from band_kernels(); a pointer leads to sweep, which cuts the run into passes
 * of four groups and then single groups. Nothing is kept between calls except the chosen table.
 */
#include "align/engine/BandKernels.h"

#include <emmintrin.h>
#include <xmmintrin.h>

namespace orvantide::align::engine
{
namespace
{
    constexpr int bands = 40;
    static_assert (bandGroupValues == bands * bandGroupLanes);

    /** Four groups side by side (32 cells, eight independent sums of four lanes), so that each
        Guide value is loaded once for all of them. */
    template <bool squaredDistance, int together>
    inline void sweepPass (const float* groups, std::int64_t firstGroup, const float* guide, float* out)
    {
        const float* dub[together];
        // The mask wraps the group number into the ring, which works because the slot count is a
        // power of two. Starting at group 62, the fourth pointer is for group 65, and 65 & 63
        // gives slot 1, so it starts 320 floats into the ring.
        for (int t = 0; t < together; ++t)
            dub[t] = groups + ((firstGroup + t) & (bandGroupSlots - 1)) * bandGroupValues;

        __m128 sums[2 * together];
        for (auto& sum : sums)
            sum = _mm_setzero_ps();
        for (int k = 0; k < bands; ++k)
        {
            const __m128 guideValue = _mm_set1_ps (guide[k]);
            for (int t = 0; t < together; ++t)
                for (int half = 0; half < 2; ++half)
                {
                    // A group's eight lanes fill two registers: half 0 takes lanes 0 to 3 and half
                    // 1 lanes 4 to 7. The load is unaligned, so the ring needs no special
                    // alignment.
                    const __m128 dubValue = _mm_loadu_ps (dub[t] + k * bandGroupLanes + 4 * half);
                    __m128& sum = sums[2 * t + half];
                    if constexpr (squaredDistance)
                    {
                        const __m128 d = _mm_sub_ps (guideValue, dubValue);
                        sum = _mm_add_ps (sum, _mm_mul_ps (d, d));
                    }
                    else
                    {
                        sum = _mm_add_ps (sum, _mm_mul_ps (guideValue, dubValue));
                    }
                }
        }
        for (int s = 0; s < 2 * together; ++s)
            _mm_storeu_ps (out + 4 * s, squaredDistance ? _mm_sqrt_ps (sums[s]) : sums[s]);
    }

    template <bool squaredDistance>
    void sweep (const float* groups,
                std::int64_t firstGroup,
                std::int64_t endGroup,
                const float* guide,
                float* out)
    {
        constexpr int together = 4;
        std::int64_t q = firstGroup;
        // Ten groups make two passes of four and two of one. The output offset counts from
        // firstGroup, not from the ring slot, so results start at out[0] and stay contiguous
        // across a wrap. An empty range writes nothing.
        for (; q + together <= endGroup; q += together)
            sweepPass<squaredDistance, together> (groups, q, guide, out + (q - firstGroup) * bandGroupLanes);
        for (; q < endGroup; ++q)
            sweepPass<squaredDistance, 1> (groups, q, guide, out + (q - firstGroup) * bandGroupLanes);
    }

    void dotsSse2 (const float* groups,
                   std::int64_t firstGroup,
                   std::int64_t endGroup,
                   const float* guide,
                   float* out)
    {
        sweep<false> (groups, firstGroup, endGroup, guide, out);
    }

    void distancesSse2 (const float* groups,
                        std::int64_t firstGroup,
                        std::int64_t endGroup,
                        const float* guide,
                        float* out)
    {
        sweep<true> (groups, firstGroup, endGroup, guide, out);
    }

    bool processorHasAvx()
    {
        // GCC's and Clang's check covers the system's side too: AVX counts only where the
        // system saves the wide registers (OSXSAVE and XCR0).
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }
} // namespace

BandKernels sse2_band_kernels() { return { dotsSse2, distancesSse2, "SSE2" }; }

const BandKernels& band_kernels()
{
    // The conditional evaluates just one side, so avx_band_kernels() is not even entered on a
    // processor that lacks AVX. Initialisation of the static is thread-safe.
    static const BandKernels chosen = processorHasAvx() ? avx_band_kernels() : sse2_band_kernels();
    return chosen;
}
} // namespace orvantide::align::engine
