/*
 * Answers the Live bridge's Align, Apply and Revert requests and the results that come back after
 * a change in Live. An Apply or a Revert claims the gate for one operation, replies with the paths
 * Live is to swap, and arms a watchdog; the result is later settled on the message thread. The
 * gate's operation id ties these phases together, and the watchdog and the rejection path act only
 * while the gate still holds it. An operation left without a result is marked uncertain in its
 * record and in the run, after which further TELVA changes are refused until a restart.
 */
#include "app/telva/AlignCommands.h"

#include "align/AlignmentEngineAdapter.h"
#include "app/telva/AlignerWording.h"
#include "app/telva/ApplyWaitLimit.h"
#include "live/ReplacementFinalization.h"
#include "messages/FormatMessage.h"
#include "messages/ProblemCatalogue.h"
#include "records/AudioFileHelpers.h"
#include "records/EditRecoveryStore.h"
#include "shared/LogLineText.h"
#include "shared/TestStopPoint.h"
#include "threads/MessageThreadRunner.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace orvantide::align;
using namespace orvantide::live;
using namespace orvantide::messages;
using namespace orvantide::records;
using namespace orvantide::shared;
using namespace orvantide::threads;

namespace orvantide::app
{
using orvantide::messages::StatusLevel;

namespace
{
    // Two starts on the same track this close count as the same clip: 16.00 and 16.04 match, 16.00
    // and 16.06 do not.
    constexpr double sameClipSlackBeats = 0.05;
    constexpr juce::int64 resultTextShownMs = 60000;

    constexpr const char* builtInIntegrationId = "orvantide.engine.align";

    /** The prepared audio still is the file the record signed. */
    bool preparedAudioIntact (const RecoveryRecord& record)
    {
        // Completeness is asked first, so the file on disk is compared only with facts that were
        // fully recorded.
        return AudioFileFacts::isComplete (record.prepared)
               && AudioFileFacts::stillMatches (juce::File (record.preparedPath), record.prepared);
    }

    /** The recovery record of a TELVA list: the Dub's lifecycle, else the Guide's, else "legacy". */
    juce::String recordKeyOf (const bridge::LiveSession& list)
    {
        // serveRevert picks its key in the same order. If the two differed,
        // markOperationRecordUncertain would look first in another record than the one the Revert
        // wrote.
        if (list.hasDub && list.dub.lifecycleId.isNotEmpty())
            return list.dub.lifecycleId;

        if (list.guide.lifecycleId.isNotEmpty())
            return list.guide.lifecycleId;

        return "legacy";
    }

