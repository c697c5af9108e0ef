/*
 * Checks the log of problems shown to the user, both as lines in a file and as the short recent
 * list kept beside it. The fixture supplies a clock, an editor name and a table of reasons through
 * callbacks, so a test can move time or add reasons without touching the log. An append then
 * passes through the repeat check, the cleaning of line breaks and paths, and the size limit. Its
 * result tells whether the problem was taken as new.
 */
#include "messages/FailureLog.h"

#include <gtest/gtest.h>

using orvantide::messages::FailureLog;

namespace
{
struct FailureLogFixture : ::testing::Test
{
    juce::TemporaryFile folder;
    juce::File file = folder.getFile().getChildFile ("diagnostics").getChildFile ("failures.log");
    // Month 2 is March, as JUCE counts from 0. Time moves only when a test adds milliseconds to
    // this value, so the expected stamps can be written out in full.
    juce::int64 now = juce::Time (2026, 2, 4, 5, 6, 7).toMilliseconds();
    // Maps a clip name to the reason it waits. A name found in the shown text adds its reason to
    // the end of the line.
    std::map<juce::String, juce::String> reasons;

    FailureLog::Settings settings (juce::int64 maxBytes = 1024 * 1024)
    {
        FailureLog::Settings s;
        s.file = file;
        s.version = "1.2.0";
        s.editorName = [] { return juce::String ("Melodyne"); };
        // This callback and the clock capture the fixture, so they see later changes to reasons
        // and now. The log must not outlive the fixture.
        s.consolidateReasons = [this] { return reasons; };
        s.clock = [this] { return now; };
        s.maxFileBytes = maxBytes;
        return s;
    }

    // Each line keeps its "\r", and the text after the last "\n" adds an empty entry at the end.
    // The newest line is therefore at size() - 2.
    juce::StringArray fileLines() const
    {
        juce::StringArray lines;
        lines.addTokens (file.loadFileAsString(), "\n", {});
        return lines;
    }
};
} // namespace

TEST_F (FailureLogFixture, AProblemShownThreeTimesWithinTheWindowIsWrittenOnceInTheLineFormat)
{
    FailureLog log (settings());

    EXPECT_TRUE (log.append ("KIVO", "edit-open-failed", "Could not open\nthe clip.", true));
    now += 10000;
    EXPECT_FALSE (log.append ("KIVO", "edit-open-failed", "Could not open\nthe clip.", true));
    now += 25000; // 35 s after the first, but 25 s after the last repeat
    // A repeat that is not written still restarts the window. Measured from the first append, 35 s
    // would be long enough to be written again.
    EXPECT_FALSE (log.append ("KIVO", "edit-open-failed", "Could not open\nthe clip.", true));

    EXPECT_EQ (file.loadFileAsString(),
               "2026-03-04 05:06:07  KIVO  version 1.2.0  editor Melodyne  id edit-open-failed  Could not "
               "open the clip.\r\n");
    EXPECT_EQ (log.recentFailures().upToFirstOccurrenceOf ("\n", false, false),
               "2026-03-04 05:06:07  KIVO  version 1.2.0  editor Melodyne  id edit-open-failed  Could not "
               "open the clip.");
}

TEST_F (FailureLogFixture, RepeatsAfterTheWindowAndOtherProblemsAreWritten)
{
    FailureLog log (settings());

    // The steps share one log and depend on their order. Exactly 30 s after the last one the same
    // problem is written again, and a different product or code makes it a new problem even 1 ms
    // later. The last step repeats the one before it and is dropped.
    const struct
    {
        juce::int64 advanceMs;
        juce::String product, code, text;
        bool inCatalogue, written;
    } steps[] = {
        { 0, "TELVA", "", "Guide missing.", false, true },
        { 30000, "TELVA", "", "Guide missing.", false, true },
        { 1, "KIVO", "", "Guide missing.", false, true },
        { 1, "KIVO", "x", "Guide missing.", false, true },
        { 1, "KIVO", "x", "Guide missing.", false, false },
    };

    for (const auto& step : steps)
    {
        now += step.advanceMs;
        EXPECT_EQ (log.append (step.product, step.code, step.text, step.inCatalogue), step.written)
            << step.product << step.code;
    }

    const auto lines = fileLines();
    ASSERT_EQ (lines.size(), 5); // four lines and the empty rest after the last line end
    // A problem appended with inCatalogue false is marked in its line, so the missing entry can be
    // found from the log.
    EXPECT_TRUE (lines[0].endsWith (
        "TELVA  version 1.2.0  editor Melodyne  id baseline  NOT IN THE TABLE  Guide missing.\r"));
    EXPECT_TRUE (lines[3].contains ("  id x  NOT IN THE TABLE  "));
}

