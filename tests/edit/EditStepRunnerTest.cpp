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
            job->done.signal();
        });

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

    auto job = watched.lock();
    ASSERT_NE (job, nullptr) << "the posted step keeps its job alive";
    EXPECT_TRUE (job->text.isEmpty());

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (job->text, "late");
}
