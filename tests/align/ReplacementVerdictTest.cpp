// What Live's answer to an Apply or Revert of one Dub means: one answer that verifies, and a
// table of changes to it (the answer, the clip Live reports, the files, the place in a group)
// with the verdict each one gets.

#include "align/ReplacementVerdict.h"
#include "messages/FormatMessage.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvantide;
using namespace orvantide::align;
using orvantide::messages::formatMessage;
using orvantide::records::AudioFileFacts;
using orvantide::records::RecoveryRecord;
using Outcome = ReplacementVerdict::Outcome;

namespace
{
// Builds facts without touching the disk. The second value follows the frame count, so 100 frames
// give 1100 and 101 give 1101, and facts with different counts differ in more than one field.
AudioFileFacts factsOf (const juce::String& path, int64_t frames)
{
    return { path, 1000 + frames, 5, 48000.0, 24, 2, frames };
}

/** Everything the verdict is given. */
struct Answer
{
    RecoveryRecord record;
    bridge::CommandRequest request;
    bridge::LiveSession list;
    bool revert = false;
    // Left at its default for an operation on a single Dub; inGroup fills it for a group.
    ReplacementVerdict::Position position;
    ReplacementVerdict::Files files;
};

// The clip's live path starts equal to its file path, as for a clip that has not been replaced
// yet. The gain is left at its default, so rows that set one create a difference from the
// snapshot.
bridge::LiveClip dubClip (const juce::String& name, int trackIndex)
{
    bridge::LiveClip clip;
    clip.name = name;
    clip.track = "Track " + juce::String (trackIndex);
    clip.trackIndex = trackIndex;
    clip.filePath = "/set/Samples/" + name + ".wav";
    clip.liveClipPath = clip.filePath;
    clip.startBeats = 8.0;
    clip.lengthBeats = 4.0;
    clip.isArrangement = clip.stateCaptured = true;
    clip.color = 5;
    return clip;
}

/** An Apply of Dub 1 ("Lead take") that Live carried out: the clip plays the aligned file. */
Answer verifiedApply()
{
    // Everything below is taken from one clip in the list, so the record, the snapshot and the
    // answer agree on name, track and place. Each row of the table then breaks as little of that
    // agreement as it needs.
    Answer answer;
    answer.list.hasGuide = answer.list.hasDub = true;
    answer.list.dub = dubClip ("Lead take", 1);
    // Dubs are numbered from 1 across the list: Lead take is 1, Harmony 2, and the long name 3.
    // The last is long enough to be shortened in messages.
    answer.list.extraDubs = { dubClip ("Harmony", 2),
                              dubClip ("A very long name for the third Dub take", 3) };

    auto& record = answer.record;
    const auto& clip = answer.list.dub;
    record.state = orvantide::records::RecordState::pendingCommit;
    record.operationId = "op-1";
    record.trackName = clip.track;
    record.trackIndex = clip.trackIndex;
    record.startBeats = clip.startBeats;
    record.lengthBeats = clip.lengthBeats;
    record.clipSnapshot = clip;
    record.preparedPath = "/data/prepared-dub.wav";
    // The original and its protected copy have 100 frames and the aligned file 101, so a verdict
    // that carries the wrong facts shows up.
    record.prepared = factsOf (record.preparedPath, 100);
    record.activePath = clip.filePath;
    record.active = record.source = factsOf (record.activePath, 100);
    record.pendingPath = "/set/Samples/Imported/aligned-1.wav";
    record.pending = factsOf (record.pendingPath, 101);

    auto& request = answer.request;
    request.operationId = "op-1";
    request.resultProvided = request.operationOk = true;
    // The reported clip is the snapshot with one change, the file it plays. That is what a
    // replacement that went in looks like.
    request.clip = clip;
    request.clip.filePath = record.pendingPath;

    // The verdict reads no files itself. These flags stand for what was found on disk, and the
    // rows set them to match the story they tell.
    answer.files.clipPlaysPending = answer.files.pendingIntact = true;
    return answer;
}

/** Live reports the clip left on the file it played before. */
void leftOnActive (Answer& a)
{
    // Takes the path from the record, so a row that wants another active file has to set it before
    // calling this. The facts are cleared first, as the ones left from the verified Apply would
    // say that the aligned Dub plays.
    a.request.operationOk = false;
    a.request.unchanged = true;
    a.request.clip.filePath = a.record.activePath;
    a.files = {};
    a.files.clipPlaysActive = a.files.activeIntact = true;
}

/** Live reports it put the protected original back. */
void putBackOriginal (Answer& a)
{
    // The operation counts as failed even though the clip is in order again: what was asked for
    // did not happen. Clearing the facts drops the claim that the aligned Dub plays.
    a.request.operationOk = false;
    a.request.recovered = true;
    a.request.clip.filePath = a.record.preparedPath;
    a.files = {};
    a.files.clipPlaysPrepared = a.files.preparedIntact = true;
}

void inGroup (Answer& a, int member, size_t cursor)
{
    // The member counts from 1 and the cursor from 0, so the cursor is also the number of Dubs
    // already done. The group has three Dubs throughout. Nothing else is touched, so this can
    // follow another edit.
    a.position = { member, cursor, 3 };
    a.request.dubNumber = member;
}

void stoppedAtFirst (Answer& a, int changedDub)
{
    // Puts the group at its first member, with nothing done yet. A row that wants a later place
    // calls inGroup again afterwards.
    inGroup (a, 1, 0);
    a.request.operationOk = false;
    a.request.unchanged = a.request.stoppedBeforeChange = true;
    // The Dub that caused the stop, which need not be the one the answer is about. Zero names
    // none.
    a.request.changedDub = changedDub;
    // No file facts are given, so the verdict has to rest on Live's word that it stopped before
    // changing anything.
    a.files = {};
}

using Edit = std::function<void (Answer&)>;

// One change to the verified Apply and everything the verdict should then say. The edit receives a
// fresh answer each time, so rows do not depend on their order.
struct Row
{
    const char* label;
    Edit edit;
    Outcome outcome;
    juce::String state;
    juce::String text;
    /** Checked only where the verdict settles the file Live plays. */
    juce::String activePath = {};
    // Compared in every row, so leaving it empty states that the verdict gives no answer state.
    juce::String answerState = {};
};

juce::String message (const char* code, const juce::String& clip, const juce::String& action = {})
{
    // Messages that name no action are built without that argument, and not with an empty one.
    if (action.isNotEmpty())
        return formatMessage (code, { { "action", action }, { "clip", clip } });

    return formatMessage (code, { { "clip", clip } });
}

// Has to stay equal to the pending path in verifiedApply, as the one below has to match its
// prepared path.
const juce::String aligned = "/set/Samples/Imported/aligned-1.wav";
const juce::String prepared = "/data/prepared-dub.wav";
// The third Dub's name has 39 characters. In messages it is cut to 27 and closed with an ellipsis.
const juce::String longLabel =
    juce::String ("A very long name for the th") + juce::String::charToString ((juce::juce_wchar) 0x2026);
} // namespace

