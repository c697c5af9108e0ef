// Group Apply and Revert of a multi-clip KIVO session: the engine's plan, its sliced render and
// Live's answers clip by clip, the group actions from Live over the KIVO workflow with their
// records and the KIVO Apply log, and the summary texts.

#include "tests/edit/groupcommit/GroupCommitFixture.h"

#include "edit/ApplyLog.h"
#include "edit/groupcommit/GroupCommitTypes.h"
#include "messages/FormatMessage.h"
#include "records/EditRecoveryStore.h"

#include <functional>

using namespace orvantide::edit;
using namespace orvantide::records;
using namespace orvtest::group;
using namespace std::chrono_literals;

namespace
{
using Answer = EditCommitController::LiveAnswer;

// Live's success answer for an entry. It repeats the entry's own file, start and length, because
// the tests expect an answer that matches what was handed over to settle the clip as verified. The
// same answer serves for Apply and Revert.
Answer verifiedAnswer (const GroupEntry& entry)
{
    Answer answer;
    answer.ok = true;
    answer.path = entry.outputFile;
    answer.start = entry.start;
    answer.length = entry.length;
    answer.warpOff = true;
    answer.oldClipDeleted = true;
    return answer;
}

// Live's refusal, which leaves the new clip unplaced. The flag decides how the group ends: with
// the old clip still there the outcome is known and the summary counts the clips, but with the old
// clip deleted the group ends as uncertain.
Answer unchangedAnswer (bool oldClipDeleted)
{
    Answer answer;
    answer.ok = false;
    answer.unchanged = true;
    answer.oldClipDeleted = oldClipDeleted;
    answer.message = "Live could not place the clip.";
    return answer;
}

// Drives a group through its steps in their required order: plan, render in slices, hand over. No
// Live is involved; the tests play its part by passing answers to handleGroupResult themselves.
struct GroupEngineTest : GroupCommitFixture
{
    /** Plans, renders and hands over the group; the hand-over's entries. */
    std::vector<GroupEntry> applyAll (const juce::String& operationId)
    {
        // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function
        // that returns void. A failed step therefore runs on and may return too few entries, so
        // the callers that index the result assert its size first.
        juce::String text;
        EXPECT_TRUE (engine.pieces().group.startGroupApply (operationId, text)) << text;
        EXPECT_TRUE (renderAll (text)) << text;
        GroupHandOver handOver;
        EXPECT_TRUE (engine.pieces().group.prepareApply (handOver, text)) << text;
        EXPECT_EQ (handOver.operationId, operationId);
        return handOver.entries;
    }

    // Runs the render slice by slice. continueGroupApply returns true while work is left; when it
    // returns false, an empty text means the render is complete and any other text is the reason
    // it stopped. A render still going after 60 seconds counts as failed.
    bool renderAll (juce::String& text)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            if (! engine.pieces().group.continueGroupApply (text))
                return text.isEmpty();

            // The message loop gets a turn between two slices, so work that is posted to the
            // message thread can run while the render goes on.
            orvtest::runMessageLoopFor (1ms);
        }

        return false;
    }
};
} // namespace

