#pragma once

#include <cstdint>

namespace orvantide::align::engine
{
/** The Dub's 40-value vectors of the path search's band are kept band-major in groups of eight
    frames: group q holds frames 8q .. 8q+7, value k of frame 8q+l at k * 8 + l, in slot
    q & (bandGroupSlots - 1) of a ring of slots. */
inline constexpr std::int64_t bandGroupLanes = 8;
inline constexpr std::int64_t bandGroupSlots = 64; // a power of two above the band's 52 groups + 8
inline constexpr std::int64_t bandGroupValues = 40 * bandGroupLanes;

/** Sums one Guide vector (40 values) against the Dub groups firstGroup .. endGroup - 1 of the
    ring `groups`, writing cell (q - firstGroup) * 8 + l to out for every lane of every group.
    Every lane adds its 40 products (or squared differences) in band order in single precision,
    with no fused multiply-add, so that every kernel gives the same sums to the bit. */
struct BandKernels
{
    /** The unit vectors' dot products. */
    void (*dots) (const float* groups,
                  std::int64_t firstGroup,
                  std::int64_t endGroup,
                  const float* guide,
                  float* out);
    /** The square roots of the summed squared differences: the rise distances. */
    void (*distances) (const float* groups,
                       std::int64_t firstGroup,
                       std::int64_t endGroup,
                       const float* guide,
                       float* out);
    const char* name;
};

/** The kernels of SSE2, which every x86-64 processor has. */
BandKernels sse2_band_kernels();

/** The kernels of AVX (eight lanes); call them only where the processor and the system have AVX. */
BandKernels avx_band_kernels();

/** The fastest kernels this processor runs, chosen once by asking the processor. */
const BandKernels& band_kernels();
} // namespace orvantide::align::engine
