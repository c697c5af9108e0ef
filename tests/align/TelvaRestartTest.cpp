// What a new run of the program makes of the TELVA work an earlier run left: a Dub whose Apply or
// Revert never heard Live's answer, a protected copy cut short, and the Guide set again. Each
// ends in an Apply and a Revert that go through.

#include "align/TelvaRestartFixture.h"

using namespace orvtest::telva;

namespace
{
class TelvaRestartCases : public TelvaRestartTest
{
protected:
    void SetUp() override
    {
        useMovingEngine();
        makeClips (1);
        startOnHome();
    }

    RecoveryRecord recordOf (int dubNumber)
    {
        RecoveryRecord record;
        juce::String error;
        EXPECT_EQ (RecoveryRecord::parse (telva().alignRecoveryFile (added, dubNumber), record, error),
                   RecoveryRecord::valid)
            << error;
        return record;
    }

    /** A new Apply and a new Revert with Live's answers, after which Live plays the Dub. */
    void applyAndRevertGoThrough()
    {
        const auto job = applyList ("commit-" + juce::String (++requests));
        ASSERT_TRUE (job->ok) << job->error;
        ASSERT_TRUE (liveReplaces (replacementsOf (*job), job->operationId, false));
        EXPECT_EQ (stateOf (1), "committed");

        const auto reply = revertList ("revert-" + juce::String (++requests));
        ASSERT_TRUE (reply.ok) << reply.error;
        ASSERT_TRUE (liveReplaces (reply.replacements, reply.operationId, true));
        EXPECT_EQ (stateOf (1), "reverted");

        juce::MemoryBlock back;
        ASSERT_TRUE (juce::File (live.plays (1)).loadFileAsData (back));
        EXPECT_TRUE (back == originals[1]) << "the Dub plays its own audio again";
    }
};

TEST_F (TelvaRestartCases, AnApplyThatNeverHeardLiveIsSettledFromWhatLivePlaysWhenTheDubIsSetAgain)
{
    struct Case
    {
        const char* name;
        bool liveTookIt;      // Live put the aligned Dub in before the program ended
        const char* settled;  // the record once the Dub is set again
        bool activeIsAligned; // its active file is the aligned Dub (else the clip's own file)
    };

    const Case cases[] = {
        { "the program ended before Live got the Apply", false, "prepared", false },
        { "Live put the aligned Dub in, its answer came too late", true, "committed", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startOnHome();
        const auto job = applyList ("commit-" + juce::String (++requests));
        ASSERT_TRUE (job->ok) << job->error;

        if (c.liveTookIt)
            live.replace (1, job->commitPath);

        // The program ends with the Apply answered; a new one starts on the same home.
        ASSERT_EQ (recordOf (1).state, orvantide::records::RecordState::pendingCommit);
        gate.end (job->operationId);
        startOnHome();

        const auto record = recordOf (1);
        EXPECT_EQ (record.stateWord(), c.settled);
        EXPECT_EQ (juce::File (record.activePath),
                   c.activeIsAligned ? juce::File (job->commitPath) : juce::File (added.dub.filePath));
        EXPECT_TRUE (record.pendingPath.isEmpty());
        EXPECT_FALSE (telva().alignRecordsUncertain (list)) << "nothing blocks Align, Apply or Revert";
        EXPECT_TRUE (host.runtimeLog.contains ("\nTELVA: settled the unfinished Apply of Double: "))
            << host.runtimeLog;

        applyAndRevertGoThrough();
    }
}

TEST_F (TelvaRestartCases, ARevertThatNeverHeardLiveIsSettledFromWhatLivePlaysWhenTheDubIsSetAgain)
{
    auto job = applyList ("commit-1");
    ASSERT_TRUE (job->ok) << job->error;
    ASSERT_TRUE (liveReplaces (replacementsOf (*job), job->operationId, false));

    // Live put the reverted copy in; the program ended before its answer was settled.
    const auto reply = revertList ("revert-1");
    ASSERT_TRUE (reply.ok) << reply.error;
    live.replace (1, reply.targetPath);
    gate.end (reply.operationId);
    startOnHome();

    EXPECT_EQ (stateOf (1), "reverted");
    EXPECT_EQ (juce::File (recordOf (1).activePath), juce::File (reply.targetPath));
    EXPECT_TRUE (host.runtimeLog.contains ("Live plays the reverted Dub")) << host.runtimeLog;
    applyAndRevertGoThrough();
}

TEST_F (TelvaRestartCases, ARecordThatCannotBeSettledKeepsEveryFileUntilTheClipIsBackWhereItWas)
{
    const auto job = applyList ("commit-1");
    ASSERT_TRUE (job->ok) << job->error;
    live.replace (1, job->commitPath);
    gate.end (job->operationId);
    const auto waiting = recordOf (1);

    // Meanwhile the user moved the clip in Live: where it is now, no record can tell.
    added.dub.startBeats = 8.0;
    startOnHome();

    EXPECT_EQ (recordOf (1).state, orvantide::records::RecordState::pendingCommit)
        << "nothing is decided on a guess";
    EXPECT_EQ (recordOf (1).pendingPath, waiting.pendingPath);
    EXPECT_TRUE (juce::File (waiting.pendingPath).existsAsFile());
    EXPECT_TRUE (juce::File (waiting.preparedPath).existsAsFile());
    EXPECT_TRUE (telva().alignRecordsUncertain (list)) << "Align, Apply and Revert are refused";
    EXPECT_TRUE (host.runtimeLog.contains ("stays unsettled: the clip is not where the record put it"))
        << host.runtimeLog;
    EXPECT_FALSE (applyList ("commit-2")->ok);

    // The way out the refusal names: the clip back where it was, then the Dub added again.
    added.dub.startBeats = 0.0;
    ASSERT_TRUE (setAgain (reportedList()).first);
    alignList();

    EXPECT_EQ (recordOf (1).state, orvantide::records::RecordState::committed);
    EXPECT_FALSE (telva().alignRecordsUncertain (list));
    applyAndRevertGoThrough();
}

TEST_F (TelvaRestartCases, AProtectedCopyLeftWithoutARecordIsReplacedNotInTheWay)
{
    // An Apply ended inside its copy: part of the Dub at the protected copy's name, no record.
    const auto copy = store.preparedDubFile ("s1", "life-1", ".wav");
    const auto dub = juce::File (added.dub.filePath);
    ASSERT_TRUE (copy.replaceWithData (originals[1].getData(), originals[1].getSize() / 3));
    ASSERT_FALSE (telva().alignRecoveryFile (added, 1).exists());

    const auto job = applyList ("commit-1");
    ASSERT_TRUE (job->ok) << job->error;
    EXPECT_TRUE (host.runtimeLog.contains ("replaced a protected copy that an unfinished Apply left behind"));
    juce::MemoryBlock kept;
    ASSERT_TRUE (copy.loadFileAsData (kept));
    EXPECT_TRUE (kept == originals[1]) << "the protected copy is the whole Dub";
    EXPECT_EQ (juce::File (recordOf (1).preparedPath), copy);
    EXPECT_TRUE (dub.existsAsFile());

    ASSERT_TRUE (liveReplaces (replacementsOf (*job), job->operationId, false));
    const auto reply = revertList ("revert-1");
    ASSERT_TRUE (reply.ok) << reply.error;
    ASSERT_TRUE (liveReplaces (reply.replacements, reply.operationId, true));
    EXPECT_EQ (stateOf (1), "reverted");
}

TEST_F (TelvaRestartCases, TheGuideSetAgainLetsTheUnfinishedRevertAndANewApplyGoThrough)
{
    // The first run was an hour ago (file times are kept to the second).
    ASSERT_TRUE (telva().guideFileFor (list).setLastModificationTime (juce::Time::getCurrentTime()
                                                                      - juce::RelativeTime::hours (1)));
    const auto job = applyList ("commit-1");
    ASSERT_TRUE (job->ok) << job->error;
    ASSERT_TRUE (liveReplaces (replacementsOf (*job), job->operationId, false));
    const auto guideBefore = recordOf (1).guide;

    // A Revert cut short before its record was written; a new run, and the same Guide and Dub
    // set again make the working Guide anew.
    startOnHome();
    const auto guideNow = AudioFileFacts::capture (telva().guideFileFor (list));
    EXPECT_NE (guideNow, guideBefore) << "the working Guide is a new file";
    EXPECT_EQ (recordOf (1).guide, guideNow) << "the record follows the Guide that was set again";
    EXPECT_TRUE (host.runtimeLog.contains ("the Guide was set again; the record of Double follows"))
        << host.runtimeLog;

    const auto reply = revertList ("revert-1");
    ASSERT_TRUE (reply.ok) << reply.error;
    ASSERT_TRUE (liveReplaces (reply.replacements, reply.operationId, true));
    EXPECT_EQ (stateOf (1), "reverted");

    // Set once more within this run: the next Apply is not blamed on the Guide either.
    ASSERT_TRUE (setAgain (reportedList()).first);
    alignList();
    applyAndRevertGoThrough();
}
} // namespace
