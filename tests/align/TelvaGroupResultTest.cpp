// Live's answers for a group of Dubs that did not all go through: the group stopped at its first
// Dub before changing any clip, or it stopped part way. Each answer says in the user's words what
// happened, which Dub it was about and what to press next, and the records say the same.

#include "align/TelvaWorkflowFixture.h"
#include "records/GroupRecord.h"
#include "messages/FormatMessage.h"
#include "records/RecoveryRecord.h"

using namespace orvtest::telva;

namespace
{
// At 33 characters the name fits whole in some messages and is cut in others to its first 27
// characters and an ellipsis, so the expected texts below cover both forms.
constexpr const char* longName = "Third take of the chorus, doubled"; // 33 characters

// Holds a Guide and two Dubs, aligned in SetUp, and plays Live's part by hand: apply() or revert()
// starts an operation, then report() or settle() sends Live's answer for one Dub. The answers
// carry the operation id that the last apply() or revert() stored.
class TelvaGroupResultTest : public TelvaBuiltInRunTest
{
protected:
    void SetUp() override
    {
        // Every Dub comes back moved, so each one goes into Live.
        engineCall = [] (const engine::AlignRequest& request, const BuiltInAlignAdapter::Cancel*)
        {
            // The outcome below carries only a state, so the aligned audio has to be written to
            // the requested output path here.
            writeTone (juce::File (juce::String::fromUTF8 (request.outputPath.c_str())), 8000.0, 1.0, 0.3f);
            engine::AlignOutcome outcome;
            outcome.state = engine::OutcomeState::aligned;
            return outcome;
        };

        // Dub 1 is list.dub ("Double") and Dub 2 is list.extraDubs[0] (longName); the expected
        // messages depend on this order.
        list = listOf (clipOf ("Lead", take ("guide.wav", 8000.0), 0, 0.0, 4.0),
                       { clipOf ("Double", take ("dub.wav", 8000.0), 1, 0.0, 4.0),
                         clipOf (longName, take ("dub-3.wav", 8000.0), 2, 0.0, 4.0) },
                       8000.0);

        for (auto* clip : { &list.dub, &list.extraDubs[0] })
            clip->isArrangement = clip->stateCaptured = true;

        juce::String error;
        ASSERT_TRUE (telva().prepareAlignWorkingAudio (list, error)) << error;
        ASSERT_TRUE (telva().ensureSharedArrangementWindow (list, error)) << error;
        // The adapter has to exist before an integration can be selected on it, and the gate has
        // to be taken for aligning before align() runs.
        ASSERT_TRUE (telva().createAlignAdapter (makeBuiltInIntegration()));
        telva().alignAdapter()->selectIntegration (makeBuiltInIntegration(), error);
        ASSERT_TRUE (gate.begin (AlignOperationGate::aligning, "align-1", operationId, error));
        ASSERT_TRUE (align (list)->ok);
    }

    /** The group Apply; the replacements Live is asked for. */
    std::vector<orvantide::bridge::ReplacementEntry> apply()
    {
        AlignApplyStep step;
        step.list = list;
        // At 240 beats per minute a beat lasts 0.25 s, so a 4-beat clip lasts 1 s.
        step.tempo = 240.0;
        step.requestId = "commit-1";
        step.job = std::make_shared<CommitJob>();
        juce::String error;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // can't be used in a function that returns one. The gate must be free again after SetUp's
        // alignment for this begin to succeed.
        EXPECT_TRUE (
            gate.begin (AlignOperationGate::committing, step.requestId, step.job->operationId, error));
        telva().continueAlignApply (step);
        EXPECT_TRUE (step.job->ok) << step.job->error;
        operation = step.job->operationId;
        return step.job->replacements;
    }

    orvantide::bridge::CommandResponse revert()
    {
        orvantide::bridge::CommandRequest request;
        request.id = "revert-1";
        request.cmd = "revert";
        request.lifecycleId = "life-1";
        orvantide::bridge::CommandResponse reply;
        telva().revertPreparedDubs (request, list, reply);
        // Replaces the Apply's id, so answers sent from here on belong to the Revert.
        operation = reply.operationId;
        return reply;
    }

    // Any number above 1 gives the second Dub, which is right only for this fixture's list of two.
    const orvantide::bridge::LiveClip& clipOfDub (int dub) const
    {
        return dub <= 1 ? list.dub : list.extraDubs[0];
    }

