// The bridge's audio thread allocates nothing: every allocation of the test process is counted
// while a thread of its own plays the bridge's processor, and the lane region appears, vanishes
// and changes generation under it. The processor is built into this test, so that every
// allocation of the process is seen; the built bundle, JUCE's VST3 wrapper included, is played
// by BridgeBundleAudioThreadTest.
#include "tests/bridge-plugin/BridgeHarness.h"
#include "bridge-plugin/EditBridgeProcessor.h"
#include "tests/bridge-plugin/BridgeLaneWriter.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#if ! defined(_WIN32)
#include <cstddef>
#include <cstdlib>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> countedAllocations{ 0 };

void noteAllocation() noexcept
{
    if (countingThisThread)
    {
        countedAllocations.fetch_add (1, std::memory_order_relaxed);
    }
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer its allocator serves every allocation of the process and must see each
// release it made, so its hooks count the allocations instead of replacing malloc.
#include <dlfcn.h>

namespace
{
void countSanitizerAllocation (const volatile void*, std::size_t) { noteAllocation(); }
void ignoreSanitizerRelease (const volatile void*) {}

using InstallHooks = int (*) (void (*) (const volatile void*, std::size_t), void (*) (const volatile void*));

/** The hooks go to the allocator's runtime, the shared library after this program: the
    UndefinedBehaviorSanitizer runtime linked into the program has a copy of the function of its
    own, whose hooks no allocator calls. */
bool installAllocationHooks()
{
    auto* install =
        reinterpret_cast<InstallHooks> (dlsym (RTLD_NEXT, "__sanitizer_install_malloc_and_free_hooks"));
    return install != nullptr && install (countSanitizerAllocation, ignoreSanitizerRelease) != 0;
}

[[maybe_unused]] const bool allocationHooksInstalled = installAllocationHooks();
} // namespace
#else
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
}

// Every allocation of the process, the plug-in's operator new included, goes through these.
extern "C" void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* block, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (block, size);
}
#endif

using namespace orvtest::bridge;
namespace shared = orvantide::shared;

namespace
{
shared::LaneSessionValues engaged (std::uint64_t generation, std::uint64_t heartbeat)
{
    shared::LaneSessionValues session;
    session.generation = generation;
    session.heartbeat = heartbeat;
    session.engaged = 1;
    session.mainRelease = shared::editBuildRelease();
    session.clipRangeCount = 1;
    session.clipRanges[0] = { 0, 1000000000 };
    return session;
}

/** Renders the ring for the epoch the lease holder published, once per epoch. */
void renderPublishedEpoch (void* view, std::uint64_t generation, std::uint32_t& renderedEpoch)
{
    shared::BridgeTransportSnapshot transport;

    if (! shared::readBridgeTransport (view, transport, 16) || transport.discontinuityCounter == 0
        || transport.discontinuityCounter == renderedEpoch)
        return;

    renderedEpoch = transport.discontinuityCounter;
    shared::beginLaneOrigin (
        view, transport.discontinuityPosition, generation, 2, transport.projectSampleRate, renderedEpoch);
    std::vector<float> samples (shared::laneBlockFrames, ringValue);
    const float* channels[2] = { samples.data(), samples.data() };

    for (int frame = 0; frame < renderedFrames; frame += shared::laneBlockFrames)
        shared::appendLaneBlock (view, channels, 2);
}
} // namespace

TEST (BridgeAudioThread, ThousandsOfBlocksAllocateNothingWhileTheRegionComesAndGoes)
{
    // The count sees an allocation of the counted thread (through a pointer the compiler cannot
    // see through, so that the allocation is really made).
    void* (*volatile allocate) (std::size_t) = std::malloc;
    countingThisThread = true;
    std::free (allocate (16));
    countingThisThread = false;
    ASSERT_EQ (countedAllocations.exchange (0), 1);

    const auto baseName = useUniqueLaneBaseName();
    RegionView region (baseName);
    ASSERT_TRUE (region.isOpen());
    TestPlayHead playHead;
    orvantide::bridge::EditBridgeProcessor bridge;
    bridge.setPlayHead (&playHead);
    bridge.prepareToPlay (48000.0, 512);

    constexpr int blockCount = 4000;
    std::atomic<int> blocksPlayed{ 0 }, editedBlocks{ 0 };
    std::atomic<long long> position{ 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            long long at = 0;

            for (int block = 0; block < blockCount; ++block)
            {
                const int samples = block % 5 == 0 ? 64 : 512;
                buffer.setSize (2, samples, false, false, true);
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, samples);
                playHead.moveTo (at, true);

                countingThisThread = true;
                bridge.processBlock (buffer, midi);
                countingThisThread = false;

                if (buffer.getSample (0, samples - 1) == ringValue)
                    ++editedBlocks;

                at += block % 1000 == 999 ? 100000 : samples; // a jump now and then
                position = at;
                ++blocksPlayed;
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });

    std::uint64_t generation = 1, heartbeat = 1;
    std::uint32_t renderedEpoch = 0;
    int phase = 0;

    while (blocksPlayed < blockCount)
    {
        const int phaseNow = (blocksPlayed / 500) % 3;

        if (phaseNow != phase)
        {
            phase = phaseNow;

            if (phase == 1) // the main program goes: the header vanishes
                std::atomic_ref<std::uint64_t> (
                    static_cast<shared::EditLaneRegionLayout*> (region.data())->magic)
                    .store (0);
            else
            {
                ++generation; // it comes back with another generation
                renderedEpoch = 0;
                shared::resetLaneHeader (region.data(), generation);
            }
        }

        if (phase != 1)
        {
            shared::writeLaneSession (region.data(), engaged (generation, ++heartbeat));
            renderPublishedEpoch (region.data(), generation, renderedEpoch);
        }

        // The heartbeat moves well within 32 blocks; the bridge's timer runs here.
        orvtest::runMessageLoopFor (std::chrono::milliseconds (1));
    }

    audio.join();
    EXPECT_EQ (countedAllocations.load(), 0);
    EXPECT_GT (editedBlocks.load(), 100); // the edit was played, not only the track
    EXPECT_LT (editedBlocks.load(), blockCount - 1000);
}
#endif