    AlignOperationGate::State gateStateFor (bool revert)
    {
        return revert ? AlignOperationGate::reverting : AlignOperationGate::committing;
    }
} // namespace

AlignCommands::AlignCommands (Services servicesToUse)
    : services (servicesToUse)
{
}

// Has to be called before any command is served: the other methods use both pointers without
// testing them. The workflows are not owned here, so they must outlive their use by this object.
void AlignCommands::useWorkflows (orvantide::align::IAlignWorkflow& align,
                                  orvantide::edit::IEditWorkflow& edit)
{
    alignWorkflow = &align;
    editWorkflow = &edit;
}

void AlignCommands::serveAlignCommand (const bridge::CommandRequest& request,
                                       const bridge::LiveSession& list,
                                       bridge::CommandResponse& reply)
{
    // Align keeps no reply for repeats: each Align request passes the guards and the gate afresh.
    if (request.cmd == BridgeCommand::align)
    {
        if (! refuseForAlignGuards (reply))
            serveAlign (list, reply);

        return;
    }

    // A repeat meets none of the checks again: they would now find the first one's operation.
    const auto key = replyKeyOf (request);

    if (key.isNotEmpty() && answerRepeatedChange (request, list, key, reply))
        return;

    if (! refuseForAlignGuards (reply))
    {
        if (request.cmd == BridgeCommand::commit)
            serveCommit (request, list, reply);
        else
            serveRevert (request, list, reply);
    }

    // Refusals are kept as well as started changes. A repeat with the same key then gets the same
    // refusal, because answerRepeatedChange drops a kept reply only when it was ok.
    if (key.isNotEmpty())
        replies.keep (key, reply);
}

juce::String AlignCommands::replyKeyOf (const bridge::CommandRequest& request)
{
    // A result stands for the operation and the Dub it reports, whatever its own id; an Apply
    // or a Revert for itself.
    const auto result =
        request.cmd == BridgeCommand::commitResult || request.cmd == BridgeCommand::revertResult;
    // A result for operation op7 and Dub 2 is keyed by command, session, an empty lifecycle, op7
    // and 2, so a resend under a new request id still matches, while Dub 3 of the same operation
    // does not. An Apply keeps its lifecycle and its own request id instead, and leaves the Dub
    // number empty.
    const auto id = result ? request.operationId : request.id;

    // The empty key tells the callers to leave the reply memory out: such a request is served each
    // time as a new one and its reply is not kept.
    if (id.isEmpty())
        return {};

    return request.cmd.text() + "\n" + request.sessionId + "\n"
           + (result ? juce::String() : request.lifecycleId) + "\n" + id + "\n"
           + (result ? juce::String (request.dubNumber) : juce::String());
}

bool AlignCommands::answerRepeatedChange (const bridge::CommandRequest& request,
                                          const bridge::LiveSession& list,
                                          const juce::String& key,
                                          bridge::CommandResponse& reply)
{
    using Lookup = RepeatedRequestReplies::Lookup;
    const auto revert = request.cmd == BridgeCommand::revert;
    // A repeat may wait as long as the first Apply itself is allowed to take, since both limits
    // come from commitWaitLimitMs.
    const auto waitMs = commitWaitLimitMs (list);
    auto lookup = replies.claim (key, waitMs);

    // The change went to Live and its operation has ended since: the request is answered as
    // any finished one is.
    if (lookup.kind == Lookup::repeated && lookup.reply.ok
        && ! services.gate.isActive (gateStateFor (revert), lookup.reply.operationId))
    {
        // Forgetting the key lets this request claim it as a first one. The second lookup is
        // examined from the start, because another repeat may have claimed the key in between.
        replies.forget (key);
        lookup = replies.claim (key, waitMs);
    }

    if (lookup.kind == Lookup::unknown)
        return false;

    if (lookup.kind == Lookup::repeated)
    {
        answerAsFirst (request, lookup.reply, reply);
        return true;
    }

    // What is left is a first request that has no reply yet. Returning true keeps the caller from
    // starting the change a second time, and also from storing this provisional refusal over the
    // reply still to come.
    reply.ok = false;
    reply.error = viaTranslator ("TELVA is already " + AlignOperationGate::stateWord (gateStateFor (revert))
                                 + ". Wait for it to finish.");
    return true;
}

bool AlignCommands::answerRepeatedResult (const bridge::CommandRequest& request,
                                          const juce::String& key,
                                          bridge::CommandResponse& reply)
{
    using Lookup = RepeatedRequestReplies::Lookup;
    // The limit is the one settleResultOnMessageThread gives the first request. Unlike the reply
    // to a change, a kept result reply is not dropped when its operation has ended: settling the
    // same result twice is what this prevents.
    const auto lookup = replies.claim (key, services.replacements.resultWaitMs());

    if (lookup.kind == Lookup::unknown)
        return false;

    if (lookup.kind == Lookup::repeated)
    {
        answerAsFirst (request, lookup.reply, reply);
        return true;
    }

    // The first one's step still settles it.
    reply.ok = false;
    reply.error = formatMessage ("action-live-still-confirming");
    return true;
}

void AlignCommands::answerAsFirst (const bridge::CommandRequest& request,
                                   const bridge::CommandResponse& first,
                                   bridge::CommandResponse& reply)
{
    // Everything is copied from the first reply, paths and operation id included; only the request
    // id is put back, so that the sender can match the answer to its own question. The logged id
    // is cut to 80 characters and kept on one line because it comes from the request.
    reply = first;
    reply.id = request.id;
    services.diagnostics.appendRuntimeLog ("\n\nLive bridge: " + request.cmd.text() + " "
                                           + singleLineForLog (request.id.substring (0, 80))
                                           + " repeats an earlier request; it gets that one's reply.");
}

void AlignCommands::latchAlignRecoveryUncertain()
{
    // Turns uncertainty found in the current list's records into the run's own mark. From then on
    // it holds even if the list changes to clips whose records are settled.
    if (! alignRun.isRecoveryMarkedUncertain() && isAlignRecoveryUncertain())
        alignRun.markRecoveryUncertain();
}

juce::String AlignCommands::viaTranslator (const juce::String& text, bool intact)
{
    return alignWorkflow->explainAlignFailure (text, intact);
}

void AlignCommands::serveDubOptions (const bridge::CommandRequest& request, bridge::CommandResponse& reply)
{
    const auto chosen = services.choices.chosenAlignIntegration();
    const auto aligner = chosen ? chosen->integrationId : juce::String();
    reply.multiDubAvailable = aligner.isNotEmpty() && align::takesSeveralDubs (aligner);
    // Without a chosen aligner, or with one that takes a single Dub, the limit is 1 and no
    // remembered tracks are looked up.
    reply.maxDubs = reply.multiDubAvailable ? 8 : 1;
    reply.alignBuiltIn = usesBuiltInAligner();

    if (reply.multiDubAvailable && request.clip.track.isNotEmpty())
        reply.rememberedTracks = services.setMemory.lookup (request.projectPath, request.clip.track);

    reply.ok = true;
    reply.state = "options";
}

bool AlignCommands::usesBuiltInAligner()
{
    // The aligner that is running counts before the chosen one, since the choice can change while
    // a run is under way.
    if (alignRun.isBuiltInAlignerActive())
        return true;

    const auto chosen = services.choices.chosenAlignIntegration();
    return chosen && chosen->integrationId == builtInIntegrationId;
}

juce::String AlignCommands::wordForActiveAligner (const juce::String& text) const
{
    // The starting value stands for no choice at all and for any id not named below. A running
    // built-in aligner again outranks the choice, so that messages name the aligner actually at
    // work.
    auto aligner = ActiveAligner::vocAlign;
    const auto chosen = services.choices.chosenAlignIntegration();
    const auto chosenId = chosen ? chosen->integrationId : juce::String();

    if (alignRun.isBuiltInAlignerActive())
        aligner = ActiveAligner::builtIn;
    else if (chosenId == integrationids::syncVx)
        aligner = ActiveAligner::syncVx;
    else if (chosenId == integrationids::builtInEngine)
        aligner = ActiveAligner::builtIn;

    return wordForAligner (text, aligner);
}

// Returns true when the request was refused and the reply holds the reason. The Dubs come from the
// current list, not from the list of the request being served, so a clip that was changed
// meanwhile is judged as it is now.
bool AlignCommands::refuseForAlignGuards (bridge::CommandResponse& reply)
{
    const auto current = services.currentList();
    const auto dubs = bridge::dubsOf (current);
    const auto warpedActive = editWorkflow->isWarpedPreparationActive();
    const auto warpedUncertain = warpedActive && editWorkflow->isWarpedPreparationUncertain();
    const auto stillPrepared = juce::String ("A warped clip is still being prepared. Wait, then try again.");

    const auto refuse = [&reply] (const juce::String& text)
    {
        reply.ok = false;
        reply.error = text;
        return true;
    };

    const auto mayCover = [this] (const bridge::LiveClip& dub)
    { return editWorkflow->warpedLockMayCoverClip (dub.trackIndex, dub.startBeats, dub.lengthBeats); };

    if (warpedActive)
    {
        // While a preparation is still running, every request is refused whatever clip it
        // concerns. Once its outcome is uncertain, only clips its lock may cover are refused, and
        // a list without Dubs is refused because there is nothing to compare.
        if (! warpedUncertain)
            return refuse (stillPrepared);

        if (dubs.empty() || mayCover (*dubs.front()))
            return refuse (formatMessage ("lock-this-clip"));
    }

    for (size_t i = 0; i < dubs.size(); ++i)
    {
        const auto& dub = *dubs[i];

        // The first Dub was compared with the lock above, so this starts at the second. The held
        // records below are checked for every Dub, and a single held clip refuses the whole list.
        if (i > 0 && warpedActive && mayCover (dub))
            return refuse (warpedUncertain ? formatMessage ("lock-this-clip") : stillPrepared);

        if (HeldRecord held;
            editWorkflow->findHeldRecordForClip (dub.trackIndex, dub.startBeats, dub.lengthBeats, held))
            return refuse (editWorkflow->describeHeldClip (held));
    }

    // False means not refused here: the later gate.begin turns the request down with its own text.
    // The checks below are left out because the running operation may still be changing the
    // records they read.
    if (services.gate.isBusy())
        return false;

    // An answer of this run that never came may still change the clip: only a restart ends that.
    if (alignRun.isRecoveryMarkedUncertain())
        return refuse (restartText);

    // What an earlier run left unsettled is settled when the Dub is added again; this one was
    // not, so the clip must be put back where its record can tell what it plays.
    if (alignWorkflow->alignRecordsUncertain (current))
        return refuse (unsettledDubText);

    return false;
}

void AlignCommands::serveAlign (const bridge::LiveSession& list, bridge::CommandResponse& reply)
{
    if (! list.hasGuide || ! list.hasDub)
    {
        reply.error = "Set the Guide and add a Dub on the TELVA panel, then press Align.";
        return;
    }

    // Missing files are told apart from bad ones: a transfer under way asks the user to wait,
    // whereas checkGuideAndDubAudio supplies its own reason.
    if (! alignWorkflow->guideFileFor (list).existsAsFile()
        || ! alignWorkflow->dubFileFor (list).existsAsFile())
    {
        reply.error = "Guide and Dub audio are still transferring. Wait for both clips, then press Align.";
        return;
    }

    if (juce::String error; ! alignWorkflow->checkGuideAndDubAudio (list, error))
    {
        reply.error = error;
        return;
    }

    juce::String operationId, gateError;

    // The request is not passed to this method, so the gate takes its id from the reply, which the
    // caller must have filled in before.
    if (! services.gate.begin (AlignOperationGate::aligning, reply.id, operationId, gateError))
    {
        reply.error = "TELVA is busy. Wait for the current operation to finish, then press Align again.";
        return;
    }

    // The job is shared because the start step may still run after this method has stopped
    // waiting. The step holds its own reference, with copies of the list and the operation id, and
    // so depends on nothing in this stack frame.
    auto job = std::make_shared<AlignJob>();
    const auto start =
        [this, alive = services.steps.aliveToken(), list, operationId, job] (bool answeredInline)
    {
        // A start that is not answered inline can come after the owner has gone, so it asks the
        // alive token before it touches the workflow.
        if (answeredInline || alive->load())
            alignWorkflow->startAligning (list, operationId, job);
    };

    // Only the finished case goes on to read the job. The others return at once, since a step that
    // is late may still be writing to it.
    switch (alignRun.runAlign (*job, start, [this] { return services.steps.isShuttingDown(); }))
    {
        case AlignRun::AlignWait::finished:
            break;
        case AlignRun::AlignWait::builtInBusy:
            reply.error = "TELVA is busy. Wait a moment, then press Align again.";
            return;
        case AlignRun::AlignWait::shuttingDown:
            reply.error = shuttingDownText;
            return;
        case AlignRun::AlignWait::builtInTooLong:
            reply.error = "Lining up the Dubs took too long, so TELVA stopped. Your audio is "
                          "safe. Press Align again.";
            return;
        case AlignRun::AlignWait::editorNotOpened:
            reply.error = "TELVA could not open VocAlign in time. Restart Orvantide, then press "
                          "Align again.";
            return;
    }

    if (job->ok)
    {
        reply.ok = true;
        reply.operationId = operationId;
        reply.message = job->builtIn ? "Aligned. Press Apply to put it in Live."
                                     : "VocAlign opened with the Live Guide and Dub.";
        return;
    }

    reply.error = job->error.isNotEmpty()
                      ? job->error
                      : juce::String ("VocAlign could not open. Restart Orvantide, then press Align again.");

    // The state is set in addition to the error text, so that the receiver can tell an Align that
    // was stopped from one that failed.
    if (job->stopped)
        reply.state = "stopped";
}

int AlignCommands::commitWaitLimitMs (const bridge::LiveSession& list)
{
    // The limit depends on the Dub's audio file and on the number of clip ranges in the list, so
    // several clips are not held to the time of one.
    return alignApplyWaitLimitMs (readAudioFileInfo (alignWorkflow->dubFileFor (list)),
                                  list.clipRangeCount());
}

void AlignCommands::serveCommit (const bridge::CommandRequest& request,
                                 const bridge::LiveSession& list,
                                 bridge::CommandResponse& reply)
{
    // A true return means the check has already answered the request and filled the reply.
    if (alignWorkflow->checkAlignRequestStillOpen (request, reply))
        return;

    if (! list.hasGuide || ! list.hasDub)
    {
        reply.error = viaTranslator ("Set the Guide and add a Dub on the TELVA panel first.");
        return;
    }

    const auto key = alignWorkflow->alignSelectionKey (list);

    // Apply is accepted only for the selection that was aligned last. The empty key is refused by
    // itself, because before the first Align it could equal an empty stored selection and pass.
    if (key.isEmpty() || key != alignRun.getLastAlignedSelection())
    {
        reply.error = viaTranslator ("Press Align for these clips before Apply.");
        services.diagnostics.appendRuntimeLog ("\r\nCommit refused: these clips have not been aligned.");
        return;
    }

    // Align made this check too, but the working files may have changed since, and what follows
    // hands audio to Live.
    if (juce::String error; ! alignWorkflow->checkGuideAndDubAudio (list, error))
    {
        reply.error = viaTranslator (error);
        return;
    }

    auto job = std::make_shared<CommitJob>();

    // The gate writes the new operation id straight into the job, so the step that prepares the
    // audio and the timeout path below refer to the same operation.
    if (juce::String gateError;
        ! services.gate.begin (AlignOperationGate::committing, request.id, job->operationId, gateError))
    {
        reply.error = viaTranslator (gateError);
        return;
    }

    AlignApplyStep step;
    step.list = list;
    step.tempo = request.tempo;
    step.projectPath = request.projectPath;
    // A request without a project id falls back to the session id, so the step gets the session's
    // id in that case.
    step.projectId = request.projectId.isNotEmpty() ? request.projectId : list.sessionId;
    step.requestId = request.id;
    step.lifecycleId = request.lifecycleId;
    step.job = job;
    step.startMs = juce::Time::getMillisecondCounterHiRes();

    const auto runStep = [this, alive = services.steps.aliveToken(), step] (bool answeredInline)
    {
        if (! answeredInline && ! alive->load())
            return;

        // The captured step is const inside this lambda and can be shared by copies of it, so the
        // inline flag is set on a copy of its own.
        auto apply = step;
        apply.answeredInline = answeredInline;
        alignWorkflow->continueAlignApply (apply);
    };

    const auto wait = alignRun.runApply (
        *job, commitWaitLimitMs (list), runStep, [this] { return services.steps.isShuttingDown(); });

    if (wait == AlignRun::ApplyWait::shuttingDown)
    {
        reply.error = shuttingDownText;
        return;
    }

    // The step may still be running, but it holds its own reference to the job. The gate is
    // released by operation id, and the status change is posted as a step instead of being made
    // from the waiting thread.
    if (wait == AlignRun::ApplyWait::timedOut)
    {
        services.gate.end (job->operationId);
        services.steps.postStep ([this] { commitPreparationTimedOut(); });
        reply.error = "Apply timed out. Audio was kept; restart Orvantide before trying again.";
        return;
    }

    if (! job->ok)
    {
        // The record's prepared file is compared with its recorded facts, so that the explanation
        // of the failure can depend on whether that audio is still intact.
        const auto error = job->error.isNotEmpty() ? job->error : juce::String ("Apply failed.");
        reply.error = viaTranslator (error, preparedAudioIntact (job->record));
        return;
    }

    const auto& record = job->record;
    reply.ok = true;
    reply.operationId = job->operationId;
    reply.commitPath = job->commitPath;
    reply.backupPath = record.preparedPath;
    reply.expectedPath = record.activePath;

    // While the source file is still the active one, the reply adds the clip path from the
    // snapshot, so that the receiver has both paths to compare with what Live reports.
    if (record.activePath == record.source.path)
        reply.expectedLiveClipPath = record.clipSnapshot.liveClipPath;

    reply.targetPath = record.pendingPath;
    reply.trackIndex = record.trackIndex;
    reply.startBeats = record.startBeats;
    reply.clipName = record.clipSnapshot.name;
    reply.replacements = job->replacements;

    // Has to come before the watchdog is armed: onReplacementWatchdogExpired does nothing when the
    // lifecycle is not awaited. An empty replacement list means one Dub and still counts as 1;
    // three replacements count as 3.
    services.replacements.awaitReplacement (request.lifecycleId);
    armReplacementFinalizationWatchdog (
        request, list, false, job->operationId, std::max (1, (int) job->replacements.size()));

    reply.state = "applying";
    reply.message = job->replacements.empty() ? "Applying aligned Dub..." : "Applying aligned Dubs...";
}

void AlignCommands::serveRevert (const bridge::CommandRequest& request,
                                 const bridge::LiveSession& list,
                                 bridge::CommandResponse& reply)
{
    if (alignWorkflow->checkAlignRequestStillOpen (request, reply))
        return;

    // Several clip ranges are reverted together by the workflow, which claims its operation and
    // fills the reply. Waiting and the watchdog begin only when that succeeded; the rest of this
    // method handles a single Dub.
    if (list.clipRangeCount() >= 2)
    {
        alignWorkflow->revertPreparedDubs (request, list, reply);

        if (reply.ok)
        {
            services.replacements.awaitReplacement (request.lifecycleId);
            armReplacementFinalizationWatchdog (
                request, list, true, reply.operationId, std::max (1, (int) reply.replacements.size()));
        }

        return;
    }

    const auto key = list.hasDub && list.dub.lifecycleId.isNotEmpty() ? list.dub.lifecycleId
                     : list.guide.lifecycleId.isNotEmpty()            ? list.guide.lifecycleId
                                                                      : juce::String ("legacy");
    const auto recordFile = services.store.recoveryFile (list.sessionId, key);
    RecoveryRecord record;

    // A record that is absent and one that cannot be parsed get the same answer, since neither
    // tells which original to put back.
    if (juce::String readError;
        RecoveryRecord::parse (recordFile, record, readError) != RecoveryRecord::valid)
    {
        reply.error = viaTranslator ("No prepared Dub is available for Revert in this lifecycle.");
        return;
    }

    // This and the next two checks come before the gate is claimed and before a file is placed, so
    // a refusal here has nothing to undo.
    if (records::RecoveryRecord::isUnverified (record.state))
    {
        reply.error =
            viaTranslator ("TELVA recovery is uncertain. Files were kept; no Live change was made.");
        return;
    }

    // Live plays the original already: another copy of it would change nothing.
    if (record.state == records::RecordState::reverted)
    {
        reply.error = viaTranslator ("This Dub is already back to its original.");
        return;
    }

    if (juce::String reason; ! alignWorkflow->alignChangeBlocker (record, reason))
    {
        reply.error = viaTranslator (reason);
        return;
    }

    juce::String operationId;

    if (juce::String gateError;
        ! services.gate.begin (AlignOperationGate::reverting, request.id, operationId, gateError))
    {
        reply.error = viaTranslator (gateError);
        return;
    }

    shared::stopHereIfAsked ("revert-one-started");

    record.operationId = operationId;
    record.requestId = request.id;
    const auto revertCopy = alignWorkflow->placeRevertedAudio (record, request.projectPath);
    // Without a copy the prepared file itself goes to Live. The facts are chosen by the same test,
    // so that pending describes exactly the file pendingPath names; mixed up, a later comparison
    // would be made against the wrong file.
    record.pendingPath = revertCopy.isNotEmpty() ? revertCopy : record.preparedPath;
    record.pending =
        revertCopy.isNotEmpty() ? AudioFileFacts::capture (juce::File (revertCopy)) : record.prepared;
    record.state = records::RecordState::pendingRevert;
    shared::stopHereIfAsked ("revert-one-before-write");

    // The record reaches the disk before Live is told anything, so that a run ending in between
    // leaves a pendingRevert record naming the files. If the write fails, the reply never becomes
    // ok, Live gets no paths, and the gate is released here because no result will come to do it.
    if (juce::String writeError; ! RecoveryRecord::write (recordFile, record, writeError))
    {
        services.gate.end (operationId);
        services.owner.alignWorkEnded();
        reply.error = viaTranslator (writeError, preparedAudioIntact (record));
        return;
    }

    shared::stopHereIfAsked ("revert-one-written");
    alignWorkflow->filesGoToLive (record);

    reply.ok = true;
    reply.operationId = operationId;
    reply.backupPath = record.preparedPath;
    reply.expectedPath = record.activePath;
    reply.targetPath = record.pendingPath;
    reply.trackIndex = record.trackIndex;
    reply.startBeats = record.startBeats;
    reply.clipName = record.clipSnapshot.name;

    services.replacements.awaitReplacement (request.lifecycleId);
    armReplacementFinalizationWatchdog (request, list, true, operationId, 1);

    reply.state = "applying";
    reply.message = "Applying prepared Dub...";
}

void AlignCommands::serveResult (const bridge::CommandRequest& request,
                                 const bridge::LiveSession& list,
                                 bridge::CommandResponse& reply)
{
    const auto key = replyKeyOf (request);

    if (key.isNotEmpty() && answerRepeatedResult (request, key, reply))
        return;

    if (! services.replacements.beginFinalizing())
    {
        // No reply will be kept for the key just claimed, so the claim is given back; otherwise a
        // repeat would find a first request that nobody answers.
        if (key.isNotEmpty())
            replies.forget (key);

        reply.error = shuttingDownText;
        return;
    }

    // Each successful beginFinalizing needs its endFinalizing, so no return may be placed between
    // this call and the next.
    settleResultOnMessageThread (request, list, request.cmd == BridgeCommand::revertResult, reply, key);
    services.replacements.endFinalizing();
}

// Prepares a session in up to three stages, each run only when the one before succeeded, and
// collects a flag and a text per stage in one result. That lets applyPreparedAlignSession tell how
// far the work came. The request and the list are copied into the result, because it is applied
// after this method has returned.
void AlignCommands::runSessionUpdateJob (const bridge::CommandRequest& request,
                                         const bridge::LiveSession& list,
                                         const juce::String& givenText)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    SessionUpdateResult result;
    result.request = request;
    result.list = list;
    result.givenText = givenText;
    result.audioReady = alignWorkflow->prepareAlignWorkingAudio (list, result.audioText);