    /** Live's report on a Dub: done and playing the file, or left alone. */
    orvantide::bridge::CommandResponse report (int dub, const juce::String& playing, bool done, bool revertIt)
    {
        auto request = baseRequest (dub);
        request.operationOk = done;
        // A Dub that isn't done is reported as unchanged, never as recovered or stopped before the
        // change; tests that need those flags set them on a baseRequest() themselves.
        request.unchanged = ! done;
        request.clip.filePath = playing;
        return settle (request, revertIt);
    }

    // Starts from the clip as the list holds it and leaves the outcome flags unset; the caller
    // says what Live did and which file the clip plays.
    orvantide::bridge::CommandRequest baseRequest (int dub) const
    {
        orvantide::bridge::CommandRequest request;
        request.id = "result-" + juce::String (dub);
        request.operationId = operation;
        request.dubNumber = dub;
        request.resultProvided = true;
        request.clip = clipOfDub (dub);
        return request;
    }

    orvantide::bridge::CommandResponse settle (const orvantide::bridge::CommandRequest& request,
                                               bool revertIt)
    {
        orvantide::bridge::CommandResponse reply;
        // The macro takes reply.ok by reference and compares it after the call has filled the
        // reply, so this checks that the returned value and the reply agree.
        EXPECT_EQ (telva().finishReplacementResult (request, list, revertIt, reply), reply.ok);
        return reply;
    }

    // Parses the record from disk at every call, so it shows what was saved and not what the
    // workflow holds in memory.
    juce::String stateOf (int dub)
    {
        RecoveryRecord record;
        juce::String error;
        EXPECT_EQ (RecoveryRecord::parse (telva().alignRecoveryFile (list, dub), record, error),
                   RecoveryRecord::valid)
            << error;
        return record.stateWord();
    }

    juce::String groupState()
    {
        // One group.json serves the whole group and lies beside Dub 1's recovery record.
        GroupRecord group;
        juce::String error;
        GroupRecord::read (telva().alignRecoveryFile (list, 1).getSiblingFile ("group.json"), group, error);
        return group.state;
    }

    orvantide::bridge::LiveSession list;
    juce::String operation;
};

TEST_F (TelvaGroupResultTest, AGroupThatStoppedAtItsFirstDubSaysWhichDubChangedAndWhatToDo)
{
    struct Case
    {
        bool revertIt;
        bool forLength;
        const char* text;
    };

    // The Dub Live names is clamped to the list: 5 of 2 is the last, Dub 2.
    const Case cases[] = {
        { false,
          false,
          "Third take of the chorus, doubled changed after you added it. Your audio is safe. Nothing in Live "
          "was changed. Add it again, then press Apply." },
        { false,
          true,
          "Third take of the chorus, d\xe2\x80\xa6: its clip has empty space with no audio. Trim it to the "
          "audio, then press Apply. Nothing in Live changed." },
        { true,
          false,
          "Third take of the chorus, doubled changed after Apply: moved, or undone in Live. Nothing was "
          "changed. If you moved it, move it back, then press Revert." },
    };

    // The Revert case has to stay last: the loop breaks after it, and the cleanup at the end is
    // run only for Apply cases.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto replacements = apply();
        ASSERT_EQ (replacements.size(), 2u);
        // An Apply begins with Dub 1. A Revert takes the number from its first replacement, which
        // is Dub 2.
        auto firstOfRevert = 1;

        if (c.revertIt)
        {
            // Both Dubs must be committed first, or the Revert would have nothing to bring back.
            for (const auto& entry : replacements)
                ASSERT_TRUE (report (entry.dubNumber, entry.targetPath, true, false).ok);

            const auto reply = revert();
            ASSERT_TRUE (reply.ok) << reply.error;
            firstOfRevert = reply.replacements.front().dubNumber;
            EXPECT_EQ (firstOfRevert, 2) << "the last Dub first";
        }

        // Live stopped before the first clip: the clip it reports is not where the record put it.
        auto request = baseRequest (firstOfRevert);
        request.unchanged = request.stoppedBeforeChange = true;
        // The Dub that reports and the Dub that changed are separate: in the Apply cases the reply
        // keeps dubNumber 1, while 5 is clamped to 2 and the text names the second Dub.
        request.changedDub = 5;
        request.stoppedForLength = c.forLength;
        request.clip.startBeats += 2.0;
        const auto reply = settle (request, c.revertIt);

        EXPECT_FALSE (reply.ok);
        EXPECT_EQ (reply.state, "unchanged");
        EXPECT_EQ (reply.dubNumber, firstOfRevert);
        // The length text contains the UTF-8 bytes of an ellipsis, so it needs CharPointer_UTF8; a
        // plain char pointer is meant for ASCII.
        EXPECT_EQ (reply.error, juce::String (juce::CharPointer_UTF8 (c.text)));
        // The next case's apply() can begin only if the gate was released here.
        EXPECT_FALSE (gate.isBusy()) << "the group ended";
        EXPECT_EQ (groupState(), "stopped");
        EXPECT_EQ (stateOf (1), c.revertIt ? "committed" : "prepared") << "Dub 1 is as it was";
        EXPECT_EQ (stateOf (2), c.revertIt ? "committed" : "prepared");
        EXPECT_TRUE (host.runtimeLog.contains ("Live bridge: group stopped before any clip changed; "))
            << host.runtimeLog;

        // The next case starts over from the original Dubs.
        if (c.revertIt)
            break;

        for (int dub = 1; dub <= 2; ++dub)
        {
            RecoveryRecord record;
            juce::String error;
            // The record is read before it is deleted because it alone tells this test where the
            // protected copy lies.
            ASSERT_EQ (RecoveryRecord::parse (telva().alignRecoveryFile (list, dub), record, error),
                       RecoveryRecord::valid);
            telva().alignRecoveryFile (list, dub).deleteFile();
            juce::File (record.preparedPath).deleteFile();
        }
    }
}

