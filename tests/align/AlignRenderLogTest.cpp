// align-render.log: its entries, and the cut of a log that grew too long.

#include "align/AlignRenderLog.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::align;

namespace
{
TEST (AlignRenderLog, AnEntryIsTheTimeAndTheTextOnLinesOfTheirOwnWithWindowsLineEnds)
{
    orvtest::TemporaryFolder folder;
    const juce::File root (folder.path());

    ASSERT_TRUE (AlignRenderLog::append (root, "Rendered 2 of 3 Dubs together in 12.5 ms"));
    ASSERT_TRUE (AlignRenderLog::append (root, "second\nentry"));

    const auto text = AlignRenderLog::fileIn (root).loadFileAsString();
    EXPECT_EQ (AlignRenderLog::fileIn (root), root.getChildFile ("diagnostics/align-render.log"));
    const auto lines = juce::StringArray::fromTokens (text, "\n", {});
    ASSERT_EQ (lines.size(), 6) << text; // four lines of two entries and the empty end
    EXPECT_TRUE (juce::Time::fromISO8601 (lines[0].trimCharactersAtEnd ("\r")).toMilliseconds() > 0)
        << lines[0];
    EXPECT_EQ (lines[1], "Rendered 2 of 3 Dubs together in 12.5 ms\r");
    EXPECT_EQ (lines[3], "second\r");
    EXPECT_EQ (lines[4], "entry\r");
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in \\r\\n";
}

/** Lines of 64 characters ("b" and "\n"); the first starts with "a" and is as long as it must be
    for the log to have `size` bytes. */
juce::String logOfSize (juce::int64 size)
{
    const auto line = juce::String().paddedRight ('b', 63) + "\n";
    const auto lines = (int) (size / 64) - 1;
    juce::String text = juce::String ("a").paddedRight ('b', (int) (size - 64 * lines) - 1) + "\n";

    for (int i = 0; i < lines; ++i)
        text << line;

    return text;
}

TEST (AlignRenderLog, ALogBeyondItsLimitKeepsItsLastCharactersAndOneAtTheLimitIsKept)
{
    struct Case
    {
        juce::int64 size;
        bool cut;
    };

    for (const auto& c :
         { Case{ AlignRenderLog::maximumBytes + 1, true }, Case{ AlignRenderLog::maximumBytes, false } })
    {
        orvtest::TemporaryFolder folder;
        const juce::File root (folder.path());
        const auto file = AlignRenderLog::fileIn (root);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (logOfSize (c.size), false, false, nullptr));
        ASSERT_EQ (file.getSize(), c.size);

        ASSERT_TRUE (AlignRenderLog::append (root, "next"));

        const auto text = file.loadFileAsString();
        EXPECT_TRUE (text.endsWith ("\r\nnext\r\n"));
        const auto before = text.substring (0, text.lastIndexOfChar ('b') + 1).replace ("\r\n", "\n") + "\n";
        // The last 32,768 characters begin a line here, so the cut keeps exactly that many.
        EXPECT_EQ (before.length(), c.cut ? AlignRenderLog::keptCharacters : (int) c.size) << c.size;
        EXPECT_EQ (before.startsWithChar ('a'), ! c.cut);
        EXPECT_EQ (c.cut, ! text.replace ("\r\n", "").containsChar ('\n')) << "the kept part is in CR LF";
    }
}

TEST (AlignRenderLog, ACutThatFallsInsideALineKeepsOnlyWholeLines)
{
    orvtest::TemporaryFolder folder;
    const juce::File root (folder.path());
    const auto file = AlignRenderLog::fileIn (root);
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());

    // Lines of 100 characters: the last 32,768 characters begin one character into a line.
    juce::String old;
    for (int i = 0; i < 1400; ++i)
        old << ("entry " + juce::String (i)).paddedRight ('.', 98) << "\r\n";
    ASSERT_TRUE (file.replaceWithText (old, false, false, nullptr));
    ASSERT_GT (file.getSize(), AlignRenderLog::maximumBytes);

    ASSERT_TRUE (AlignRenderLog::append (root, "Rendered 3 of 3 Dubs together in 8.0 ms"));

    const auto lines = juce::StringArray::fromTokens (file.loadFileAsString(), "\n", {});
    ASSERT_GE (lines.size(), 4);
    EXPECT_TRUE (lines[0].startsWith ("entry ")) << "no piece of a line at the top: " << lines[0];
    EXPECT_EQ (lines[0].length(), 99) << lines[0];
    EXPECT_EQ (lines.size() - 3, 32768 / 99) << "the whole lines of the last 32,768 characters";
    EXPECT_EQ (lines[lines.size() - 4], juce::String ("entry 1399").paddedRight ('.', 98) + "\r");
}

TEST (AlignRenderLog, ALinkAtTheLogsNameIsNeverFollowed)
{
    orvtest::TemporaryFolder folder;
    const juce::File root (folder.path());
    const auto log = AlignRenderLog::fileIn (root);
    ASSERT_TRUE (log.getParentDirectory().createDirectory().wasOk());

    // A large file elsewhere, so that neither the append nor the cut of a long log may touch it.
    const auto victim = root.getChildFile ("victim.txt");
    const auto original = logOfSize (AlignRenderLog::maximumBytes + 100);
    ASSERT_TRUE (victim.replaceWithText (original, false, false, nullptr));
    if (! victim.createSymbolicLink (log, true))
        GTEST_SKIP() << "this system makes no links";

    EXPECT_FALSE (AlignRenderLog::append (root, "Commit preparation ms: queued=0.0"));

    EXPECT_EQ (victim.loadFileAsString(), original);
    EXPECT_TRUE (log.isSymbolicLink());
}
} // namespace
