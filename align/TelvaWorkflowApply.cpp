// The Apply side of the TELVA workflow: the Apply of one Dub or of a group, the start of a
// Revert and Live's answer to them. The work itself is ProtectedDub's (the preparation),
// AlignedFilePlacement's (the files) and ReplacementSettlement's (the records and the group).
// [message thread]

#include "align/DubNames.h"
#include "align/TelvaWorkflow.h"
#include "shared/TestStopPoint.h"

using namespace orvantide::messages;
using namespace orvantide::records;

namespace orvantide::align
{
namespace
{
    /** What Live is given for one Dub of a group Apply or Revert. */
    bridge::ReplacementEntry replacementEntryFor (const GroupMember& member, bool commit)
    {
        // newRecord must already describe the coming change: targetPath takes its pending file,
        // the one Live is to play next, while expectedPath takes the file the record still holds
        // as active.
        const auto& record = member.newRecord;
        bridge::ReplacementEntry entry;
        entry.dubNumber = member.dubNumber;
        entry.targetPath = record.pendingPath;
        entry.backupPath = record.preparedPath;
        entry.expectedPath = record.activePath;

        // Only an Apply fills commitPath and expectedLiveClipPath. A Revert passes false and
        // leaves both at the entry's defaults.
        if (commit)
        {
            entry.commitPath = record.pendingPath;

            // When the active file is still the source itself, the clip path from the snapshot
            // goes along as a second expected path. Once the two differ, expectedPath stands
            // alone.
            if (record.activePath == record.source.path)
                entry.expectedLiveClipPath = record.clipSnapshot.liveClipPath;
        }

        entry.trackIndex = record.trackIndex;
        entry.startBeats = record.startBeats;
        entry.clipName = record.clipSnapshot.name;
        return entry;
    }
} // namespace

void TelvaWorkflow::removeUnrecordedFiles()
{
    for (const auto& removed : claims.removeUnrecorded (services.store.sessionsFolder()))
        services.reports.appendRuntimeLog ("\nTELVA: removed " + removed.getFullPathName()
                                           + ": made for an Apply or Revert that never reached Live.");
}

void TelvaWorkflow::removeCutShortWrites()
{
    for (const auto& removed : services.store.removeCutShortWrites())
        services.reports.appendRuntimeLog ("\nTELVA: removed " + removed.getFullPathName()
                                           + ": a write that a run ending early cut short.");
}

// For files that have not been handed over yet: callers use it when a group stops during
// preparation or in beginGroup, before filesGoToLive has run for any member.
void TelvaWorkflow::dropFiles (const std::vector<juce::File>& files)
{
    for (const auto& file : files)
        claims.drop (file);
}

// The counterpart of dropFiles: releases the claims on a record's pending and prepared files.
// Callers do this only after prepareProtectedDub or beginGroup has succeeded, because from then on
// the files belong to a recorded change. An empty path names no file and is skipped.
void TelvaWorkflow::filesGoToLive (const RecoveryRecord& record)
{
    for (const auto* path : { &record.pendingPath, &record.preparedPath })
        if (path->isNotEmpty())
            claims.release (juce::File (*path));
}

juce::File TelvaWorkflow::alignRecoveryFile (const bridge::LiveSession& list, int dubNumber) const
{
    return working.recoveryFile (list, dubNumber);
}

// True means that the Dub may be changed. collectRevertMembers refuses the Revert on false and
// shows reasonOut to the user.
bool TelvaWorkflow::alignChangeBlocker (const RecoveryRecord& record, juce::String& reasonOut)
{
    return ProtectedDub::changeBlocker (record, reasonOut);
}

juce::String TelvaWorkflow::placeRevertedAudio (const RecoveryRecord& record, const juce::String& projectPath)
{
    return placement.placeRevertedAudio (record, projectPath);
}

bool TelvaWorkflow::finishReplacementResult (const bridge::CommandRequest& request,
                                             const bridge::LiveSession& list,
                                             bool revert,
                                             bridge::CommandResponse& reply)
{
    return settlement.finishReplacementResult (request, list, revert, reply, adapter);
}

// Returns true when the request must go no further, with reply.error set, and false when it is
// still open. The request is compared first with the last one settled in memory, then with the
// record on disk.
bool TelvaWorkflow::checkAlignRequestStillOpen (const bridge::CommandRequest& request,
                                                bridge::CommandResponse& reply)
{
    constexpr const char* completed = "This TELVA request was already completed. No Live change was made.";

    if (request.id.isEmpty())
    {
        reply.error = "The TELVA request is incomplete.";
        return true;
    }

    if (request.id == settlement.lastSettledRequestId())
    {
        reply.error = completed;
        return true;
    }

    // The record of Dub 1 answers for the whole request. The same request id closes it only in the
    // four states tested here; a record in pendingRevert, for example, leaves the request open.
    RecoveryRecord record;
    juce::String error;
    const auto list = services.bridge.currentSession();

    if (RecoveryRecord::parse (alignRecoveryFile (list, 1), record, error) == RecoveryRecord::valid
        && record.requestId == request.id
        && (record.state == records::RecordState::prepared || record.state == records::RecordState::committed
            || record.state == records::RecordState::reverted
            || record.state == records::RecordState::recovered))
    {
        reply.error = completed;
        reply.backupPath = record.preparedPath;
        return true;
    }

    return false;
}

void TelvaWorkflow::continueAlignApply (const AlignApplyStep& step)
{
    // On shutdown the step still goes to applyPreparedAlignment, which makes the same test, sets
    // the error and signals the job, so whoever waits on it is let go.
    if (! services.lifecycle.aliveToken()->load() || services.lifecycle.isShuttingDown())
    {
        applyPreparedAlignment (step);
        return;
    }

    // The time the Apply waited before it got here, later passed on in each ProtectedDub request.
    // A start at 1000 ms reached at 1250 ms gives 250; without a start time, or with a negative
    // difference, it is 0.
    commitQueuedMs =
        step.startMs > 0.0 ? std::max (0.0, juce::Time::getMillisecondCounterHiRes() - step.startMs) : 0.0;
    services.reports.setStatus (StatusLevel::activity, "Preparing aligned Dub...");
    shared::stopHereIfAsked ("apply-started");

    const auto dubCount = step.list.clipRangeCount();
    const auto builtInEngine = builtInAlignAdapter() != nullptr;

    // An Apply answered on the message thread cannot wait for a render in the background.
    if (! step.answeredInline
        && dubPreRenders.startPreRenderingDubs (adapter,
                                                builtInEngine,
                                                dubCount,
                                                [this, alive = services.lifecycle.aliveToken(), step]
                                                {
                                                    // The callback may run after the workflow has gone,
                                                    // so the alive token is read before any member is
                                                    // touched. The captured copy of step still reaches
                                                    // the job, which has to be signalled here as well or
                                                    // its waiter would stay blocked.
                                                    if (alive->load())
                                                    {
                                                        applyPreparedAlignment (step);
                                                        return;
                                                    }

                                                    step.job->error =
                                                        "TELVA is shutting down. No Live change was made.";
                                                    step.job->done.signal();
                                                }))
        return;

    // Reached when the Apply is answered inline or no background render was started. Two or more
    // Dubs are then rendered together before the preparation below takes them one at a time.
    if (dubCount >= 2)
        dubPreRenders.renderDubsTogetherNow (adapter, builtInEngine, dubCount);

    applyPreparedAlignment (step);
}

// Builds the same request for both routes. writeRecord is true for a single Dub, whose preparation
// writes its own record, and false for a group, where beginGroup takes over the records once each
// Dub is ready.
ProtectedDub::Request
TelvaWorkflow::protectedDubRequest (const AlignApplyStep& step, int dubNumber, bool writeRecord) const
{
    ProtectedDub::Request request;
    request.list = step.list;
    request.tempo = step.tempo;
    request.projectPath = step.projectPath;
    request.projectId = step.projectId;
    request.requestId = step.requestId;
    request.operationId = step.job->operationId;
    request.dubNumber = dubNumber;
    request.writeRecord = writeRecord;
    request.aligner = adapter;
    request.builtInEngine = builtInAlignAdapter() != nullptr;
    request.alignStartedAtMs = alignStartedAtMs;
    request.queuedMs = commitQueuedMs;
    return request;
}

// Where each Apply ends up, whether rendered ahead or not. Every way out signals job.done, and the
// results are stored in the job before that.
void TelvaWorkflow::applyPreparedAlignment (const AlignApplyStep& step)
{
    auto& job = *step.job;

    if (! services.lifecycle.aliveToken()->load() || services.lifecycle.isShuttingDown())
    {
        job.error = "TELVA is shutting down. No Live change was made.";
        job.done.signal();
        return;
    }

    juce::File protectedCopy;

    // Two or more Dubs go through the group route, which fills job.replacements. A single Dub
    // leaves that list empty and is described by commitPath and record alone.
    if (step.list.clipRangeCount() >= 2)
    {
        job.ok = applyPreparedDubs (step, job);
    }
    else
    {
        ProtectedDub::Result result;
        job.ok = protectedDub.prepareProtectedDub (protectedDubRequest (step, 1, true), result);
        protectedCopy = result.protectedCopy;

        if (job.ok)
        {
            job.commitPath = result.alignedPath;
            job.record = result.record;
        }
        else
        {
            job.error = result.error;
        }
    }

    // Renders ahead of this Apply that it did not use are of no use to the next.
    dubPreRenders.discard();

    // An empty replacements list marks the single route. The group route has already released the
    // files of its members in applyPreparedDubs.
    if (job.ok && job.replacements.empty())
        filesGoToLive (job.record);

    // A failed Apply ends its gate operation here, as no answer from Live will follow. A
    // successful one leaves this method with the operation still open.
    if (! job.ok)
    {
        // No record was written: a protected copy made by this Apply would only block the next.
        if (protectedCopy != juce::File() && ! alignRecoveryFile (step.list, 1).existsAsFile())
            claims.drop (protectedCopy);

        services.reports.appendRuntimeLog ("\n\nLive bridge: commit failed. " + job.error);
        services.reports.setStatus (StatusLevel::problem,
                                    "Apply stopped before Live changed. Your prepared Dub is safe.");
        services.gate.end (job.operationId);
        services.lifecycle.maybeQuitAfterClose();
    }

    // Signalled last, so that the waiting side finds ok, error, the paths and the record complete.
    job.done.signal();
}

// Prepares each Dub without writing records, then begins the group as one step, and only then
// releases files and fills the replacements. A Dub that fails therefore stops the whole group
// before any file is released.
bool TelvaWorkflow::applyPreparedDubs (const AlignApplyStep& step, CommitJob& job)
{
    const auto& list = step.list;
    std::vector<GroupMember> members;
    std::vector<juce::File> madeFiles;

    for (int n = 1; n <= list.clipRangeCount(); ++n)
    {
        GroupMember member;
        member.dubNumber = n;
        member.recoveryFile = alignRecoveryFile (list, n);
        juce::String readError;
        // A missing or unreadable earlier record does not stop the Apply; the flag tells
        // beginGroup whether previousRecord can be used.
        member.previousRecordRead =
            RecoveryRecord::parse (member.recoveryFile, member.previousRecord, readError)
            == RecoveryRecord::valid;

        ProtectedDub::Result result;
        const auto prepared = protectedDub.prepareProtectedDub (protectedDubRequest (step, n, false), result);

        // Noted before the result is tested, because a failed preparation may already have made
        // its protected copy, and that must be dropped too.
        if (result.protectedCopy != juce::File())
            madeFiles.push_back (result.protectedCopy);

        if (! prepared)
        {
            dropFiles (madeFiles);
            job.error = DubNames::displayName (list, n) + ": " + result.error;
            return false;
        }

        // The aligned files of the Dubs prepared so far go too when a later Dub stops the group.
        madeFiles.push_back (juce::File (result.alignedPath));
        member.newRecord = result.record;
        members.push_back (member);
    }

    auto cleanedUp = true;

    // The false argument marks an Apply; revertPreparedDubs passes true. cleanedUp decides below
    // whether the files of the group may be dropped.
    if (juce::String error; ! settlement.beginGroup (
            list, job.operationId, false, step.lifecycleId, step.projectPath, members, error, cleanedUp))
    {
        // Files are kept for recovery when the disk could not be put back where it was.
        if (cleanedUp)
            dropFiles (madeFiles);
        else
            services.run.markRecoveryUncertain();

        job.error = error;
        return false;
    }

    for (const auto& member : members)
    {
        filesGoToLive (member.newRecord);
        job.replacements.push_back (replacementEntryFor (member, true));
    }

    // The job's single-Dub fields repeat the first member, which is Dub 1 because the loop counts
    // upwards.
    job.commitPath = members.front().newRecord.pendingPath;
    job.record = members.front().newRecord;
    return true;
}

// Gathers the Dubs whose record is committed. A Dub with nothing to revert is skipped, but an
// unreadable or unverified record, or a blocked change, refuses the whole request. True with an
// empty list is possible, and the caller answers that case.
bool TelvaWorkflow::collectRevertMembers (const bridge::CommandRequest& request,
                                          const bridge::LiveSession& list,
                                          std::vector<GroupMember>& members,
                                          bridge::CommandResponse& reply)
{
    constexpr const char* uncertainText =
        "TELVA recovery is uncertain. Files were kept; no Live change was made.";

    // The last Dub first, as Live puts them back.
    for (int n = list.clipRangeCount(); n >= 1; --n)
    {
        // A dubNumber below 1 means the whole group. With three Dubs, 2 visits only the second,
        // while 0 visits 3, 2 and 1.
        if (request.dubNumber >= 1 && n != request.dubNumber)
            continue;

        GroupMember member;
        member.dubNumber = n;
        member.recoveryFile = alignRecoveryFile (list, n);

        if (! member.recoveryFile.existsAsFile())
            continue;

        juce::String error;

        if (RecoveryRecord::parse (member.recoveryFile, member.previousRecord, error)
            != RecoveryRecord::valid)
        {
            reply.error = explainAlignFailure (uncertainText, false);
            return false;
        }

        const auto& state = member.previousRecord.state;

        // Tested before the committed check below, which would otherwise pass over an unverified
        // record as if there were nothing to revert.
        if (RecoveryRecord::isUnverified (state))
        {
            reply.error = explainAlignFailure (uncertainText, false);
            return false;
        }

        if (state != records::RecordState::committed)
            continue;

        if (juce::String reason; ! alignChangeBlocker (member.previousRecord, reason))
        {
            reply.error = explainAlignFailure (DubNames::displayName (list, n) + ": " + reason, false);
            return false;
        }

        member.previousRecordRead = true;
        members.push_back (member);
    }

    return true;
}

// Every refusal leaves reply.ok false. Once the gate has been entered, a failure must also end the
// operation, while a success keeps it open for Live's answer.
void TelvaWorkflow::revertPreparedDubs (const bridge::CommandRequest& request,
                                        const bridge::LiveSession& list,
                                        bridge::CommandResponse& reply)
{
    reply.ok = false;
    std::vector<GroupMember> members;

    if (! collectRevertMembers (request, list, members, reply))
        return;

    if (members.empty())
    {
        reply.error = request.dubNumber >= 1 ? "This Dub is already back to its original."
                                             : "No prepared Dub is available for Revert in this lifecycle.";
        return;
    }

    juce::String operationId;

    // Entered only after the members are known, so a request with nothing to revert never occupies
    // the gate.
    if (juce::String gateError;
        ! services.gate.begin (AlignOperationGate::reverting, request.id, operationId, gateError))
    {
        reply.error = gateError;
        return;
    }

    shared::stopHereIfAsked ("revert-started");

    std::vector<juce::File> copies;

    for (auto& member : members)
    {
        // The new record starts as a copy of the committed one and gets this operation's ids
        // before placeRevertedAudio reads it. The committed record stays in previousRecord.
        auto& record = member.newRecord;
        record = member.previousRecord;
        record.operationId = operationId;
        record.requestId = request.id;
        const auto copy = placement.placeRevertedAudio (record, request.projectPath);

        // Only copies made here are listed. When placement gives none, the prepared file is used
        // instead, and it must stay out of this list so that dropFiles cannot take it.
        if (copy.isNotEmpty())
            copies.emplace_back (copy);

        record.pendingPath = copy.isNotEmpty() ? copy : record.preparedPath;
        // A new copy gets its facts read from the file itself; the prepared file keeps those
        // already in its record.
        record.pending = copy.isNotEmpty() ? AudioFileFacts::capture (juce::File (copy)) : record.prepared;
        record.state = records::RecordState::pendingRevert;
    }

    auto cleanedUp = true;

    if (juce::String error;
        ! settlement.beginGroup (list, operationId, true, request.lifecycleId, {}, members, error, cleanedUp))
    {
        if (cleanedUp)
            dropFiles (copies);
        else
            services.run.markRecoveryUncertain();

        services.gate.end (operationId);
        services.lifecycle.maybeQuitAfterClose();
        reply.error = explainAlignFailure (error, true);
        return;
    }

    for (const auto& member : members)
    {
        filesGoToLive (member.newRecord);
        reply.replacements.push_back (replacementEntryFor (member, false));
    }

    // The first member is the highest-numbered Dub collected, as the list runs downwards: with
    // Dubs 1 to 3 committed, these fields describe Dub 3, while replacements holds all three.
    const auto& first = members.front().newRecord;
    reply.ok = true;
    reply.operationId = operationId;
    reply.backupPath = first.preparedPath;
    reply.expectedPath = first.activePath;
    reply.targetPath = first.pendingPath;
    reply.trackIndex = first.trackIndex;
    reply.startBeats = first.startBeats;
    reply.clipName = first.clipSnapshot.name;
    reply.state = "applying";
    reply.message = "Applying prepared Dubs...";
}
} // namespace orvantide::align