TEST_F (GroupEngineTest, ThreeChangedClipsRenderGoToLiveOneByOneAndGoBackLastClipFirst)
{
    openThreeClips (editorWithSignalCheck);
    changeEveryClip();

    // This first plan is only looked at. It has to be cancelled before applyAll, since a second
    // startGroupApply is refused while a group is running, and planning alone already counts as
    // running.
    juce::String planned;
    ASSERT_TRUE (engine.pieces().group.startGroupApply ("op-0", planned)) << planned;
    const auto plan = engine.pieces().group.groupState();
    EXPECT_EQ (plan.clips, 3);
    EXPECT_EQ (plan.rendered, 0);
    ASSERT_EQ (plan.tracks.size(), 3u) << "one row per track";
    EXPECT_EQ (plan.tracks[1].trackName, "Track 2");
    engine.pieces().group.cancelGroupCommit ("the test plans again");

    const auto entries = applyAll ("op-1");
    ASSERT_EQ (entries.size(), 3u);
    // Handing over does not end the group. It stays running, with three clips rendered and none
    // answered, until Live's answers have come in.
    EXPECT_TRUE (engine.pieces().group.isGroupRunning());
    EXPECT_EQ (engine.pieces().group.groupState().rendered, 3);
    EXPECT_EQ (engine.pieces().group.groupState().answered, 0);
    EXPECT_EQ (engine.pieces().group.lastGroupSummary().text,
               juce::String (juce::CharPointer_UTF8 ("Applying 3 clips\xe2\x80\xa6")));

    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        // Entry numbers start at 1 while the vector starts at 0, so entries[0] is clip "a" with
        // index 1. handleGroupResult takes the entry number, not the vector position.
        EXPECT_EQ (entries[i].index, static_cast<int> (i) + 1);
        EXPECT_EQ (entries[i].clipId, clipIds[i]);
        EXPECT_TRUE (juce::File (entries[i].outputFile).existsAsFile());
        EXPECT_EQ (entries[i].length, 48000);
    }

    // The log has one render line per clip, numbered within the group, and says which way the clip
    // was rendered. These clips go in song time; the warped clip further down is logged as a whole
    // file.
    const auto log = applyLog();
    EXPECT_TRUE (log.contains (" apply 1/3 a: render ")) << log;
    EXPECT_TRUE (log.contains (" apply 2/3 b: render ")) << log;
    EXPECT_TRUE (log.contains (" apply 3/3 c: render ")) << log;
    EXPECT_TRUE (log.contains (", song time\r\n"));
    EXPECT_TRUE (log.contains ("  signal a: timing kept")) << log;

    // "#2" answers first: the group still waits for the other two.
    std::vector<GroupEntry> settled;
    // finished turns true with the answer that settles the last open clip. Until then an accepted
    // answer returns true and leaves finished false, and settled holds what that answer settled.
    bool finished = false;
    juce::String text;
    ASSERT_TRUE (engine.pieces().group.handleGroupResult (
        "op-1", 2, verifiedAnswer (entries[1]), settled, finished, text))
        << text;
    EXPECT_FALSE (finished);
    ASSERT_EQ (settled.size(), 1u);
    EXPECT_EQ (settled[0].state, GroupEntry::verified);

    ASSERT_TRUE (engine.pieces().group.handleGroupResult (
        "op-1", 1, verifiedAnswer (entries[0]), settled, finished, text));
    // Clip 3 is still open here, but the operation id belongs to another group, so the answer is
    // refused. It must leave the running group as it was: the same answer under "op-1" is accepted
    // right after.
    EXPECT_FALSE (engine.pieces().group.handleGroupResult (
        "op-2", 3, verifiedAnswer (entries[2]), settled, finished, text));
    EXPECT_EQ (text, "No Apply or Revert is waiting for Live.");
    ASSERT_TRUE (engine.pieces().group.handleGroupResult (
        "op-1", 3, verifiedAnswer (entries[2]), settled, finished, text));
    EXPECT_TRUE (finished);
    EXPECT_EQ (text, "Applied 3 clips.");
    EXPECT_EQ (engine.pieces().group.lastGroupSummary().kind, groupAllApplied);
    EXPECT_FALSE (engine->isEngaged()) << "Live now plays the edit itself";
    // The same answer a second time finds no waiting group, so a repeated message from Live can't
    // settle a clip twice or reopen the group.
    EXPECT_FALSE (engine.pieces().group.handleGroupResult (
        "op-1", 3, verifiedAnswer (entries[2]), settled, finished, text));
    EXPECT_EQ (text, "No Apply or Revert is waiting for Live.");

    // The Revert hands the clips back last clip first.
    std::vector<GroupEntry> reverts;
    // The entries of a Revert are numbered in their own order: clip "c" was 3 in the Apply and is
    // 1 here. The answers below must therefore use the index of the Revert's entry.
    ASSERT_TRUE (engine.pieces().group.startGroupRevert ("rev-1", reverts, text)) << text;
    ASSERT_EQ (reverts.size(), 3u);
    EXPECT_EQ (reverts[0].clipId, "c");
    EXPECT_EQ (reverts[1].clipId, "b");
    EXPECT_EQ (reverts[2].clipId, "a");
    EXPECT_EQ (reverts[0].index, 1);

    // Each answer overwrites text, so what is left after the loop is the summary that came with
    // the last one.
    for (const auto& entry : reverts)
        ASSERT_TRUE (engine.pieces().group.handleGroupResult (
            "rev-1", entry.index, verifiedAnswer (entry), settled, finished, text))
            << text;

    EXPECT_EQ (text, "Reverted 3 clips.");
    // With the originals back in Live, the engine plays the edit again, the reverse of what
    // happened when the Apply finished.
    EXPECT_TRUE (engine->isEngaged());

    // Nothing applied is left: a second Revert has nothing to do.
    EXPECT_FALSE (engine.pieces().group.startGroupRevert ("rev-2", reverts, text));
    EXPECT_EQ (text, "There's no applied edit to revert in these clips.");
}