    if (result.audioReady)
    {
        // The check fills the peaks of the list that goes back to Live's side.
        result.filesUsable = alignWorkflow->checkAlignWorkingFiles (result.list, result.filesText);

        // The shared window needs both clips and both files; a session with only a Guide so far
        // skips it and leaves sharedWindow at its default.
        if (result.filesUsable && list.hasGuide && list.hasDub
            && alignWorkflow->guideFileFor (list).existsAsFile()
            && alignWorkflow->dubFileFor (list).existsAsFile())
            result.sharedWindow = alignWorkflow->ensureSharedArrangementWindow (list, result.windowText);
    }

    // Taken before the result is posted, so time spent waiting for the message thread is not
    // counted.
    result.elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    // The preparation thread ends here and waits for nothing: the prepared session goes fire
    // and forget, and the alive token drops it once the window has gone.
    juce::MessageManager::callAsync (
        [this, alive = services.steps.aliveToken(), result]
        {
            if (alive->load())
                alignWorkflow->applyPreparedAlignSession (result);
        });
}

void AlignCommands::requestAlignStop()
{
    // The stop is requested before the wake-up, so that an alignment roused by the second call
    // already finds the request.
    alignRun.requestStop();
    alignWorkflow->wakeAlignment();
}

bool AlignCommands::isAlignRecoveryUncertain()
{
    // The run's mark is tested first, so the records are read only when it is not set.
    return alignRun.isRecoveryMarkedUncertain()
           || alignWorkflow->alignRecordsUncertain (services.currentList());
}

