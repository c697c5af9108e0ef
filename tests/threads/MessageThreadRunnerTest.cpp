#include "threads/MessageThreadRunner.h"

#include "messages/ProblemCatalogueLink.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <future>
#include <thread>

using namespace orvantide::threads;

// The test thread is the message thread: it runs the message loop (or deliberately does not)
// while a worker thread waits in runOnMessageThreadBounded.
namespace
{
using namespace std::chrono_literals;

const juce::String untouched = "untouched";
const juce::String tooLong = "Orvantide took too long to answer. Check the clip in Live, then try again.";

/** The rules of the Consolidate's step: a late step is cancelled, and one that started but did not
    finish within the default grace is told in the catalogue's words. */
BoundedRunRules consolidateRules (int timeoutMs)
{
    return { .late = LateStep::cancelled,
             .timeoutMs = timeoutMs,
             .unfinishedText = orvantide::messages::problemCatalogueText ("consolidate-too-long") };
}

struct RunResult
{
    int32_t outcome = -1;
    juce::String error;
};

std::future<RunResult> runFromWorker (std::function<void()> step, int timeoutMs)
{
    return std::async (std::launch::async,
                       [step = std::move (step), timeoutMs]
                       {
                           RunResult result;
                           result.error = untouched;
                           result.outcome =
                               runOnMessageThreadBounded (step, consolidateRules (timeoutMs), result.error);
                           return result;
                       });
}

bool isReady (const std::future<RunResult>& result)
{
    return result.wait_for (0ms) == std::future_status::ready;
}

TEST (BoundedRunner, OnTheMessageThreadRunsAtOnce)
{
    bool ran = false;
    auto error = untouched;
    EXPECT_EQ (runOnMessageThreadBounded ([&] { ran = true; }, { LateStep::cancelled, 0 }, error),
               boundedRunDone);
    EXPECT_TRUE (ran);
    EXPECT_EQ (error, untouched);
}

TEST (BoundedRunner, AnsweredInTime)
{
    std::atomic<bool> ranOnMessageThread{ false };
    auto result =
        runFromWorker ([&] { ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread(); }, 5000);

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return isReady (result); }, 10s));
    const auto answer = result.get();
    EXPECT_EQ (answer.outcome, boundedRunDone);
    EXPECT_EQ (answer.error, untouched);
    EXPECT_TRUE (ranOnMessageThread);
}

TEST (BoundedRunner, BlockedMessageThreadTimesOutAndTheStepNeverRuns)
{
    std::atomic<bool> ran{ false };
    auto result = runFromWorker ([&] { ran = true; }, 100);

    // The message thread stays busy here for the whole time limit.
    ASSERT_EQ (result.wait_for (10s), std::future_status::ready);
    const auto answer = result.get();
    EXPECT_EQ (answer.outcome, boundedRunNotStarted);
    EXPECT_EQ (answer.error, tooLong);

    // A step still on its way would be delivered before the loop runs dry.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_FALSE (ran);
}

TEST (BoundedRunner, StepThatEndsWithinTheGraceGivesDone)
{
    constexpr auto timeLimit = 400ms;
    const auto begin = std::chrono::steady_clock::now();
    auto result = runFromWorker ([&] { std::this_thread::sleep_until (begin + timeLimit + 50ms); },
                                 (int) timeLimit.count());

    // The step starts well before the limit and ends 50 ms after it, inside the 250 ms grace.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return isReady (result); }, 10s));
    EXPECT_EQ (result.get().outcome, boundedRunDone);
}

TEST (BoundedRunner, SlowStepGivesUnfinishedAndStillCompletes)
{
    std::atomic<bool> finished{ false };
    std::atomic<bool> resultSeenDuringStep{ false };
    std::future<RunResult> result;

    result = runFromWorker (
        [&]
        {
            // Holds the message thread until the waiter has given up on it.
            const auto deadline = std::chrono::steady_clock::now() + 5s;

            while (! isReady (result) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (5ms);

            resultSeenDuringStep = isReady (result);
            finished = true;
        },
        100);

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return finished.load(); }, 10s));
    EXPECT_TRUE (resultSeenDuringStep);

    const auto answer = result.get();
    EXPECT_EQ (answer.outcome, boundedRunUnfinished);
    EXPECT_TRUE (answer.error.startsWith ("Live took too long over the Consolidate of")) << answer.error;
    EXPECT_FALSE (answer.error.containsChar ('{')) << "no placeholder may reach the user";
}

TEST (BoundedRunner, AnEmptyStepIsAProgrammingError)
{
    juce::String error;
    EXPECT_THROW (runOnMessageThreadBounded (std::function<void()>(), { LateStep::cancelled, 100 }, error),
                  std::bad_function_call);
}

TEST (BoundedRunner, ALateStepLeftToRunGivesTheTimeOutSentenceAndRunsLater)
{
    std::atomic<bool> ran{ false };

    // The message thread is held up before the step reaches it.
    juce::MessageManager::callAsync ([] { std::this_thread::sleep_for (400ms); });
    auto result = std::async (std::launch::async,
                              [&]
                              {
                                  RunResult run;
                                  run.outcome = runOnMessageThreadBounded (
                                      [&] { ran = true; }, { LateStep::stillRuns, 100, 0 }, run.error);
                                  return run;
                              });
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return isReady (result); }, 3s));

    const auto answer = result.get();
    EXPECT_EQ (answer.outcome, boundedRunLate);
    EXPECT_EQ (answer.error, tooLong);
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return ran.load(); }, 3s)) << "a late step still runs";
}

