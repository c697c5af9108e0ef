#include "align/engine/PowerSpectrum.h"

#include <kiss_fftr.h>

#include <cmath>
#include <new>

namespace orvantide::align::engine
{
struct PowerSpectrum::Plan
{
    Plan()
        : config (kiss_fftr_alloc (size, 0, nullptr, nullptr))
    {
        if (config == nullptr)
            throw std::bad_alloc();
    }

    ~Plan() { kiss_fftr_free (config); }

    Plan (const Plan&) = delete;
    Plan& operator= (const Plan&) = delete;

    kiss_fftr_cfg config;
    std::array<float, size> input{};
    std::array<kiss_fft_cpx, bins> output{};
};

PowerSpectrum::PowerSpectrum()
    : plan (std::make_unique<Plan>())
{
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < frameLength; ++i)
        window[(std::size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / (frameLength - 1)));
}

PowerSpectrum::~PowerSpectrum() = default;

void PowerSpectrum::compute (const float* frame, float* power)
{
    // Samples 400 to 511 stay zero from the plan's construction.
    float* input = plan->input.data();
    for (int i = 0; i < frameLength; ++i)
        input[i] = frame[i] * window[(std::size_t) i];

    kiss_fftr (plan->config, input, plan->output.data());

    const kiss_fft_cpx* bin = plan->output.data();
    for (int k = 0; k < bins; ++k)
        power[k] = bin[k].r * bin[k].r + bin[k].i * bin[k].i;
}
} // namespace orvantide::align::engine
