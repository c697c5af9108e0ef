#include "app/MessageHop.h"
#include "messages/ProblemCatalogueLink.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace
{
    /** Runs a call on a worker thread while the test thread runs the message loop for it. */
    template <typename Result>
    Result onWorkerWhileLoopRuns (std::function<Result()> call, std::chrono::milliseconds loopFor = 3s)
    {
        auto outcome = std::async (std::launch::async, std::move (call));
        orvtest::runMessageLoopUntil ([&] { return outcome.wait_for (0ms) == std::future_status::ready; }, loopFor);
        return outcome.get();
    }

    /** Keeps the message thread busy for a while, as a long step elsewhere would. */
    void blockMessageThreadFor (std::chrono::milliseconds duration)
    {
        juce::MessageManager::callAsync ([duration] { std::this_thread::sleep_for (duration); });
    }
}

TEST (MessageThreadHop, OnTheMessageThreadRunsAtOnceEvenWithNoTime)
{
    bool ran = false;
    juce::String error;
    EXPECT_TRUE (messageThreadHop() ([&] { ran = true; }, 0, error));
    EXPECT_TRUE (ran);
    EXPECT_TRUE (error.isEmpty());
}

TEST (MessageThreadHop, FromAWorkerRunsTheStepOnTheMessageThread)
{
    std::atomic<bool> ranOnMessageThread { false };
    juce::String error;
    const bool answered = onWorkerWhileLoopRuns<bool> ([&] {
        return messageThreadHop() (
            [&] { ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); }, 2000, error);
    });

    EXPECT_TRUE (answered);
    EXPECT_TRUE (ranOnMessageThread);
    EXPECT_TRUE (error.isEmpty());
}

TEST (MessageThreadHop, ABusyMessageThreadGivesTheTimeOutSentenceAndTheStepRunsLater)
{
    std::atomic<bool> ran { false };
    juce::String error;

    // The message thread is held up before the step reaches it.
    blockMessageThreadFor (400ms);
    auto outcome = std::async (std::launch::async, [&] { return messageThreadHop() ([&] { ran = true; }, 100, error); });
    orvtest::runMessageLoopUntil ([&] { return outcome.wait_for (0ms) == std::future_status::ready; }, 3s);

    EXPECT_FALSE (outcome.get());
    EXPECT_EQ (error, "Orvantide took too long to answer. Check the clip in Live, then try again.");

    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return ran.load(); }, 3s)) << "a late step still runs";
}

TEST (MessageThreadHop, AnEmptyStepIsAProgrammingError)
{
    juce::String error;
    EXPECT_THROW (messageThreadHop() (std::function<void()>(), 100, error), std::bad_function_call);
    EXPECT_THROW (runCancellableMessageHop (std::function<void()>(), 100, error), std::bad_function_call);
}

TEST (CancellableMessageHop, OnTheMessageThreadRunsAtOnce)
{
    bool ran = false;
    juce::String error;
    EXPECT_EQ (runCancellableMessageHop ([&] { ran = true; }, 0, error), MessageHopResult::done);
    EXPECT_TRUE (ran);
}

TEST (CancellableMessageHop, AnsweredInTimeIsDone)
{
    std::atomic<int> runs { 0 };
    juce::String error;
    const auto result = onWorkerWhileLoopRuns<MessageHopResult> (
        [&] { return runCancellableMessageHop ([&] { ++runs; }, 2000, error); });

    EXPECT_EQ (result, MessageHopResult::done);
    EXPECT_EQ (runs.load(), 1);
    EXPECT_TRUE (error.isEmpty());
}