TEST_F (GroupEngineTest, AFailedAnswerStopsTheClipsAfterItAndTheSummarySaysHowManyChanged)
{
    openThreeClips (editorWithSignalCheck);
    changeEveryClip();

    // One round: some clips verified in order, then one failing answer. The failing clip's number
    // is verifiedFirst + 1.
    struct Case
    {
        int verifiedFirst;   // clips verified before the failing one
        bool oldClipDeleted; // Live's answer for the failing clip
        int kind;
        const char* summary;
    };

    // In the first row clip 1 fails, so clips 2 and 3 are never tried and nothing changed. In the
    // other two rows clips 1 and 2 are verified and clip 3 fails; they differ only in whether the
    // old clip is gone, which turns "2 of 3 applied" into an uncertain end.
    const Case cases[] = {
        { 0, false, groupNothingChanged, "Apply didn't change any clip." },
        { 2, false, groupSomeApplied, "Applied 2 of 3 clips. The rest were not changed." },
        { 2,
          true,
          groupUncertain,
          "Apply didn't finish. Check the clips in Live. 2 of 3 were changed and verified." },
    };

    int round = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.summary);
        // The rounds share one engine, so each has its own operation id: "op-1", "op-2" and
        // "op-3".
        const auto operation = "op-" + juce::String (++round);
        const auto entries = applyAll (operation);
        ASSERT_EQ (entries.size(), 3u);
        std::vector<GroupEntry> settled;
        bool finished = false;
        juce::String text;

        for (int i = 0; i < c.verifiedFirst; ++i)
            ASSERT_TRUE (engine.pieces().group.handleGroupResult (
                operation, i + 1, verifiedAnswer (entries[(size_t) i]), settled, finished, text));

        // The failing answer returns false and still finishes the group. No answers are needed for
        // the clips after it, as they are withdrawn in the same call.
        EXPECT_FALSE (engine.pieces().group.handleGroupResult (
            operation, c.verifiedFirst + 1, unchangedAnswer (c.oldClipDeleted), settled, finished, text));
        EXPECT_TRUE (finished);
        EXPECT_EQ (engine.pieces().group.lastGroupSummary().kind, c.kind);
        EXPECT_EQ (engine.pieces().group.lastGroupSummary().text, c.summary);

        // Every clip after the failing one was withdrawn.
        for (const auto& entry : settled)
        {
            // Only the first round has clips after the failing one: there verifiedFirst + 1 is 1,
            // and entries 2 and 3 must read notApplied. In the other rounds the failing clip is
            // the last.
            if (entry.index > c.verifiedFirst + 1)
            {
                EXPECT_EQ (entry.state, GroupEntry::notApplied);
            }
        }

        EXPECT_TRUE (applyLog().contains ("status: ")) << "the controller's failure is logged";

        // Put the verified clips back so that the next round starts from the originals.
        std::vector<GroupEntry> reverts;

        // The start is not asserted because it may rightly be refused: after the first round no
        // clip was applied, so there is nothing to revert.
        if (engine.pieces().group.startGroupRevert ("undo-" + operation, reverts, text))
            for (const auto& entry : reverts)
                engine.pieces().group.handleGroupResult (
                    "undo-" + operation, entry.index, verifiedAnswer (entry), settled, finished, text);

        engine->clearCommitState();
    }
}

