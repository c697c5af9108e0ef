// What the files on disk say when Live answers an Apply or Revert: the facts the verdict on
// the answer is given, read from real files.

#include "align/ReplacementSettlement.h"
#include "align/TelvaWorkflowFixture.h"

#include <gtest/gtest.h>

using namespace orvtest::telva;

namespace
{
// Holds a record and an answer that fit together: an Apply is pending, and Live says it went well.
// Tests change the file the answer names, or the files themselves, and read the facts again.
class ReplacementSettlementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& file : { source, copy, aligned, liveCopy })
            writeTone (file, 8000.0, 1.0, file == aligned ? 0.3f : 0.5f);

        auto clip = clipOf ("Double", source, 1, 8.0, 4.0);
        // Source is also the file the clip was added with, which is why playing it later counts as
        // the added clip as well as the active file.
        clip.liveClipPath = source.getFullPathName();
        record.clipSnapshot = clip;
        record.preparedPath = copy.getFullPathName();
        record.prepared = AudioFileFacts::capture (copy);
        record.activePath = source.getFullPathName();
        record.active = record.source = AudioFileFacts::capture (source);
        record.pendingPath = aligned.getFullPathName();
        record.pending = AudioFileFacts::capture (aligned);

        answer.resultProvided = answer.operationOk = true;
        answer.clip = clip;
    }

    // Changes the shared answer and leaves it changed. Only the file path is set, so a live file
    // path or a failed result put there earlier still counts in the next call.
    ReplacementVerdict::Files playing (const juce::File& file)
    {
        answer.clip.filePath = file.getFullPathName();
        return ReplacementSettlement::observeFiles (record, answer);
    }

    /** The file changes after the record signed it. */
    static void touch (const juce::File& file)
    {
        // The audio stays the same and only the time moves, by ten seconds. That alone must make
        // the file count as changed.
        file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (10.0));
    }

    orvtest::TemporaryFolder folder;
    const juce::File audio = juce::File (folder.path());
    const juce::File source = audio.getChildFile ("Double.wav");
    const juce::File copy = audio.getChildFile ("prepared-dub.wav");
    const juce::File aligned = audio.getChildFile ("aligned-20250101-120000.wav");
    const juce::File liveCopy = audio.getChildFile ("Processed/aligned copy.wav");
    RecoveryRecord record;
    orvantide::bridge::CommandRequest answer;
};
} // namespace

TEST_F (ReplacementSettlementTest, TheFilesSayWhichOfTheRecordsFilesTheClipPlaysAndWhetherItChanged)
{
    const auto onAligned = playing (aligned);
    EXPECT_TRUE (onAligned.clipPlaysPending);
    EXPECT_TRUE (onAligned.pendingIntact);
    EXPECT_FALSE (onAligned.clipPlaysActive || onAligned.clipPlaysPrepared || onAligned.clipPlaysAddedClip);
    ASSERT_TRUE (onAligned.clipFile.has_value());
    // The clip's file is read afresh from disk, and as nothing has touched it, it equals what the
    // record signed.
    EXPECT_EQ (*onAligned.clipFile, record.pending);
    EXPECT_FALSE (onAligned.liveCopy.has_value()) << "Live named no copy";
    EXPECT_FALSE (onAligned.activeIsPrepared);

    const auto onSource = playing (source);
    EXPECT_TRUE (onSource.clipPlaysActive && onSource.activeIntact && onSource.clipPlaysAddedClip);
    // Intact is reported just for the file the clip plays: the aligned Dub is unchanged on disk,
    // yet its flag stays false here.
    EXPECT_FALSE (onSource.clipPlaysPending || onSource.pendingIntact);

    const auto onCopy = playing (copy);
    EXPECT_TRUE (onCopy.clipPlaysPrepared && onCopy.preparedIntact);

    // From here on the two signed files are stale, so this has to follow the checks that need them
    // intact.
    touch (aligned);
    touch (copy);
    EXPECT_FALSE (playing (aligned).pendingIntact);
    EXPECT_FALSE (playing (copy).preparedIntact);

    // Compares two paths of the record, so it holds even though the clip plays the source.
    record.activePath = copy.getFullPathName();
    EXPECT_TRUE (playing (source).activeIsPrepared);

    // A path with no file behind it gives no facts at all, not empty ones.
    EXPECT_FALSE (playing (audio.getChildFile ("gone.wav")).clipFile.has_value());
}

TEST_F (ReplacementSettlementTest, LivesOwnCopyCountsOnlyForAnOperationLiveReportsDone)
{
    answer.clip.liveFilePath = liveCopy.getFullPathName();
    const auto done = playing (aligned);
    ASSERT_TRUE (done.liveCopy.has_value());
    EXPECT_EQ (done.liveCopy->path, liveCopy.getFullPathName());

    // A live path equal to the file that was handed over is no separate copy, so none is reported.
    answer.clip.liveFilePath = aligned.getFullPathName();
    EXPECT_FALSE (playing (aligned).liveCopy.has_value()) << "the copy is the file Live was given";

    answer.clip.liveFilePath = liveCopy.getFullPathName();
    // The paths are the same as in the first case. With the operation reported as failed, neither
    // the copy nor the clip's own file is offered as evidence.
    answer.operationOk = false;
    const auto failed = playing (aligned);
    EXPECT_FALSE (failed.liveCopy.has_value());
    EXPECT_FALSE (failed.clipFile.has_value());
}
