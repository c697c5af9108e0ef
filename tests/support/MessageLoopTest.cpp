#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

// The harness itself: a call posted from another thread arrives while a test runs the loop.
TEST (MessageLoop, DeliversCallsPostedFromAnotherThread)
{
    std::atomic<bool> arrived{ false };

    std::thread poster ([&arrived] { juce::MessageManager::callAsync ([&arrived] { arrived = true; }); });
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
        dir.getChildFile ("x.txt").replaceWithText ("x");
    }
    EXPECT_FALSE (juce::File (path).exists());
}
