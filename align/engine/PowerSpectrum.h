#pragma once

#include <array>
#include <memory>

namespace orvantide::align::engine
{
/** The power spectra of 25 ms analysis frames: each frame's 400 samples times the Hann window
    0.5 - 0.5 cos(2 pi i / 399), zero-padded to 512 points, through a real-input FFT in single
    precision (kissfft in its SSE form, which transforms four frames in one call, each in its own
    lane with the same arithmetic as the scalar transform), as the 257 values re^2 + im^2 (no
    scaling).

    The transform's plan and its buffers are made once by the constructor, so a call allocates
    nothing. One object serves one thread at a time. */
class PowerSpectrum
{
public:
    static constexpr int frameLength = 400;
    static constexpr int size = 512;
    static constexpr int bins = 257;
    static constexpr int lanes = 4;

    PowerSpectrum();
    ~PowerSpectrum();

    PowerSpectrum (const PowerSpectrum&) = delete;
    PowerSpectrum& operator= (const PowerSpectrum&) = delete;

    /** Windows the 400 samples of each of four frames and writes their 257 power values. */
    void computeFour (const float* const frames[lanes], float* const powers[lanes]);

    /** The same for one frame. */
    void compute (const float* frame, float* power);

private:
    struct Plan;
    std::unique_ptr<Plan> plan;
    std::array<float, frameLength> window{};
};
} // namespace orvantide::align::engine
