/*
 * Checks how a step is run for a waiting caller under a time limit, and how its result crosses
 * threads. The test body acts as the message thread, so a step posted from another thread runs
 * only while the body pumps the dispatch loop. Withholding or running that loop decides whether
 * the step meets its limit. The handover tests need no loop: one thread offers a value while the
 * body takes it.
 */
#include "edit/EditStepRunner.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

using orvantide::edit::EditStepRunner;
using orvantide::edit::Job;

TEST (EditStepRunner, OnTheMessageThreadTheStepRunsAtOnce)
{
    bool ran = false;
    juce::String error;
    EXPECT_TRUE (EditStepRunner::runAndWait ([&] { ran = true; }, 0, error));
    EXPECT_TRUE (ran);
    EXPECT_TRUE (error.isEmpty());
}

TEST (EditStepRunner, ARequestThreadWaitsForTheMessageThreadWithinItsLimit)
{
    auto job = std::make_shared<Job>();
    bool answered = false;
    juce::String error;

    std::thread request (
        [&]
        {
            answered = EditStepRunner::runAndWait ([job] { job->ok = true; }, 5000, error);
            // Signalled after the call returns, whatever its answer, so the pumping loop below
            // also ends when the step misses its limit.
            job->done.signal();
        });

    // Polls without blocking and pumps in short slices; joining straight away would keep the
    // posted step from starting.
    while (! job->done.wait (0))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    request.join();
    EXPECT_TRUE (answered);
    EXPECT_TRUE (job->ok);
}

TEST (EditStepRunner, AStepThatMissesItsLimitRunsLaterIntoItsOwnJob)
{
    std::weak_ptr<Job> watched;
    bool answered = true;
    juce::String error;

    {
        auto job = std::make_shared<Job>();
        watched = job;

        // The message thread is busy with this test, so the step cannot start in time.
        std::thread request (
            [&, job] { answered = EditStepRunner::runAndWait ([job] { job->text = "late"; }, 50, error); });
        request.join();
    }

    EXPECT_FALSE (answered);
    EXPECT_EQ (error, "Orvantide took too long to answer. Check the clip in Live, then try again.");

    // The test's and the thread's own pointers are gone by now, so the lock succeeds only if the
    // posted step still holds one.
    auto job = watched.lock();
    ASSERT_NE (job, nullptr) << "the posted step keeps its job alive";
    EXPECT_TRUE (job->text.isEmpty());

    // The locked pointer keeps the job readable after the step has run and been destroyed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (job->text, "late");
}

TEST (StepHandover, AResultOfferedInTimeIsTakenWhole)
{
    orvantide::edit::StepHandover<std::pair<bool, juce::String>> handover;
    std::thread step ([&] { EXPECT_TRUE (handover.offer ({ true, "committed" })); });

    const auto result = handover.take (5000);
    step.join();
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->first);
    EXPECT_EQ (result->second, "committed");
}

TEST (StepHandover, AStepThatOffersAfterTheWaitEndedChangesNothingTheWaiterHolds)
{
    // The waiter gives up first; the late step's result is refused, never half-read.
    orvantide::edit::StepHandover<juce::String> handover;
    const auto taken = handover.take (20);
    EXPECT_FALSE (taken.has_value());

    std::thread late ([&] { EXPECT_FALSE (handover.offer ("committed")); });
    late.join();
    EXPECT_FALSE (taken.has_value());
}

TEST (StepHandover, OffersRacingTheEndOfTheWaitAreTakenWholeOrNotAtAll)
{
    for (int round = 0; round < 200; ++round)
    {
        orvantide::edit::StepHandover<std::vector<int>> handover;
        bool offered = false;
        // All 64 elements carry the round number, so round 7 must arrive as 64 sevens and a
        // partial value would show.
        std::thread step ([&] { offered = handover.offer (std::vector<int> (64, round)); });

        // The limit cycles through 0, 1 and 2, so either side may win the race.
        const auto taken = handover.take (round % 3);
        // Joining first makes the plain bool `offered` safe to read below.
        step.join();

        if (taken.has_value())
        {
            EXPECT_TRUE (offered);
            EXPECT_EQ (*taken, std::vector<int> (64, round));
        }
        else
        {
            EXPECT_FALSE (offered) << "an offer that was accepted is never lost";
        }
    }
}
