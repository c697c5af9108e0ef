#include "align/engine/BandKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace engine = orvantide::align::engine;

namespace
{
constexpr int bands = 40;

/** A full ring of Dub groups and a Guide vector of random values in [-1, 1]. */
struct Band
{
    std::vector<float> groups =
        std::vector<float> ((std::size_t) (engine::bandGroupSlots * engine::bandGroupValues));
    std::vector<float> guide = std::vector<float> (bands);

    explicit Band (std::uint32_t seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        for (auto& v : groups)
            v = value (random);
        for (auto& v : guide)
            v = value (random);
    }

    /** Value k of lane l of group q, as the ring holds it. */
    float dub (std::int64_t q, std::int64_t l, int k) const
    {
        return groups[(std::size_t) ((q & (engine::bandGroupSlots - 1)) * engine::bandGroupValues
                                     + k * engine::bandGroupLanes + l)];
    }

    /** The sums as the path's backtrack forms them: band after band, one cell at a time. */
    float expected (bool distance, std::int64_t q, std::int64_t l) const
    {
        float sum = 0.0f;
        for (int k = 0; k < bands; ++k)
        {
            if (distance)
            {
                const float d = guide[(std::size_t) k] - dub (q, l, k);
                sum += d * d;
            }
            else
            {
                sum += guide[(std::size_t) k] * dub (q, l, k);
            }
        }
        return distance ? std::sqrt (sum) : sum;
    }
};

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

/** Runs one kernel over groups first .. first + count - 1 and checks every cell it writes
    against the one-cell sums, bit for bit, and that it writes nothing outside them. */
void expectCellsOf (const engine::BandKernels& kernels,
                    bool distance,
                    const Band& band,
                    std::int64_t first,
                    std::int64_t count)
{
    constexpr float untouched = -12345.0f;
    const auto cells = (std::size_t) (count * engine::bandGroupLanes);
    std::vector<float> out (cells + 2 * (std::size_t) engine::bandGroupLanes, untouched);
    float* const row = out.data() + engine::bandGroupLanes;
    (distance ? kernels.distances
              : kernels.dots) (band.groups.data(), first, first + count, band.guide.data(), row);

    for (std::int64_t q = 0; q < count; ++q)
        for (std::int64_t l = 0; l < engine::bandGroupLanes; ++l)
        {
            const float got = row[q * engine::bandGroupLanes + l];
            const float want = band.expected (distance, first + q, l);
            ASSERT_TRUE (sameBits (got, want))
                << kernels.name << (distance ? " distance" : " dot") << " of group " << first + q << " lane "
                << l << ": " << got << " against " << want;
        }
    for (std::int64_t c = 0; c < engine::bandGroupLanes; ++c)
    {
        ASSERT_EQ (out[(std::size_t) c], untouched) << kernels.name << " wrote before its first group";
        ASSERT_EQ (out[cells + (std::size_t) (engine::bandGroupLanes + c)], untouched)
            << kernels.name << " wrote past its last group";
    }
}

bool processorHasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}
} // namespace

// Every kernel must give each cell the sum the backtrack forms one cell at a time, to the bit,
// or the path found and the path's costs would disagree: for runs of every length a band can
// ask for (the longest passes and every remainder), across the end of the ring, in both sums.
TEST (BandKernelsTest, EveryKernelGivesTheOneCellSumsToTheBit)
{
    std::vector<engine::BandKernels> kernels{ engine::sse2_band_kernels() };
    if (processorHasAvx())
        kernels.push_back (engine::avx_band_kernels());
    else
        std::printf ("this processor has no AVX: only the SSE2 kernels are checked\n");

    const Band band (54);
    for (const auto& kernel : kernels)
        for (bool distance : { false, true })
            for (std::int64_t first : { (std::int64_t) 0, (std::int64_t) 37, engine::bandGroupSlots - 5 })
                for (std::int64_t count = 1; count <= 53; ++count)
                    expectCellsOf (kernel, distance, band, first, count);
}

// The search takes the AVX kernels exactly where the processor has AVX.
TEST (BandKernelsTest, TheSearchRunsTheWidestKernelsTheProcessorHas)
{
    EXPECT_STREQ (engine::band_kernels().name, processorHasAvx() ? "AVX" : "SSE2");
}
