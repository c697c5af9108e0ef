// The built bundle, framework wrapper included, on its audio thread: every call it makes to other
// modules inside processBlock is counted (support/ModuleCallCounter), while the lane is engaged,
// switched, left and taken up again, from the first block of a new audio thread on, and in
// blocks that bring the host's parameter changes.
#include "support/ModuleCallCounter.h"
#include "tests/bridge-plugin/BridgeBundleRun.h"
#include "tests/bridge-plugin/BridgeHarness.h"
#include "tests/bridge-plugin/BridgeTestSession.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string_view>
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

TEST (BridgeBundleAudioThread, BlocksThatBringTheHostsParameterChangesTakeNoLockAndAllocateNothing)
{
    useUniqueLaneBaseName();
    TestPlayHead playHead;
    playHead.moveTo (0, true);
    std::string problem;
    auto bridge = loadBridgeInstance (48000.0, 512, playHead, problem);
    ASSERT_NE (bridge, nullptr) << problem;
    ModuleCallCounter counter (bridgeModulePath());
    ASSERT_TRUE (counter.isInstalled()) << counter.problem();

    std::map<juce::String, juce::AudioProcessorParameter*> byName;

    for (auto* parameter : bridge->getParameters())
        byName[parameter->getName (64)] = parameter;

    ASSERT_TRUE (byName.count ("Active") && byName.count ("Lane") && byName.count ("Bypass"));

    // A parameter the host moves every so many blocks, from the first block of the thread on.
    struct Change
    {
        const char* parameter = nullptr;
        int everyBlocks = 0;
    };
    struct Case
    {
        const char* what;
        Change changes[2];
    };
    const Case cases[] = {
        { "Active switching every block", { { "Active", 1 } } },
        { "Lane moving every block", { { "Lane", 1 } } },
        { "Active and Lane both every block", { { "Active", 1 }, { "Lane", 1 } } },
        { "Active and Lane now and then", { { "Active", 7 }, { "Lane", 5 } } },
        { "the wrapper's Bypass now and then", { { "Bypass", 3 } } },
    };
    constexpr int blocks = 64;

    for (const auto& c : cases)
    {
        counter.reset();

        // Each case on a new audio thread: the host's changes are set between blocks, outside
        // the count, and the wrapper applies them in the next block.
        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, 512);
                juce::MidiBuffer midi;

                for (int block = 0; block < blocks; ++block)
                {
                    for (const auto& change : c.changes)
                    {
                        if (change.parameter == nullptr || block % change.everyBlocks != 0)
                            continue;

                        // "Lane" steps through its eight lanes; the switches flip.
                        auto* parameter = byName[change.parameter];
                        const int step = block / change.everyBlocks + 1;
                        parameter->setValue (std::string_view (change.parameter) == "Lane"
                                                 ? static_cast<float> (step % 8) / 7.0f
                                                 : 1.0f - parameter->getValue());
                    }

                    buffer.clear();
                    ModuleCallCounter::countCallsOfThisThread();
                    bridge->processBlock (buffer, midi);
                    ModuleCallCounter::stopCounting();
                }
            });
        audio.join();

        EXPECT_GT (counter.total (ModuleCallKind::harmless), 0u) << c.what;

        for (const auto kind : { ModuleCallKind::allocation,
                                 ModuleCallKind::release,
                                 ModuleCallKind::blockingWait,
                                 ModuleCallKind::systemCall,
                                 ModuleCallKind::unknown })
            EXPECT_EQ (counter.total (kind), 0u)
                << c.what << ": " << orvtest::moduleCallKindText (kind) << "\n"
                << counter.describeUnsafeCalls();
    }
}
