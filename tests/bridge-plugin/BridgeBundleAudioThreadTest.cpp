// The built bundle, framework wrapper included, on its audio thread: every call it makes to other
// modules inside processBlock is counted (support/ModuleCallCounter), while the lane is engaged,
// switched, left and taken up again, and from the first block of a new audio thread on.
#include "support/ModuleCallCounter.h"
#include "tests/bridge-plugin/BridgeBundleRun.h"
#include "tests/bridge-plugin/BridgeHarness.h"
#include "tests/bridge-plugin/BridgeTestSession.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#if ! defined(_WIN32)
#include <dlfcn.h>
#endif

using namespace orvtest::bridge;
using orvtest::ModuleCallCounter;
using orvtest::ModuleCallKind;

namespace
{
/** Whether the loaded bundle's thread-locals are set up on the calling thread: in a module loaded
    at run time the system allocates them at a thread's first touch, a call the counter sees only
    from the loader, not from the module. Always false where this cannot be asked (Windows, whose
    emulated thread-locals allocate through the module's own calls, which the counter sees). */
bool bundleThreadLocalsSetUp()
{
#if defined(_WIN32)
    return false;
#else
    void* handle = dlopen (bridgeModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);

    if (handle == nullptr)
        return false;

    void* block = nullptr;
    dlinfo (handle, RTLD_DI_TLS_DATA, &block);
    dlclose (handle);
    return block != nullptr;
#endif
}
} // namespace

TEST (BridgeBundleAudioThread, AThousandBlocksMakeNoAllocationLockOrSystemCall)
{
    const auto run = playBundleWhileTheLaneSwitches (1000);
    ASSERT_TRUE (run.problem.empty()) << run.problem;
    ASSERT_EQ (run.blocksPlayed, 1000);

    // The counter saw the bundle's calls on the audio thread (copies and clears of the blocks).
    EXPECT_GT (run.watchedImports, 100);
    EXPECT_GT (run.harmlessCalls, 0u);

    EXPECT_EQ (run.allocations, 0u) << run.unsafeCalls;
    EXPECT_EQ (run.releases, 0u) << run.unsafeCalls;
    EXPECT_EQ (run.blockingWaits, 0u) << run.unsafeCalls;
    EXPECT_EQ (run.systemCalls, 0u) << run.unsafeCalls;
    EXPECT_EQ (run.unknownCalls, 0u) << run.unsafeCalls;

    // The edit was played, and so was the track where the lane said so.
    EXPECT_GT (run.editedBlocks, 200);
    EXPECT_GT (run.trackBlocks, 200);
}

TEST (BridgeBundleAudioThread, TheCounterSeesTheBundlesAllocationsOnTheCountedThreadOnly)
{
    useUniqueLaneBaseName();
    auto bridge = loadBridge();
    ASSERT_NE (bridge, nullptr);
    ModuleCallCounter counter (bridgeModulePath());
    ASSERT_TRUE (counter.isInstalled()) << counter.problem();

    // A parameter's text is a string the bundle makes on the heap.
    auto* parameter = bridge->instance->getParameters()[0];
    const auto textOfParameter = [parameter] { return parameter->getText (0.0f, 64); };

    // Another thread is counted (it only waits): the same call here counts nothing.
    std::promise<void> counting, finished;
    std::thread other (
        [&]
        {
            ModuleCallCounter::countCallsOfThisThread();
            counting.set_value();
            finished.get_future().wait();
        });
    counting.get_future().wait();
    textOfParameter();
    EXPECT_EQ (counter.total (ModuleCallKind::allocation), 0u) << counter.describeUnsafeCalls();
    finished.set_value();
    other.join();

    ModuleCallCounter::countCallsOfThisThread();
    EXPECT_FALSE (textOfParameter().isEmpty());
    ModuleCallCounter::stopCounting();
    EXPECT_GT (counter.total (ModuleCallKind::allocation), 0u);

    counter.reset();
    textOfParameter();
    EXPECT_EQ (counter.calls().size(), 0u); // nothing is counted once counting stopped
}

TEST (BridgeBundleAudioThread, TheFirstBlockOfANewAudioThreadAllocatesNothing)
{
    useUniqueLaneBaseName();
    TestPlayHead playHead;
    playHead.moveTo (0, true);
    std::string problem;
    auto bridge = loadBridgeInstance (48000.0, 512, playHead, problem);
    ASSERT_NE (bridge, nullptr) << problem;
    ModuleCallCounter counter (bridgeModulePath());
    ASSERT_TRUE (counter.isInstalled()) << counter.problem();

    // A host starts audio threads when it likes; the first block of each may bring a change of
    // a parameter, which the wrapper applies on that thread.
    struct Case
    {
        const char* what;
        int parameter; ///< -1: no change
        float value;
    };
    const Case cases[] = {
        { "a block with nothing from the host", -1, 0.0f },
        { "a block that brings another lane", 1, 0.5f },
        { "a block that switches the Bridge off", 0, 0.0f },
        { "a block that switches it on again", 0, 1.0f },
    };

    for (const auto& c : cases)
    {
        if (c.parameter >= 0)
            bridge->getParameters()[c.parameter]->setValue (c.value);

        counter.reset();
        bool setUpBefore = true, setUpAfter = true;
        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, 512);
                buffer.clear();
                juce::MidiBuffer midi;
                setUpBefore = bundleThreadLocalsSetUp();
                ModuleCallCounter::countCallsOfThisThread();
                bridge->processBlock (buffer, midi);
                ModuleCallCounter::stopCounting();
                setUpAfter = bundleThreadLocalsSetUp();
            });
        audio.join();

        EXPECT_FALSE (setUpBefore) << c.what;
        EXPECT_FALSE (setUpAfter) << c.what << ": the block set up the bundle's thread-locals";
        EXPECT_EQ (counter.total (ModuleCallKind::allocation), 0u) << c.what << "\n"
                                                                   << counter.describeUnsafeCalls();
        EXPECT_EQ (counter.total (ModuleCallKind::release), 0u) << c.what << "\n"
                                                                << counter.describeUnsafeCalls();
    }
}
