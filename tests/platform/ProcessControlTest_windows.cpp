#include "platform/ProcessControl.h"
#include "WindowsTestProcess.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace orvantide::platform;

TEST (ProcessTimingWindows, ConfiguringTimingTwiceSucceeds)
{
    configureProcessTiming();
    configureProcessTiming();
    SUCCEED();
}

TEST (ProAudioThreadWindows, ARegistrationIsGivenBackOrRefused)
{
    revertProAudioThread (0);

    std::thread worker ([]
                        {
                            const auto registration = enableProAudioThread();
                            revertProAudioThread (registration);
                        });
    worker.join();
    SUCCEED();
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
