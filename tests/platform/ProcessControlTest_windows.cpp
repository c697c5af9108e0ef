#include "platform/ProcessControl.h"
#include "WindowsTestProcess.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

using namespace orvantide::platform;

namespace
{
/** The process's priority class and the calling thread's priority. */
std::pair<DWORD, int> prioritiesOfThisThread()
{
    return { ::GetPriorityClass (::GetCurrentProcess()), ::GetThreadPriority (::GetCurrentThread()) };
}
} // namespace

TEST (ProcessTimingWindows, ConfiguringTimingTwiceLeavesThePrioritiesAsTheyWere)
{
    const auto before = prioritiesOfThisThread();
    configureProcessTiming();
    configureProcessTiming();
    EXPECT_EQ (prioritiesOfThisThread(), before) << "throttling and the timer resolution only";
}

TEST (ProAudioThreadWindows, ARegistrationIsGivenBackOrRefused)
{
    const auto beforeEmpty = prioritiesOfThisThread();
    revertProAudioThread (0);
    EXPECT_EQ (prioritiesOfThisThread(), beforeEmpty) << "an empty registration is ignored";

    std::pair<DWORD, int> before{}, after{};
    std::thread worker (
        [&]
        {
            before = prioritiesOfThisThread();
            const auto registration = enableProAudioThread();
            revertProAudioThread (registration);
            after = prioritiesOfThisThread();
        });
    worker.join();
    EXPECT_EQ (after, before) << "the thread's priority is given back";
}

TEST (ProcessCpuSecondsWindows, GrowsWithWork)
{
    const auto before = processCpuSeconds();
    ASSERT_GE (before, 0.0);

    // Work until the count has grown, on a loaded machine too; the deadline only ends a count
    // that never moves.
    volatile double sink = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    auto now = processCpuSeconds();
    while (now <= before + 0.05 && std::chrono::steady_clock::now() < deadline)
    {
        for (int i = 0; i < 100000; ++i)
            sink = sink + 1.0;
        now = processCpuSeconds();
    }

    EXPECT_GT (now, before + 0.05);
}

TEST (TerminateSelfWindows, EndsTheProcessWithTheExitCodeAndWithoutCleanUp)
{
    orvtest::TemporaryFolder temp;
    const auto witness = temp.path() + "\\witness.txt";

    EXPECT_EQ (orvtest::runPlatformHelper ({ "terminate", "7", witness }), 7);
    EXPECT_FALSE (std::filesystem::exists (std::filesystem::u8path (witness))) << "static destructors ran";
}
