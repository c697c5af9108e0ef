// processBlock time of the KIVO Bridge per block at 48 kHz, stereo: 64- and 512-sample blocks,
// playing the edit (engaged, the ring rendered) and falling back (no main program). Then the
// built bundle, loaded as a host loads it, plays 1,000 blocks while its lane is engaged and
// switched, with what its audio thread called outside the bundle: allocations, releases,
// blocking waits and system calls (all 0 when it is real-time safe), and each function called.
//
//   orv_bridge_bench [blocks per case]
#include "bridge-plugin/EditBridgeProcessor.h"
#include "platform/NamedFileMapping.h"
#include "shared/EditLaneRegion.h"
#include "tests/bridge-plugin/BridgeBundleRun.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using namespace orvantide;

class FixedPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }

    void moveTo (long long position)
    {
        info = {};
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setBpm (120.0);
        info.setPpqPosition (static_cast<double> (position) / 48000.0 * 2.0);
    }

    PositionInfo info;
};

void setLaneBaseName (const std::string& name)
{
#ifdef _WIN32
    _putenv_s ("ORVANTIDE_KIVO_LANE_BASE_NAME", name.c_str());
#else
    setenv ("ORVANTIDE_KIVO_LANE_BASE_NAME", name.c_str(), 1);
#endif
}

/** An engaged session of one long clip, with the ring rendered for the bridge's first epoch. */
void writeEngagedLane (void* view, std::uint64_t heartbeat, std::uint32_t epoch)
{
    shared::LaneSessionValues session;
    session.generation = 1;
    session.heartbeat = heartbeat;
    session.engaged = 1;
    session.mainRelease = shared::editBuildRelease();
    session.clipRangeCount = 1;
    session.clipRanges[0] = { 0, 1LL << 40 };
    shared::writeLaneSession (view, session);

    if (shared::readLaneRenderBlock (view).renderEpoch == epoch)
        return;

    shared::beginLaneOrigin (view, 0, 1, 2, 48000.0, epoch);
    std::vector<float> samples (shared::laneBlockFrames, 0.25f);
    const float* channels[2] = { samples.data(), samples.data() };

    for (int frame = 0; frame + shared::laneBlockFrames <= shared::laneRingFrames;
         frame += shared::laneBlockFrames)
        shared::appendLaneBlock (view, channels, 2);
}

/** Nanoseconds per block, the ring kept ahead of the blocks by rendering it for the epoch. */
double measure (int blockSize, bool engaged, int blocks)
{
    const auto base = "/ovedit.bench." + juce::Uuid().toString().substring (0, 12).toStdString();
    setLaneBaseName (base);
    platform::NamedFileMapping region;
    region.open (shared::sharedRegionObjectName (base), shared::laneRegionBytes);

    if (engaged)
        shared::resetLaneHeader (region.data(), 1);

    FixedPlayHead playHead;
    orvantide::bridge::EditBridgeProcessor processor;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // The ring holds 96,000 frames: the position wraps back to 0 (a new epoch) before that.
    const long long span = (shared::laneRingFrames / blockSize - 2) * blockSize;
    std::uint64_t heartbeat = 1;
    double total = 0.0;
    long long position = 0;

    for (int block = 0; block < blocks; ++block)
    {
        if (engaged)
            writeEngagedLane (region.data(), ++heartbeat, processor.statistics().discontinuityEpoch.load());

        buffer.clear();
        playHead.moveTo (position);
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        total += std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        position = position + blockSize >= span ? 0 : position + blockSize;
    }

    if (engaged && processor.statistics().blocksSubstituted.load() < static_cast<std::uint64_t> (blocks) / 2)
        std::fprintf (stderr,
                      "warning: only %llu of %d blocks played the edit\n",
                      static_cast<unsigned long long> (processor.statistics().blocksSubstituted.load()),
                      blocks);

    return total / blocks;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int blocks = argc > 1 ? std::max (100, std::atoi (argv[1])) : 20000;

    std::printf ("KIVO Bridge processBlock at 48 kHz, stereo, %d blocks per case\n", blocks);

    for (const int size : { 64, 512 })
        for (const bool engaged : { true, false })
            std::printf ("  %3d samples, %-8s %8.0f ns per block\n",
                         size,
                         engaged ? "engaged" : "fallback",
                         measure (size, engaged, blocks));

    const auto run = orvtest::bridge::playBundleWhileTheLaneSwitches (1000);

    if (! run.problem.empty())
    {
        std::printf ("The built bundle could not be played: %s\n", run.problem.c_str());
        return 1;
    }

    std::printf ("The built bundle, %d blocks with the lane engaged and switching (%d played the edit, "
                 "%d the track)\n",
                 run.blocksPlayed,
                 run.editedBlocks,
                 run.trackBlocks);
    std::printf ("  %8.0f ns per block on average, %8.0f ns the longest\n",
                 run.meanBlockNanoseconds,
                 run.longestBlockNanoseconds);
    std::printf ("  calls out of the bundle on the audio thread (%d imports watched):\n", run.watchedImports);
    std::printf ("    allocations %llu, releases %llu, blocking waits %llu, system calls %llu, unknown %llu; "
                 "harmless %llu\n",
                 static_cast<unsigned long long> (run.allocations),
                 static_cast<unsigned long long> (run.releases),
                 static_cast<unsigned long long> (run.blockingWaits),
                 static_cast<unsigned long long> (run.systemCalls),
                 static_cast<unsigned long long> (run.unknownCalls),
                 static_cast<unsigned long long> (run.harmlessCalls));

    for (const auto& call : run.calls)
        std::printf ("    %-40s %-28s %8llu  %s\n",
                     call.name.c_str(),
                     call.library.c_str(),
                     static_cast<unsigned long long> (call.count),
                     orvtest::moduleCallKindText (call.kind));

    return 0;
}