TEST (ReplacementVerdictTest, EachAnswerGetsItsVerdict)
{
    // The rows go from full success through a clip left alone and a clip put back to the reports
    // of a group. Within each part a clear case comes first and is followed by ones that lack a
    // single piece of evidence.
    const std::vector<Row> rows{
        // Live plays what it was asked to.
        { "the aligned Dub plays",
          [] (Answer&) {},
          Outcome::verified,
          "committed",
          "Applied. The aligned Dub is in Live.",
          aligned,
          "committed" },
        { "the reverted copy plays",
          [] (Answer& a) { a.revert = true; },
          Outcome::verified,
          "reverted",
          "Originals are back.",
          aligned,
          "reverted" },
        { "Live plays its own copy of the aligned Dub",
          [] (Answer& a)
          {
              // The answer and the facts must name the same copy. The active path then becomes
              // that copy and not the file Live was given.
              a.request.clip.liveFilePath = "/set/Samples/Processed/aligned-1 copy.wav";
              a.files.liveCopy = factsOf (a.request.clip.liveFilePath, 101);
          },
          Outcome::verified,
          "committed",
          "Applied. The aligned Dub is in Live.",
          "/set/Samples/Processed/aligned-1 copy.wav",
          "committed" },
        { "the aligned Dub changed, but the clip plays a readable file where it belongs",
          [] (Answer& a)
          {
              // The file no longer matches what was signed, but the clip sits where it belongs and
              // its file can be read, which is enough. The next row leaves out the readable file
              // and ends as uncertain.
              a.files.pendingIntact = false;
              a.files.clipFile = factsOf (a.request.clip.filePath, 101);
          },
          Outcome::verified,
          "committed",
          "Applied. The aligned Dub is in Live.",
          aligned,
          "committed" },
        { "the aligned Dub changed and the clip's file reads as nothing",
          [] (Answer& a) { a.files.pendingIntact = false; },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Lead take", "Apply") },
        { "the clip was renamed",
          [] (Answer& a)
          {
              // Readable facts do not help here: with another name, the clip can no longer be
              // taken for the one in the record.
              a.request.clip.name = "Other";
              a.files.clipFile = factsOf (a.request.clip.filePath, 101);
          },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Lead take", "Apply") },
        { "the clip moved by a beat",
          [] (Answer& a) { a.request.clip.startBeats += 1.0; },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Lead take", "Apply") },
        { "Live reported a failure while the clip plays the aligned Dub",
          [] (Answer& a) { a.request.operationOk = false; },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Lead take", "Apply") },
        { "a Revert that Live could not confirm",
          [] (Answer& a)
          {
              // Here the clip plays the pending file and the file is intact, yet without a result
              // from Live this proves nothing. The message names the action that was asked for.
              a.revert = true;
              a.request.resultProvided = false;
          },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Lead take", "Revert") },

        // Live left the clip as it was.
        { "left on its source",
          leftOnActive,
          Outcome::leftAsItWas,
          "prepared",
          message ("dub-left-as-it-was", "Lead take") },
        { "left on the protected original",
          [] (Answer& a)
          {
              leftOnActive (a);
              // The outcome is the same as on the source, but the state is "reverted": the file
              // the clip was left on is the protected original, not the one it was added with.
              a.files.activeIsPrepared = true;
          },
          Outcome::leftAsItWas,
          "reverted",
          message ("dub-left-as-it-was", "Lead take") },
        { "a Revert left on the aligned Dub",
          [] (Answer& a)
          {
              // Set before leftOnActive, which copies this path into the reported clip. The other
              // way round the clip would still name the source. The state is "committed", as the
              // Apply before this Revert still stands.
              a.record.activePath = aligned;
              leftOnActive (a);
              a.revert = true;
          },
          Outcome::leftAsItWas,
          "committed",
          message ("dub-revert-left-as-it-was", "Lead take") },
        { "left on a source that changed",
          [] (Answer& a)
          {
              leftOnActive (a);
              // Live says unchanged and the path fits, but the content behind it is no longer what
              // the record signed.
              a.files.activeIntact = false;
          },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Lead take", "Apply") },
        { "on its source, but Live did not say unchanged",
          [] (Answer& a)
          {
              leftOnActive (a);
              // The files say the clip is on its source. Without Live's own word that it changed
              // nothing, that is not accepted.
              a.request.unchanged = false;
          },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Lead take", "Apply") },
        { "never replaced: renamed, still the clip it was when added",
          [] (Answer& a)
          {
              leftOnActive (a);
              // Drops the proof by the active file and leaves only the fact that this is still the
              // clip as it was added. On that ground a new name is accepted.
              a.files = {};
              a.files.clipPlaysAddedClip = true;
              a.request.clip.name = "Renamed";
          },
          Outcome::leftAsItWas,
          "prepared",
          message ("dub-left-as-it-was", "Lead take") },
        { "left on its source, but renamed",
          [] (Answer& a)
          {
              leftOnActive (a);
              // The same rename as in the row before, but the evidence is now the active file, and
              // for that the name has to match.
              a.request.clip.name = "Renamed";
          },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Lead take", "Apply") },
        { "the clip it was when added, but the record had moved on to the aligned Dub",
          [] (Answer& a)
          {
              // Once the record has moved on to the aligned Dub, finding the clip as it was when
              // added contradicts it instead of confirming that nothing changed.
              a.record.activePath = aligned;
              leftOnActive (a);
              a.files = {};
              a.files.clipPlaysAddedClip = true;
          },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Lead take", "Apply") },
        { "never replaced, but moved",
          [] (Answer& a)
          {
              leftOnActive (a);
              a.files = {};
              a.files.clipPlaysAddedClip = true;
              // Beat 12 instead of 8. A new name is accepted for a clip that was never replaced, a
              // new place is not.
              a.request.clip.startBeats = 12.0;
          },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Lead take", "Apply") },

        // Live put the protected original back.
        { "the original is back",
          putBackOriginal,
          Outcome::recovered,
          "recovered",
          message ("dub-back-to-start", "Lead take"),
          prepared },
        { "the original is back without its settings",
          [] (Answer& a)
          {
              putBackOriginal (a);
              // Live admits that settings were lost, so the different gain is expected and the
              // file still settles it. Only the message changes.
              a.request.recoveryDegraded = true;
              a.request.clip.gain = 0.9;
          },
          Outcome::recovered,
          "recovered",
          message ("dub-back-settings-lost", "Lead take"),
          prepared },
        { "the original is back, settings changed but not said",
          [] (Answer& a)
          {
              putBackOriginal (a);
              // The same gain without that admission. The difference is then unexplained, and the
              // verdict falls back to uncertain.
              a.request.clip.gain = 0.9;
          },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Lead take", "Apply") },
        { "a Revert's original is back",
          [] (Answer& a)
          {
              putBackOriginal (a);
              // The file, state and outcome are those of an Apply that was put back; the message
              // tells the user about the Revert instead.
              a.revert = true;
          },
          Outcome::recovered,
          "recovered",
          message ("dub-revert-unconfirmed", "Lead take"),
          prepared },
        { "a Revert's original is back without its settings",
          [] (Answer& a)
          {
              putBackOriginal (a);
              // Both flags together choose the fourth message. The gain is left alone here, which
              // shows that Live's report of lost settings is enough for it.
              a.revert = a.request.recoveryDegraded = true;
          },
          Outcome::recovered,
          "recovered",
          message ("dub-revert-settings-lost", "Lead take"),
          prepared },
        { "the clip plays the original, but Live did not say it put it back",
          [] (Answer& a)
          {
              putBackOriginal (a);
              // The clip does play the protected copy, but recovery is accepted only when Live
              // reports it.
              a.request.recovered = false;
          },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Lead take", "Apply") },
        { "the original changed on disk",
          [] (Answer& a)
          {
              putBackOriginal (a);
              // Live's report stands, but the file it put back is not the one that was protected,
              // so it cannot be called the original.
              a.files.preparedIntact = false;
          },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Lead take", "Apply") },

        // A group's Dubs, reported one by one.
        { "the first of three went in",
          [] (Answer& a) { inGroup (a, 1, 0); },
          Outcome::memberVerified,
          "committed",
          "Applied 1 of 3 Dubs...",
          aligned,
          "committed" },
        { "the second of three went back",
          [] (Answer& a)
          {
              // The cursor is 1, so one Dub was done before this one. With it the count in the
              // message becomes 2 of 3, and the group goes on.
              inGroup (a, 2, 1);
              a.revert = true;
          },
          Outcome::memberVerified,
          "reverted",
          "Reverted 2 of 3 Dubs...",
          aligned,
          "reverted" },
        { "the last of three went in",
          [] (Answer& a) { inGroup (a, 3, 2); },
          Outcome::verified,
          "committed",
          "3 Dubs aligned. Each one is on its own track.",
          aligned,
          "committed" },
        { "the last of three went back",
          [] (Answer& a)
          {
              // The last member ends the group: the outcome is the plain verified one, and the
              // text speaks for all three.
              inGroup (a, 3, 2);
              a.revert = true;
          },
          Outcome::verified,
          "reverted",
          "Originals are back for 3 Dubs.",
          aligned,
          "reverted" },
        { "the group stopped: Harmony moved",
          [] (Answer& a) { stoppedAtFirst (a, 2); },
          Outcome::stoppedBeforeChange,
          "prepared",
          "Harmony changed after you added it. Your audio is safe. Nothing in Live was changed. Add it "
          "again, then press Apply.",
          {},
          "unchanged" },
        { "the group's Revert stopped: Harmony moved",
          [] (Answer& a)
          {
              stoppedAtFirst (a, 2);
              // The stop is the same as in the row before. The text differs because after an Apply
              // the user has to move the clip back, not add it again.
              a.revert = true;
          },
          Outcome::stoppedBeforeChange,
          "prepared",
          "Harmony changed after Apply: moved, or undone in Live. Nothing was changed. If you moved it, move "
          "it back, then press Revert.",
          {},
          "unchanged" },
        { "the group stopped: a Dub beyond the list is the last one",
          [] (Answer& a)
          {
              // The list holds three Dubs, so 9 is taken as the third and its shortened name
              // appears in the text.
              stoppedAtFirst (a, 9);
              a.request.stoppedForLength = true;
          },
          Outcome::stoppedBeforeChange,
          "prepared",
          longLabel
              + ": its clip has empty space with no audio. Trim it to the audio, then press Apply. "
                "Nothing in Live changed.",
          {},
          "unchanged" },
        { "a group said stopped before any change after its first Dub went in",
          [] (Answer& a)
          {
              stoppedAtFirst (a, 2);
              // Comes after stoppedAtFirst to override its place: the cursor goes from 0 to 1. One
              // Dub has already been changed, so a claim that nothing was changed cannot hold.
              inGroup (a, 2, 1);
          },
          Outcome::uncertain,
          "uncertain",
          message ("dub-action-unconfirmed", "Harmony", "Apply") },
        { "the group stopped, no Dub named",
          [] (Answer& a) { stoppedAtFirst (a, 0); },
          Outcome::stoppedBeforeChange,
          "prepared",
          "Lead take changed after you added it. Your audio is safe. Nothing in Live was changed. Add it "
          "again, then press Apply.",
          {},
          "unchanged" },
        { "the group's first Dub left as it was",
          [] (Answer& a)
          {
              leftOnActive (a);
              // No Dub went in before this one, so there is nothing partial about it. The
              // single-Dub text is used, with the name in front to say which member it was.
              inGroup (a, 1, 0);
          },
          Outcome::leftAsItWas,
          "prepared",
          "Lead take: " + message ("dub-left-as-it-was", "Lead take") },
        { "the group's third Dub left after two went in",
          [] (Answer& a)
          {
              leftOnActive (a);
              // A cursor of 2 means two Dubs went in before this one stayed. The outcome becomes
              // partial, while the state still describes this one Dub.
              inGroup (a, 3, 2);
          },
          Outcome::partial,
          "prepared",
          "2 of 3 Dubs went in. " + longLabel + " was left as it was. Press Revert to bring back the 2.",
          {},
          "partial" },
        { "the group's Revert left the second Dub after one went back",
          [] (Answer& a)
          {
              leftOnActive (a);
              // With a cursor of 1, one Dub has gone back and two have not, so the text asks for
              // another Revert where the Apply above offers to undo the part that went in.
              inGroup (a, 2, 1);
              a.revert = true;
          },
          Outcome::partial,
          "prepared",
          "1 of 3 Dubs went back. Harmony was left as it was. Press Revert again for the rest.",
          {},
          "partial" },
    };

    for (const auto& row : rows)
    {
        // Adds the row's label to each failure in this pass, which the shared checks below could
        // not otherwise tell apart.
        SCOPED_TRACE (row.label);
        // Built anew for each row, because the edits change the answer in place.
        auto answer = verifiedApply();
        row.edit (answer);

        const auto verdict = ReplacementVerdict::judge (
            answer.record, answer.request, answer.list, answer.revert, answer.position, answer.files);

        EXPECT_EQ (verdict.outcome, row.outcome);
        EXPECT_EQ (RecoveryRecord::wordOf (verdict.state), row.state);
        EXPECT_EQ (verdict.text, row.text);
        EXPECT_EQ (verdict.answerState, row.answerState);

        // Only these outcomes settle which file the clip plays. For the others the path must be
        // empty, so that a caller cannot store a file nobody confirmed.
        if (row.outcome == Outcome::verified || row.outcome == Outcome::memberVerified
            || row.outcome == Outcome::recovered)
            EXPECT_EQ (verdict.activePath, row.activePath);
        else
            EXPECT_TRUE (verdict.activePath.isEmpty());
    }
}

TEST (ReplacementVerdictTest, SettledFileKeepsTheFactsItWasFoundWith)
{
    auto answer = verifiedApply();
    answer.request.clip.liveFilePath = "/set/Samples/Processed/copy.wav";
    // The count of 77 matches no other file here. Finding it in the verdict proves that the facts
    // come from the copy that was observed, and not from the pending file.
    answer.files.liveCopy = factsOf (answer.request.clip.liveFilePath, 77);

    const auto copy = ReplacementVerdict::judge (
        answer.record, answer.request, answer.list, false, answer.position, answer.files);
    EXPECT_EQ (copy.active, *answer.files.liveCopy);

    // Reuses the same answer, which still carries the path of Live's copy. The facts about that
    // copy are cleared by the edit, and the protected original has to win with the facts the
    // record signed.
    putBackOriginal (answer);
    const auto original = ReplacementVerdict::judge (
        answer.record, answer.request, answer.list, false, answer.position, answer.files);
    EXPECT_EQ (original.active, answer.record.prepared);
}