TEST_F (GroupEngineTest, AGroupApplyOrRevertStartsOnlyInAnOpenMultiClipSessionWhileNoGroupRuns)
{
    // Apply and Revert share the same two start conditions, so both are wrapped in one signature
    // and run through the same checks.
    const std::function<bool (juce::String&)> starts[] = {
        [this] (juce::String& text) { return engine.pieces().group.startGroupApply ("op-x", text); },
        [this] (juce::String& text)
        {
            // The entries are thrown away, since a refused start is judged by its return value and
            // its text.
            std::vector<GroupEntry> copy;
            return engine.pieces().group.startGroupRevert ("rev-x", copy, text);
        }
    };

    // No session has been opened at this point, so both starts must refuse with the hint to choose
    // clips.
    for (const auto& start : starts)
    {
        juce::String text;
        EXPECT_FALSE (start (text));
        EXPECT_EQ (text, "Choose clips on the KIVO panel first.");
    }

    openThreeClips (editorWithSignalCheck);
    changeEveryClip();
    juce::String planned;
    // Planning is enough to block both starts. No slice has been rendered yet when the loop below
    // runs.
    ASSERT_TRUE (engine.pieces().group.startGroupApply ("op-1", planned)) << planned;

    for (const auto& start : starts)
    {
        juce::String text;
        EXPECT_FALSE (start (text));
        EXPECT_EQ (text, "An Apply or Revert is already running. Wait for it to finish.");
    }

    engine.pieces().group.cancelGroupCommit ("the test is done");
}

TEST_F (GroupEngineTest, AGroupThatNobodyChangedHasNothingToApplyAndAStoppedRenderLeavesNoFile)
{
    // The clips are opened without any edit, so their renders should match what Live plays
    // already.
    openThreeClips (editorWithSignalCheck);

    juce::String text;
    // The start is accepted although nothing was edited: whether a clip changed is found by
    // comparing its rendered audio, not by asking the editor beforehand. The entry count therefore
    // goes from 3 after planning to 0 after the render.
    ASSERT_TRUE (engine.pieces().group.startGroupApply ("op-1", text)) << text;
    EXPECT_EQ (engine.pieces().group.groupEntryCount(), 3);
    ASSERT_TRUE (renderAll (text)) << text;
    EXPECT_EQ (engine.pieces().group.groupEntryCount(), 0)
        << "the signal check withdrew every untouched clip";
    EXPECT_TRUE (applyLog().contains ("  signal a: untouched"));
    GroupHandOver handOver;
    // A render that ends without error can still leave nothing to hand over. prepareApply then
    // refuses with its own text, and no rendered file may stay behind.
    EXPECT_FALSE (engine.pieces().group.prepareApply (handOver, text));
    EXPECT_EQ (text, "No clip changed, so there is nothing to apply.");
    EXPECT_TRUE (committedFiles().isEmpty());

    // A render stopped half way: the requests are withdrawn and the rendered files deleted.
    changeEveryClip();
    ASSERT_TRUE (engine.pieces().group.startGroupApply ("op-2", text)) << text;

    // The return values are not looked at, because the cancel below must clean up however far
    // these three slices got.
    for (int i = 0; i < 3; ++i)
        engine.pieces().group.continueGroupApply (text);

    engine.pieces().group.cancelGroupCommit ("the test stopped it");
    // After a cancel a further slice returns false with a reason in text, which tells it apart
    // from a finished render, where text is empty.
    EXPECT_FALSE (engine.pieces().group.continueGroupApply (text));
    EXPECT_EQ (text, "No Apply is being prepared.");
    EXPECT_TRUE (committedFiles().isEmpty());
    EXPECT_TRUE (engine.pieces().group.startGroupApply ("op-3", text)) << "a new Apply may start: " << text;
}

