/*
 * Checks what a PanelWatch writes to its log file about late answers, long searches, the front
 * window and a blocked message thread, and how window names are recognised. The tests observe the
 * watch by reading the file back. Where times matter, the watch gets a clock that the test moves
 * by hand. The last test also runs the watch's own thread and stops it with setActive before it
 * compares the lines.
 */
#include "panel/PanelWatch.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvantide::panel;
using namespace std::chrono_literals;

namespace
{
juce::StringArray logLines (const PanelWatch& watch)
{
    juce::StringArray lines;
    lines.addLines (watch.logFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

/** The text of a line without its time stamp. */
juce::String textOf (const juce::String& line)
{
    // The stamp is two parts, date and time, with a blank after each; either call cuts one off.
    return line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false);
}
} // namespace

TEST (PanelWatchTest, FrontWindowTests)
{
    struct Case
    {
        const char* bundle;
        const char* process;
        bool live, screenshot;
    };

    // Live must stand as a whole word with its capital, so Liveliness.exe and live both fail. A
    // screenshot tool's process name matches in capitals too, but the bundle com.apple.screenshot
    // fails for its small s.
    const Case cases[] = {
        { "", "Live", true, false },
        { "", "Live 12 Suite.exe", true, false },
        { "", "Ableton Live 11 Suite.exe", true, false },
        { "com.ableton.live.12", "", true, false },
        { "", "Liveliness.exe", false, false },
        { "", "live", false, false },
        { "", "SnippingTool.exe", false, true },
        { "", "SCREENCLIPPINGHOST.EXE", false, true },
        { "", "ShareX.exe", false, true },
        { "com.apple.Screenshot", "", false, true },
        { "com.apple.screenshot", "", false, false },
        { "", "explorer.exe", false, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isLiveWindow (c.bundle, c.process), c.live) << c.bundle << c.process;
        EXPECT_EQ (isScreenshotTool (c.bundle, c.process), c.screenshot) << c.bundle << c.process;
    }
}

TEST (PanelWatchTest, LiveAnswersAndLongSearchesAreTimedOnce)
{
    orvtest::TemporaryFolder folder;
    double clock = 1000.0;
    PanelWatch watch (juce::File (folder.path()), [&clock] { return clock; });

    watch.noteAction (Product::align, "align");
    clock += 250.0;
    watch.noteScreen (Product::align, "aligning");
    EXPECT_TRUE (logLines (watch).isEmpty()) << "an answer after 250 ms is fine";

    watch.noteAction (Product::edit, "editOpenEditor");
    // This answer takes 400 ms and is logged, where 250 ms was not. The search then stands for
    // 1500 ms and gives the wait line once the screen changes to editing.
    clock += 400.0;
    watch.noteScreen (Product::edit, "finding");
    clock += 1500.0;
    watch.noteScreen (Product::edit, "editing");

    const auto lines = logLines (watch);
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("|");
    EXPECT_EQ (textOf (lines[0]), "answer edit editOpenEditor -> finding 400ms");
    EXPECT_EQ (textOf (lines[1]), "wait edit finding 1500ms -> editing");
    EXPECT_TRUE (lines[0].matchesWildcard (juce::String ("\?\?\?\?-\?\?-\?\? *"), false)) << lines[0];
    EXPECT_TRUE (watch.logFile().loadFileAsString().contains ("\r\n"));

    watch.noteFront ("Live");
    watch.noteFront ("Live");
    EXPECT_EQ (logLines (watch).size(), 3);
}

TEST (PanelWatchTest, ALogPastOneMegabyteIsEmptiedFirst)
{
    orvtest::TemporaryFolder folder;
    PanelWatch watch (juce::File (folder.path()));
    watch.log ("first");
    // Appended straight to the file, so the watch meets the size at its next log call. The file
    // must then hold the new line alone, under 100 bytes.
    ASSERT_TRUE (watch.logFile().appendText (juce::String::repeatedString ("x", 2 * 1024 * 1024)));

    watch.log ("after");
    EXPECT_LT (watch.logFile().getSize(), 100);
    EXPECT_EQ (textOf (logLines (watch)[0]), "after");
}

TEST (PanelWatchTest, ABlockedMessageThreadIsLoggedAsStuckThenAsAStall)
{
    // A clock of the test's own, which counts who reads it: the message thread reads it once
    // for each answer, the watch's thread once for each ping it posts and each look at it.
    orvtest::TemporaryFolder folder;
    std::atomic<double> clock{ 1000.0 };
    std::atomic<int> answers{ 0 };
    std::atomic<int> watchReads{ 0 };
    PanelWatch watch (juce::File (folder.path()),
                      [&]
                      {
                          // Both counters are lvalues, so ++ works on the one that the condition
                          // picks. They are atomic because two threads use them.
                          ++(juce::MessageManager::existsAndIsCurrentThread() ? answers : watchReads);
                          return clock.load();
                      });
    watch.setActive (true);
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return answers.load() >= 3; }));
    EXPECT_TRUE (logLines (watch).isEmpty()) << "quick answers write nothing";

    // The message thread is blocked from here on. Three more reads by the watch's thread: the
    // next ping is out, at the time the clock still shows.
    const auto readsBefore = watchReads.load();
    // This wait must not run the message loop, or the ping would be answered and no stuck line
    // would come.
    ASSERT_TRUE (orvtest::waitUntil ([&] { return watchReads.load() >= readsBefore + 3; }));
    const auto pingedAt = clock.load();
    clock = pingedAt + 1001.0;
    ASSERT_TRUE (orvtest::waitUntil ([&] { return logLines (watch).size() >= 1; }));
    clock = pingedAt + 2001.0;
    ASSERT_TRUE (orvtest::waitUntil ([&] { return logLines (watch).size() >= 2; }));
    clock = pingedAt + 2500.0;

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return logLines (watch).size() >= 3; }, 5s));
    watch.setActive (false);

    const auto lines = logLines (watch);
    EXPECT_TRUE (textOf (lines[0]).startsWith ("stuck 1")) << lines[0];
    EXPECT_TRUE (textOf (lines[1]).startsWith ("stuck 2")) << lines[1];
    // front= and last= are empty because this test noted no window and no action.
    EXPECT_TRUE (textOf (lines[2]).matchesWildcard ("stall 2???ms front= last=", false)) << lines[2];
}