void AlignCommands::armReplacementFinalizationWatchdog (const bridge::CommandRequest& request,
                                                        const bridge::LiveSession& list,
                                                        bool revert,
                                                        const juce::String& operationId,
                                                        int count)
{
    // Without an operation id the expiry could not be matched with the gate, so no watchdog is
    // armed.
    if (operationId.isEmpty())
        return;

    // The request and the list are captured by value, since the watchdog expires long after the
    // reply was sent and the caller's objects may be gone.
    services.replacements.armWatchdog (count,
                                       [this, request, list, revert, operationId] {
                                           onReplacementWatchdogExpired (request, list, revert, operationId);
                                       });
}

void AlignCommands::onReplacementWatchdogExpired (const bridge::CommandRequest& request,
                                                  const bridge::LiveSession& list,
                                                  bool revert,
                                                  const juce::String& operationId)
{
    // The result came and was settled: the gate no longer holds this operation.
    if (! services.gate.isActive (gateStateFor (revert), operationId))
        return;

    // The gate may still hold the operation while the wait for this lifecycle has ended, for
    // instance after giveUpAwaiting; the expiry then changes nothing.
    if (! services.replacements.isAwaiting (request.lifecycleId))
        return;

    // The original Apply or Revert carries no id for the operation the gate created, while the
    // abandoning code reads it from the request, so a copy gets it. The local reply is not sent
    // from here; what lasts is the record, the released gate and the status text.
    auto abandoned = request;
    abandoned.operationId = operationId;

    bridge::CommandResponse reply;
    reply.id = request.id;
    reply.cmd = revert ? BridgeCommand::revertResult : BridgeCommand::commitResult;
    reply.lifecycleId = request.lifecycleId;

    abandonReplacementResultAfterTimeout (abandoned, list, revert, reply);
}

