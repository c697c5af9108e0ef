#include "shared/TimedCallback.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST (TimedCallback, CallsItsFunctionAtEachTickUntilStopped)
{
    int ticks = 0;
    orvantide::TimedCallback timer ([&] { ++ticks; });
    EXPECT_FALSE (timer.isTimerRunning());

    timer.startTimer (10);
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 10);
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return ticks >= 3; }));

    timer.stopTimer();
    const auto stoppedAt = ticks;
    orvtest::runMessageLoopFor (60ms);
    EXPECT_EQ (ticks, stoppedAt);
}

TEST (TimedCallback, CanStopItselfAndBeGivenItsFunctionLater)
{
    orvantide::TimedCallback timer;
    int ticks = 0;
    timer.callback = [&]
    {
        ++ticks;
        timer.stopTimer();
    };
    timer.startTimer (5);
    // Bounded by the first tick (a loaded machine may be slow to give it), then a while more.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return ticks > 0; }, 5s));
    orvtest::runMessageLoopFor (80ms);
    EXPECT_EQ (ticks, 1);
}

TEST (TimedCallback, AnEmptyFunctionIsHarmlessAndDestructionStopsIt)
{
    int ticks = 0;
    {
        orvantide::TimedCallback timer;
        timer.startTimer (5);
        orvtest::runMessageLoopFor (30ms);

        orvantide::TimedCallback other ([&] { ++ticks; });
        other.startTimer (5);
    }
    orvtest::runMessageLoopFor (30ms);
    EXPECT_EQ (ticks, 0);
}
