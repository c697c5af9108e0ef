// The built bundle, framework wrapper included, on its audio thread: every call it makes to other
// modules inside processBlock is counted (support/ModuleCallCounter), while the lane is engaged,
// switched, left and taken up again.
#include "support/ModuleCallCounter.h"
#include "tests/bridge-plugin/BridgeBundleRun.h"
#include "tests/bridge-plugin/BridgeHarness.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace orvtest::bridge;
using orvtest::ModuleCallCounter;
using orvtest::ModuleCallKind;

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