// Returns true once the operation's record was found, even if writing it failed; that failure is
// reported through writeErrorOut alone. False means no record of this operation was found and
// nothing was written.
bool AlignCommands::markOperationRecordUncertain (const bridge::LiveSession& list,
                                                  const juce::String& operationId,
                                                  juce::String& backupPathOut,
                                                  juce::String& writeErrorOut)
{
    // The record of the running group's current member; without a group the list's record,
    // or the record of this operation in the list's session.
    const auto member = alignWorkflow->groupMemberForOperation (operationId);
    // Member 3 of a group uses recovery.json in the folder of Dub 3. Member 1, and the value 0 for
    // no group, use the list's own recovery file.
    auto file = member > 1 ? services.store.dubFolder (list.sessionId, recordKeyOf (list), member)
                                 .getChildFile ("recovery.json")
                           : services.store.recoveryFile (list.sessionId, recordKeyOf (list));
    RecoveryRecord record;
    juce::String error;

    if (member > 0)
    {
        if (RecoveryRecord::parse (file, record, error) != RecoveryRecord::valid)
            return false;
    }
    else if (RecoveryRecord::parse (file, record, error) != RecoveryRecord::valid
             || record.operationId != operationId)
    {
        // The parse may have filled the record with another operation's data, so it is emptied
        // before the session is searched for the right one.
        record = {};

        if (! RecoveryRecord::checkOperation (
                services.store.sessionsFolder(), list.sessionId, operationId, record, file, error))
            return false;
    }

    // The group branch above parses without comparing ids, so this keeps a member's record from
    // being marked for an operation it does not belong to.
    if (record.operationId != operationId)
        return false;

    // The pending file is dropped from the record because nobody confirmed it. The active and
    // prepared paths stay, and the prepared one is passed back as the backup.
    record.state = records::RecordState::uncertain;
    record.pendingPath = {};
    record.pending = {};
    backupPathOut = record.preparedPath;

    if (! RecoveryRecord::write (file, record, error))
        writeErrorOut = error;

    return true;
}

