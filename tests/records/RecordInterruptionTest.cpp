/*
 * Checks that a record, a clip history or a working copy on disk stays whole when the process
 * writing it is killed or its write fails. A separate child program does the writing. The kill
 * tests poll the folder for the writer's temporary file, kill the child while that file is there,
 * and then read the target. The limit tests run the child under a file-size cap, compare its
 * printed result line, and compare the target with its earlier content.
 */
#include "records/ClipHistoryStore.h"
#include "records/RecoveryRecord.h"

#include "WavFixtures.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace orvantide::records;

namespace
{
const juce::File childProgram (ORV_RECORD_WRITER_CHILD);

// Record and working-copy writes are watched through names that start with a dot. History saves
// use another pattern, see historyTemporariesIn.
juce::Array<juce::File> hiddenFilesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, ".*");
}

// expectWholeRecord recognises this record by "op-0" and "first". The child numbers its own
// records from 1, so the two cannot be confused.
RecoveryRecord smallRecord()
{
    RecoveryRecord record;
    record.sessionId = "session-1";
    record.lifecycleId = "life-1";
    record.operationId = "op-0";
    record.state = RecordState::prepared;
    record.trackName = "first";
    return record;
}

#if ! defined(_WIN32)
/** Runs the writer child under a file-size limit (only the Linux build sets one). */
juce::String runLimitedChild (const juce::StringArray& arguments)
{
    juce::ChildProcess child;
    auto command = arguments;
    command.insert (0, childProgram.getFullPathName());

    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return "child did not start";

    // Waiting before reading works because the child prints one short line, which fits in the
    // pipe. A child with much output could block on a full pipe and run into the 60 second limit.
    if (! child.waitForProcessToFinish (60000))
    {
        child.kill();
        return "child did not finish";
    }

    return child.readAllProcessOutput().trim();
}
#endif

juce::Array<juce::File> historyTemporariesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*.json.tmp-*");
}

using FileLister = juce::Array<juce::File> (*) (const juce::File&);

/** Waits until the writer's temporary file appears for the (n + 1)-th time, so that n whole
    records land first; false when it did not within the time limit. */
bool waitUntilMidWrite (const juce::File& folder,
                        int wholeWritesFirst,
                        FileLister temporaries = hiddenFilesIn)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    auto appearances = 0;
    auto present = false;

    // The loop polls without sleeping, because the gap between a rename and the next temporary
    // file can be very short. A gap it misses merges two appearances into one, so more whole
    // records than asked for may land first.
    while (std::chrono::steady_clock::now() < deadline)
    {
        const auto nowPresent = ! temporaries (folder).isEmpty();

        // Only a change from absent to present counts. With wholeWritesFirst = 2, the first two
        // appearances raise the count to 1 and 2, and the third makes it 3 and returns true while
        // that file is still there.
        if (nowPresent && ! present && ++appearances > wholeWritesFirst)
            return true;

        present = nowPresent;
    }

    return false;
}

/** The record on disk must always be one whole record: the first one or one of the writer's. */
void expectWholeRecord (const juce::File& file, int megabytes)
{
    const auto text = file.loadFileAsString();
    const auto json = juce::JSON::parse (text);
    // A failed ASSERT here leaves this helper but not the test that called it, so the caller's
    // loop goes on to its next attempt.
    ASSERT_NE (json.getDynamicObject(), nullptr)
        << "the record on disk is not whole JSON (" << text.length() << " characters)";
    ASSERT_TRUE (text.endsWith ("}\r\n"));

    const auto operation = json["operationId"].toString();
    const auto trackName = json["trackName"].toString();

    // A record from the child must carry its full name: for 8 megabytes that is 8 * 1024 * 1024 =
    // 8388608 characters. A shorter name would mean a cut-off write.
    if (operation == "op-0")
        EXPECT_EQ (trackName, "first");
    else
        EXPECT_EQ (trackName.length(), megabytes * 1024 * 1024) << operation;
}
} // namespace