TEST (HandOver, WaitsForTheWorkItStartedNotForTheStep)
{
    juce::WaitableEvent finished;
    std::atomic<bool> startedOnMessageThread{ false };
    std::thread work;

    auto result = std::async (std::launch::async,
                              [&]
                              {
                                  return handOverAndWait (
                                      [&]
                                      {
                                          startedOnMessageThread =
                                              juce::MessageManager::existsAndIsCurrentThread();
                                          work = std::thread ([&] { finished.signal(); });
                                      },
                                      finished,
                                      [] { return 10000; },
                                      [] { return false; },
                                      LateStep::cancelled);
                              });
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [&] { return result.wait_for (0ms) == std::future_status::ready; }, 10s));
    EXPECT_EQ (result.get(), HandOverEnd::finished);
    EXPECT_TRUE (startedOnMessageThread);
    work.join();
}

TEST (HandOver, AStopOrALimitEndsTheWaitAndALateStartFollowsItsRule)
{
    struct Case
    {
        const char* name;
        bool stop;
        LateStep late;
        HandOverEnd end;
        bool startRuns;
    };

    const Case cases[] = {
        { "limit, start cancelled", false, LateStep::cancelled, HandOverEnd::timedOut, false },
        { "limit, start still runs", false, LateStep::stillRuns, HandOverEnd::timedOut, true },
        { "stop, start cancelled", true, LateStep::cancelled, HandOverEnd::stopped, false },
    };

    for (const auto& item : cases)
    {
        juce::WaitableEvent never;
        std::atomic<bool> started{ false };

        // The message thread does not run while the worker waits: the start stays queued.
        auto result = std::async (std::launch::async,
                                  [&]
                                  {
                                      return handOverAndWait ([&] { started = true; },
                                                              never,
                                                              [&] { return item.stop ? 60000 : 0; },
                                                              [&] { return item.stop; },
                                                              item.late);
                                  });
        ASSERT_EQ (result.wait_for (10s), std::future_status::ready) << item.name;
        EXPECT_EQ (result.get(), item.end) << item.name;

        ASSERT_TRUE (orvtest::runPostedMessages()) << item.name;
        EXPECT_EQ (started.load(), item.startRuns) << item.name;
    }
}

/** What a step writes for its waiter: the waiting thread and the step both hold it, so a step
    that runs after the wait gave up writes into a record that is still alive. */
struct StepRecord
{
    bool ok = false;
    juce::String text;
    juce::WaitableEvent done{ true };
};

/** A wait whose late step still runs, with no grace: true when the step finished in time. */
bool runLeavingALateStepToRun (std::function<void()> step, int limitMs, juce::String& error)
{
    return runOnMessageThreadBounded (std::move (step), { LateStep::stillRuns, limitMs, 0 }, error)
           == boundedRunDone;
}

TEST (LateStepStillRuns, OnTheMessageThreadTheStepRunsAtOnce)
{
    bool ran = false;
    juce::String error;
    EXPECT_TRUE (runLeavingALateStepToRun ([&] { ran = true; }, 0, error));
    EXPECT_TRUE (ran);
    EXPECT_TRUE (error.isEmpty());
}

TEST (LateStepStillRuns, ARequestThreadWaitsForTheMessageThreadWithinItsLimit)
{
    auto job = std::make_shared<StepRecord>();
    bool answered = false;
    juce::String error;

    std::thread request (
        [&]
        {
            answered = runLeavingALateStepToRun ([job] { job->ok = true; }, 5000, error);
            job->done.signal();
        });

    while (! job->done.wait (0))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    request.join();
    EXPECT_TRUE (answered);
    EXPECT_TRUE (job->ok);
}

TEST (LateStepStillRuns, AStepThatMissesItsLimitRunsLaterIntoItsOwnJob)
{
    std::weak_ptr<StepRecord> watched;
    bool answered = true;
    juce::String error;

    {
        auto job = std::make_shared<StepRecord>();
        watched = job;

        // The message thread is busy with this test, so the step cannot start in time.
        std::thread request (
            [&, job] { answered = runLeavingALateStepToRun ([job] { job->text = "late"; }, 50, error); });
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

// Once the message loop has been told to stop, a posted step can never run: the runner says so
// at once rather than waiting out the time limit. Run in a child process, since stopping the
// loop cannot be undone.
TEST (BoundedRunnerDeathTest, MessageLoopGoneGivesNotStartedAtOnce)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
            std::atomic<bool> ran{ false };
            const auto begin = std::chrono::steady_clock::now();
            auto result = runFromWorker ([&] { ran = true; }, 20000);
            const bool answered = result.wait_for (5s) == std::future_status::ready;
            const auto answer = answered ? result.get() : RunResult();
            const bool quick = std::chrono::steady_clock::now() - begin < 5s;
            std::_Exit (answered && quick && answer.outcome == boundedRunNotStarted && answer.error == tooLong
                                && ! ran
                            ? 0
                            : 1);
        },
        testing::ExitedWithCode (0),
        "");
}
} // namespace
