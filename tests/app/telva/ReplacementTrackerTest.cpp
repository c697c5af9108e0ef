/*
 * Checks who may deliver a replacement result as the lease moves between devices, and when waiting
 * for one ends. judgeAwaitOnLeaseChange is the bare rule; ReplacementTracker applies it to the
 * awaited device it remembers. The tracker shares a GuardedSteps with its owner, and shutting that
 * down stops both settling and the watchdog. The watchdog cases need a running message loop to
 * fire.
 */
#include "app/telva/ReplacementTracker.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using orvantide::app::GuardedSteps;
using orvantide::app::judgeAwaitOnLeaseChange;
using orvantide::app::ReplacementTracker;

TEST (StaleAwaitRule, ALeaseChangeEndsOrKeepsTheAwait)
{
    struct Case
    {
        const char* name;
        bool awaiting;
        const char* awaited;
        bool busyReplacing;
        const char* owner;
        bool stale;
        bool stillWaiting;
    };

    // An await goes stale when a device other than the awaited one holds the lease and no answer
    // is being worked on. An empty owner means nobody took over, so the wait goes on. The verdicts
    // are not opposites: with nothing awaited, with work in progress, or with neither an id nor an
    // owner, both are false.
    const Case cases[] = {
        { "nothing awaited", false, "", false, "device-b", false, false },
        { "the awaited device holds the lease", true, "device-a", false, "device-a", false, true },
        { "nobody holds the lease", true, "device-a", false, "", false, true },
        { "another device took the lease", true, "device-a", false, "device-b", true, false },
        { "another device, while the answer is worked on", true, "device-a", true, "device-b", false, false },
        { "an await without a lifecycle id, nobody holds the lease", true, "", false, "", false, false },
        { "an await without a lifecycle id, a device holds the lease",
          true,
          "",
          false,
          "device-b",
          true,
          false },
    };

    for (const auto& item : cases)
    {
        const auto verdict =
            judgeAwaitOnLeaseChange (item.awaiting, item.awaited, item.busyReplacing, item.owner);
        EXPECT_EQ (verdict.staleAwait, item.stale) << item.name;
        EXPECT_EQ (verdict.stillWaiting, item.stillWaiting) << item.name;
    }
}

TEST (ReplacementTracker, AStaleAwaitEndsAndAResultFromThatDeviceIsRefused)
{
    GuardedSteps steps;
    ReplacementTracker tracker (steps);

    tracker.awaitReplacement ("device-a");
    EXPECT_TRUE (tracker.isResultLeaseCurrent ("device-a"));
    EXPECT_FALSE (tracker.isResultLeaseCurrent ("device-b"));
    EXPECT_FALSE (tracker.isResultLeaseCurrent (""));

    // While the Apply still runs, the await outlives the lease change.
    EXPECT_FALSE (tracker.applyLeaseOwner ("device-b", true).staleAwait);
    EXPECT_EQ (tracker.getAwaitedReplacementId(), "device-a");

    // The same lease change without a running Apply ends the await, and the awaited id is cleared
    // with it, so a late result from the first device is refused.
    EXPECT_TRUE (tracker.applyLeaseOwner ("device-b", false).staleAwait);
    EXPECT_FALSE (tracker.isReplacementAwaited());
    EXPECT_TRUE (tracker.getAwaitedReplacementId().isEmpty());
    EXPECT_FALSE (tracker.isResultLeaseCurrent ("device-a"));
}

TEST (ReplacementTracker, SettlingAResultKeepsTheAwaitFromGoingStale)
{
    GuardedSteps steps;
    ReplacementTracker tracker (steps);
    tracker.awaitReplacement ("device-a");

    // Between beginFinalizing and endFinalizing the tracker counts itself as busy. The lease
    // change below passes false for a running Apply and still leaves the await alone.
    ASSERT_TRUE (tracker.beginFinalizing());
    EXPECT_TRUE (tracker.snapshot().finalizing);
    EXPECT_FALSE (tracker.applyLeaseOwner ("device-b", false).staleAwait);
    tracker.endFinalizing();

    tracker.stopAwaiting();
    EXPECT_FALSE (tracker.isBusyReplacing());
}