TEST (RecordInterruptionTest, KillingAWriterMidWriteLeavesThePreviousRecordWhole)
{
    ASSERT_TRUE (childProgram.existsAsFile()) << childProgram.getFullPathName();
    orvtest::TemporaryFolder folder;
    const auto sessionFolder = juce::File (folder.path()).getChildFile ("sessions/s-1");
    const auto file = sessionFolder.getChildFile ("recovery.json");
    constexpr int megabytes = 8;

    juce::String error;
    // This first record gives every kill something to preserve, even one that lands before the
    // child has finished any record.
    ASSERT_TRUE (RecoveryRecord::write (file, smallRecord(), error)) << error;

    // A kill that landed just after a rename proves nothing, so the test tries again, a bounded
    // number of times, until kills have landed while the temporary file was being written.
    auto killedMidWrite = 0;

    for (int attempt = 0; attempt < 30 && killedMidWrite < 3; ++attempt)
    {
        // A temporary file left by the last kill would count as an appearance at once, before the
        // new child writes, and would also be taken for a mid-write kill below.
        for (const auto& leftover : hiddenFilesIn (sessionFolder))
            leftover.deleteFile();

        juce::ChildProcess child;
        ASSERT_TRUE (child.start (
            juce::StringArray{
                childProgram.getFullPathName(), "loop", file.getFullPathName(), juce::String (megabytes) },
            0));

        // attempt % 3 lets 0, 1 or 2 records land first, so kills hit both the replacing of the
        // first record and the replacing of the child's own.
        const auto reached = waitUntilMidWrite (sessionFolder, attempt % 3);
        // The child loops forever, so it is killed before the result is asserted. Otherwise a
        // failed assertion would leave the test with the child still writing. Waiting for its end
        // also keeps the folder still while it is inspected.
        child.kill();
        ASSERT_TRUE (child.waitForProcessToFinish (10000));
        ASSERT_TRUE (reached) << "the writer never started writing";

        // A temporary file that outlives the process shows that the kill came before the rename.
        if (! hiddenFilesIn (sessionFolder).isEmpty())
            ++killedMidWrite;

        expectWholeRecord (file, megabytes);
    }

    // The loop aims for three such kills but one is enough, so unlucky timing on a slow machine
    // does not fail the test.
    EXPECT_GE (killedMidWrite, 1) << "no kill landed in the middle of a write";
}

TEST (RecordInterruptionTest, KillingAHistorySaveMidWriteLeavesThePreviousHistoryWhole)
{
    ASSERT_TRUE (childProgram.existsAsFile()) << childProgram.getFullPathName();
    orvtest::TemporaryFolder temporary;
    const auto folder = juce::File (temporary.path()).getChildFile ("history");
    const auto file = folder.getChildFile ("h-interrupted.json");
    constexpr int megabytes = 8;

    cliphistory::History first;
    // The child saves under this same id, so its saves replace this file rather than adding a
    // second history beside it.
    first.historyId = "h-interrupted";
    first.clipName = "first";
    ClipHistoryStore store (folder);
    juce::String error;
    ASSERT_TRUE (store.save (first, error)) << error;

    auto killedMidWrite = 0;

    for (int attempt = 0; attempt < 30 && killedMidWrite < 3; ++attempt)
    {
        // A killed save leaves its temporary file behind; clear them so the next appearance shows.
        for (const auto& leftover : historyTemporariesIn (folder))
            leftover.deleteFile();

        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray{ childProgram.getFullPathName(),
                                                     "history-loop",
                                                     folder.getFullPathName(),
                                                     juce::String (megabytes) },
                                  0));

        const auto reached = waitUntilMidWrite (folder, attempt % 3, historyTemporariesIn);
        child.kill();
        ASSERT_TRUE (child.waitForProcessToFinish (10000));
        ASSERT_TRUE (reached) << "the writer never started writing";

        if (! historyTemporariesIn (folder).isEmpty())
            ++killedMidWrite;

        cliphistory::History read;
        ASSERT_TRUE (readClipHistory (juce::JSON::parse (file.loadFileAsString()), read))
            << "the history on disk is not whole";

        // The first history has no steps, while the child's have one step with the long clip name.
        // at (0) throws if that step is gone, which also fails the test.
        if (read.clipName == "first")
            EXPECT_TRUE (read.steps.empty());
        else
            EXPECT_EQ (read.steps.at (0).clipName.length(), megabytes * 1024 * 1024) << read.clipName;

        // The store is read again from disk while the temporary file may still lie there, so a
        // store that took it for a history would report two.
        store.reload();
        EXPECT_EQ (store.histories().size(), 1u) << "leftover temporary files are not histories";
    }

    EXPECT_GE (killedMidWrite, 1) << "no kill landed in the middle of a save";
}

