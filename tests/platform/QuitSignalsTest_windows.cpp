/*
 * Installs a quit handler, replaces it and removes it twice, then raises a real Ctrl+Break and
 * pumps the message loop until the handler has run. The handlers capture locals by reference, so
 * they are removed before those locals go away.
 */
#include "platform/QuitSignals.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <windows.h>

using namespace orvantide::platform;

TEST (QuitSignalsWindows, InstallReplaceAndRemove)
{
    int first = 0;
    int second = 0;
    ASSERT_TRUE (installQuitRequestHandler ([&] { ++first; }));
    ASSERT_TRUE (installQuitRequestHandler ([&] { ++second; }));
    removeQuitRequestHandler();
    removeQuitRequestHandler();
    EXPECT_EQ (first, 0);
    EXPECT_EQ (second, 0);
}

TEST (QuitSignalsWindows, CtrlBreakBecomesACallOnTheMessageThread)
{
    bool called = false;
    bool onMessageThread = false;
    ASSERT_TRUE (installQuitRequestHandler (
        [&]
        {
            called = true;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        }));

    // Group 0 reaches every process that shares this console, not only this one.
    if (! ::GenerateConsoleCtrlEvent (CTRL_BREAK_EVENT, 0))
    {
        removeQuitRequestHandler();
        GTEST_SKIP() << "this process has no console to send Ctrl+Break to";
    }

    // Windows raises the event on a thread of its own, so the call arrives only while the loop
    // runs.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return called; }));
    EXPECT_TRUE (onMessageThread);
    removeQuitRequestHandler();
}
