/*
 * Claims one job from both sides: tryStart() for the thread that would run it,
 * cancelIfNotStarted() for the waiter that gives up. Whichever comes first makes the other return
 * false and decides the state. The first test takes the two orders in turn on one thread, the
 * second races them on two.
 */
#include "threads/MessageThreadJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using orvantide::threads::MessageThreadJob;

namespace
{
TEST (MessageThreadJob, LeavesPendingOnlyOnce)
{
    MessageThreadJob started ([] {});
    EXPECT_TRUE (started.tryStart());
    EXPECT_FALSE (started.cancelIfNotStarted());
    EXPECT_FALSE (started.tryStart());
    started.markFinished();
    EXPECT_EQ (started.state.load(), MessageThreadJob::finished);

    MessageThreadJob cancelled ([] {});
    EXPECT_TRUE (cancelled.cancelIfNotStarted());
    EXPECT_FALSE (cancelled.tryStart());
    EXPECT_EQ (cancelled.state.load(), MessageThreadJob::timedOut);
}

TEST (MessageThreadJob, StartAndCancelRacingLetExactlyOneWin)
{
    for (int round = 0; round < 200; ++round)
    {
        MessageThreadJob job ([] {});
        std::atomic<bool> go{ false };
        bool cancelled = false;
        std::thread canceller (
            [&]
            {
                // Spins rather than sleeps, so that both calls come close together once go is set.
                while (! go)
                {
                }
                cancelled = job.cancelIfNotStarted();
            });
        go = true;
        const bool started = job.tryStart();
        // The join makes the plain bool cancelled safe to read here.
        canceller.join();

        EXPECT_NE (cancelled, started) << "round " << round;
        EXPECT_EQ (job.state.load(), started ? MessageThreadJob::running : MessageThreadJob::timedOut)
            << "round " << round;
    }
}
} // namespace
