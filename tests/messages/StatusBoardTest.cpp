/*
 * Drives a StatusBoard through statuses, transient texts and filed problems, and checks what it
 * hands on: the status, the activity line, the tray line and the last problem kept for each
 * product. The fixture owns the clock and the tray's recordings, so a test moves time by changing
 * nowMs and sees publishing as growth of trayLines. Both callbacks are registered in SetUp and
 * fire at once, so trayLines already holds one entry when a test body starts.
 */
#include "messages/StatusBoard.h"

#include <gtest/gtest.h>

using orvantide::messages::StatusBoard;
using orvantide::messages::StatusLevel;

namespace
{
/** A board on a clock the test moves, with the tray's line and flag as the tray saw them. */
struct StatusBoardTest : public ::testing::Test
{
    // Starts well above 0 because a board without a problem reports timeMs 0, so a filed time
    // can't be mistaken for none. The board's clock reads this member through the captured this,
    // so changing it in place is enough.
    juce::int64 nowMs = 1'000'000;
    StatusBoard board{ [] (const juce::String& text) { return text.replace ("VocAlign", "Sync Vx"); },
                       [this] { return nowMs; } };
    juce::StringArray trayLines;
    std::vector<bool> trayFlags;

    void SetUp() override
    {
        board.onMenuStatusChanged ([this] (const juce::String& line) { trayLines.add (line); });
        board.onLiveConnectedChanged ([this] (bool connected) { trayFlags.push_back (connected); });
    }
};
} // namespace

TEST_F (StatusBoardTest, TheActivityLineKeepsOnlyLineUpProgress)
{
    struct Case
    {
        StatusLevel level;
        const char* text;
        const char* activityAfter;
    };

    // The rows share one board and run in order, so activityAfter also depends on the rows before.
    // The plug-in check leaves "Lining up Dub 1" standing, the problem empties the line, and
    // "Starting up" then leaves it empty.
    const Case cases[] = {
        { StatusLevel::activity, "Lining up Dub 1", "Lining up Dub 1" },
        { StatusLevel::activity, "Checking plug-ins: 1 of 3", "Lining up Dub 1" },
        { StatusLevel::activity, "2 Dubs aligned", "2 Dubs aligned" },
        { StatusLevel::activity, "Waiting for VocAlign", "Waiting for VocAlign" },
        { StatusLevel::problem, "Live connection was lost.", "" },
        { StatusLevel::activity, "Starting up", "" },
        { StatusLevel::plain, "Ready", "" },
    };

    for (const auto& item : cases)
    {
        board.setStatus (item.level, item.text);
        EXPECT_EQ (board.getStatusText(), item.text);
        EXPECT_EQ (board.getStatusLevel(), item.level);
        EXPECT_EQ (board.getActivityText(), item.activityAfter) << item.text;
    }

    // One line came from the registration in SetUp and one from each setStatus: 1 + 7 = 8.
    EXPECT_EQ (trayLines.size(), 1 + (int) std::size (cases));
    EXPECT_EQ (trayLines[trayLines.size() - 1], "Ready");
}

TEST_F (StatusBoardTest, TheLevelsKeepTheirNumbers)
{
    EXPECT_EQ ((int) StatusLevel::plain, 0);
    EXPECT_EQ ((int) StatusLevel::activity, 3);
    EXPECT_EQ ((int) StatusLevel::problem, 5);
}

TEST_F (StatusBoardTest, ATransientTextHoldsTheTrayLineFor20Seconds)
{
    board.setStatus (StatusLevel::plain, "Ready");
    board.setTransientMenuStatus ("Copied the support report");
    EXPECT_EQ (board.getMenuStatusLine(), "Copied the support report");

    // A status change inside the 20 seconds leaves the transient text on the tray.
    nowMs += StatusBoard::transientMenuMs - 1;
    board.setStatus (StatusLevel::plain, "Live is connected");
    EXPECT_EQ (board.getMenuStatusLine(), "Copied the support report");

    nowMs += 1;
    board.publishMenuStatus();
    EXPECT_EQ (board.getMenuStatusLine(), "Live is connected");

    // Once gone it stays gone.
    nowMs -= 10;
    // The clock is back inside the window, 10 ms before its end, so the line stays right only if
    // the board dropped the text instead of comparing times again.
    board.publishMenuStatus();
    EXPECT_EQ (board.getMenuStatusLine(), "Live is connected");
}

TEST_F (StatusBoardTest, ACallbackGetsTheCurrentStateAtOnce)
{
    board.setStatus (StatusLevel::plain, "Ready");
    board.setLiveConnected (true);

    juce::String seenLine;
    bool seenFlag = false;
    // These callbacks hold references to locals while the board lives in the fixture, so nothing
    // may publish once the test body has ended.
    board.onMenuStatusChanged ([&seenLine] (const juce::String& line) { seenLine = line; });
    board.onLiveConnectedChanged ([&seenFlag] (bool connected) { seenFlag = connected; });

    EXPECT_EQ (seenLine, "Ready");
    EXPECT_TRUE (seenFlag);
}

