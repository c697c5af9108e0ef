/*
 * Sends real SIGTERM and SIGINT signals to the test process and runs the message loop until the
 * installed function has been called. The handler is process-wide and the functions capture locals
 * by reference, so each test removes it before it returns.
 */
#include "platform/QuitSignals.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <thread>

using namespace orvantide::platform;

TEST (QuitSignals, SigtermBecomesACallOnTheMessageThread)
{
    bool called = false;
    bool onMessageThread = false;
    ASSERT_TRUE (installQuitRequestHandler (
        [&]
        {
            called = true;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        }));

    ::raise (SIGTERM);
    // raise returns only after the handler has run on this thread, and the message loop has not
    // run since, so a call made directly by the handler would show here.
    EXPECT_FALSE (called) << "the work must not run inside the signal handler";

    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return called; }));
    EXPECT_TRUE (onMessageThread);
    removeQuitRequestHandler();
}

TEST (QuitSignals, SigintFromAnotherThreadBecomesACallToo)
{
    int calls = 0;
    ASSERT_TRUE (installQuitRequestHandler ([&] { ++calls; }));

    // kill addresses the whole process, so the handler may run on any thread that does not block
    // SIGINT.
    std::thread sender ([] { ::kill (::getpid(), SIGINT); });
    sender.join();

    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return calls > 0; }));
    removeQuitRequestHandler();
}

TEST (QuitSignals, ASecondInstallReplacesTheFunction)
{
    int first = 0, second = 0;
    ASSERT_TRUE (installQuitRequestHandler ([&] { ++first; }));
    ASSERT_TRUE (installQuitRequestHandler ([&] { ++second; }));

    ::raise (SIGTERM);
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return second > 0; }));
    EXPECT_EQ (first, 0);
    removeQuitRequestHandler();
}

TEST (QuitSignals, AfterRemovalTheDefaultActionIsBack)
{
    ASSERT_TRUE (installQuitRequestHandler ([] {}));
    removeQuitRequestHandler();

    // The struct keyword is needed because a function has the same name; passing null as the new
    // action only reads the current one.
    struct sigaction current
    {
    };
    ::sigaction (SIGTERM, nullptr, &current);
    EXPECT_EQ (current.sa_handler, SIG_DFL);
}
