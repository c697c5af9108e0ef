/*
 * Checks the text log from its time stamp up to the trimming of a file that has grown too large.
 * The stamp and the tail cut are tested as plain functions on strings, then the fixture tests run
 * append against a real file. A log is built with one line end, CRLF or LF, and what it keeps of
 * older text must follow that convention. The sizes in the tests are chosen so that a cut falls
 * inside a line.
 */
#include "messages/DiagnosticsTextLog.h"

#include <gtest/gtest.h>

using orvantide::messages::DiagnosticsTextLog;
using LineEnd = DiagnosticsTextLog::LineEnd;

namespace
{
// The member order matters: file is built from folder, so folder has to be declared first. The
// "diagnostics" folder does not exist at the start, so a first append has to create it unless the
// test does.
struct DiagnosticsTextLogFixture : ::testing::Test
{
    juce::TemporaryFile folder;
    juce::File file = folder.getFile().getChildFile ("diagnostics").getChildFile ("clip-import.log");
};

/** A log of numbered lines, each "line N" padded to 99 characters and ended as asked. */
juce::String numberedLines (int count, const char* lineEnd)
{
    // With "\r\n" a line takes 101 characters, with "\n" 100.
    juce::String text;
    for (int i = 0; i < count; ++i)
        text << ("line " + juce::String (i)).paddedRight ('.', 99) << lineEnd;
    return text;
}
} // namespace

TEST (DiagnosticsTextLogTime, IsoTimeWithMillisecondsAndTheOffset)
{
    // JUCE counts months from 0, so month 2 is March and the stamp reads 03. The last argument
    // asks for local time, which makes the offset depend on the machine.
    const auto stamp = DiagnosticsTextLog::timeStamp (juce::Time (2025, 2, 4, 5, 6, 7, 890, true));
    EXPECT_TRUE (stamp.startsWith ("2025-03-04T05:06:07.890")) << stamp;
    // "2025-03-04T05:06:07.890" is 23 characters long, so the offset starts at index 23.
    const auto offset = stamp.substring (23);
    EXPECT_TRUE (offset == "Z" || offset.matchesWildcard ("+??:??", false)
                 || offset.matchesWildcard ("-??:??", false))
        << stamp;
}

TEST (DiagnosticsTextLogTail, KeepsTheNewestWholeLinesInTheLogsOwnLineEnd)
{
    // 1,000 lines of 100 characters: the last 65,536 characters start inside a line.
    const auto crlfTail = DiagnosticsTextLog::keptTail (numberedLines (1000, "\r\n"), LineEnd::crlf);
    // Each CRLF is counted as one character here. At 100 characters a line, 65,536 leaves room for
    // 655 whole lines, or 65,500 characters.
    EXPECT_LE (crlfTail.replace ("\r\n", "\n").length(), DiagnosticsTextLog::keptCharacters);
    EXPECT_TRUE (crlfTail.startsWith ("line ")) << "no piece of a line at the top";
    EXPECT_TRUE (crlfTail.endsWith (juce::String ("line 999").paddedRight ('.', 99) + "\r\n"));
    // Once the CRLF pairs are taken out, an LF that is left must have stood alone.
    EXPECT_EQ (crlfTail.replace ("\r\n", "").indexOfChar ('\n'), -1) << "one line ending convention";

    // A mixed log written back by the LF log keeps LF alone.
    const auto lfTail = DiagnosticsTextLog::keptTail (numberedLines (1000, "\r\n") + "last\n", LineEnd::lf);
    EXPECT_EQ (lfTail.indexOfChar ('\r'), -1);
    EXPECT_TRUE (lfTail.endsWith ("last\n"));

    // Whole UTF-8 characters: the cut counts characters, never bytes.
    const auto wide = juce::String::fromUTF8 ("\xc3\xa9").paddedRight (juce::juce_wchar (0xe9), 99) + "\n";
    // Each of these lines is 100 characters but 199 bytes, so a cut made by bytes could land
    // between the two bytes of a letter.
    juce::String wideLog;
    for (int i = 0; i < 1000; ++i)
        wideLog << wide;
    const auto wideTail = DiagnosticsTextLog::keptTail (wideLog, LineEnd::lf);
    EXPECT_TRUE (wideTail.startsWith (wide));
    EXPECT_TRUE (
        juce::CharPointer_UTF8::isValidString (wideTail.toRawUTF8(), (int) wideTail.getNumBytesAsUTF8()));
}

TEST_F (DiagnosticsTextLogFixture, EachEntryIsOneTimeStampedLineWithItsLineEnd)
{
    DiagnosticsTextLog log (file, LineEnd::crlf);
    ASSERT_TRUE (log.append ("imported Vox.wav"));
    ASSERT_TRUE (log.append ("clip \"Lead\r\nSession: x\" imported"));

    const auto text = file.loadFileAsString();
    // Splitting at "\n" leaves the "\r" on each line, which the checks below rely on.
    const auto lines = juce::StringArray::fromTokens (text, "\n", "");
    ASSERT_EQ (lines.size(), 3) << text; // the last is empty after the final line end
    EXPECT_TRUE (lines[0].matchesWildcard ("???\?-?\?-??T??:??:??.???* imported Vox.wav\r", false))
        << lines[0];
    EXPECT_TRUE (lines[1].contains ("clip \"Lead Session: x\" imported")) << "a name never starts a line";
    EXPECT_TRUE (lines[1].endsWith ("\r"));
}

TEST_F (DiagnosticsTextLogFixture, ALogPastItsLimitKeepsItsNewestPartBeforeTheNewLine)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    // The null line feed leaves the CRLFs as they are, so the file is 3,000 lines of 101 bytes,
    // 303,000 bytes in all and above the limit checked next.
    ASSERT_TRUE (file.replaceWithText (numberedLines (3000, "\r\n"), false, false, nullptr));
    ASSERT_GT (file.getSize(), 262144);

    DiagnosticsTextLog log (file, LineEnd::crlf);
    ASSERT_TRUE (log.append ("after the cut"));

    const auto text = file.loadFileAsString();
    // At most 655 old lines of 101 bytes remain, 66,155 bytes, which leaves room for the new line
    // below 67,000.
    EXPECT_LT (file.getSize(), 67000) << "65,536 characters and their line ends";
    EXPECT_TRUE (text.startsWith ("line ")) << text.substring (0, 40);
    EXPECT_TRUE (text.contains (juce::String ("line 2999").paddedRight ('.', 99) + "\r\n"));
    EXPECT_TRUE (text.endsWith (" after the cut\r\n"));
    EXPECT_FALSE (text.contains ("line 100.")) << "the older lines went";

    // Below the limit nothing is cut.
    const auto before = file.getSize();
    ASSERT_TRUE (log.append ("one more"));
    EXPECT_GT (file.getSize(), before);
}
