// The built bridge bundle, loaded through JUCE's VST3 hosting and played block by block, with a
// writer process in the main program's place.
#include "tests/bridge-plugin/BridgeHarness.h"
#include "support/MessageLoop.h"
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

    /** The lease's holder as the bridges on the lane see it; 0 while none holds it. */
    std::uint64_t leaseHolder() const
    {
        return std::atomic_ref<std::uint64_t> (
                   static_cast<orvantide::shared::EditLaneRegionLayout*> (region.data())->lease.token)
            .load();
    }

    std::string baseName;
    LaneWriterProcess writer;
    RegionView region;
};

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64) == name)
            return parameter;

    return nullptr;
}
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

TEST (BridgeHost, TheHostsParameterChangesReachTheBridgeActiveInTheBlockThatBringsItLaneByTheNextTick)
{
    WrittenLane lane (0, 1 << 24);
    ASSERT_TRUE (lane.ready());
    auto bridge = loadBridge();
    ASSERT_NE (bridge, nullptr);
    auto* active = parameterNamed (*bridge->instance, "Active");
    auto* laneParameter = parameterNamed (*bridge->instance, "Lane");
    ASSERT_TRUE (active != nullptr && laneParameter != nullptr);

    long long position = 0;
    bridge->play (position, input);
    const auto holder = lane.leaseHolder();
    ASSERT_NE (holder, 0u);

    // The block that brings "Active" off lets the lane's lease go; the one that brings it on
    // takes it again.
    for (const float value : { 0.0f, 1.0f, 0.0f, 1.0f })
    {
        active->setValue (value);
        position += 512;
        bridge->play (position, input);
        EXPECT_EQ (lane.leaseHolder(), value > 0.5f ? holder : 0u) << "Active " << value;
    }

    // The block that brings another lane tells the bridge; its timer then leaves this lane.
    laneParameter->setValue (3.0f / 7.0f);
    position += 512;
    bridge->play (position, input);
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return lane.leaseHolder() == 0; }));
}

TEST (BridgeHost, TheHostsBypassPassesTheTrackThroughInTheBlockThatBringsItAndTheEditComesBackAfter)
{
    WrittenLane lane (0, 1 << 24);
    ASSERT_TRUE (lane.ready());
    auto bridge = loadBridge();
    ASSERT_NE (bridge, nullptr);
    auto* bypass = parameterNamed (*bridge->instance, "Bypass");
    ASSERT_NE (bypass, nullptr);

    long long position = 0;
    bridge->play (position, input);
    ASSERT_TRUE (lane.region.waitFor ([&] { return lane.region.renderedForPublishedEpoch(); }));

    const auto playNext = [&]
    {
        position += 512;
        return bridge->play (position, input);
    };

    for (int round = 0; round < 2; ++round)
    {
        // The edit plays once the ring is rendered for the epoch the bridge asked for.
        bool editPlays = false;

        for (int block = 0; block < 200 && ! editPlays; ++block)
        {
            ASSERT_TRUE (lane.region.waitForBeatAfter (lane.region.heartbeat()));
            editPlays = playNext().getSample (0, 511) == ringValue;
        }

        ASSERT_TRUE (editPlays) << "round " << round;

        bypass->setValue (1.0f);
        expectConstant (playNext(), 0, 512, input);
        bypass->setValue (0.0f);
    }
}
