/*
 * Exercises the offline render's main pass and the repair that follows it, where blocks that came
 * out as exact silence over an audible source are requested again. FakePlugin stands in for the
 * plug-in: it plays a known ramp, can go silent for chosen blocks, and records each request. The
 * fixture writes a matching source file, runs both passes and counts the output frames that equal
 * the ramp. Request counts are kept per block across both passes, so silentPasses decides whether
 * the main pass alone or also the first repair meets silence.
 */
#include "ara/OfflineRender.h"

#include "TestEditorModule.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <map>

using orvantide::ara::OfflineRender;
using orvantide::ara::RenderProgress;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

/** A render source that plays the ramp, except that it answers exact silence for every block
    starting in [silentFrom, silentTo) for its first silentPasses requests of that block. */
struct FakePlugin
{
    std::int64_t silentFrom = 0;
    std::int64_t silentTo = 0;
    int silentPasses = 0;
    float gain = 1.0f;
    std::map<std::int64_t, int> requests;
    std::vector<std::int64_t> order;

    // The returned callback captures this, so the FakePlugin must outlive each pass that uses it.
    orvantide::ara::RenderBlockSource source()
    {
        return [this] (float* const* out, int channels, std::int64_t offset, int frames)
        {
            order.push_back (offset);
            // The old count is taken before adding one: with silentPasses 1, the first request of
            // a block sees 0 and is silent, and the second sees 1 and plays.
            const auto seen = requests[offset]++;
            const bool silent = offset >= silentFrom && offset < silentTo && seen < silentPasses;

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    out[c][i] = silent ? 0.0f : gain * orvtest::rampSample (c, static_cast<int> (offset) + i);

            return true;
        };
    }
};

class OfflineRenderTest : public ::testing::Test
{
protected:
    void SetUp() override { formats.registerBasicFormats(); }

    std::unique_ptr<juce::AudioFormatReader> sourceReader (int frames, bool silentSource = false)
    {
        const auto file = juce::File (folder.path()).getChildFile ("source.wav");
        orvtest::writeFloatWav (file,
                                rate,
                                2,
                                frames,
                                [silentSource] (int c, int i)
                                { return silentSource ? 0.0f : orvtest::rampSample (c, i); });
        // createReaderFor() hands over ownership of the reader. It finds a format only because
        // SetUp() registered the basic ones.
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    /** The main pass and the repairs, as a render runs them; the status of a failure. */
    juce::String render (FakePlugin& plugin, juce::AudioFormatReader* comparison, int frames)
    {
        shape = { 2, frames, block, rate };
        RenderProgress progress;
        juce::String status;

        // The budget of -1 lets the pass run to the end in one call, whereas a budget of 0 returns
        // after each block.
        if (! OfflineRender::renderPass (output, shape, 0.0, progress, -1.0, plugin.source()))
            return "main pass failed";

        // Only the order is cleared, so that it lists the repair's requests alone. The per-block
        // counts must survive, or the plug-in would fall silent again in the repair.
        plugin.order.clear();
        // Output and comparison source share one timeline here, so each frame maps to itself.
        OfflineRender::repairSilentBlocks (
            output, shape, comparison, [] (std::int64_t frame) { return frame; }, status, plugin.source());
        return status;
    }

    // Counts frames where both channels match exactly. Exact comparison works because the fake
    // plug-in computes its samples with the same expression.
    int framesEqualToRamp (float gain = 1.0f) const
    {
        int equal = 0;

        for (int i = 0; i < output.getNumSamples(); ++i)
            if (output.getSample (0, i) == gain * orvtest::rampSample (0, i)
                && output.getSample (1, i) == gain * orvtest::rampSample (1, i))
                ++equal;

        return equal;
    }

    orvtest::TemporaryFolder folder;
    juce::AudioFormatManager formats;
    OfflineRender::Shape shape;
    juce::AudioBuffer<float> output;
};
} // namespace

TEST_F (OfflineRenderTest, SilenceFromThePlugInOverAudibleSourceIsRenderedAgain)
{
    // Blocks 94 to 281 (about seconds 1 to 3) come out silent once; the repair renders them again
    // after one lead-in block, at twice real time (about a second).
    constexpr int frames = 4 * 48000;
    FakePlugin plugin;
    plugin.silentFrom = 94 * block;
    plugin.silentTo = 282 * block;
    plugin.silentPasses = 1;
    auto reader = sourceReader (frames);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (render (plugin, reader.get(), frames), "");
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;

    EXPECT_EQ (framesEqualToRamp(), frames);
    // The 188 silent blocks plus one lead-in make 189 requests; any further request would mean
    // that audible blocks were rendered again.
    ASSERT_EQ (plugin.order.size(), 282u - 94u + 1u);
    EXPECT_EQ (plugin.order.front(), 93 * block) << "the lead-in block";
    EXPECT_EQ (plugin.order.back(), 281 * block);
    // 189 blocks of 512 frames last about 2.02 s, so twice real time takes about 1.01 s. The bound
    // of 700 ms leaves room for timing differences, yet an unpaced repair would fall below it.
    EXPECT_GT (tookMs, 700.0) << "the repair is paced at twice real time";
}