TEST_F (GroupEngineTest, LiveThatNeverAnswersEndsTheGroupWithTheDeadlineText)
{
    openThreeClips (editorWithSignalCheck);
    changeEveryClip();
    const auto entries = applyAll ("op-1");
    ASSERT_EQ (entries.size(), 3u);

    std::vector<GroupEntry> given;
    // A deadline has no answer from Live to return its entries through, so they arrive by this
    // callback.
    engine.pieces().group.setGroupResultCallback ([&given] (const std::vector<GroupEntry>& e, bool)
                                                  { given = e; });
    // The time is passed in, so the test does not wait. 59 seconds after now the group is still
    // within its limit, and at 61 seconds it is over. The second to spare on both sides covers the
    // moment between the hand-over and reading the clock.
    const auto now = juce::Time::currentTimeMillis();
    EXPECT_FALSE (engine.pieces().group.checkGroupDeadline (now + 59000));
    EXPECT_TRUE (engine.pieces().group.checkGroupDeadline (now + 61000));
    EXPECT_EQ (given.size(), 3u);
    // k is the number of clips verified so far, none here, and n is the size of the group.
    EXPECT_EQ (engine.pieces().group.lastGroupSummary().text,
               orvantide::messages::formatMessage ("apply-deadline", { { "k", "0" }, { "n", "3" } }));

    // A late success still settles its clip.
    std::vector<GroupEntry> settled;
    bool finished = false;
    juce::String text;
    // A group ended by its deadline still takes answers for its own operation id, unlike a group
    // whose clips were all answered, which refuses them. Live may have placed the clip after the
    // limit, and then the record must say so.
    EXPECT_TRUE (engine.pieces().group.handleGroupResult (
        "op-1", 1, verifiedAnswer (entries[0]), settled, finished, text))
        << text;
    ASSERT_EQ (settled.size(), 1u);
    EXPECT_EQ (settled[0].state, GroupEntry::verified);
}

//==============================================================================
// The summary texts

