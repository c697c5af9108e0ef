// The watch that keeps Apply waiting while the aligner works, on a clock and CPU counter of the
// test's own: each reading of the clock moves it on by one step, and the watch looks every
// millisecond, so that a minute on its clock passes in a fraction of a second.

#include "app/telva/AlignerQuietWatch.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
struct AlignerQuietWatchTest : public ::testing::Test
{
    std::unique_ptr<orvantide::app::AlignerQuietWatch> make()
    {
        return std::make_unique<orvantide::app::AlignerQuietWatch> (
            orvantide::app::AlignerQuietWatch::Reports{ [this] (const juce::String& t) { runtimeLog << t; },
                                                        [this] (const juce::String& t)
                                                        { captureLog.add (t); },
                                                        nullptr,
                                                        [this] (bool busy) { busyMarks.add (busy); } },
            orvantide::app::AlignerQuietWatch::Sources{ [this] { return clock += step; },
                                                        [this] { return cpuPerSecond * clock; },
                                                        [this] { return windowText; },
                                                        1 });
    }

    bool runUntilFree (orvantide::app::AlignerQuietWatch& watch, std::chrono::milliseconds limit)
    {
        return orvtest::runMessageLoopUntil ([&watch] { return ! watch.isAlignerBusy(); }, limit);
    }

    /** Runs the message loop until the watch's ticks have moved the clock to the time given. */
    bool runUntilClock (double seconds)
    {
        return orvtest::runMessageLoopUntil ([this, seconds] { return clock >= seconds; }, 30s);
    }

    double clock = 0.0;
    double step = 0.1;
    double cpuPerSecond = 0.0;
    juce::String windowText;
    juce::String runtimeLog;
    juce::StringArray captureLog;
    juce::Array<bool> busyMarks;
};
} // namespace

TEST_F (AlignerQuietWatchTest, AnIdleProcessIsQuietAfterASecondAndABusyOneAtTheLimit)
{
    auto watch = make();
    watch->watchVocAlignUntilQuiet();
    EXPECT_TRUE (watch->isAlignerBusy());
    ASSERT_TRUE (runUntilFree (*watch, 5s));
    EXPECT_TRUE (runtimeLog.startsWith ("\nTELVA: VocAlign quiet after 1.")) << runtimeLog;
    EXPECT_TRUE (runtimeLog.endsWith (" s; Apply is free."));
    EXPECT_EQ (busyMarks, juce::Array<bool> (true, false));
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&watch] { return ! watch->isWatching(); }, 1s));
    EXPECT_TRUE (captureLog.isEmpty());

    // 0.7 cores keep the aligner busy until the 120 s limit frees Apply anyway.
    runtimeLog.clear();
    clock = 0.0;
    cpuPerSecond = 0.7;
    watch->watchVocAlignUntilQuiet();
    ASSERT_TRUE (runUntilClock (2.5));
    EXPECT_TRUE (watch->isAlignerBusy());
    clock = 119.95;
    ASSERT_TRUE (runUntilFree (*watch, 2s));
    EXPECT_TRUE (runtimeLog.startsWith ("\nTELVA: VocAlign still working after 12")) << runtimeLog;
}

TEST_F (AlignerQuietWatchTest, ANewWatchReplacesTheRunningOneAndAGoneOwnerIsNotTouched)
{
    auto watch = make();
    cpuPerSecond = 0.7;
    watch->watchVocAlignUntilQuiet();
    ASSERT_TRUE (runUntilClock (0.3));
    cpuPerSecond = 0.0;
    clock = 0.0;
    watch->watchVocAlignUntilQuiet();
    ASSERT_TRUE (runUntilFree (*watch, 5s));

    // A third watch, kept busy, ticks three times: a first watch still alive would have ticked
    // beside it and said Apply is free a second time.
    cpuPerSecond = 0.7;
    const auto ticksFrom = clock;
    watch->watchVocAlignUntilQuiet();
    ASSERT_TRUE (runUntilClock (ticksFrom + 0.3));
    EXPECT_EQ (runtimeLog.indexOf ("Apply is free."), runtimeLog.lastIndexOf ("Apply is free."))
        << runtimeLog;

    // Started from another thread and then destroyed before the start arrived: nothing happens.
    std::thread ([&watch] { watch->watchVocAlignUntilQuiet(); }).join();
    watch.reset();
    EXPECT_TRUE (orvtest::runPostedMessages());
}

TEST_F (AlignerQuietWatchTest, SyncVxIsReadFromItsWindowThenLeftToTheCpuCheck)
{
    auto watch = make();
    watch->setSyncVxActive (true);
    step = 0.2;
    watch->watchVocAlignUntilQuiet();
    ASSERT_TRUE (runUntilClock (2.0));
    EXPECT_TRUE (watch->isAlignerBusy()) << "nothing is decided for 10 s";
    ASSERT_TRUE (runUntilFree (*watch, 12s));
    ASSERT_GE (captureLog.size(), 2);
    EXPECT_TRUE (captureLog[0].startsWith (
        "Apply guard: Sync Vx window could not be read; the CPU check decides after 10."))
        << captureLog[0];
    EXPECT_TRUE (captureLog[1].startsWith ("Apply guard: CPU check freed Apply after ")) << captureLog[1];

    // A window that shows IN SYNC for a second frees Apply; a Cancel beside it does not.
    captureLog.clear();
    clock = 0.0;
    windowText = "Cancel  IN SYNC";
    watch->watchVocAlignUntilQuiet();
    ASSERT_TRUE (runUntilClock (1.6));
    EXPECT_TRUE (watch->isAlignerBusy());
    windowText = "in sync";
    ASSERT_TRUE (runUntilFree (*watch, 5s));
    ASSERT_EQ (captureLog.size(), 1);
    EXPECT_TRUE (captureLog[0].startsWith ("Apply guard: Sync Vx shows IN SYNC after ")) << captureLog[0];
    EXPECT_TRUE (runtimeLog.contains ("\nTELVA: Sync Vx shows IN SYNC after "));
}