TEST_F (TelvaGroupResultTest, AGroupThatStoppedPartWaySaysHowManyWentAndWhatBringsThemBack)
{
    const auto replacements = apply();
    ASSERT_EQ (replacements.size(), 2u);

    // Dub 1 goes in; Live then leaves Dub 2 on its original file.
    const auto first = report (1, replacements[0].targetPath, true, false);
    ASSERT_TRUE (first.ok) << first.error;
    EXPECT_EQ (first.message, "Applied 1 of 2 Dubs...");
    // Unlike the stop before any change, this answer leaves stoppedBeforeChange unset and comes
    // after Dub 1 was committed, so the result is "partial" and not "unchanged".
    const auto second = report (2, clipOfDub (2).filePath, false, false);

    EXPECT_FALSE (second.ok);
    EXPECT_EQ (second.state, "partial");
    EXPECT_EQ (second.dubNumber, 2);
    EXPECT_EQ (second.error,
               juce::String (
                   juce::CharPointer_UTF8 ("1 of 2 Dubs went in. Third take of the chorus, d\xe2\x80\xa6 was "
                                           "left as it was. Press Revert to bring back the 1.")));
    EXPECT_EQ (stateOf (1), "committed");
    // Dub 2 never became committed, which is why the Revert below lists one replacement and not
    // two.
    EXPECT_EQ (stateOf (2), "prepared");
    EXPECT_EQ (groupState(), "stopped");
    EXPECT_FALSE (gate.isBusy());

    // The Revert brings Dub 1 back; Live then leaves it on its aligned file.
    const auto back = revert();
    ASSERT_TRUE (back.ok) << back.error;
    ASSERT_EQ (back.replacements.size(), 1u) << "only the committed Dub";
    EXPECT_EQ (back.replacements[0].dubNumber, 1);
    // Not done, and still playing the aligned file: the Revert didn't reach this clip, so its
    // record must stay committed.
    const auto left = report (1, replacements[0].targetPath, false, true);
    EXPECT_FALSE (left.ok);
    EXPECT_EQ (
        left.error,
        "Double: "
            + orvantide::messages::formatMessage ("dub-revert-left-as-it-was", { { "clip", "Double" } }))
        << "a member that is the first one reported names its Dub";
    EXPECT_EQ (stateOf (1), "committed");
}

TEST_F (TelvaGroupResultTest, ARevertThatLiveCouldNotConfirmIsToldInTheRevertsWords)
{
    const auto replacements = apply();
    for (const auto& entry : replacements)
        ASSERT_TRUE (report (entry.dubNumber, entry.targetPath, true, false).ok);

    const auto reply = revert();
    ASSERT_TRUE (reply.ok) << reply.error;

    // Live says it put Dub 2's protected original back, with some clip settings lost.
    auto request = baseRequest (2);
    request.recovered = request.recoveryDegraded = true;
    // The Revert lists the last Dub first, so front() is Dub 2's entry and matches the request's
    // Dub number.
    request.clip.filePath = reply.replacements.front().backupPath;
    // The expected text still uses longName, which shows that the message doesn't take its name
    // from the clip Live reports.
    request.clip.name = "renamed";
    const auto result = settle (request, true);

    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.error,
               orvantide::messages::formatMessage ("dub-revert-settings-lost", { { "clip", longName } }));
    // The answer counts as failed, yet the record moves on from "committed", since the original
    // audio is back in the clip.
    EXPECT_EQ (stateOf (2), "recovered");
}
} // namespace