TEST (CancellableMessageHop, TimedOutBeforeItStartedTheStepNeverRuns)
{
    std::atomic<bool> ran { false };
    juce::String error;

    blockMessageThreadFor (400ms);
    auto outcome = std::async (std::launch::async, [&] { return runCancellableMessageHop ([&] { ran = true; }, 100, error); });
    orvtest::runMessageLoopUntil ([&] { return outcome.wait_for (0ms) == std::future_status::ready; }, 3s);

    EXPECT_EQ (outcome.get(), MessageHopResult::timedOutBeforeStart);
    EXPECT_EQ (error, "Orvantide took too long to answer. Check the clip in Live, then try again.");

    orvtest::runMessageLoopFor (300ms); // the message thread is free again
    EXPECT_FALSE (ran.load());
}

TEST (CancellableMessageHop, AStepThatFinishesWithinTheGraceIsDone)
{
    juce::String error;
    const auto result = onWorkerWhileLoopRuns<MessageHopResult> (
        [&] { return runCancellableMessageHop ([] { std::this_thread::sleep_for (200ms); }, 100, error); });

    EXPECT_EQ (result, MessageHopResult::done);
    EXPECT_TRUE (error.isEmpty());
}

TEST (CancellableMessageHop, AStepStillRunningAfterTheGraceIsReported)
{
    juce::String error;
    const auto result = onWorkerWhileLoopRuns<MessageHopResult> (
        [&] { return runCancellableMessageHop ([] { std::this_thread::sleep_for (600ms); }, 100, error); });

    EXPECT_EQ (result, MessageHopResult::startedButNotFinished);
    EXPECT_EQ (error, messageHopStillRunningText());
    EXPECT_EQ (error, orvantide::messages::problemCatalogueText ("consolidate-too-long")) << "the catalogue's own text";
    EXPECT_TRUE (error.contains ("Consolidate"));
    EXPECT_FALSE (error.containsChar ('{')) << "no placeholder may reach the user";
}

TEST (MessageHopJobStates, PendingRunningFinished)
{
    auto job = std::make_shared<MessageHopJob>();
    EXPECT_EQ (job->state.load(), MessageHopJob::pending);

    int seenWhileRunning = -1;
    job->step = [&] { seenWhileRunning = job->state.load(); };
    job->runPosted();

    EXPECT_EQ (seenWhileRunning, MessageHopJob::running);
    EXPECT_EQ (job->state.load(), MessageHopJob::finished);
    EXPECT_TRUE (job->done.wait (0));
    EXPECT_FALSE (job->cancelIfNotStarted()) << "a finished job cannot be cancelled";
}

TEST (MessageHopJobStates, ACancelledJobNeverRuns)
{
    auto job = std::make_shared<MessageHopJob>();
    bool ran = false;
    job->step = [&] { ran = true; };

    EXPECT_TRUE (job->cancelIfNotStarted());
    EXPECT_EQ (job->state.load(), MessageHopJob::cancelled);
    EXPECT_FALSE (job->cancelIfNotStarted());

    job->runPosted();
    EXPECT_FALSE (ran);
    EXPECT_EQ (job->state.load(), MessageHopJob::cancelled);
    EXPECT_FALSE (job->done.wait (0));
}

TEST (MessageHopJobStates, ARunningJobCannotBeCancelled)
{
    auto job = std::make_shared<MessageHopJob>();
    bool cancelledWhileRunning = true;
    job->step = [&] { cancelledWhileRunning = job->cancelIfNotStarted(); };
    job->runPosted();

    EXPECT_FALSE (cancelledWhileRunning);
    EXPECT_EQ (job->state.load(), MessageHopJob::finished);
}

TEST (MessageHopJobStates, RunAndCancelRacingLetExactlyOneWin)
{
    for (int round = 0; round < 200; ++round)
    {
        auto job = std::make_shared<MessageHopJob>();
        std::atomic<int> runs { 0 };
        job->step = [&] { ++runs; };

        std::atomic<bool> go { false };
        bool cancelled = false;
        std::thread canceller ([&] {
            while (! go)
            {
            }
            cancelled = job->cancelIfNotStarted();
        });
        go = true;
        job->runPosted();
        canceller.join();

        EXPECT_NE (cancelled, runs.load() == 1) << "round " << round;
    }
}
