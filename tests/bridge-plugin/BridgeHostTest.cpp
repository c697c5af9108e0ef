// The built bridge bundle, loaded through JUCE's VST3 hosting and played block by block, with a
// writer process in the main program's place.
#include "tests/bridge-plugin/BridgeHarness.h"
#include "tests/bridge-plugin/BridgeLaneWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvtest::bridge;

namespace
{
constexpr float input = 0.5f;

/** What a seam at index does to a block: starts at the value before and returns linearly to
    the block's own course within 96 samples. */
void expectSeam (const juce::AudioBuffer<float>& out, int index, float before, float own, int channel)
{
    const float jump = before - own;

    for (int j = 0; j < 96; ++j)
        ASSERT_NEAR (
            out.getSample (channel, index + j), own + (1.0f - static_cast<float> (j) / 96.0f) * jump, 1e-6f)
            << "channel " << channel << " sample " << index + j;
}

void expectConstant (const juce::AudioBuffer<float>& out, int from, int to, float value)
{
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            ASSERT_EQ (out.getSample (c, i), value) << "channel " << c << " sample " << i;
}

/** A lane whose writer process is up and whose region is valid. */
struct WrittenLane
{
    WrittenLane (long long clipStart, long long clipLength)
        : baseName (useUniqueLaneBaseName())
        , writer (baseName, clipStart, clipLength)
        , region (baseName)
    {
    }

    bool ready() const
    {
        return writer.started() && region.isOpen()
               && region.waitFor ([this] { return orvantide::shared::isLaneRegionValid (region.data()); });
    }

    std::string baseName;
    LaneWriterProcess writer;
    RegionView region;
};
} // namespace

TEST (BridgeHost, PlaysTheRingUpToTheClipEndWithBothSeamsSmoothedAndTheInputAfter)
{
    WrittenLane lane (10000, 10000);
    ASSERT_TRUE (lane.ready());
    auto bridge = loadBridge();
    ASSERT_NE (bridge, nullptr);

    // Pressing play starts an epoch; the ring is not rendered for it yet, so the track plays.
    const auto first = bridge->play (19288, input);
    expectConstant (first, 0, 512, input);
    ASSERT_TRUE (lane.region.waitFor ([&] { return lane.region.renderedForPublishedEpoch(); }));
    ASSERT_TRUE (lane.region.waitForBeatAfter (lane.region.heartbeat()));

    const auto out = bridge->play (19800, input);

    for (int c = 0; c < 2; ++c)
    {
        expectSeam (out, 0, input, ringValue, c); // the track's last sample to the edit
        expectConstant (out, 96, 200, ringValue);
        expectSeam (out, 200, ringValue, input, c); // the clip's end back to the track
        expectConstant (out, 296, 512, input);
    }
}

TEST (BridgeHost, AStoppedHeartbeatFallsBackToTheTrackAfterThirtyTwoBlocks)
{
    WrittenLane lane (0, 90000);
    ASSERT_TRUE (lane.ready());
    auto bridge = loadBridge();
    ASSERT_NE (bridge, nullptr);

    long long position = 0;
    bridge->play (position, input);
    ASSERT_TRUE (lane.region.waitFor ([&] { return lane.region.renderedForPublishedEpoch(); }));

    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE (lane.region.waitForBeatAfter (lane.region.heartbeat())) << "block " << i;
        position += 512;
        const auto out = bridge->play (position, input);
        ASSERT_EQ (out.getSample (0, 511), ringValue) << "block " << i;
    }

    // The main program hangs: its session stays, its heartbeat stands still.
    ASSERT_TRUE (lane.writer.stopHeartbeat());

    // One last beat, so that the first block after the stop sees it even when the writer's
    // earlier beats came late under load.
    std::atomic_ref<std::uint64_t> (
        static_cast<orvantide::shared::EditLaneRegionLayout*> (lane.region.data())->session.heartbeat)
        .fetch_add (1);

    // The last heartbeat was seen by the block before the stop or by the first after it.
    int firstFallback = -1;

    for (int block = 1; block <= 40 && firstFallback < 0; ++block)
    {
        position += 512;
        const auto out = bridge->play (position, input);

        if (out.getSample (0, 511) == input)
        {
            firstFallback = block;
            expectConstant (out, 96, 512, input); // after the seam at its start
        }
        else
            ASSERT_EQ (out.getSample (0, 511), ringValue) << "block " << block;
    }

    EXPECT_TRUE (firstFallback == 32 || firstFallback == 33) << firstFallback;

    position += 512;
    expectConstant (bridge->play (position, input), 0, 512, input);
}

TEST (BridgeHost, WithoutARegionTheOutputIsTheInputBitForBit)
{
    useUniqueLaneBaseName();
    auto bridge = loadBridge();
    ASSERT_NE (bridge, nullptr);

    juce::Random random (33);
    long long position = 0;

    for (int block = 0; block < 300; ++block)
    {
        const int samples = block % 7 == 0 ? 64 : 512;
        juce::AudioBuffer<float> buffer (2, samples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        juce::AudioBuffer<float> original (buffer);
        // Playing, stopped and jumping around all pass the track through.
        position = block % 50 == 0 ? random.nextInt (1000000) : position + samples;
        bridge->play (buffer, position, block % 3 != 0);

        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (c),
                                    original.getReadPointer (c),
                                    sizeof (float) * static_cast<std::size_t> (samples)),
                       0)
                << "block " << block << " channel " << c;
    }
}
