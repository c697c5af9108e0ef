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

    // A timer of the same interval started after the stop has three turns: a running one
    // would have had its own.
    timer.stopTimer();
    const auto stoppedAt = ticks;
    ASSERT_TRUE (orvtest::runTimerTicks (10ms, 3));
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
    // Bounded by the first tick (a loaded machine may be slow to give it), then the turns of a
    // timer of the same interval.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return ticks > 0; }, 5s));
    ASSERT_TRUE (orvtest::runTimerTicks (5ms, 3));
    EXPECT_EQ (ticks, 1);
}

TEST (TimedCallback, AnEmptyFunctionIsHarmlessAndDestructionStopsIt)
{
    int ticks = 0;
    {
        orvantide::TimedCallback timer;
        timer.startTimer (5);
        ASSERT_TRUE (orvtest::runTimerTicks (5ms, 3)) << "the empty one ticked meanwhile";

        orvantide::TimedCallback other ([&] { ++ticks; });
        other.startTimer (5);
    }
    ASSERT_TRUE (orvtest::runTimerTicks (5ms, 3));
    EXPECT_EQ (ticks, 0);
}
