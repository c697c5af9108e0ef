// The verdict on a Dub's record that an Apply or Revert left unsettled: the clip as Live reports
// it now and the files on disk decide, or nothing is decided.

#include "align/RecordSettlement.h"
#include "align/TelvaWorkflowFixture.h"

#include <gtest/gtest.h>

using namespace orvtest::telva;

namespace
{
// Each test gets its own folder of short tones and a clip that plays the source. The two record
// builders sign the files as they stand at the moment of the call, so a test that rewrites or
// deletes a file afterwards makes the record's facts stale on purpose.
class RecordSettlementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Source, copy and reverted hold the same tone at the same level, so their sound cannot
        // tell them apart. A verdict that names the right one of them must have gone by the path.
        writeTone (source, 8000.0, 1.0, 0.5f);
        writeTone (copy, 8000.0, 1.0, 0.5f);
        writeTone (aligned, 8000.0, 1.0, 0.3f);
        writeTone (reverted, 8000.0, 1.0, 0.5f);
        writeTone (other, 8000.0, 1.0, 0.2f);

        clip = clipOf ("Double", source, 1, 8.0, 4.0);
        clip.isArrangement = clip.stateCaptured = true;
    }

    /** The record of an Apply that Live was asked for: the Dub played its source before. */
    RecoveryRecord applyRecord() const
    {
        // SetUp must have written the files before this runs, since the facts are captured from
        // disk here. Nothing is cached: two calls around a change to a file give two different
        // records.
        RecoveryRecord record;
        record.sessionId = "s1";
        record.lifecycleId = "life-1";
        record.operationId = "op-1";
        record.state = orvantide::records::RecordState::pendingCommit;
        record.trackName = clip.track;
        record.trackIndex = clip.trackIndex;
        record.startBeats = clip.startBeats;
        record.lengthBeats = clip.lengthBeats;
        record.clipSnapshot = clip;
        record.preparedPath = copy.getFullPathName();
        record.prepared = AudioFileFacts::capture (copy);
        record.activePath = source.getFullPathName();
        // The Apply has not gone in yet, so the file the clip plays and the file it was added with
        // are still one and the same, and one capture serves both.
        record.active = record.source = AudioFileFacts::capture (source);
        record.pendingPath = aligned.getFullPathName();
        record.pending = AudioFileFacts::capture (aligned);
        return record;
    }

    /** The record of a Revert of that Apply once it went in: Live is to play a fresh copy. */
    RecoveryRecord revertRecord() const
    {
        // A Revert starts where the Apply ended: what was pending there is active here, and the
        // fresh copy becomes pending. The source and the protected copy carry over unchanged.
        auto record = applyRecord();
        record.state = orvantide::records::RecordState::pendingRevert;
        record.activePath = aligned.getFullPathName();
        record.active = AudioFileFacts::capture (aligned);
        record.pendingPath = reverted.getFullPathName();
        record.pending = AudioFileFacts::capture (reverted);
        return record;
    }

    /** The clip at its place, playing the file. */
    orvantide::bridge::LiveClip playing (const juce::File& file) const
    {
        // The copy leaves the fixture's clip alone, so place, track and name still agree with the
        // record and only the file differs. Tests then change one more thing on the returned clip.
        auto now = clip;
        now.filePath = file.getFullPathName();
        return now;
    }

    // Members are built in this order and the paths below are derived from the folder, so it has
    // to stay first. It is also destroyed last.
    orvtest::TemporaryFolder folder;
    const juce::File audio = juce::File (folder.path());
    const juce::File source = audio.getChildFile ("Double.wav");
    const juce::File copy = audio.getChildFile ("prepared-dub.wav");
    const juce::File aligned = audio.getChildFile ("aligned-20250101-120000.wav");
    const juce::File reverted = audio.getChildFile ("reverted-20250101-120500.wav");
    const juce::File other = audio.getChildFile ("Other.wav");
    orvantide::bridge::LiveClip clip;
};

