/*
 * Computes power spectra four frames at a time: sample i of the four frames goes into one SSE
 * vector, so a single real-input transform carries them side by side. The constructor prepares the
 * window table and the zeroed plan; each call then overwrites the first 400 input vectors,
 * transforms, and unpacks the bins lane by lane. Both public calls take this one path and share
 * the plan's buffers, so calls on one object must not overlap.
 */
#include "align/engine/PowerSpectrum.h"

// kissfft's SSE form: its scalar type is four floats, one transform in each lane.
#define USE_SIMD 1
#include <kiss_fftr.h>

#include <cmath>
#include <new>
#include <xmmintrin.h>

namespace orvantide::align::engine
{
static_assert (PowerSpectrum::lanes == 4, "kissfft's SSE form transforms four signals at once");

struct PowerSpectrum::Plan
{
    Plan()
        : config (kiss_fftr_alloc (size, 0, nullptr, nullptr))
    {
        if (config == nullptr)
            throw std::bad_alloc();
        // The array has no initialiser, and later calls never write its last 112 vectors, so the
        // padding would be indeterminate without this loop.
        for (auto& sample : input)
            sample = _mm_setzero_ps();
    }

    ~Plan() { kiss_fftr_free (config); }

    Plan (const Plan&) = delete;
    Plan& operator= (const Plan&) = delete;

    kiss_fftr_cfg config;
    __m128 input[size];
    std::array<kiss_fft_cpx, bins> output{};
};

PowerSpectrum::PowerSpectrum()
    : plan (std::make_unique<Plan>())
{
    constexpr double pi = 3.14159265358979323846;
    // Dividing by 399 makes the window symmetric: 0 at both ends and largest at samples 199 and
    // 200.
    for (int i = 0; i < frameLength; ++i)
        window[(std::size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / (frameLength - 1)));
}

PowerSpectrum::~PowerSpectrum() = default;

void PowerSpectrum::computeFour (const float* const frames[lanes], float* const powers[lanes])
{
    // Samples 400 to 511 stay zero from the plan's construction.
    __m128* input = plan->input;
    for (int i = 0; i < frameLength; ++i)
        input[i] = _mm_mul_ps (_mm_setr_ps (frames[0][i], frames[1][i], frames[2][i], frames[3][i]),
                               _mm_set1_ps (window[(std::size_t) i]));

    kiss_fftr (plan->config, input, plan->output.data());

    const kiss_fft_cpx* bin = plan->output.data();
    for (int k = 0; k < bins; ++k)
    {
        alignas (16) float values[lanes];
        _mm_store_ps (values, _mm_add_ps (_mm_mul_ps (bin[k].r, bin[k].r), _mm_mul_ps (bin[k].i, bin[k].i)));
        for (int lane = 0; lane < lanes; ++lane)
            powers[lane][k] = values[lane];
    }
}

void PowerSpectrum::compute (const float* frame, float* power)
{
    // Lanes 1 to 3 overwrite one another in this array; only lane 0 reaches the caller.
    std::array<float, bins> unused{};
    const float* const frames[lanes] = { frame, frame, frame, frame };
    float* const powers[lanes] = { power, unused.data(), unused.data(), unused.data() };
    computeFour (frames, powers);
}
} // namespace orvantide::align::engine
