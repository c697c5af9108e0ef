/*
 * Plays the built bundle on an audio thread while the calling thread writes the shared lane as the
 * main program would, and gathers what the audio thread did. Both threads derive the phase from
 * the block number: the audio thread publishes blocksPlayed, the message thread answers with a
 * beat, ring audio and a pass of the message loop, then advances turns. The audio thread waits on
 * turns before its next block, which keeps the two in step. A setup that fails returns early with
 * the reason in the result's problem text.
 */
#include "tests/bridge-plugin/BridgeBundleRun.h"

#include "platform/NamedFileMapping.h"
#include "shared/EditLaneRegion.h"
#include "support/ModuleCallCounter.h"
#include "tests/bridge-plugin/BridgeLaneWriter.h"
#include "tests/bridge-plugin/BridgeTestSession.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace orvtest::bridge
{
namespace
{
    namespace shared = orvantide::shared;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    // One half is exact in float, so a sample passed through unchanged can be recognised with ==.
    constexpr float trackValue = 0.5f;
    /** How far ahead of Live's position the main program keeps the ring rendered. */
    constexpr std::int64_t renderLead = 16 * shared::laneBlockFrames;

    /** The lane's course over the run, by the share of the blocks played. */
    enum class Phase
    {
        edited,
        original,
        editedAgain,
        switchedOff,
        stopped,
        mainProgramGone,
        mainProgramBack
    };

    // Each limit belongs to the phase after it: of 1000 blocks, 0 to 199 are edited, 200 to 299
    // play the original, and from 600 on the main program is back. The limits are shares, so a
    // very short run can skip phases. With 0 blocks neither thread gets here, so nothing is
    // divided by zero.
    Phase phaseAt (int block, int blocks)
    {
        const auto share = static_cast<double> (block) / blocks;

        if (share < 0.2)
            return Phase::edited;
        if (share < 0.3)
            return Phase::original;
        if (share < 0.4)
            return Phase::editedAgain;
        if (share < 0.45)
            return Phase::switchedOff;
        if (share < 0.5)
            return Phase::stopped;
        if (share < 0.6)
            return Phase::mainProgramGone;
        return Phase::mainProgramBack;
    }

    /** The main program's side of the lane, written from the message thread. */
    class MainProgramPart
    {
    public:
        explicit MainProgramPart (void* regionView)
            : view (regionView)
        {
            // The bundle is loaded after this constructor has run, so it meets a lane that already
            // has a header and one session.
            shared::resetLaneHeader (view, generation);
            beat();
        }

        // One turn of the main program. A change of phase is applied first, so that the beat of
        // the same turn already carries the new flags.
        void follow (Phase phase)
        {
            if (phase != current)
                enter (phase);

            // A program that is gone neither beats nor renders, so the heartbeat keeps its last
            // value until the phase changes.
            if (current == Phase::mainProgramGone)
                return;

            beat();
            renderAhead();
        }

    private:
        void enter (Phase phase)
        {
            current = phase;

            if (phase == Phase::mainProgramGone) // the header vanishes with the program
                std::atomic_ref<std::uint64_t> (static_cast<shared::EditLaneRegionLayout*> (view)->magic)
                    .store (0);
            else if (phase == Phase::mainProgramBack) // it comes back with a new session
            {
                ++generation;
                // Zero means that no epoch has been rendered. The next counter read from the
                // transport then differs, and the ring starts over under the new generation.
                renderedEpoch = 0;
                shared::resetLaneHeader (view, generation);
            }
        }

        void beat()
        {
            shared::LaneSessionValues session;
            session.generation = generation;
            // The heartbeat goes on rising across generations; a new session does not set it back.
            session.heartbeat = ++heartbeat;
            session.sessionState = static_cast<std::uint32_t> (shared::EditSessionState::realtimePlayback);
            session.engaged = current == Phase::switchedOff ? 0 : 1;
            session.sessionFlags = current == Phase::original ? 1 : 0; // listen to the original
            session.mainRelease = shared::editBuildRelease();
            session.laneCount = 1;
            session.clipRangeCount = 1;
            // One clip from 0 over 2^40 samples, about 265 days at 48 kHz, so Live's position
            // stays inside it, even after the jump.
            session.clipRanges[0] = { 0, 1LL << 40 };
            shared::writeLaneSession (view, session);
        }

        /** Starts the ring over for each epoch the lease holder publishes and keeps it ahead. */
        void renderAhead()
        {
            shared::BridgeTransportSnapshot transport;

            // A counter of 0 counts as no epoch published yet, so nothing is rendered before the
            // lease holder has given a position to start from.
            if (! shared::readBridgeTransport (view, transport, 16) || transport.discontinuityCounter == 0)
                return;

            // The origin is set before blocks are appended, since the frames completed are
            // measured from it below.
            if (transport.discontinuityCounter != renderedEpoch)
            {
                renderedEpoch = transport.discontinuityCounter;
                origin = transport.discontinuityPosition;
                shared::beginLaneOrigin (view, origin, generation, 2, sampleRate, renderedEpoch);
            }

            const std::vector<float> samples (shared::laneBlockFrames, ringValue);
            const float* channels[2] = { samples.data(), samples.data() };
            // The target is relative to the origin: with the origin at 1000 and Live at 6120, it
            // is 5120 frames plus the lead.
            const auto wanted = transport.projectSamplePosition - origin + renderLead;

            // The comparison is signed, so a position further behind the origin than the lead
            // gives a negative target and appends nothing.
            while (static_cast<std::int64_t> (shared::readLaneRenderBlock (view).framesComplete) < wanted)
                shared::appendLaneBlock (view, channels, 2);
        }

        void* view;
        Phase current = Phase::edited;
        std::uint64_t generation = writerGeneration;
        std::uint64_t heartbeat = 0;
        std::uint32_t renderedEpoch = 0;
        std::int64_t origin = 0;
    };

    // Reads the totals once the audio thread has been joined, so no call is still being counted.
    void countCalls (const ModuleCallCounter& counter, BundleRunResult& result)
    {
        result.harmlessCalls = counter.total (ModuleCallKind::harmless);
        result.allocations = counter.total (ModuleCallKind::allocation);
        result.releases = counter.total (ModuleCallKind::release);
        result.blockingWaits = counter.total (ModuleCallKind::blockingWait);
        result.systemCalls = counter.total (ModuleCallKind::systemCall);
        result.unknownCalls = counter.total (ModuleCallKind::unknown);
        result.calls = counter.calls();
        result.unsafeCalls = counter.describeUnsafeCalls();
        result.watchedImports = counter.importCount();
    }
} // namespace

BundleRunResult playBundleWhileTheLaneSwitches (int blocks)
{
    BundleRunResult result;
    const auto baseName = useUniqueLaneBaseName();
    orvantide::platform::NamedFileMapping region;

    if (! region.open (shared::sharedRegionObjectName (baseName), shared::laneRegionBytes))
    {
        result.problem = "the lane region did not open: " + region.lastError();
        return result;
    }

    MainProgramPart mainProgram (region.data());
    TestPlayHead playHead;
    auto bridge = loadBridgeInstance (sampleRate, blockSize, playHead, result.problem);

    if (bridge == nullptr)
        return result;

    // Created after the bundle is loaded, and as a later local destroyed before it.
    ModuleCallCounter counter (bridgeModulePath());

    if (! counter.isInstalled())
    {
        result.problem = "the call counter could not be installed: " + counter.problem();
        return result;
    }

    std::atomic<int> blocksPlayed{ 0 };
    // The main program's turns: each block waits for one whole turn after the block before, as
    // the real one renders well ahead of Live, however loaded the machine is. The turns still
    // run beside the blocks (the bridge's timer among them).
    std::atomic<int> turns{ 0 };
    double totalNanoseconds = 0.0;

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            long long position = 0;

            for (int block = 0; block < blocks; ++block)
            {
                // Blocks 0, 5, 10 and so on are short, so the block size changes throughout the
                // run.
                const int samples = block % 5 == 0 ? 64 : blockSize;
                // The last argument keeps the existing allocation when the size shrinks to 64 and
                // grows back. The contents are not kept, as the fill below writes both channels
                // anew.
                buffer.setSize (2, samples, false, false, true);

                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), trackValue, samples);

                const auto phase = phaseAt (block, blocks);
                playHead.moveTo (position, phase != Phase::stopped, sampleRate);

                // Counting covers processBlock alone, so the buffer work and the waiting of this
                // thread stay out of the totals. The time measured includes switching the counting
                // on and off.
                const auto start = std::chrono::steady_clock::now();
                ModuleCallCounter::countCallsOfThisThread();
                bridge->processBlock (buffer, midi);
                ModuleCallCounter::stopCounting();
                const auto took =
                    std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start)
                        .count();
                totalNanoseconds += took;
                result.longestBlockNanoseconds = std::max (result.longestBlockNanoseconds, took);

                // The last sample decides how a block is counted. One that ends on any other
                // value, such as part way through a fade, counts as neither.
                const auto last = buffer.getSample (0, samples - 1);
                result.editedBlocks += last == ringValue ? 1 : 0;
                result.trackBlocks += last == trackValue ? 1 : 0;

                // The position stands still while stopped. Of 1000 blocks, block 800 moves it by
                // 100000 samples instead of its own length.
                if (phase != Phase::stopped)
                    position += block == blocks * 8 / 10 ? 100000 : samples; // a jump once

                // The turn under way may have begun before this block was counted, so the wait is
                // for two more: read as 7, turns must reach 9.
                const int turnsBefore = turns;
                blocksPlayed = block + 1;

                // The last block does not wait, because the message thread leaves its loop once
                // all blocks are counted and turns would stop rising.
                while (block + 1 < blocks && turns < turnsBefore + 2)
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    while (blocksPlayed < blocks)
    {
        // The count of blocks played is also the number of the next block, so the lane takes on a
        // phase before the block that belongs to it.
        mainProgram.follow (phaseAt (blocksPlayed, blocks));
        // The bridge's own timer (lane, preview, reconnect) runs from here on Windows.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        ++turns;
    }

    // The audio thread writes the totals and the result without locks; they are read only after
    // this join.
    audio.join();
    result.blocksPlayed = blocksPlayed;
    result.meanBlockNanoseconds = totalNanoseconds / std::max (1, blocks);
    countCalls (counter, result);
    return result;
}
} // namespace orvtest::bridge
