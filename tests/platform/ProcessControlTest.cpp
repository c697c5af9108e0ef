#include "platform/ProcessControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <tuple>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#endif

// The process services' rules on both systems; ProcessControlTest_linux.cpp and
// ProcessControlTest_windows.cpp hold what each system tests in its own way.

using namespace orvantide::platform;

namespace
{
/** How the calling thread is scheduled: on Windows the process's priority class and the
    thread's priority, on Linux the thread's policy, priority and nice value. */
auto schedulingOfThisThread()
{
#if defined(_WIN32)
    return std::tuple<DWORD, int>{ ::GetPriorityClass (::GetCurrentProcess()),
                                   ::GetThreadPriority (::GetCurrentThread()) };
#else
    int policy = -1;
    sched_param parameters{};
    ::pthread_getschedparam (::pthread_self(), &policy, &parameters);
    errno = 0;
    const int niceValue = ::getpriority (PRIO_PROCESS, 0);
    return std::tuple<int, int, int>{ policy, parameters.sched_priority, niceValue };
#endif
}
} // namespace

TEST (ProcessTiming, ConfiguringTimingLeavesTheSchedulingAsItWas)
{
    const auto before = schedulingOfThisThread();
    configureProcessTiming();
    configureProcessTiming();
    EXPECT_EQ (schedulingOfThisThread(), before)
        << "throttling and the timer resolution only on Windows; Linux has nothing to configure";
}

TEST (ProAudioThread, AnEmptyRegistrationIsIgnored)
{
    const auto before = schedulingOfThisThread();
    revertProAudioThread (0);
    EXPECT_EQ (schedulingOfThisThread(), before);
}

TEST (ProAudioThread, ARegistrationIsGivenBackOrRefused)
{
    decltype (schedulingOfThisThread()) before{}, after{};
    std::thread worker (
        [&]
        {
            before = schedulingOfThisThread();
            const auto registration = enableProAudioThread();
            revertProAudioThread (registration);
            after = schedulingOfThisThread();
        });
    worker.join();
    EXPECT_EQ (after, before) << "the thread's scheduling is given back";
}

TEST (ProcessCpuSeconds, GrowsWithWork)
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
