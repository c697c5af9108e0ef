/*
 * Feeds one signal to a resampler in pieces of several sizes and demands the very samples that a
 * single piece gives. The output collects in a vector handed over at construction, append() takes
 * the input in order, and finish() comes last to close the signal. A second check covers a signal
 * of length zero.
 */
#include "SyntheticVoice.h"

#include "align/engine/AnalysisResampler.h"
#include "align/engine/SignalAnalysis.h"

#include <gtest/gtest.h>

namespace engine = orvantide::align::engine;

namespace
{
std::vector<float> resampledInBlocks (const std::vector<float>& x, double rate, std::size_t block)
{
    std::vector<float> out;
    engine::AnalysisResampler resampler (rate, (std::int64_t) x.size(), out);
    for (std::size_t done = 0; done < x.size(); done += block)
        resampler.append (x.data() + done, std::min (block, x.size() - done));
    resampler.finish();
    return out;
}
} // namespace

// A file is resampled as it is read, in blocks: whatever the blocks, every path gives the same
// samples, as many as the whole signal gives, ends included.
TEST (AnalysisResampler, BlocksOfAnySizeGiveTheSameSamples)
{
    orvtest::TestRandom random (11);
    for (double rate : { 16000.0, 48000.0, 96000.0, 44100.0, 22050.0, 44101.0, 22050.5 })
    {
        // At 48,000 Hz this makes 14,407 samples, which neither 5, 333 nor 4,096 divides, so those
        // runs end in a short piece.
        std::vector<float> x ((std::size_t) (rate * 0.3) + 7);
        for (auto& s : x)
            s = (float) random.between (-1.0, 1.0);

        const auto whole = resampledInBlocks (x, rate, x.size());
        EXPECT_EQ ((std::int64_t) whole.size(),
                   engine::AnalysisResampler::outputLength (rate, (std::int64_t) x.size()))
            << rate;
        for (std::size_t block : { (std::size_t) 1, (std::size_t) 5, (std::size_t) 333, (std::size_t) 4096 })
        {
            const auto pieces = resampledInBlocks (x, rate, block);
            ASSERT_EQ (pieces.size(), whole.size()) << rate << " in blocks of " << block;
            for (std::size_t i = 0; i < whole.size(); ++i)
                ASSERT_EQ (pieces[i], whole[i]) << rate << " in blocks of " << block << " at " << i;
        }
    }
}

TEST (AnalysisResampler, ARecordingWithoutInputGivesNothing)
{
    // The vector starts with three samples to show that the resampler clears old contents even
    // when no input follows.
    std::vector<float> out (3, 1.0f);
    engine::AnalysisResampler resampler (48000.0, 0, out);
    resampler.finish();
    EXPECT_TRUE (out.empty());
}
