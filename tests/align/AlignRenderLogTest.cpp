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
        const auto old = juce::String ("a").paddedRight ('b', (int) c.size);
        ASSERT_TRUE (file.replaceWithText (old, false, false, nullptr));
        ASSERT_EQ (file.getSize(), c.size);

        ASSERT_TRUE (AlignRenderLog::append (root, "next"));

        const auto text = file.loadFileAsString();
        EXPECT_TRUE (text.endsWith ("\r\nnext\r\n"));
        const auto before = text.substring (0, text.lastIndexOfChar ('b') + 1);
        EXPECT_EQ (before.length(), c.cut ? AlignRenderLog::keptCharacters : (int) c.size) << c.size;
        EXPECT_EQ (before.startsWithChar ('a'), ! c.cut);
    }
}
} // namespace