TEST (ReplacementTracker, OnlyTheDeviceWhoseAnswerCameMayAskAgain)
{
    struct Case
    {
        const char* name;
        std::function<void (ReplacementTracker&)> endTheWait;
        // Whether the device first awaited may deliver its result again after the wait has ended.
        bool repeatTaken;
    };

    const Case cases[] = {
        { "the answer came", [] (ReplacementTracker& tracker) { tracker.stopAwaiting(); }, true },
        { "the answer came, and a result for no awaited replacement after it",
          [] (ReplacementTracker& tracker)
          {
              tracker.stopAwaiting();
              // A second stop with nothing awaited must not erase the device remembered by the
              // first one.
              tracker.stopAwaiting();
          },
          true },
        { "the answer was given up", [] (ReplacementTracker& tracker) { tracker.giveUpAwaiting(); }, false },
        { "another device took the lease",
          [] (ReplacementTracker& tracker) { tracker.applyLeaseOwner ("device-b", false); },
          false },
        { "the answer came, then the next replacement's was given up",
          [] (ReplacementTracker& tracker)
          {
              // Giving up the second wait also withdraws the permission that the first answer had
              // left, though both were for the same device.
              tracker.stopAwaiting();
              tracker.awaitReplacement ("device-a");
              tracker.giveUpAwaiting();
          },
          false },
    };

    for (const auto& item : cases)
    {
        GuardedSteps steps;
        ReplacementTracker tracker (steps);
        tracker.awaitReplacement ("device-a");
        item.endTheWait (tracker);

        EXPECT_FALSE (tracker.isReplacementAwaited()) << item.name;
        EXPECT_EQ (tracker.isResultLeaseCurrent ("device-a"), item.repeatTaken) << item.name;
        EXPECT_FALSE (tracker.isResultLeaseCurrent ("device-b")) << item.name;
        EXPECT_FALSE (tracker.isResultLeaseCurrent ("")) << item.name;
    }
}

TEST (ReplacementTracker, NoResultIsSettledAfterAQuitOrOnceShutdownBegan)
{
    {
        GuardedSteps steps;
        ReplacementTracker tracker (steps);
        EXPECT_FALSE (tracker.isShutdownOrQuit());
        tracker.markQuitRequested();
        EXPECT_TRUE (tracker.isShutdownOrQuit());
        EXPECT_FALSE (tracker.beginFinalizing());
        EXPECT_FALSE (tracker.snapshot().finalizing);
    }
    {
        GuardedSteps steps;
        ReplacementTracker tracker (steps);
        // Shutdown is started on the shared steps, not on the tracker, which must notice it there
        // without reporting a quit request.
        steps.beginShutdown();
        EXPECT_TRUE (tracker.isShutdownOrQuit());
        EXPECT_FALSE (tracker.beginFinalizing());
        EXPECT_FALSE (tracker.isQuitRequested());
    }
}

TEST (ReplacementTracker, TheWatchdogWaitsAUnitPerReplacementAndNeverRunsAfterShutdown)
{
    GuardedSteps steps;
    ReplacementTracker tracker (steps);
    EXPECT_EQ (tracker.lastWatchdogDelayMs(), 0);
    EXPECT_EQ (tracker.resultWaitMs(), 20000);

    // The first value is the watchdog's unit in milliseconds. The second is the wait for a result,
    // where 0 is raised to 1.
    tracker.setWaitsForTesting (10, 0);
    EXPECT_EQ (tracker.resultWaitMs(), 1);

    // The delay is the unit times the count, with a count of 0 treated as 1: 0 and 1 give 10 ms,
    // and 3 gives 30 ms.
    const std::pair<int, int> countsAndDelays[] = { { 0, 10 }, { 1, 10 }, { 3, 30 } };
    int expired = 0;
    double lastFiredAfterMs = 0.0;

    for (const auto& [count, delayMs] : countsAndDelays)
    {
        const auto armedAt = juce::Time::getMillisecondCounterHiRes();
        // Arming again does not cancel an earlier timer, so all three are pending at once and the
        // count must reach 3. The arming time is captured by value because it differs on each
        // pass.
        tracker.armWatchdog (count,
                             [&expired, &lastFiredAfterMs, armedAt]
                             {
                                 ++expired;
                                 lastFiredAfterMs = juce::Time::getMillisecondCounterHiRes() - armedAt;
                             });
        EXPECT_EQ (tracker.lastWatchdogDelayMs(), delayMs) << count;
    }

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&expired] { return expired == 3; }, 2s));
    EXPECT_GE (lastFiredAfterMs, 30.0);

    // A timer of the watchdog's delay, started after it was armed, comes after it would have.
    tracker.armWatchdog (1, [&expired] { ++expired; });
    // The timer is already armed here, so shutdown has to be honoured when it fires, not just when
    // it is set.
    steps.beginShutdown();
    ASSERT_TRUE (orvtest::runTimerTicks (10ms, 1));
    EXPECT_EQ (expired, 3);
}
