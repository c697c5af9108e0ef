/*
 * Exercises replaceFileText, FileReplacement and refersToSameFile on real files in a temporary
 * folder that each test makes for itself. The first two tests read the target back and count the
 * folder's entries, so a leftover temporary file shows as a count above 1. The last test gives two
 * files the same content, so comparing bytes cannot pass for comparing identity.
 */
#include "records/FileReplacement.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

TEST (FileReplacementTest, ReplacesTheTargetAndLeavesNothingBeside)
{
    orvtest::TemporaryFolder folder;
    const auto target = juce::File (folder.path()).getChildFile ("record.json");

    // The first text has 7 bytes and the second 6, so writing over the old bytes without replacing
    // the file would leave a line feed after "second".
    ASSERT_TRUE (replaceFileText (target, "first\r\n"));
    ASSERT_TRUE (replaceFileText (target, "second"));
    EXPECT_EQ (target.loadFileAsString(), "second");
    EXPECT_EQ (juce::File (folder.path()).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    ASSERT_TRUE (replaceFileText (target, ""));
    EXPECT_EQ (target.getSize(), 0);
}

TEST (FileReplacementTest, AnUnfinishedReplacementLeavesTheOldFile)
{
    orvtest::TemporaryFolder folder;
    const auto target = juce::File (folder.path()).getChildFile ("record.json");
    ASSERT_TRUE (replaceFileText (target, "old"));

    {
        // The inner scope ends the replacement's life with nothing having finished it; the checks
        // after the scope look at what its destruction left.
        FileReplacement replacement (target);
        EXPECT_TRUE (replacement.temporaryFile().getFileName().startsWithChar ('.'))
            << "hidden, beside the target";
        EXPECT_EQ (replacement.temporaryFile().getParentDirectory(), target.getParentDirectory());

        auto stream = replacement.createStream();
        ASSERT_NE (stream, nullptr);
        stream->writeText ("half written", false, false, nullptr);
        // Without the flush the text could still sit in the stream's buffer while the target is
        // compared.
        stream->flush();
        EXPECT_EQ (target.loadFileAsString(), "old");
    }

    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (juce::File (folder.path()).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "an abandoned temporary file is removed";

    EXPECT_FALSE (replaceFileText (juce::File (folder.path()).getChildFile ("no/such/folder/x.json"), "x"));
}

TEST (FileReplacementTest, SameFileSeesThroughLinksAndSpellings)
{
    orvtest::TemporaryFolder folder;
    const auto file = juce::File (folder.path()).getChildFile ("a.wav");
    const auto other = juce::File (folder.path()).getChildFile ("b.wav");
    const auto link = juce::File (folder.path()).getChildFile ("link.wav");
    ASSERT_TRUE (file.replaceWithText ("a"));
    ASSERT_TRUE (other.replaceWithText ("a"));
    // The system may refuse to make a link, and the link checks below would mean nothing without
    // one.
    if (! file.createSymbolicLink (link, true))
    {
#if JUCE_WINDOWS
        GTEST_SKIP() << "this Windows makes no symbolic links (it needs a privilege; wine makes none)";
#endif
        FAIL() << "no symbolic link could be made";
    }

    EXPECT_TRUE (refersToSameFile (file, file));
    EXPECT_TRUE (refersToSameFile (file, link));
    EXPECT_TRUE (refersToSameFile (link, file));
    EXPECT_FALSE (refersToSameFile (file, other));
    EXPECT_FALSE (refersToSameFile (file, juce::File (folder.path()).getChildFile ("missing.wav")));
}