TEST (GroupSummaryText, EachMixOfOutcomesHasItsSentence)
{
    // Builds entries from bare state numbers, named "Take 1", "Take 2" and so on, all on one
    // track. skips may be shorter than states; the entries past its end keep their default skip
    // reason.
    const auto entriesOf = [] (std::vector<int> states, const juce::StringArray& skips = {})
    {
        std::vector<GroupEntry> entries;

        for (std::size_t i = 0; i < states.size(); ++i)
        {
            GroupEntry entry;
            entry.index = static_cast<int> (i) + 1;
            entry.clipName = "Take " + juce::String ((int) i + 1);
            entry.trackName = "Vocal";
            entry.state = states[i];

            if ((int) i < skips.size())
                entry.skipReason = skips[(int) i];

            entries.push_back (entry);
        }

        return entries;
    };

    // A group's final states and the summary they must give. In these rows state 1 counts as
    // changed and verified, state 2 as not changed, and a single 3 makes the whole group
    // uncertain.
    struct Case
    {
        std::vector<int> states;
        bool revert;
        juce::StringArray skips;
        int kind;
        juce::String start; // the text begins so
    };

    // The same states read differently once a skip reason is given. { 1, 2, 2 } in a Revert says
    // that the rest were not changed, while { 1, 2 } with "frozen" on the second clip says that
    // one was left as it is and goes on to explain why.
    const Case cases[] = {
        { { 1, 1, 1 }, false, {}, groupAllApplied, "Applied 3 clips." },
        { { 1 }, true, {}, groupAllReverted, "Reverted 1 clip." },
        { { 1, 2, 2 }, true, {}, groupSomeReverted, "Reverted 1 of 3 clips. The rest were not changed." },
        { { 2, 2 }, false, {}, groupNothingChanged, "Apply didn't change any clip." },
        { { 1, 3 },
          true,
          {},
          groupUncertain,
          "Revert didn't finish. Check the clips in Live. 1 of 2 were changed and verified." },
        { { 1, 2 },
          true,
          { "", "frozen" },
          groupSomeReverted,
          "1 of 2 clips went back. One was left as it is:" },
        { { 2, 2 }, true, { "loops", "loops" }, groupNothingChanged, "None of the 2 clips went back:" },
        { {}, false, {}, groupNone, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start);
        const auto summary = summariseGroupEntries (entriesOf (c.states, c.skips), c.revert, false, {});
        EXPECT_EQ (summary.kind, c.kind);
        // Only the beginning is compared, since the sentences that end in a colon are followed by
        // the reasons.
        EXPECT_TRUE (summary.text.startsWith (c.start)) << summary.text;
        // The total counts the entries in whatever state they ended, the skipped ones included.
        EXPECT_EQ (summary.total, static_cast<int> (c.states.size()));
    }

    // A reason nobody knows reads as the length reason; two clips share one line.
    EXPECT_EQ (describeSkipReason ("", { "Take 1" }, "Vocal", {}),
               orvantide::messages::formatMessage ("revert-skipped-length",
                                                   { { "clip", "Take 1" }, { "track", "Vocal" } }));
    // The line names the first clip and counts the others: two names give "Take 1 and 1 more
    // clip".
    EXPECT_TRUE (describeSkipReason ("loops", { "Take 1", "Take 2" }, "Vocal", {})
                     .contains ("Take 1 and 1 more clip"));

    // The count goes after the first sentence of a failure in a group.
    const auto text = groupFailureText (EditActionMessage::plain ("Live refused it. Try again."),
                                        "Live refused it. Try again.",
                                        false,
                                        "Take 3",
                                        2,
                                        3);
    EXPECT_EQ (text, "Live refused it. 2 of 3 clips were applied. Try again.");
    // The first argument chooses the wording for a Revert, so the count says "reverted" where the
    // Apply text above says "applied".
    EXPECT_TRUE (didntFinishMessage (true, "Take 3", 2, 3).contains (" 2 of 3 clips were reverted. "));
}

// Checks the log file alone, without an engine or a session.
TEST (ApplyLog, EveryAppendKeepsTheSizeRuleAndEndsItsLineWithCrLf)
{
    orvtest::TemporaryFolder temporary;
    const juce::File folder (temporary.path());
    ASSERT_TRUE (appendApplyLogLine (folder, "first"));
    EXPECT_EQ (applyLogFile (folder).loadFileAsString(), "first\r\n");

    // This one line of 300,000 characters is already over the limit of 262,144 bytes. The next
    // append must start the file again, so neither this line nor "first" is left, and "after"
    // stands alone.
    const auto big = juce::String::repeatedString ("x", 300000);
    ASSERT_TRUE (appendApplyLogLine (folder, big));
    ASSERT_TRUE (appendApplyLogLine (folder, "after"));
    EXPECT_EQ (applyLogFile (folder).loadFileAsString(), "after\r\n")
        << "a log over 262,144 bytes starts again";

    // A line break inside the message becomes a space, so one append stays one line in the log.
    EXPECT_TRUE (appendApplyLogLine (folder, "two\nlines"));
    EXPECT_TRUE (applyLogFile (folder).loadFileAsString().endsWith ("two lines\r\n"));
    // Without a folder there is nowhere to write, and the append reports that by returning false.
    EXPECT_FALSE (appendApplyLogLine ({}, "nowhere"));
}

