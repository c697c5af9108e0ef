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
}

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

    std::pair<DWORD, int> before {}, after {};
    std::thread worker ([&]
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

    volatile double sink = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
    while (std::chrono::steady_clock::now() < until)
        sink = sink + 1.0;

    EXPECT_GT (processCpuSeconds(), before + 0.05);
}

TEST (TerminateSelfWindows, EndsTheProcessWithTheExitCodeAndWithoutCleanUp)
{
    orvtest::TemporaryFolder temp;
    const auto witness = temp.path() + "\\witness.txt";

    EXPECT_EQ (orvtest::runPlatformHelper ({ "terminate", "7", witness }), 7);
    EXPECT_FALSE (std::filesystem::exists (std::filesystem::u8path (witness))) << "static destructors ran";
}
