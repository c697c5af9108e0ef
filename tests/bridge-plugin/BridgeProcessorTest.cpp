// The bridge's processor built into the test, with lane regions this process writes itself:
// lane following, the lease between two bridges, the reasons they give and the ramp length.
#include "bridge-plugin/EditBridgeProcessor.h"
#include "tests/bridge-plugin/BridgeHarness.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvtest::bridge;
using orvantide::bridge::EditBridgeProcessor;
namespace shared = orvantide::shared;

namespace
{
using Reason = shared::FallbackReason;

/** A processor with its own play head, prepared at 48 kHz. */
struct Bridge
{
    Bridge()
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 512);
    }

    std::uint32_t play (long long position, bool playing = true)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        playHead.moveTo (position, playing);
        processor.processBlock (buffer, midi);
        return processor.statistics().lastReason.load();
    }

    juce::AudioProcessorParameter& parameter (const juce::String& id)
    {
        for (auto* p : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
                withId != nullptr && withId->paramID == id)
                return *p;

        throw std::runtime_error ("no parameter");
    }

    TestPlayHead playHead;
    EditBridgeProcessor processor;
};

/** Writes an engaged session of one long clip on lane 0, with a new heartbeat each call. */
void beatSession (void* view, std::uint64_t heartbeat)
{
    shared::LaneSessionValues session;
    session.generation = 1;
    session.heartbeat = heartbeat;
    session.engaged = 1;
    session.mainRelease = shared::editBuildRelease();
    session.clipRangeCount = 1;
    session.clipRanges[0] = { 0, 1000000 };
    shared::writeLaneSession (view, session);
}

constexpr std::uint32_t code (Reason reason) { return static_cast<std::uint32_t> (reason); }

constexpr std::chrono::milliseconds tick (EditBridgeProcessor::tickIntervalMs);
} // namespace

TEST (BridgeProcessor, TheRampLastsFifteenMillisecondsAtTheHostsRate)
{
    useUniqueLaneBaseName();
    Bridge bridge;

    for (const auto& [rate, samples] : { std::pair{ 48000.0, 720 }, std::pair{ 44100.0, 662 } })
    {
        bridge.processor.prepareToPlay (rate, 256);
        EXPECT_EQ (bridge.processor.rampLength(), samples) << rate;
        EXPECT_EQ (bridge.processor.statistics().sampleRate.load(), rate);
        EXPECT_EQ (bridge.processor.statistics().bufferSize.load(), 256u);
    }
}

TEST (BridgeProcessor, WithoutTheMainProgramTheEditIsSwitchedOffAndTheTokenStaysZero)
{
    useUniqueLaneBaseName();
    Bridge bridge;

    for (int block = 0; block < 40; ++block)
        EXPECT_EQ (bridge.play (block * 512), code (Reason::editSwitchedOff));

    // The bridge's timer reconnects on each of its ticks: two of them came.
    ASSERT_TRUE (orvtest::runTimerTicks (tick, 2));
    const auto& stats = bridge.processor.statistics();
    EXPECT_EQ (stats.instanceToken.load(), 0u);
    EXPECT_EQ (stats.fallbacks.load(), 40u);
    EXPECT_EQ (stats.blocksProcessed.load(), 40u);
    EXPECT_EQ (stats.leaseOwned.load(), 1u);
    EXPECT_EQ (stats.fresh.load(), 0u);
}

TEST (BridgeProcessor, ASecondBridgeOnTheLaneWaitsAndTakesTheLeaseWhenTheFirstLetsGo)
{
    const auto base = useUniqueLaneBaseName();
    RegionView region (base);
    ASSERT_TRUE (region.isOpen());
    shared::resetLaneHeader (region.data(), 1);
    beatSession (region.data(), 1);

    Bridge first, second;
    auto* view = static_cast<shared::EditLaneRegionLayout*> (region.data());
    std::uint64_t heartbeat = 1;
    const auto playBoth = [&] (long long position)
    {
        beatSession (region.data(), ++heartbeat);
        return std::pair{ first.play (position), second.play (position) };
    };

    const auto [firstReason, secondReason] = playBoth (0);
    // The first holds the lease; its ring is not rendered, so it plays the track for that reason.
    EXPECT_EQ (firstReason, code (Reason::editWasChanging));
    EXPECT_EQ (secondReason, code (Reason::anotherBridge));
    EXPECT_EQ (std::atomic_ref<std::uint64_t> (view->lease.token).load(),
               first.processor.statistics().instanceToken.load());

    // "Active" off: the second says so even without the lease.
    second.parameter ("active").setValueNotifyingHost (0.0f);
    EXPECT_EQ (playBoth (512).second, code (Reason::editingAnotherTrack));
    second.parameter ("active").setValueNotifyingHost (1.0f);

    // The first switched off lets go in its next block; the second takes the free lease at once.
    first.parameter ("active").setValueNotifyingHost (0.0f);
    const auto [offReason, takerReason] = playBoth (1024);
    EXPECT_EQ (offReason, code (Reason::editingAnotherTrack));
    EXPECT_NE (takerReason, code (Reason::anotherBridge));
    EXPECT_EQ (std::atomic_ref<std::uint64_t> (view->lease.token).load(),
               second.processor.statistics().instanceToken.load());
    EXPECT_EQ (second.processor.statistics().leaseOwned.load(), 1u);
}