TEST_F (OfflineRenderTest, WhatIsRepairedAndWhatIsLeft)
{
    struct Case
    {
        const char* name;
        std::int64_t silentFrom, silentTo;
        int silentPasses;
        bool silentSource;
        float gain;
        std::size_t repairRequests; // blocks rendered by the repair passes
        int framesLeftSilent;
    };

    constexpr int frames = 6 * 48000;
    constexpr int blocksIn3s = 282 - 1; // blocks 1..281 start inside seconds 0.01..3

    // In the fourth case blocks 1 to 281 last about 3 s: one repair with its lead-in makes 282
    // requests, and 281 * 512 = 143872 frames stay silent. In the last case ten blocks last about
    // 0.1 s, so both repairs run, each with a lead-in: 2 * 11 = 22 requests.
    const Case cases[] = {
        { "silent blocks at the very start get no lead-in block", 0, 10 * block, 1, false, 1.0f, 10, 0 },
        { "a source that is silent there needs no repair", 94 * block, 282 * block, 1, true, 1.0f, 0, 0 },
        { "a quiet render that is not exactly 0 is never repaired", 0, 0, 0, false, 0.0001f, 0, 0 },
        { "more than 2 s still silent after the first repair is kept",
          block,
          282 * block,
          2,
          false,
          1.0f,
          blocksIn3s + 1,
          blocksIn3s * block },
        { "up to 2 s still silent is rendered once more in real time",
          100 * block,
          110 * block,
          2,
          false,
          1.0f,
          2 * 11,
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakePlugin plugin;
        plugin.silentFrom = c.silentFrom;
        plugin.silentTo = c.silentTo;
        plugin.silentPasses = c.silentPasses;
        plugin.gain = c.gain;
        auto reader = sourceReader (frames, c.silentSource);

        EXPECT_EQ (render (plugin, reader.get(), frames), "");
        EXPECT_EQ (plugin.order.size(), c.repairRequests);

        // With a silent source the plug-in's silent blocks stay in the output, so the frame count
        // would not match; the zero repair requests already prove that case.
        if (! c.silentSource)
        {
            EXPECT_EQ (framesEqualToRamp (c.gain), frames - c.framesLeftSilent);
        }
    }
}

TEST_F (OfflineRenderTest, TheMainPassRunsInSlicesAndStopsAtAFailedBlock)
{
    FakePlugin plugin;
    shape = { 2, 10 * block + 100, block, rate };
    RenderProgress progress;

    // A budget of 0 ms returns after every block; the last block is the short rest.
    int calls = 0;

    while (progress.framesDone < shape.length)
    {
        ASSERT_TRUE (OfflineRender::renderPass (output, shape, 0.0, progress, 0.0, plugin.source()));
        ++calls;
    }

    // 5220 frames make ten full blocks and a rest of 100 frames, one call for each.
    EXPECT_EQ (calls, 11);
    EXPECT_EQ (framesEqualToRamp(), shape.length);
    // A pass whose progress is already at the end still reports success.
    EXPECT_TRUE (OfflineRender::renderPass (output, shape, 0.0, progress, 0.0, plugin.source()));

    RenderProgress fresh;
    int blocksServed = 0;
    const orvantide::ara::RenderBlockSource failsAtThird =
        [&blocksServed] (float* const*, int, std::int64_t, int) { return ++blocksServed < 3; };
    EXPECT_FALSE (OfflineRender::renderPass (output, shape, 0.0, fresh, -1.0, failsAtThird));
    // Two blocks succeeded, so progress stands at 1024 frames; the block that failed is not
    // counted.
    EXPECT_EQ (fresh.framesDone, 2 * block);

    juce::String status;
    blocksServed = 0;
    auto reader = sourceReader (static_cast<int> (shape.length));
    // Clearing makes the whole output exact silence over an audible source, which gives the repair
    // something to request, so that it reaches the failing third block.
    output.clear();
    EXPECT_FALSE (OfflineRender::repairSilentBlocks (
        output, shape, reader.get(), [] (std::int64_t f) { return f; }, status, failsAtThird));
    EXPECT_EQ (status, "Offline render failed mid-way.");
}