void AlignCommands::abandonReplacementResultAfterTimeout (const bridge::CommandRequest& request,
                                                          const bridge::LiveSession& list,
                                                          bool revert,
                                                          bridge::CommandResponse& reply)
{
    const auto text = noConfirmationText();

    // When the operation has been settled or released already, only the answer is given: record,
    // group and gate are left alone.
    if (! services.gate.isActive (gateStateFor (revert), request.operationId))
    {
        reply.ok = false;
        reply.error = text;
        return;
    }

    juce::String backupPath, writeError;
    // Asked before anything is changed, because the group is ended further down and this answer
    // decides whether that is done.
    const auto groupMember = alignWorkflow->groupMemberForOperation (request.operationId);

    if (markOperationRecordUncertain (list, request.operationId, backupPath, writeError))
    {
        reply.backupPath = backupPath;

        if (writeError.isNotEmpty())
            reply.failure = writeError;
    }

    services.replacements.giveUpAwaiting();

    if (groupMember > 0)
        alignWorkflow->endGroupAsUncertain (list);

    // The mark is set before the gate is released. refuseForAlignGuards skips its uncertainty
    // checks while the gate is busy, so a request that finds the gate free must already find the
    // mark; in the other order one could slip in between.
    alignRun.markRecoveryUncertain();
    services.gate.end (request.operationId);

    reply.ok = false;
    reply.state = "uncertain";
    reply.error = text;

    // The status board and the owner are told in a posted step, because the caller may be on
    // another thread. The text is copied into the step, which outlives this method.
    services.steps.postStep (
        [this, text]
        {
            services.statusBoard.setStatus (StatusLevel::problem, text);
            services.diagnostics.appendRuntimeLog (
                "\n\nLive bridge: replacement finalization timed out; recovery was marked uncertain.");
            services.owner.alignStatusChanged();
            services.owner.alignWorkEnded();
        });
}

