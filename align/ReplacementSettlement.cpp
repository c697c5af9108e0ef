/*
 * Turns Live's answer to an Apply or Revert into a saved recovery record and a reply.
 * finishReplacementResult checks that the operation is active, finds the group member it concerns,
 * reads the record and lets ReplacementVerdict judge it against the files on disk; one of three
 * settle paths then writes the record before the operation gate is released. For a group,
 * beginGroup stores the members, each verified member but the last moves a cursor forward, and
 * endGroup closes the group; groupLock guards that shared state. Records left unsettled, and the
 * group record above them, are settled separately from a fresh list of Live's clips.
 */
#include "align/ReplacementSettlement.h"

#include "align/DubNames.h"
#include "align/RecordSettlement.h"
#include "shared/TestStopPoint.h"

#include <utility>

using namespace orvantide::messages;
using namespace orvantide::records;

namespace orvantide::align
{
using Outcome = ReplacementVerdict::Outcome;

ReplacementSettlement::ReplacementSettlement (Services servicesToUse)
    : services (std::move (servicesToUse))
{
}

//==============================================================================
// Live's answer

bool ReplacementSettlement::finishReplacementResult (const bridge::CommandRequest& request,
                                                     const bridge::LiveSession& list,
                                                     bool revert,
                                                     bridge::CommandResponse& reply,
                                                     AlignmentEngineAdapter* aligner)
{
    // The reply counts as failed until a settle path has saved a verified result, so early returns
    // need to set only the error.
    reply.ok = false;
    Answer answer{ request, list, revert, reply, {}, {}, {}, {} };

    if (! checkOperationActive (answer))
        return false;

    // The wait ends only once the answer is known to belong to the active operation.
    // settleNextMember starts it again when more members follow.
    services.replacements.stopAwaitingReplacement();
    // The position must be known before the record is read, because the member's number selects
    // the recovery file.
    findPosition (answer);

    if (! readRecord (answer))
        return false;

    // The files are observed while the record still holds its pending path and facts; both are
    // cleared further down for a result that did not verify.
    const auto verdict = ReplacementVerdict::judge (
        answer.record, request, list, revert, answer.position, observeFiles (answer.record, request));

    if (ReplacementVerdict::isVerified (verdict.outcome))
        return settleVerified (answer, verdict, aligner);

    if (answer.position.member > 0)
        reply.dubNumber = answer.position.member;

    // What Live was asked to play, for the log of a result that did not verify.
    auto& record = answer.record;
    const live::ReplacementExpectation expected{ record, record.pendingPath };
    // Neither remaining path leaves an operation pending, so the record must stop naming a pending
    // file before it is written.
    record.pendingPath = {};
    record.pending = {};
    record.operationId = request.operationId;
    reply.backupPath = record.preparedPath;

    // These two outcomes need the mismatch logged and may change the active file. Any other
    // unverified outcome leaves the active file as recorded.
    if (verdict.outcome == Outcome::recovered || verdict.outcome == Outcome::uncertain)
        return settleUnverified (answer, verdict, expected);

    return settleLeftAsItWas (answer, verdict);
}

// Gathers what the disk says so that the verdict can be reached from plain values. An "intact"
// flag is computed only for a file the clip plays, so false can also mean that the file was not
// compared.
ReplacementVerdict::Files ReplacementSettlement::observeFiles (const RecoveryRecord& record,
                                                               const bridge::CommandRequest& answer)
{
    const auto& clip = answer.clip;
    const auto intact = [] (const juce::String& path, const AudioFileFacts& facts)
    { return AudioFileFacts::stillMatches (juce::File (path), facts); };
    ReplacementVerdict::Files files;

    files.clipPlaysPending = RecordSettlement::sameFile (clip.filePath, record.pendingPath);
    files.pendingIntact = files.clipPlaysPending && intact (record.pendingPath, record.pending);

    // Only a successful operation can have put a new file in the clip.
    if (answer.resultProvided && answer.operationOk)
    {
        if (clip.liveFilePath.isNotEmpty()
            && ! RecordSettlement::sameFile (clip.liveFilePath, record.pendingPath))
        {
            // The record holds no facts for Live's own copy, so they are captured here and
            // compared with the file straight away. A copy that is incomplete or no longer matches
            // is not reported.
            const auto played = AudioFileFacts::capture (juce::File (clip.liveFilePath));

            if (AudioFileFacts::isComplete (played) && intact (clip.liveFilePath, played))
                files.liveCopy = played;
        }

        if (clip.filePath.isNotEmpty())
            if (const auto observed = AudioFileFacts::capture (juce::File (clip.filePath));
                AudioFileFacts::isComplete (observed))
                files.clipFile = observed;
    }

    files.clipPlaysActive = RecordSettlement::sameFile (clip.filePath, record.activePath);
    files.activeIntact = files.clipPlaysActive && intact (record.activePath, record.active);
    files.clipPlaysAddedClip = RecordSettlement::sameFile (clip.filePath, record.clipSnapshot.liveClipPath);
    files.clipPlaysPrepared = RecordSettlement::sameFile (clip.filePath, record.preparedPath);
    files.preparedIntact = files.clipPlaysPrepared && intact (record.preparedPath, record.prepared);
    files.activeIsPrepared = RecordSettlement::sameFile (record.activePath, record.preparedPath);
    return files;
}

bool ReplacementSettlement::checkOperationActive (const Answer& answer)
{
    // The gate is asked for the kind of operation as well as its id, so a Revert's answer cannot
    // finish an Apply.
    if (services.gate.isActive (answer.revert ? AlignOperationGate::reverting
                                              : AlignOperationGate::committing,
                                answer.request.operationId))
        return true;

    // While the gate is busy, the wait belongs to another operation and must go on. Only an idle
    // gate allows a stale answer to end it.
    if (! services.gate.isBusy())
        services.replacements.stopAwaitingReplacement();

    answer.reply.error = "This TELVA operation is no longer active. No recovery action was taken.";
    return false;
}

void ReplacementSettlement::findPosition (Answer& answer)
{
    // A member of the running group, or a single Dub.
    const std::lock_guard<std::mutex> guard (groupLock);

    // When no group matches, the position keeps its initial values, and later code treats the
    // answer as one for a single Dub. The cursor test keeps the index below within the list.
    if (pendingGroup && pendingGroup->operationId == answer.request.operationId
        && pendingGroup->cursor < pendingGroup->members.size())
    {
        answer.position.cursor = pendingGroup->cursor;
        answer.position.count = pendingGroup->members.size();
        answer.position.member = pendingGroup->members[pendingGroup->cursor].dubNumber;
        answer.groupLifecycle = pendingGroup->lifecycleId;
    }
}

bool ReplacementSettlement::readRecord (Answer& answer)
{
    const auto& request = answer.request;
    const auto member = answer.position.member;
    auto& record = answer.record;
    juce::String error;
    // A single Dub has member 0 and uses the recovery file of Dub 1.
    answer.file = services.working.recoveryFile (answer.list, std::max (1, member));

    // Frees the gate so that a record that does not match cannot block later operations. The
    // recovery record itself is not written here.
    const auto mismatch = [&]
    {
        services.gate.end (request.operationId);
        services.lifecycle.maybeQuitAfterClose();
        answer.reply.error = "The recovery record does not match this operation. Files were kept.";
        return false;
    };

    // Members are answered in order, so the request must name the very Dub at the cursor, and its
    // record must carry the same operation id. There is no search elsewhere for a member's record.
    if (member > 0)
    {
        if (request.dubNumber != member
            || RecoveryRecord::parse (answer.file, record, error) != RecoveryRecord::valid
            || record.operationId != request.operationId)
        {
            // Ending the group also rolls back the members after this one, which Live has not
            // reported.
            endGroup ("uncertain");
            services.run.markRecoveryUncertain();
            return mismatch();
        }
    }
    else if (RecoveryRecord::parse (answer.file, record, error) != RecoveryRecord::valid
             || record.operationId != request.operationId)
    {
        // The usual file is missing, unreadable or from another operation. The record is emptied
        // so that nothing of it remains, then looked up by session and operation id.
        record = {};

        if (! RecoveryRecord::checkOperation (services.store.sessionsFolder(),
                                              answer.list.sessionId,
                                              request.operationId,
                                              record,
                                              answer.file,
                                              error))
            return mismatch();
    }

    return true;
}

// Saves the settled record. On failure it also ends the group and the operation and fills in the
// error, so a caller only returns false and must not call finishOperation as well.
bool ReplacementSettlement::writeRecord (Answer& answer)
{
    shared::stopHereIfAsked ("result-before-write");
    juce::String error;

    if (RecoveryRecord::write (answer.file, answer.record, error))
    {
        shared::stopHereIfAsked ("result-written");
        return true;
    }

    // The file does not say what Live plays now: recovery is uncertain, and Live is told.
    if (answer.position.member > 0)
        endGroup ("uncertain");

    services.run.markRecoveryUncertain();
    services.gate.end (answer.request.operationId);
    services.lifecycle.maybeQuitAfterClose();
    answer.reply.error = error;
    return false;
}

// Ends an operation whose record has been saved. A verified member with others still to come does
// not pass through here, so the gate stays held between members.
void ReplacementSettlement::finishOperation (Answer& answer)
{
    services.gate.end (answer.request.operationId);
    services.lifecycle.maybeQuitAfterClose();
    // The id stored with the record is preferred; the answer's own id stands in when the record
    // has none.
    lastRequestId = answer.record.requestId.isNotEmpty() ? answer.record.requestId : answer.request.id;
}

bool ReplacementSettlement::settleVerified (Answer& answer,
                                            const ReplacementVerdict::Verdict& verdict,
                                            AlignmentEngineAdapter* aligner)
{
    auto& record = answer.record;
    auto& reply = answer.reply;
    const auto revert = answer.revert;
    // The verified file becomes the active one and the pending fields are cleared together, so the
    // saved record never names one file as both active and pending.
    record.activePath = verdict.activePath;
    record.active = verdict.active;
    record.pendingPath = {};
    record.pending = {};
    record.state = verdict.state;
    record.operationId = answer.request.operationId;

    // The record is saved before the reply reports success, so a failed write cannot be answered
    // as a verified change.
    if (! writeRecord (answer))
        return false;

    // More members follow: the group, the gate and the aligner's clips are left as they are for
    // the next answer.
    if (verdict.outcome == Outcome::memberVerified)
        return settleNextMember (answer, verdict);

    // The group is closed before the gate is released. The next group uses the same group file, so
    // it must not start while this one is still being written.
    if (answer.position.member > 0)
        endVerifiedGroup (answer);

    finishOperation (answer);

    // The aligner's clips are released only after the whole operation has verified. The failure
    // paths do not touch them.
    if (aligner != nullptr)
    {
        aligner->releaseClips();
        services.reports.appendCaptureLog ("session after finishing: " + aligner->engineState());
        services.aligner.hideAlignerEditorLater();
    }

    services.reports.refreshAlignViews (services.bridge.currentSession());
    reply.ok = true;
    reply.state = verdict.answerState;
    reply.backupPath = record.preparedPath;
    // A Revert leaves no aligned file in use, so its commit path is empty.
    reply.commitPath = revert ? juce::String() : record.activePath;
    reply.clipName = record.clipSnapshot.name;
    reply.message = verdict.text;

    if (answer.position.member > 0)
        reply.dubNumber = answer.position.member;

    services.reports.appendRuntimeLog (revert ? "\n\nLive bridge: Revert verified - prepared Dub is active."
                                              : "\n\nLive bridge: Commit verified - aligned Dub is active.");
    return true;
}

bool ReplacementSettlement::settleNextMember (Answer& answer, const ReplacementVerdict::Verdict& verdict)
{
    const auto& record = answer.record;
    auto& reply = answer.reply;
    const auto revert = answer.revert;
    const auto member = answer.position.member;

    // Live reports the next member now; the operation goes on.
    {
        const std::lock_guard<std::mutex> guard (groupLock);

        // The lock was released since the position was read, so the operation is checked again.
        // The cursor is set from that position rather than incremented: handling position 0 twice
        // still gives 1 and skips nobody.
        if (pendingGroup && pendingGroup->operationId == answer.request.operationId)
            pendingGroup->cursor = answer.position.cursor + 1;
    }

    // The wait starts after the cursor has moved, so the next answer is matched to the next
    // member.
    services.replacements.awaitReplacement (answer.groupLifecycle);
    reply.ok = true;
    reply.state = verdict.answerState;
    reply.dubNumber = member;
    reply.backupPath = record.preparedPath;
    reply.commitPath = revert ? juce::String() : record.activePath;
    reply.clipName = record.clipSnapshot.name;
    reply.message = verdict.text;
    services.reports.setStatus (StatusLevel::activity, reply.message);
    services.reports.appendRuntimeLog ("\n\nLive bridge: " + juce::String (revert ? "Revert" : "Commit")
                                       + " verified for " + DubNames::displayName (answer.list, member)
                                       + ".");
    return true;
}

void ReplacementSettlement::endVerifiedGroup (Answer& answer)
{
    const auto& list = answer.list;
    // The path is copied out first because endGroup empties pendingGroup.
    juce::String setPath;
    {
        const std::lock_guard<std::mutex> guard (groupLock);

        if (pendingGroup)
            setPath = pendingGroup->projectPath;
    }

    // The cursor stands on the last member here, so endGroup finds no later members to roll back.
    endGroup ("complete");

    // The tracks of an Apply are offered again for this Set's next Dubs.
    if (answer.revert || ! list.hasGuide)
        return;

    // Dub numbers start at 1, and the tracks are collected in that order.
    std::vector<juce::String> tracks;

    for (int n = 1; n <= list.clipRangeCount(); ++n)
        tracks.push_back (DubNames::clipOf (list, n)->track);

    if (! services.setMemory.remember (setPath, list.guide.track, tracks))
        services.reports.appendRuntimeLog ("\nTELVA: could not save the remembered Dub tracks.");
}

// Handles a replacement that did not change what the clip plays. The record is still written,
// because the one on disk names a pending file that is no longer expected. The result is false
// even when the write succeeds, since the requested change was not made.
bool ReplacementSettlement::settleLeftAsItWas (Answer& answer, const ReplacementVerdict::Verdict& verdict)
{
    const auto& request = answer.request;
    auto& reply = answer.reply;
    answer.record.state = verdict.state;

    if (! writeRecord (answer))
        return false;

    // This member's record is already saved; endGroup then puts the later members back.
    if (answer.position.member > 0)
        endGroup ("stopped");

    finishOperation (answer);
    reply.error = verdict.text;

    // An empty answer state leaves the reply's state as the caller set it.
    if (verdict.answerState.isNotEmpty())
        reply.state = verdict.answerState;

    services.reports.setStatus (StatusLevel::problem, reply.error);

    if (verdict.outcome == Outcome::stoppedBeforeChange)
    {
        // The Dub named in the log is the one that stopped the group, which need not be the member
        // at the cursor.
        const auto changedName =
            DubNames::displayName (answer.list, ReplacementVerdict::stoppingDub (request, answer.list));
        services.reports.appendRuntimeLog (
            "\n\nLive bridge: group stopped before any clip changed; " + changedName
            + (request.stoppedForLength ? " does not fit its clip." : " moved."));
        return false;
    }

    services.reports.appendRuntimeLog ("\n\nLive bridge: replacement stopped before deletion was confirmed.");
    return false;
}

bool ReplacementSettlement::settleUnverified (Answer& answer,
                                              const ReplacementVerdict::Verdict& verdict,
                                              const live::ReplacementExpectation& expected)
{
    const auto& request = answer.request;
    const auto& clip = request.clip;
    auto& record = answer.record;
    auto& reply = answer.reply;

    // Only a recovered clip is known to play a certain file. For an uncertain one the recorded
    // active path stays, and the state alone marks the doubt.
    if (verdict.outcome == Outcome::recovered)
    {
        record.activePath = verdict.activePath;
        record.active = verdict.active;
    }

    record.state = verdict.state;

    if (! writeRecord (answer))
        return false;

    // A recovered member merely stops the group. After an uncertain one the group itself is marked
    // uncertain.
    if (answer.position.member > 0)
        endGroup (verdict.outcome == Outcome::recovered ? "stopped" : "uncertain");

    finishOperation (answer);
    reply.failure = request.failure;
    reply.error = verdict.text;
    services.reports.setStatus (StatusLevel::problem, reply.error);
    // The failure Live reported is logged if there is one, otherwise the verdict's text. The
    // observed clip values are added so that the mismatch can be traced from the log alone.
    services.reports.appendRuntimeLog (
        "\n\nLive bridge: replacement failed. "
        + (request.failure.isNotEmpty() ? request.failure : reply.error)
        + " Not verified: " + live::replacementMismatchReason (expected, request, clip) + "."
        + " [observed clip: path=" + clip.filePath + " lengthBeats=" + juce::String (clip.lengthBeats)
        + " startBeats=" + juce::String (clip.startBeats) + " warping=" + (clip.warping ? "1" : "0") + "]");
    return false;
}

//==============================================================================
// The group

juce::File ReplacementSettlement::groupFileOf (const bridge::LiveSession& list) const
{
    // The group record lies beside the recovery file of Dub 1, so one working folder holds one
    // group record, and a new group replaces the last.
    return services.working.recoveryFile (list, 1).getSiblingFile ("group.json");
}

// Puts a group on disk first and into memory second. If the write fails, pendingGroup is untouched
// and no answer can be matched to the failed group.
bool ReplacementSettlement::beginGroup (const bridge::LiveSession& list,
                                        const juce::String& operationId,
                                        bool revert,
                                        const juce::String& lifecycleId,
                                        const juce::String& projectPath,
                                        const std::vector<GroupMember>& members,
                                        juce::String& errorOut,
                                        bool& cleanedUp)
{
    GroupRecord group;
    group.sessionId = list.sessionId;
    // The file stores the key of the working audio, while the group in memory keeps the lifecycle
    // id passed in, which is later handed to awaitReplacement.
    group.lifecycleId = TelvaWorkingAudio::lifecycleKey (list);
    group.operationId = operationId;
    group.kind = revert ? "revert" : "commit";
    group.state = "pending";

    for (const auto& member : members)
        group.members.push_back (member.dubNumber);

    const auto groupFile = groupFileOf (list);
    // Nothing has been written at this point, so nothing needs cleaning up. writeWithMembers
    // receives the flag and can change it.
    cleanedUp = true;
    shared::stopHereIfAsked ("group-prepared");

    if (! GroupRecord::writeWithMembers (groupFile, group, members, errorOut, cleanedUp))
        return false;

    shared::stopHereIfAsked ("group-written");

    const std::lock_guard<std::mutex> guard (groupLock);
    // The cursor starts at 0, so the first answer is expected for the first member.
    pendingGroup = PendingGroup{ operationId, revert, lifecycleId, projectPath, groupFile, members, 0 };
    return true;
}

// Returns 0 when the operation is not the running group or no member is left. That cannot be
// mistaken for a Dub, because Dub numbers start at 1.
int ReplacementSettlement::groupMemberForOperation (const juce::String& operationId)
{
    const std::lock_guard<std::mutex> guard (groupLock);

    if (! pendingGroup || pendingGroup->operationId != operationId
        || pendingGroup->cursor >= pendingGroup->members.size())
        return 0;

    return pendingGroup->members[pendingGroup->cursor].dubNumber;
}

void ReplacementSettlement::endGroup (const juce::String& state)
{
    // The group is swapped out under the lock, so the file work below runs without holding it, and
    // a second call finds nothing to end.
    std::optional<PendingGroup> group;
    {
        const std::lock_guard<std::mutex> guard (groupLock);
        group.swap (pendingGroup);
    }

    if (! group)
        return;

    juce::String error;

    // The members Live has not reported go back to what they were.
    if (group->cursor + 1 < group->members.size()
        && ! GroupRecord::rollBackMembers (group->members, (int) group->cursor + 1, error))
        services.run.markRecoveryUncertain();

    GroupRecord record;

    // A result other than 0 means the group file could not be read. Its operation, kind and
    // members are then filled in from memory so that the final state can still be saved.
    if (GroupRecord::read (group->groupFile, record, error) != 0)
    {
        record.operationId = group->operationId;
        record.kind = group->revert ? "revert" : "commit";

        for (const auto& member : group->members)
            record.members.push_back (member.dubNumber);
    }

    record.state = state;

    if (! GroupRecord::write (group->groupFile, record, error))
        services.run.markRecoveryUncertain();

    // The cursor does not move past the last member, so a complete group prints its full size.
    // Three members stopped at cursor 1 give "1 of 3"; completed at cursor 2 they give "3 of 3".
    services.reports.appendRuntimeLog (
        "\n\nLive bridge: group " + record.kind + " " + state + " after "
        + juce::String (state == "complete" ? (int) group->members.size() : (int) group->cursor) + " of "
        + juce::String ((int) group->members.size()) + " verified.");
}

//==============================================================================
// Records left unsettled

void ReplacementSettlement::settleUnfinishedRecords (const bridge::LiveSession& list)
{
    // Each Dub is handled on its own: one that cannot be settled or saved is logged and does not
    // keep the others from being settled.
    for (int n = 1; n <= list.clipRangeCount(); ++n)
    {
        const auto file = services.working.recoveryFile (list, n);
        RecoveryRecord record;
        juce::String error;

        if (! file.existsAsFile() || RecoveryRecord::parse (file, record, error) != RecoveryRecord::valid
            || ! RecordSettlement::isUnsettled (record.state))
            continue;

        // An uncertain record no longer tells an Apply from a Revert, so the log calls it a
        // "change".
        const auto operation = record.state == records::RecordState::pendingCommit ? juce::String ("Apply")
                               : record.state == records::RecordState::pendingRevert
                                   ? juce::String ("Revert")
                                   : juce::String ("change");
        const auto* clip = DubNames::clipOf (list, n);

        if (clip == nullptr)
            continue;

        const auto verdict = RecordSettlement::settle (record, *clip);
        const auto name = DubNames::displayName (list, n);

        if (! verdict.settled)
        {
            services.reports.appendRuntimeLog ("\nTELVA: the unfinished " + operation + " of " + name
                                               + " stays unsettled: " + verdict.reason
                                               + ". Every file was kept.");
            continue;
        }

        // Only a settled verdict is written. For the others the file on disk keeps its unsettled
        // state, and a later call can try again.
        if (! RecoveryRecord::write (file, verdict.record, error))
        {
            services.reports.appendRuntimeLog ("\nTELVA: the unfinished " + operation + " of " + name
                                               + " could not be settled: " + error);
            continue;
        }

        services.reports.appendRuntimeLog ("\nTELVA: settled the unfinished " + operation + " of " + name
                                           + ": " + verdict.reason + ", so its record says "
                                           + verdict.record.stateWord() + ".");
    }

    // Also when the run that settled its members ended before it wrote its group record.
    settleUnfinishedGroup (list);
}

// Closes a group record that still says "pending", judging by its members' own records. It must
// run after those were settled, because a single unsettled one makes it return and leave the group
// pending.
void ReplacementSettlement::settleUnfinishedGroup (const bridge::LiveSession& list)
{
    const auto groupFile = groupFileOf (list);
    GroupRecord group;
    juce::String error;

    if (! groupFile.existsAsFile() || GroupRecord::read (groupFile, group, error) != 0
        || group.state != "pending")
        return;

    // The group is settled once none of its members' records of its operation is.
    const auto done =
        group.kind == "revert" ? records::RecordState::reverted : records::RecordState::committed;
    auto members = 0;
    // This starts as true, so with no member counted it would wrongly read as complete; the count
    // below rules that out.
    auto complete = true;

    for (const auto dubNumber : group.members)
    {
        RecoveryRecord record;
        const auto read =
            RecoveryRecord::parse (services.working.recoveryFile (list, dubNumber), record, error);

        // A member whose record was never written was never part of what Live was asked.
        if (read == RecoveryRecord::noFile)
            continue;

        // A record that exists but cannot be read leaves the outcome unknown, so the group stays
        // pending.
        if (read != RecoveryRecord::valid)
            return;

        // A record carrying another operation's id says nothing about how this group ended, so it
        // is not counted.
        if (record.operationId != group.operationId)
            continue;

        if (RecordSettlement::isUnsettled (record.state))
            return;

        ++members;
        // For an Apply of three Dubs with two records "committed" and one "prepared", three
        // members are counted but complete turns false, and the group becomes "partial".
        complete = complete && record.state == done;
    }

    // A group none of whose records were written never reached Live: the next group replaces it.
    if (members == 0)
        return;

    group.state = complete ? "complete" : "partial";

    if (! GroupRecord::write (groupFile, group, error))
        services.reports.appendRuntimeLog ("\nTELVA: the settled group record could not be saved: " + error);
}

// Brings the Guide facts in the Dubs' records up to date after the working Guide file was made
// anew at the same path. Without this, stillMatches would keep failing for those records although
// the new Guide is the intended one.
void ReplacementSettlement::followRemadeWorkingGuide (const bridge::LiveSession& list)
{
    if (! list.hasGuide || ! list.hasDub)
        return;

    const auto guide = services.working.guideFile (list);
    // The facts are captured once, before the loop, so every updated record signs the same state
    // of the Guide. Incomplete facts change nothing.
    const auto facts = AudioFileFacts::capture (guide);

    if (! AudioFileFacts::isComplete (facts))
        return;

    for (int n = 1; n <= list.clipRangeCount(); ++n)
    {
        const auto file = services.working.recoveryFile (list, n);
        RecoveryRecord record;
        juce::String error;

        // Unsettled records are left alone, as are those naming another Guide path. Records that
        // already match are skipped, so a repeated call writes nothing new.
        if (! file.existsAsFile() || RecoveryRecord::parse (file, record, error) != RecoveryRecord::valid
            || RecordSettlement::isUnsettled (record.state) || record.guidePath != guide.getFullPathName()
            || AudioFileFacts::stillMatches (guide, record.guide))
            continue;

        record.guide = facts;

        if (RecoveryRecord::write (file, record, error))
            services.reports.appendRuntimeLog ("\nTELVA: the Guide was set again; the record of "
                                               + DubNames::displayName (list, n)
                                               + " follows its new working copy.");
    }
}
} // namespace orvantide::align
