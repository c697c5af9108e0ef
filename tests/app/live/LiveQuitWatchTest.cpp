// The watch on Live's process: a KIVO session left open when Live quits is closed, and the user
// is told once.

#include "app/live/LiveQuitWatch.h"
#include "fakes/FakeProcessFinder.h"
#include "messages/FormatMessage.h"

#include <gtest/gtest.h>

using namespace orvantide::app;

namespace
{
// Records what the watch asks for, without a real session or window. The lists and counters are
// declared before watch because its callbacks write to them.
struct LiveQuitWatchTest : public ::testing::Test
{
    orvtest::FakeProcessFinder processes;
    juce::StringArray problems, logLines;
    int connectionChanges = 0, closes = 0;
    LiveQuitWatch watch{
        processes,
        { [this] (const juce::String& tag, const juce::String& text, const juce::String& detail)
          { problems.add (tag + "|" + text + "|" + detail); },
          [this] { ++connectionChanges; },
          [this] { ++closes; },
          [this] (const juce::String& line) { logLines.add (line); } }
    };

    // An open session with nothing in its way: the busy flags and liveConnected keep their
    // defaults, and a test sets just the one it is about.
    LiveQuitWatch::Facts openSession() const
    {
        LiveQuitWatch::Facts facts;
        facts.sessionOpen = true;
        facts.editorOpen = true;
        facts.editorName = "Test Editor";
        return facts;
    }

    void startLive()
    {
        processes.add (4242, 1, "Ableton Live 12 Suite" + orvantide::platform::executableSuffix());
    }
};
} // namespace

TEST_F (LiveQuitWatchTest, LiveQuittingWithAClipOpenTellsTheUserOnceAndClosesTheSession)
{
    startLive();
    // The first check has to see Live running. Only then does the check after its end count as
    // Live having quit.
    watch.closeEditSessionAfterLiveQuit (openSession());
    EXPECT_TRUE (watch.wasLiveRunning());
    EXPECT_EQ (connectionChanges, 1);
    EXPECT_EQ (closes, 0) << "Live still runs";

    processes.end (4242);
    watch.closeEditSessionAfterLiveQuit (openSession());
    ASSERT_EQ (problems.size(), 1);
    // The fixture joins tag, text and detail with bars, so the bar at the end stands for an empty
    // detail.
    EXPECT_EQ (problems[0],
               "KIVO-LIVE-CLOSED|"
                   + orvantide::messages::formatMessage ("live-closed", { { "editor", "Test Editor" } })
                   + "|");
    // One change when Live was first seen and one when it was gone.
    EXPECT_EQ (connectionChanges, 2);
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (logLines, juce::StringArray ({ LiveQuitWatch::closingLogLine }));

    // The session is gone now: the next ticks have nothing to do.
    watch.closeEditSessionAfterLiveQuit ({});
    EXPECT_EQ (problems.size(), 1);
    EXPECT_EQ (closes, 1);
    // With Live gone and no session open, the watch does not ask for a further check.
    EXPECT_FALSE (watch.wantsCheck (false, {}));
}

TEST_F (LiveQuitWatchTest, LiveQuittingWithoutASessionOnlyUpdatesTheConnection)
{
    startLive();
    watch.closeEditSessionAfterLiveQuit ({});
    processes.end (4242);
    watch.closeEditSessionAfterLiveQuit ({});

    EXPECT_TRUE (problems.isEmpty());
    // The connection is reported as in the test above, once for each direction, even though there
    // is no session to close.
    EXPECT_EQ (connectionChanges, 2);
    EXPECT_EQ (closes, 0);
}

TEST_F (LiveQuitWatchTest, WorkUnderWayOrAConnectedDeviceKeepsTheSessionOpen)
{
    // Live's device still talks to the program: no snapshot at all.
    auto connected = openSession();
    connected.liveConnected = true;
    watch.closeEditSessionAfterLiveQuit (connected);
    EXPECT_EQ (processes.snapshotsTaken, 0);

    // Pointers to members, so that each pass sets exactly one flag. Live is not in the process
    // list here, so that flag alone keeps the session open.
    for (const auto busy : { &LiveQuitWatch::Facts::alignBusy,
                             &LiveQuitWatch::Facts::editOperationInProgress,
                             &LiveQuitWatch::Facts::alignResultFinishing })
    {
        auto facts = openSession();
        facts.*busy = true;
        watch.closeEditSessionAfterLiveQuit (facts);
        EXPECT_EQ (closes, 0);
    }

    // Once the work settled, a later tick closes the session; Live never ran, so nothing is filed.
    watch.closeEditSessionAfterLiveQuit (openSession());
    // The same watch that held back three times now closes, so a delayed close is not lost.
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (problems.isEmpty());
}

TEST_F (LiveQuitWatchTest, TheBridgeSetupCountsAsChangedOnlyWhenAFlagDiffers)
{
    LiveQuitWatch::BridgeSetup setup;
    // The watch starts from the default setup, so handing it that setup is no change.
    EXPECT_FALSE (watch.bridgeSetupChanged (setup));

    setup.heard = true;
    EXPECT_TRUE (watch.bridgeSetupChanged (setup));
    // The call before stored the setup while comparing it, so asking twice with the same flags
    // gives true and then false.
    EXPECT_FALSE (watch.bridgeSetupChanged (setup));

    setup.otherBuild = true;
    EXPECT_TRUE (watch.bridgeSetupChanged (setup));
}