bool AlignCommands::finishReplacementResultOnMessageThread (const bridge::CommandRequest& request,
                                                            const bridge::LiveSession& list,
                                                            bool revert,
                                                            bridge::CommandResponse& reply)
{
    // The empty key means that the final reply is not kept for repeats.
    return settleResultOnMessageThread (request, list, revert, reply, {});
}

bool AlignCommands::settleResultOnMessageThread (const bridge::CommandRequest& request,
                                                 const bridge::LiveSession& list,
                                                 bool revert,
                                                 bridge::CommandResponse& reply,
                                                 const juce::String& replyKey)
{
    // The reply the repeats get, kept once it is final: by the step itself when it ends after
    // this request stopped waiting for it.
    const auto keepFinal = [this, replyKey] (const bridge::CommandResponse& final)
    {
        if (replyKey.isNotEmpty())
            replies.keep (replyKey, final);
    };

    // On the message thread the step is run directly: waiting for a step that this same thread has
    // to run would hold up both until the limit.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        const auto ok = alignWorkflow->finishReplacementResult (request, list, revert, reply);
        keepFinal (reply);
        return ok;
    }

    // The step writes to a shared copy instead of to reply, which belongs to the caller and may be
    // gone when a late step finishes.
    auto settled = std::make_shared<bridge::CommandResponse> (reply);
    const auto settle = [this, alive = services.steps.aliveToken(), settled, request, list, revert, keepFinal]
    {
        if (! alive->load())
            return;

        alignWorkflow->finishReplacementResult (request, list, revert, *settled);
        keepFinal (*settled);
    };

    // A settle that has not started by the limit is cancelled: this request then abandons the
    // result itself.
    juce::String runnerText;
    const auto outcome = runOnMessageThreadBounded (
        settle, { LateStep::cancelled, services.replacements.resultWaitMs(), 0 }, runnerText);

    if (outcome == boundedRunDone)
    {
        // Usually the step has kept this reply already. When the alive token was off, it returned
        // without settling or keeping anything, and the keep here is what answers the key.
        reply = *settled;
        keepFinal (reply);
        return reply.ok;
    }

    if (outcome == boundedRunNotStarted)
    {
        // The step was cancelled before it began and cannot settle the result later, so abandoning
        // it here does not compete with a settlement.
        abandonReplacementResultAfterTimeout (request, list, revert, reply);
        keepFinal (reply);
        return false;
    }

    // The step runs but has not finished: it still settles the result (and keeps its reply for
    // the repeats); this request says so.
    reply.ok = false;
    // This reply is provisional and is not kept; the running step keeps the final one under the
    // same key when it ends.
    reply.error = formatMessage ("action-live-still-confirming");
    return false;
}

