/*
 * Checks the waiting helpers and the temporary folder against real threads, timers and files. The
 * cases cover both outcomes of the waits: a condition that comes true, and one that stays false
 * until a short limit is over.
 */
#include "support/MessageLoop.h"

#include "shared/TimedCallback.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

// The harness itself: a call posted from another thread arrives while a test runs the loop.
TEST (MessageLoop, DeliversCallsPostedFromAnotherThread)
{
    std::atomic<bool> arrived{ false };

    std::thread poster ([&arrived] { juce::MessageManager::callAsync ([&arrived] { arrived = true; }); });
    // Joining first means the call is already queued when the loop starts, so the test depends on
    // delivery and not on how fast the thread runs.
    poster.join();

    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&arrived] { return arrived.load(); }));
}

TEST (MessageLoop, GivesUpWhenTheConditionNeverHolds)
{
    EXPECT_FALSE (orvtest::runMessageLoopUntil ([] { return false; }, std::chrono::milliseconds (50)));
}

TEST (MessageLoop, PostedMessagesAreAllDeliveredBeforeItReturns)
{
    int delivered = 0;
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::callAsync ([&delivered] { ++delivered; });

    EXPECT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (delivered, 20);
}

TEST (MessageLoop, TimerTicksComeAfterEveryTimerDueBefore)
{
    // A running timer of the same interval, and one-shot timers due within the ticks.
    int running = 0;
    bool oneShotCame = false, postedCame = false;
    orvantide::TimedCallback timer ([&running] { ++running; });
    timer.startTimer (10);
    // The delay of 30 ms is the longest that 3 ticks of 10 ms vouch for.
    juce::Timer::callAfterDelay (30,
                                 [&]
                                 {
                                     oneShotCame = true;
                                     // This call is posted while the ticks are still being
                                     // counted, so it arrives through the runPostedMessages step
                                     // that ends runTimerTicks.
                                     juce::MessageManager::callAsync ([&postedCame] { postedCame = true; });
                                 });

    ASSERT_TRUE (orvtest::runTimerTicks (std::chrono::milliseconds (10), 3));
    EXPECT_GE (running, 3);
    EXPECT_TRUE (oneShotCame);
    EXPECT_TRUE (postedCame) << "what the timers posted came too";
}

TEST (MessageLoop, WaitUntilSeesAnotherThreadsChangeOrGivesUp)
{
    std::atomic<bool> set{ false };
    std::thread setter ([&set] { set = true; });
    EXPECT_TRUE (orvtest::waitUntil ([&set] { return set.load(); }));
    setter.join();

    EXPECT_FALSE (orvtest::waitUntil ([] { return false; }, std::chrono::milliseconds (20)));
}

TEST (TemporaryFolder, IsCreatedEmptyAndRemovedAfterwards)
{
    std::string path;
    {
        orvtest::TemporaryFolder folder;
        path = folder.path();
        juce::File dir (path);
        ASSERT_TRUE (dir.isDirectory());
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        // A file is left inside so that the removal has to deal with a folder that is not empty.
        dir.getChildFile ("x.txt").replaceWithText ("x");
    }
    // The folder object went out of scope with the block above, so its destructor has run by now.
    EXPECT_FALSE (juce::File (path).exists());
}