TEST_F (StatusBoardTest, ProblemsAreFiledByProductWithOneLogLine)
{
    struct Case
    {
        const char* tag;
        const char* text;
        const char* detail;
        bool edit;
        const char* shown;
        const char* logLine;
    };

    // A detail goes to the log with its line break turned into a space; an empty detail falls back
    // to the text. The second row shows that translation changes the text on display but not the
    // log line, while the KIVO text keeps its wording in both places.
    const Case cases[] = {
        { "KIVO-APPLY",
          "Apply failed in VocAlign terms",
          "disk\nfull",
          true,
          "Apply failed in VocAlign terms",
          "\n[KIVO-APPLY] disk full" },
        { "BRIDGE-CONNECTION",
          "Open VocAlign again.",
          "",
          false,
          "Open Sync Vx again.",
          "\n[BRIDGE-CONNECTION] Open VocAlign again." },
    };

    for (const auto& item : cases)
    {
        nowMs += 5;
        const auto line = board.setProductProblem (item.tag, item.text, item.detail);
        const auto problem = board.lastProblem (item.edit);
        EXPECT_EQ (problem.text, item.shown) << item.tag;
        EXPECT_EQ (problem.timeMs, nowMs) << item.tag;
        EXPECT_EQ (line, item.logLine) << item.tag;
    }

    EXPECT_EQ (board.lastProblem (true).text, "Apply failed in VocAlign terms");
    EXPECT_EQ (StatusBoard().lastProblem (false).timeMs, 0);
}

TEST_F (StatusBoardTest, AProblemStatusFilesTheProductsProblemUnlessItIsTheAlignerTitleOrUncertainRecovery)
{
    board.setAlignerProblem ("VocAlign could not be loaded", "Reinstall VocAlign.");
    board.useTranslation ([] (const juce::String& text) { return text + " (plain)"; });

    // The edit flag picks the product whose problem is watched. Only the upper-case "KIVO" files
    // under true; "Kivo" files under false. In rows that file nothing it just names the slot that
    // must stay unchanged.
    const struct
    {
        StatusLevel level;
        juce::String text;
        bool files, edit;
    } cases[] = {
        { StatusLevel::problem, "KIVO could not open the clip.", true, true },
        { StatusLevel::problem, "Kivo lower case is TELVA's.", true, false },
        { StatusLevel::problem, "The Guide is missing.", true, false },
        { StatusLevel::problem, "VocAlign could not be loaded", false, false },
        { StatusLevel::problem, "TELVA Recovery Is Uncertain. Restart Orvantide.", false, false },
        { StatusLevel::plain, "KIVO is ready.", false, true },
        { StatusLevel::activity, "Lining up Dub 1", false, false },
    };

    for (const auto& item : cases)
    {
        // Fills the activity line so that the emptiness check below proves something was cleared.
        // The clock then moves on, so a new filing can't share its time with an older one.
        board.setStatus (StatusLevel::activity, "Lining up Dub 2");
        nowMs += 1000;
        const auto before = board.lastProblem (item.edit);
        board.setStatus (item.level, item.text);
        const auto after = board.lastProblem (item.edit);

        if (item.files)
        {
            EXPECT_EQ (after.text, item.text + " (plain)") << item.text;
            EXPECT_EQ (after.timeMs, nowMs) << item.text;
        }
        else
        {
            EXPECT_EQ (after.timeMs, before.timeMs) << item.text;
        }
        // The tray gets the text as it was set, without the " (plain)" that the filed problem
        // carries.
        EXPECT_EQ (trayLines[trayLines.size() - 1], item.text);
        if (item.level != StatusLevel::activity)
        {
            EXPECT_TRUE (board.getActivityText().isEmpty()) << item.text;
        }
    }
}

TEST_F (StatusBoardTest, AProblemIsClearedOnlyByTheTagItWasFiledUnder)
{
    board.setProductProblem ("DEVICE-LEASE", "TELVA could not start its device lease.", "port busy");
    board.setProductProblem ("KIVO-APPLY", "KIVO could not apply.", "");
    const auto linesBefore = trayLines.size();

    // This tag belongs to the same product slot as the lease problem, so the problem survives only
    // if tags are compared, not just products.
    board.clearProductProblem ("BRIDGE-CONNECTION");
    board.clearProductProblem ("");
    EXPECT_EQ (board.lastProblem (false).text, "TELVA could not start its device lease.");
    EXPECT_EQ (trayLines.size(), linesBefore) << "nothing changed, nothing republished";

    board.clearProductProblem ("DEVICE-LEASE");
    EXPECT_TRUE (board.lastProblem (false).text.isEmpty());
    EXPECT_EQ (board.lastProblem (true).text, "KIVO could not apply.");
    EXPECT_GT (trayLines.size(), linesBefore);

    // A problem status has no tag: a later status problem is never taken for the tagged one.
    board.setProductProblem ("DEVICE-LEASE", "TELVA could not start its device lease.", "");
    board.setStatus (StatusLevel::problem, "TELVA lost the Dub.");
    board.clearProductProblem ("DEVICE-LEASE");
    EXPECT_EQ (board.lastProblem (false).text, "TELVA lost the Dub.");
}