void AlignCommands::rejectReplacementFinalization (const bridge::CommandRequest& request,
                                                   const juce::String& reason,
                                                   Sender sender)
{
    // Returns before the gate, a record or the waiting state is touched. The command and the
    // reason are cut to 40 and 300 characters and put on one line, as their content comes from
    // outside.
    if (sender == Sender::unverified)
    {
        services.diagnostics.appendRuntimeLog (
            "\n\nLive bridge: a " + singleLineForLog (request.cmd.text().substring (0, 40))
            + " from an unverified sender was refused; nothing was changed. "
            + singleLineForLog (reason.substring (0, 300)));
        return;
    }

    // For the edit results only the waiting ends here; the gate and the TELVA records are not
    // involved.
    if (request.cmd == BridgeCommand::editCommitResult || request.cmd == BridgeCommand::editRevertResult)
    {
        services.replacements.giveUpAwaiting();
        return;
    }

    const auto revert = request.cmd == BridgeCommand::revertResult;

    // Other commands, and results for an operation the gate no longer holds, are ignored, so a
    // late or stray rejection cannot mark a newer operation uncertain.
    if ((! revert && request.cmd != BridgeCommand::commitResult)
        || ! services.gate.isActive (gateStateFor (revert), request.operationId))
        return;

    juce::String backupPath, writeError;
    // No list comes with a rejection, so the current one leads to the record. As in the timeout
    // path, the run is marked before the gate is released.
    markOperationRecordUncertain (services.currentList(), request.operationId, backupPath, writeError);
    alignRun.markRecoveryUncertain();
    services.gate.end (request.operationId);

    services.steps.postStep (
        [this, reason]
        {
            services.statusBoard.setStatus (
                StatusLevel::problem,
                "TELVA recovery is uncertain. Audio was kept; restart Orvantide before trying again.");
            services.diagnostics.appendRuntimeLog ("\n\nLive bridge: replacement finalization was rejected. "
                                                   + singleLineForLog (reason));
            services.owner.alignStatusChanged();
            services.owner.alignWorkEnded();
        });
}

void AlignCommands::commitPreparationTimedOut()
{
    // This runs as a posted step, and the program may have begun to shut down since it was posted;
    // the board and the owner are then left alone.
    if (! services.steps.isAlive() || services.steps.isShuttingDown())
        return;

    services.statusBoard.setStatus (
        StatusLevel::problem, "Apply timed out. Audio was kept; restart Orvantide before trying again.");
    services.diagnostics.appendRuntimeLog (
        "\n\nLive bridge: commit preparation timed out; recovery was marked uncertain.");
    services.owner.alignStatusChanged();
}

bool AlignCommands::canChangeSelectedClips (const bridge::CommandRequest& request, juce::String& errorOut)
{
    // A free gate is not enough: a replacement may still be awaited, and changing the selection
    // then would take away the clip its result belongs to.
    if (services.gate.isBusy() || services.replacements.isReplacementAwaited())
    {
        errorOut = "Finish the current TELVA or KIVO replacement before changing the selected clips.";
        return false;
    }

    // Records left unsettled by an earlier run are no reason to refuse: adding the Dub again is
    // what settles them, from the clip as Live reports it.
    if (alignRun.isRecoveryMarkedUncertain())
    {
        errorOut = "TELVA recovery is uncertain. Restart Orvantide before changing the selected clips.";
        return false;
    }

    const auto& clip = request.clip;

    // A clip without a length covers no range of the track, so it is not compared with the held
    // records.
    if (HeldRecord held;
        clip.lengthBeats > 0.0
        && editWorkflow->findHeldRecordForClip (clip.trackIndex, clip.startBeats, clip.lengthBeats, held))
    {
        errorOut = editWorkflow->describeHeldClip (held);
        return false;
    }

    if (editWorkflow->isEditSessionOpen())
    {
        bool inKivo = false;

        if (editWorkflow->isEditSessionOfSeveralClips())
        {
            inKivo = editWorkflow->editSessionHoldsClip (clip.trackIndex, clip.filePath, clip.startBeats);
        }
        else
        {
            const auto open = editWorkflow->editSessionClip();
            // The track must match first. After that, either the same non-empty file or a start
            // within the slack is enough, so a clip nudged from 16.00 to 16.03 is still
            // recognised, while two clips without a file path do not match on that alone.
            inKivo = open.trackIndex == clip.trackIndex
                     && ((open.filePath.isNotEmpty() && open.filePath == clip.filePath)
                         || std::abs (open.startBeats - clip.startBeats) <= sameClipSlackBeats);
        }

        if (inKivo)
        {
            errorOut = "This clip is already in KIVO. Stop editing it, or pick another clip.";
            return false;
        }
    }

    return true;
}

bool AlignCommands::checkReplacementResultLease (const juce::String& lifecycleId, juce::String& errorOut)
{
    // errorOut is written only when the lease is not current and the catalogue has the entry;
    // without the entry the result is still false and the caller's text stays as it was.
    if (services.replacements.isResultLeaseCurrent (lifecycleId))
        return true;

    // The catalogue's words as stored: the bridge puts the product's own text in their place.
    if (const auto* entry = findProblemEntry ("result-not-current-edit"))
        errorOut = juce::String::fromUTF8 (entry->whatHappened);

    return false;
}

orvantide::panel::EditAlignState AlignCommands::editAlignSnapshot()
{
    // The workflow is asked before the lock is taken, so the call is not made while editAlignLock
    // is held.
    const auto running = editWorkflow->isEditAlignRunning();
    const std::lock_guard<std::mutex> guard (editAlignLock);

    if (running)
        return editAlignState;

    orvantide::panel::EditAlignState idle;

    // A result text set at 10:00:00 is still shown at 10:00:59 and no longer at 10:01:00. It
    // expires here, when the snapshot is read, so no timer has to clear it.
    if (editAlignResultText.isNotEmpty()
        && juce::Time::currentTimeMillis() - editAlignResultTime < resultTextShownMs)
        idle.message = editAlignResultText;

    return idle;
}

void AlignCommands::setEditAlignResultText (const juce::String& text)
{
    // Text and time change under one lock, so a snapshot cannot pair a new text with the old time
    // and drop it at once.
    const std::lock_guard<std::mutex> guard (editAlignLock);
    editAlignResultText = text;
    editAlignResultTime = juce::Time::currentTimeMillis();
}
} // namespace orvantide::app