TEST_F (GroupEngineTest, AWarpedClipWhoseNotesStayGoesToLiveAsACopyOfItsRecordingWithTheEditInIt)
{
    // A warped clip: its working copy is its recording as Live plays it from the start.
    auto warped = clip ("w", 0, 4.0);
    // The recording is a byte copy of the working copy. That makes the comparison at the end
    // possible: an edit that leaves the samples alone must give a file equal to this one.
    warped.recordingFile = folder().getChildFile ("audio").getChildFile ("w-recording.wav");
    ASSERT_TRUE (warped.preparedFile.copyFileTo (warped.recordingFile));
    warped.warpMarkers = { { 0.0, 1.0, 2.0, 1.0 } };
    warped.warpRoute = "{\"markers\":1}";
    warped.offsetSeconds = 0.0;

    EditModule::MultiSessionSpec spec;
    spec.sessionId = "set";
    spec.requestId = "open-w";
    spec.editorFile = orvtest::testEditorBundle();
    spec.editorId = "integration.synchroarts.repitch.vst3";
    spec.tempo = 120.0;
    spec.sampleRate = 48000.0;
    spec.liveSampleRate = 48000.0;
    spec.signatureNumerator = 4;
    spec.signatureDenominator = 4;
    spec.sameMajorMinorAccepted = true; // the skip option: a render that keeps the notes goes whole-file
    spec.clips = { warped };

    // A fatal assertion inside a helper leaves only the helper. This wrapper ends the test as
    // well, so nothing below runs on a session that failed to open.
    ASSERT_NO_FATAL_FAILURE (orvtest::openSelection (engine.pieces(), spec));
    // Taken once the recording has its place in the audio folder and before anything is rendered,
    // so that the check at the end compares with the state before the Apply.
    originals = snapshotAudio();

    // The edit on the clip's modification, which the whole-source render plays too.
    auto& control = orvtest::testEditorControl();

    for (int i = 0; i < control.playbackRegionCount(); ++i)
        control.editRegionNotes (control.playbackRegionRef (i), 0.0, 100.0);

    engine.pieces().host.pumpModelUpdates();

    // The copy must fit on the disk with 256 MiB to spare, or nothing is rendered.
    engine.pieces().group.routeBWorkers().freeSpace = [] (const juce::File&)
    { return std::int64_t (100) * 1048576; };
    juce::String refusal;
    // The disk is checked when the Apply starts, before any slice is rendered. The refused start
    // leaves no group running, so "op-w" can start below without a cancel.
    EXPECT_FALSE (engine.pieces().group.startGroupApply ("op-full", refusal));
    EXPECT_TRUE (refusal.contains ("it needs 257 MB, and 100 MB is free")) << refusal;
    EXPECT_TRUE (applyLog().contains ("apply refused before rendering: ")) << applyLog();
    // The made-up disk size has to go before the real Apply, which would be refused by it as well.
    engine.pieces().group.routeBWorkers().freeSpace = nullptr;

    const auto entries = applyAll ("op-w");
    ASSERT_EQ (entries.size(), 1u) << applyLog();
    const auto log = applyLog();
    EXPECT_TRUE (log.contains (" apply 1/1 w: render ")) << log;
    EXPECT_TRUE (log.contains (", whole file\r\n")) << log;
    EXPECT_TRUE (log.contains ("  write ok ")) << log;
    // The entry is marked as windowed and carries the clip's own warp route unchanged, as the copy
    // keeps the timing of the recording.
    EXPECT_TRUE (entries[0].windowed);
    EXPECT_EQ (entries[0].windowWarp, warped.warpRoute);

    // The copy has the recording's layout with the render written over its span; the recording
    // itself is untouched.
    const juce::File copy (entries[0].outputFile);
    EXPECT_EQ (copy.getFileExtension(), ".wav");
    // The size must match exactly: the render replaces samples in place and adds nothing to the
    // file.
    EXPECT_EQ (copy.getSize(), warped.recordingFile.getSize());
    juce::MemoryBlock copyBytes, recordingBytes;
    ASSERT_TRUE (copy.loadFileAsData (copyBytes));
    ASSERT_TRUE (warped.recordingFile.loadFileAsData (recordingBytes));
    EXPECT_TRUE (copyBytes == recordingBytes) << "the test editor's note edit leaves the samples as they "
                                                 "were, so the copy, header and all, is the recording";
    EXPECT_FALSE (partFileOf (copy).exists()) << "the part render is gone";
    expectOriginalsIntact();
}
