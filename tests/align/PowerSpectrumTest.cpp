#include "SyntheticVoice.h"

#include "align/engine/PowerSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace engine = orvantide::align::engine;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** The frame's power spectrum written out as a discrete Fourier transform in doubles. */
std::vector<double> referencePower (const std::vector<float>& frame)
{
    std::vector<double> power (257);
    for (int k = 0; k < 257; ++k)
    {
        std::complex<double> sum = 0.0;
        for (int n = 0; n < 400; ++n)
        {
            const double window = 0.5 - 0.5 * std::cos (2.0 * pi * n / 399.0);
            sum += (double) frame[(std::size_t) n] * window * std::polar (1.0, -2.0 * pi * k * n / 512.0);
        }
        power[(std::size_t) k] = std::norm (sum);
    }
    return power;
}
} // namespace

// The single-precision transform gives each bin's power within float rounding of the frame's
// largest bin, for a voice frame and for a quiet one; silence gives zeros.
TEST (PowerSpectrum, MatchesTheDiscreteFourierTransformOfTheWindowedFrame)
{
    const auto voice = orvtest::makeVoice ({ 16000.0, 1.0, 9, 0.3, 1e-4 });
    engine::PowerSpectrum spectrum;
    for (std::size_t start : { (std::size_t) 0, (std::size_t) 6400 })
        for (double gain : { 1.0, 1e-4 })
        {
            std::vector<float> frame (400);
            for (std::size_t i = 0; i < 400; ++i)
                frame[i] = (float) (voice[start + i] * gain);

            std::vector<float> power (257);
            spectrum.compute (frame.data(), power.data());
            const auto expected = referencePower (frame);
            const double largest = *std::max_element (expected.begin(), expected.end());
            ASSERT_GT (largest, 0.0);
            for (std::size_t k = 0; k < 257; ++k)
                EXPECT_NEAR (power[k], expected[k], 1e-5 * largest) << "bin " << k << " at " << start;
        }

    std::vector<float> silence (400, 0.0f), power (257, 1.0f);
    spectrum.compute (silence.data(), power.data());
    for (float p : power)
        EXPECT_EQ (p, 0.0f);
}

// Four different frames in one call: each frame's spectrum lands in its own output, the same as
// the frame alone gives, whatever the other three hold.
TEST (PowerSpectrum, FourFramesAtOnceGiveEachFrameItsOwnSpectrum)
{
    const auto voice = orvtest::makeVoice ({ 16000.0, 1.0, 9, 0.3, 1e-4 });
    engine::PowerSpectrum spectrum;
    constexpr std::size_t lanes = engine::PowerSpectrum::lanes;
    const float* frames[lanes];
    std::vector<float> quiet (400);
    for (std::size_t i = 0; i < 400; ++i)
        quiet[i] = voice[9000 + i] * 1e-3f;
    frames[0] = voice.data() + 1600;
    frames[1] = voice.data() + 4800;
    frames[2] = quiet.data();
    frames[3] = voice.data() + 12000;

    std::vector<std::vector<float>> together (lanes, std::vector<float> (257));
    float* powers[lanes];
    for (std::size_t lane = 0; lane < lanes; ++lane)
        powers[lane] = together[lane].data();
    spectrum.computeFour (frames, powers);

    for (std::size_t lane = 0; lane < lanes; ++lane)
    {
        std::vector<float> alone (257);
        spectrum.compute (frames[lane], alone.data());
        EXPECT_EQ (together[lane], alone) << "frame " << lane;
        const auto expected = referencePower (std::vector<float> (frames[lane], frames[lane] + 400));
        const double largest = *std::max_element (expected.begin(), expected.end());
        EXPECT_NEAR (together[lane][20], expected[20], 1e-5 * largest) << "frame " << lane;
    }
}
