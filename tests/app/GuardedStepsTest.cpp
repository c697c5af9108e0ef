/*
 * Checks that steps queued for the message thread, at once or after a delay, run only while their
 * GuardedSteps is live. Each queued step shares an alive token with its owner; shutdown or
 * destruction turns it false, and a step that comes later finds that and does nothing. The
 * shutdown and lifetime tests move time by hand with a fake timer, while the last tests use the
 * real message loop.
 */
#include "app/GuardedSteps.h"
#include "fakes/FakeStepTimer.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using orvantide::app::GuardedSteps;

TEST (GuardedSteps, PostedAndDelayedStepsRunWhileLiveAndNeverAfterShutdownBegan)
{
    orvtest::FakeStepTimer stepTimer;
    GuardedSteps steps (stepTimer.timer());
    // Shared with the lambdas by value, so a step still queued never points at a counter that has
    // gone.
    auto ran = std::make_shared<int> (0);

    steps.postStep ([ran] { ++*ran; });
    steps.armDelayedStep (5, [ran] { ++*ran; });
    ASSERT_TRUE (stepTimer.runUntil ([ran] { return *ran == 2; }, 5ms));

    // Queued before shutdown: each finds its guard false when it comes.
    steps.postStep ([ran] { ++*ran; });
    steps.postStep ([ran] { ++*ran; }, true);
    steps.armDelayedStep (5, [ran] { ++*ran; });
    // Only the call that begins the shutdown gets true; a repeated call changes nothing and gets
    // false.
    EXPECT_TRUE (steps.beginShutdown());
    EXPECT_FALSE (steps.beginShutdown());
    EXPECT_FALSE (steps.isLive());

    ASSERT_TRUE (orvtest::runPostedMessages());
    stepTimer.advanceBy (5ms);
    // Two steps ran before the shutdown; the three queued after them would have made it 5.
    EXPECT_EQ (*ran, 2);
}

TEST (GuardedSteps, AStepOutlivesItsOwnerSafely)
{
    auto ran = std::make_shared<int> (0);
    std::shared_ptr<std::atomic<bool>> token;
    orvtest::FakeStepTimer stepTimer;
    {
        GuardedSteps steps (stepTimer.timer());
        // Taken while the owner lives, so the flag can still be read after the owner is destroyed
        // at the end of this scope, which never calls beginShutdown() itself.
        token = steps.aliveToken();
        steps.postStep ([ran] { ++*ran; });
        steps.armDelayedStep (5, [ran] { ++*ran; });
    }

    ASSERT_TRUE (orvtest::runPostedMessages());
    stepTimer.advanceBy (5ms);
    EXPECT_EQ (*ran, 0);
    EXPECT_FALSE (token->load());
}

TEST (GuardedSteps, APostedStepHoldsTheTokenUntilItRanAndThenLetsItGo)
{
    std::shared_ptr<std::atomic<bool>> token;
    {
        GuardedSteps steps;
        token = steps.aliveToken();
        steps.postStep ([] {});
        EXPECT_TRUE (steps.beginShutdown());
    }

    EXPECT_FALSE (token->load());
    // The owner's share went with the scope, so a count above 1 can only come from the queued
    // step.
    EXPECT_GT (token.use_count(), 1) << "the posted step is still waiting";

    // The step runs here, finds the token dead and lets it go.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (token.use_count(), 1) << "no step is left waiting";
    EXPECT_FALSE (token->load());
}

TEST (GuardedSteps, ADelayedStepNeverRunsBeforeItsTime)
{
    GuardedSteps steps;
    std::vector<double> lateness;

    for (const int delayMs : { 0, 1, 7, 30 })
    {
        // Read before arming, so the time arming takes counts as lateness. A 30 ms step armed at
        // 100.0 that runs at 131.5 records 1.5; a negative value would mean it ran early.
        const auto armedAt = juce::Time::getMillisecondCounterHiRes();
        steps.armDelayedStep (
            delayMs,
            [&lateness, armedAt, delayMs]
            { lateness.push_back (juce::Time::getMillisecondCounterHiRes() - armedAt - delayMs); });
    }

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&lateness] { return lateness.size() == 4; }, 2s));
    for (const auto late : lateness)
        EXPECT_GE (late, 0.0);
}

TEST (GuardedSteps, StepsPostedFromAnotherThreadRunOnTheMessageThread)
{
    GuardedSteps steps;
    std::atomic<int> onMessageThread{ 0 };

    std::thread poster (
        [&]
        {
            for (int i = 0; i < 3; ++i)
                steps.postStep (
                    [&onMessageThread]
                    {
                        // A step run on another thread is not counted, so the wait below would
                        // time out short of 3.
                        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                            ++onMessageThread;
                    });
        });
    // Joined before the loop runs, so all three steps are already posted from the other thread by
    // then.
    poster.join();

    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return onMessageThread.load() == 3; }, 2s));
}