TEST_F (FailureLogFixture, HostileTextCannotForgeALine)
{
    reasons["Vox\r\nRoot: C:\\x"] = "unused";
    FailureLog log (settings());

    log.append ("TELVA",
                "dev\nice",
                "Bad\r\nSession: x\rRoot: C:\\Other" + juce::String::charToString (0x1b) + "[2J",
                true);

    const auto text = file.loadFileAsString();
    // The first "\n" is also the last character, so the whole entry is a single line.
    EXPECT_EQ (text.indexOf ("\n"), text.length() - 1);
    // CRLF and a lone CR each become one space, and nothing of the escape sequence is left after
    // the masked path.
    EXPECT_TRUE (text.contains ("id dev ice  Bad Session: x Root: [PATH_1]\r\n")) << text;
    EXPECT_FALSE (log.recentFailures().containsAnyOf ("\r\n"));
}

TEST_F (FailureLogFixture, KeepsTheLastEightLinesAndTheReasonAWarpedClipWaits)
{
    reasons[""] = "empty names never match";
    reasons["Lead Vox"] = "it is warped";
    FailureLog log (settings());

    // The code changes on each turn, so none of the ten is dropped as a repeat. With eight kept,
    // c0 and c1 fall out and c2 comes first.
    for (int i = 0; i < 10; ++i)
        log.append ("KIVO", "c" + juce::String (i), "Lead Vox can't open straight away.", true);

    juce::StringArray recent;
    recent.addLines (log.recentFailures());
    ASSERT_EQ (recent.size(), FailureLog::recentLineCount);
    EXPECT_TRUE (recent[0].contains ("id c2  "));
    EXPECT_TRUE (recent[7].endsWith ("Lead Vox can't open straight away.  why it is warped"));
}

TEST_F (FailureLogFixture, TheFileKeepsItsNewestWholeLinesBelowTheLimit)
{
    FailureLog log (settings (2000));

    // A line is 83 or 84 bytes long, so 100 of them come to about 8,400 bytes and the 2,000 byte
    // limit is passed several times.
    for (int i = 0; i < 100; ++i)
        log.append (
            "KIVO", "code-" + juce::String (i), juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f dich"), true);

    // The split line still has its "\r" but has lost its "\n", hence the added byte.
    const auto lineBytes = (juce::int64) fileLines()[0].getNumBytesAsUTF8() + 1;

    // The cut comes before an append: the file passes the limit by one line at most.
    EXPECT_LE (file.getSize(), 2000 + lineBytes);
    const auto lines = fileLines();
    ASSERT_GT (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith ("2026-03-04"));
    EXPECT_TRUE (lines[lines.size() - 2].contains ("id code-99  "));
    // The ending holds two letters of two bytes each, so a line damaged by the cut would show
    // here.
    for (int i = 0; i < lines.size() - 1; ++i)
        EXPECT_TRUE (lines[i].endsWith (juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f dich\r"))) << i;
}

TEST_F (FailureLogFixture, PathsInTheShownTextAreMaskedBeforeTheLineIsKept)
{
    reasons["Lead Vox"] = "its file C:\\Users\\alice\\Takes\\Lead.wav is warped";
    FailureLog log (settings());

    log.append ("TELVA", "live-open", "could not open /home/alice/Music/Secret Song.wav", true);
    log.append ("KIVO", "x", "Lead Vox can't open straight away.", true);

    const auto text = file.loadFileAsString();
    // The mask covers the file name beyond its space, up to the end of the text.
    EXPECT_TRUE (text.contains ("id live-open  could not open [PATH_1]\r\n")) << text;
    // A reason is masked as well as the shown text. The words after the path go with it, and the
    // numbering starts again at 1 for this line.
    EXPECT_TRUE (text.contains ("why its file [PATH_1]\r\n")) << text;
    EXPECT_FALSE (text.contains ("alice"));
    EXPECT_FALSE (log.recentFailures().contains ("alice"));
}

TEST_F (FailureLogFixture, ALinkAtTheLogsNameIsNeverFollowed)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    const auto victim = folder.getFile().getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("kept", false, false, nullptr));

    // The call is made on the target: it creates a link at file that points to victim.
    if (! victim.createSymbolicLink (file, true))
        GTEST_SKIP() << "this system makes no links";

    FailureLog log (settings());
    // The result is true although the linked file gets no text, so true does not prove that the
    // line reached the disk.
    EXPECT_TRUE (log.append ("TELVA", "align-busy", "TELVA is busy.", true));

    EXPECT_EQ (victim.loadFileAsString(), "kept");
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_TRUE (log.recentFailures().endsWith ("TELVA is busy.")) << "the line is still shown";
}