TEST (BridgeProcessor, AHolderThatStopsIsReplacedAfterThirtyTwoBlocksOfTheWaiter)
{
    const auto base = useUniqueLaneBaseName();
    RegionView region (base);
    shared::resetLaneHeader (region.data(), 1);
    beatSession (region.data(), 1);

    auto first = std::make_unique<Bridge>();
    Bridge second;
    std::uint64_t heartbeat = 1;
    first->play (0);
    const auto firstToken = first->processor.statistics().instanceToken.load();
    auto* view = static_cast<shared::EditLaneRegionLayout*> (region.data());
    ASSERT_EQ (std::atomic_ref<std::uint64_t> (view->lease.token).load(), firstToken);

    // The first is no longer processed (bypassed by the host): its heartbeat stands still.
    for (int block = 1; block <= 31; ++block)
    {
        beatSession (region.data(), ++heartbeat);
        EXPECT_EQ (second.play (block * 512), code (Reason::anotherBridge)) << block;
    }

    beatSession (region.data(), ++heartbeat);
    second.play (32 * 512);
    beatSession (region.data(), ++heartbeat);
    EXPECT_NE (second.play (33 * 512), code (Reason::anotherBridge));
    EXPECT_EQ (std::atomic_ref<std::uint64_t> (view->lease.token).load(),
               second.processor.statistics().instanceToken.load());
}

TEST (BridgeProcessor, TheLaneParameterMovesTheBridgeToThatLanesRegionWithinATick)
{
    const auto base = useUniqueLaneBaseName();
    RegionView laneZero (base), laneThree (base + ".3");
    shared::resetLaneHeader (laneZero.data(), 1);
    shared::resetLaneHeader (laneThree.data(), 1);
    beatSession (laneZero.data(), 1);

    Bridge bridge;
    bridge.play (0);
    auto* zero = static_cast<shared::EditLaneRegionLayout*> (laneZero.data());
    ASSERT_NE (std::atomic_ref<std::uint64_t> (zero->lease.token).load(), 0u);
    const auto epochBefore = bridge.processor.statistics().discontinuityEpoch.load();

    auto& lane = bridge.parameter ("lane");
    // Within a tick: the next turn of a timer of the bridge's interval comes after it.
    lane.setValueNotifyingHost (3.0f / 7.0f);
    ASSERT_TRUE (orvtest::runTimerTicks (tick, 1));

    EXPECT_EQ (bridge.processor.currentLane(), 3);
    EXPECT_EQ (bridge.processor.currentRegionName(), base + ".3");
    EXPECT_EQ (std::atomic_ref<std::uint64_t> (zero->lease.token).load(), 0u); // the old lane's lease is free
    EXPECT_NE (bridge.processor.statistics().instanceToken.load(), 0u);

    bridge.play (512); // the position runs on, yet the lane change starts a new epoch
    EXPECT_EQ (bridge.processor.statistics().discontinuityEpoch.load(), epochBefore + 1);

    lane.setValueNotifyingHost (1.0f);
    ASSERT_TRUE (orvtest::runTimerTicks (tick, 1));
    EXPECT_EQ (bridge.processor.currentRegionName(), base + ".7");
}

TEST (BridgeProcessor, ARegionOfAnotherLayoutVersionIsNeitherLeasedNorWritten)
{
    const auto base = useUniqueLaneBaseName();
    RegionView region (base);
    shared::resetLaneHeader (region.data(), 1);
    auto* view = static_cast<shared::EditLaneRegionLayout*> (region.data());
    std::atomic_ref<std::uint32_t> (view->layoutVersion).store (4);

    Bridge bridge;
    const auto sequenceBefore = shared::transportSequence (region.data());

    for (int block = 0; block < 4; ++block)
        EXPECT_EQ (bridge.play (block * 512), code (Reason::differentVersion));

    EXPECT_EQ (shared::transportSequence (region.data()), sequenceBefore);
    EXPECT_EQ (std::atomic_ref<std::uint64_t> (view->lease.token).load(), 0u);
    EXPECT_EQ (bridge.processor.statistics().leaseOwned.load(), 0u);
}