#if ! defined(_WIN32)
TEST (RecordInterruptionTest, AFailedHistorySaveLeavesTheOldHistoryByteForByte)
{
    ASSERT_TRUE (childProgram.existsAsFile()) << childProgram.getFullPathName();
    orvtest::TemporaryFolder temporary;
    const auto folder = juce::File (temporary.path()).getChildFile ("history");
    const auto file = folder.getChildFile ("h-interrupted.json");

    cliphistory::History first;
    first.historyId = "h-interrupted";
    ClipHistoryStore store (folder);
    juce::String error;
    ASSERT_TRUE (store.save (first, error)) << error;
    const auto before = file.loadFileAsString();

    // The child tries to save a step whose clip name is 1 MiB long, far above the 65536 byte cap,
    // so the save has to fail partway.
    EXPECT_EQ (runLimitedChild ({ "history-limited", folder.getFullPathName(), "65536" }),
               "result=0 error=Could not write the history.");
    EXPECT_EQ (file.loadFileAsString(), before);
}

TEST (RecordInterruptionTest, AFailedWriteLeavesTheOldRecordByteForByte)
{
    ASSERT_TRUE (childProgram.existsAsFile()) << childProgram.getFullPathName();
    orvtest::TemporaryFolder folder;
    const auto file = juce::File (folder.path()).getChildFile ("recovery.json");

    juce::String error;
    ASSERT_TRUE (RecoveryRecord::write (file, smallRecord(), error)) << error;
    const auto before = file.loadFileAsString();

    // The child may write files of at most 64 KiB, as if the disk filled up during the write.
    EXPECT_EQ (runLimitedChild ({ "record-limited", file.getFullPathName(), "65536" }),
               "result=0 error=Could not write the recovery record.");
    // The child's own record holds a 1 MiB track name, so any part of it that reached the target
    // would differ from the text read before.
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_TRUE (hiddenFilesIn (juce::File (folder.path())).isEmpty())
        << "the unfinished temporary file is removed";
}

TEST (RecordInterruptionTest, AFailedWorkingCopyLeavesTheOldCopyByteForByte)
{
    ASSERT_TRUE (childProgram.existsAsFile()) << childProgram.getFullPathName();
    orvtest::TemporaryFolder folder;
    const auto source = juce::File (folder.path()).getChildFile ("clip.wav");
    const auto target = juce::File (folder.path()).getChildFile ("work/dub.wav");
    // At 16 bits and 2 channels a frame takes 4 bytes, so the source holds about 400000 bytes and
    // cannot be copied under the cap. The old target, about 4000 bytes, is small enough to exist
    // beside it.
    orvtest::writeRampWav (source, 44100, 2, 100000);
    orvtest::writeRampWav (target, 44100, 2, 1000);

    juce::MemoryBlock before, after;
    target.loadFileAsData (before);

    // Rate 0 takes the plain copy path, and 48000 differs from the source's 44100 and forces a
    // conversion. The two error texts show which path failed.
    const std::pair<const char*, const char*> cases[] = {
        { "0", "result=0 error=the working copy could not be written" },
        { "48000", "result=0 error=the converted working copy could not be written" },
    };

    for (const auto& [rate, expected] : cases)
    {
        EXPECT_EQ (runLimitedChild (
                       { "copy-limited", source.getFullPathName(), target.getFullPathName(), rate, "65536" }),
                   expected);
        // loadFileAsData appends to the block, so without the reset the second case would compare
        // two copies of the file with one.
        after.reset();
        target.loadFileAsData (after);
        EXPECT_EQ (after, before) << rate;
        EXPECT_TRUE (hiddenFilesIn (target.getParentDirectory()).isEmpty()) << rate;
    }
}
#endif
