/*
 * Checks the function that messageThreadHop() returns: it takes a step, a time limit in
 * milliseconds and an error text, and answers whether the step ran in time. For calls from a
 * worker, the test thread keeps the message loop turning meanwhile, as the step has to run there.
 * The cases are a call on the message thread itself, one from a worker, one that meets a held-up
 * message thread, and an empty step.
 */
#include "app/MessageHop.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace orvantide::app;

using namespace std::chrono_literals;

namespace
{
/** Runs a call on a worker thread while the test thread runs the message loop for it. */
template <typename Result>
Result onWorkerWhileLoopRuns (std::function<Result()> call, std::chrono::milliseconds loopFor = 3s)
{
    auto outcome = std::async (std::launch::async, std::move (call));
    // The loop must turn before get() is called: blocking at once would keep the message thread
    // from running the step the worker waits for.
    orvtest::runMessageLoopUntil ([&] { return outcome.wait_for (0ms) == std::future_status::ready; },
                                  loopFor);
    return outcome.get();
}

/** Keeps the message thread busy for a while, as a long step elsewhere would. */
void blockMessageThreadFor (std::chrono::milliseconds duration)
{
    juce::MessageManager::callAsync ([duration] { std::this_thread::sleep_for (duration); });
}
} // namespace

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
    std::atomic<bool> ranOnMessageThread{ false };
    juce::String error;
    const bool answered = onWorkerWhileLoopRuns<bool> (
        [&]
        {
            return messageThreadHop() (
                [&] { ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); },
                2000,
                error);
        });

    EXPECT_TRUE (answered);
    EXPECT_TRUE (ranOnMessageThread);
    EXPECT_TRUE (error.isEmpty());
}

TEST (MessageThreadHop, ABusyMessageThreadGivesTheTimeOutSentenceAndTheStepRunsLater)
{
    std::atomic<bool> ran{ false };
    juce::String error;

    // The message thread is held up before the step reaches it.
    blockMessageThreadFor (400ms);
    // The 400 ms block outlasts the 100 ms limit, so the call gives up about 300 ms before the
    // step can start.
    auto outcome =
        std::async (std::launch::async, [&] { return messageThreadHop() ([&] { ran = true; }, 100, error); });
    orvtest::runMessageLoopUntil ([&] { return outcome.wait_for (0ms) == std::future_status::ready; }, 3s);

    EXPECT_FALSE (outcome.get());
    EXPECT_EQ (error, "Orvantide took too long to answer. Check the clip in Live, then try again.");

    // The late step still refers to ran, so the test waits for it before that local goes away.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return ran.load(); }, 3s)) << "a late step still runs";
}

TEST (MessageThreadHop, AnEmptyStepIsAProgrammingError)
{
    juce::String error;
    EXPECT_THROW (messageThreadHop() (std::function<void()>(), 100, error), std::bad_function_call);
}