TEST_F (RecordSettlementTest, TheFileTheClipPlaysWhereTheRecordPutItDecides)
{
    struct Case
    {
        const char* name;
        RecoveryRecord record;
        orvantide::bridge::LiveClip clip;
        bool settled;
        const char* state;     // the settled state, "" when nothing was decided
        juce::File activeFile; // the settled record's active file
    };

    // The three clips below play the very file the Apply asked for. The first sits at beat 9
    // instead of 8 and the second on track 2 instead of 1, and either is enough to leave the
    // record undecided.
    auto moved = playing (aligned);
    moved.startBeats += 1.0;
    auto otherTrack = playing (aligned);
    otherTrack.trackIndex = 2;
    auto retouched = playing (aligned);
    // Gain and mute are not part of the clip's place, so this one still settles as committed.
    retouched.gain = 0.1;
    retouched.muted = true;
    auto uncertain = applyRecord();
    // An uncertain record has lost its pending file. The aligned Dub is then just an unknown file
    // to it, while the source and the protected copy can still be recognised.
    uncertain.state = orvantide::records::RecordState::uncertain;
    uncertain.pendingPath = {};
    uncertain.pending = {};
    auto settledAlready = applyRecord();
    // Only records that wait for an answer may be settled. This clip plays the source, which would
    // turn a pending Apply into "prepared", yet a committed record must not be moved by it.
    settledAlready.state = orvantide::records::RecordState::committed;

    // The same file can mean different things: the aligned Dub is the pending file of an Apply and
    // the active file of a Revert, and ends as "committed" in both. The protected copy gives
    // "recovered" from either side.
    const Case cases[] = {
        { "Apply: Live plays the aligned Dub", applyRecord(), playing (aligned), true, "committed", aligned },
        { "Apply: Live kept the clip's own audio",
          applyRecord(),
          playing (source),
          true,
          "prepared",
          source },
        { "Apply: Live plays the protected copy", applyRecord(), playing (copy), true, "recovered", copy },
        { "Apply: settings changed, the file still decides",
          applyRecord(),
          retouched,
          true,
          "committed",
          aligned },
        { "Apply: Live plays a file the record does not know",
          applyRecord(),
          playing (other),
          false,
          "",
          {} },
        { "Apply: the clip moved", applyRecord(), moved, false, "", {} },
        { "Apply: the clip is on another track", applyRecord(), otherTrack, false, "", {} },
        { "Revert: Live plays the reverted copy",
          revertRecord(),
          playing (reverted),
          true,
          "reverted",
          reverted },
        { "Revert: Live kept the aligned Dub",
          revertRecord(),
          playing (aligned),
          true,
          "committed",
          aligned },
        { "Revert: Live plays the protected copy", revertRecord(), playing (copy), true, "recovered", copy },
        { "uncertain: Live kept its audio", uncertain, playing (source), true, "prepared", source },
        { "uncertain: the aligned file is not known to it", uncertain, playing (aligned), false, "", {} },
        { "a settled record is left alone", settledAlready, playing (source), false, "", {} },
    };

    for (const auto& c : cases)
    {
        const auto verdict = RecordSettlement::settle (c.record, c.clip);
        EXPECT_EQ (verdict.settled, c.settled) << c.name << ": " << verdict.reason;
        // A reason is expected for settled and unsettled verdicts alike, so a caller can report
        // either one.
        EXPECT_FALSE (verdict.reason.isEmpty()) << c.name;

        if (! c.settled)
        {
            // An undecided verdict hands the record back with its state and pending path intact,
            // so that it can be settled later. The checks further down hold for decided rows only,
            // hence the continue.
            EXPECT_EQ (verdict.record.state, c.record.state) << c.name << ": the record is as it was";
            EXPECT_EQ (verdict.record.pendingPath, c.record.pendingPath) << c.name;
            continue;
        }

        EXPECT_EQ (verdict.record.stateWord(), c.state) << c.name;
        EXPECT_EQ (juce::File (verdict.record.activePath), c.activeFile) << c.name;
        // The path alone is not enough: the facts stored with it must describe the file now on
        // disk, or the next check of the active file would fail.
        EXPECT_TRUE (AudioFileFacts::stillMatches (c.activeFile, verdict.record.active)) << c.name;
        EXPECT_TRUE (verdict.record.pendingPath.isEmpty()) << c.name;
        // Path and facts of the pending file go together. A settled record that kept either would
        // still look as if Live owed an answer.
        EXPECT_EQ (verdict.record.pending, AudioFileFacts()) << c.name;
        EXPECT_EQ (verdict.record.preparedPath, c.record.preparedPath)
            << c.name << ": the protected copy is kept";
        EXPECT_EQ (verdict.record.prepared, c.record.prepared) << c.name;
        EXPECT_EQ (verdict.record.operationId, c.record.operationId) << c.name;
    }
}

TEST_F (RecordSettlementTest, AFileThatChangedSinceTheRecordSignedItDecidesNothing)
{
    const auto record = applyRecord();
    // The new tone lasts 1.5 s instead of 1 s under the same path. The clip still names the
    // pending file, but the facts signed in the record no longer match it.
    writeTone (aligned, 8000.0, 1.5, 0.3f);

    const auto verdict = RecordSettlement::settle (record, playing (aligned));
    EXPECT_FALSE (verdict.settled);
    EXPECT_EQ (verdict.record.state, orvantide::records::RecordState::pendingCommit);

    // The same record is used again, now with its protected copy missing. The deletion is asserted
    // because the next check would prove nothing with the file still there.
    ASSERT_TRUE (copy.deleteFile());
    EXPECT_FALSE (RecordSettlement::settle (record, playing (copy)).settled)
        << "a protected copy that is gone";
}

TEST_F (RecordSettlementTest, LivePlayingACopyOfTheAlignedDubMakesTheCopyActive)
{
    // Live took the aligned file into its project: the clip names ours, and plays its copy.
    const auto inProject = audio.getChildFile ("Project").getChildFile ("aligned-copy.wav");
    writeTone (inProject, 8000.0, 1.0, 0.3f);
    auto now = playing (aligned);
    // The clip now carries two paths: the aligned file the record knows, which identifies the
    // operation, and the file Live really plays, which becomes the active one.
    now.liveFilePath = inProject.getFullPathName();

    const auto verdict = RecordSettlement::settle (applyRecord(), now);
    ASSERT_TRUE (verdict.settled) << verdict.reason;
    EXPECT_EQ (verdict.record.state, orvantide::records::RecordState::committed);
    EXPECT_EQ (juce::File (verdict.record.activePath), inProject);
    EXPECT_TRUE (AudioFileFacts::stillMatches (inProject, verdict.record.active));
}
} // namespace
