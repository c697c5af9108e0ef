/*
 * Takes a warped clip through Consolidate in Live, the undoing of that change and the copying of
 * the consolidated audio. `handleWarpedClipPreparation` picks one body for each command; the
 * bodies move the shared `preparation` state on and keep `lock`, the saved note of an unfinished
 * change, in step with it. The usual order is consolidate, mark copied, authorize undo, complete,
 * with rollback and abort as the other ways out. Where nobody can tell what happened in Live, the
 * preparation becomes uncertain and keeps its lock, and other requests are checked against that
 * lock.
 */
#include "app/kivo/WarpedClipPreparation.h"

#include "edit/warped/ConsolidateUndoProof.h"
#include "edit/warped/ConsolidatedCopyCheck.h"
#include "edit/warped/HostCommandInjector.h"
#include "live/LiveFiles.h"
#include "messages/FormatMessage.h"
#include "messages/ProblemCatalogueLink.h"
#include "records/EditRecoveryStore.h"
#include "records/SessionStore.h"
#include "threads/MessageThreadRunner.h"
#include "ui/PluginTexts.h"

#include <cmath>
#include <memory>

using namespace orvantide::edit;
using orvantide::messages::formatMessage;

namespace orvantide::app
{
namespace
{
    constexpr const char* duplicateText = "Duplicate warped KIVO request ignored; Cmd+J was not sent again.";
    constexpr const char* alreadyCompletedText = "This warped KIVO preparation already completed.";
    constexpr const char* alreadyRefusedText = "This warped KIVO request was already refused.";
    constexpr const char* originalMissingText = "The original clip's audio could not be found, so its level "
                                                "cannot be matched. Nothing was changed in Live.";
    constexpr const char* staleDeviceText =
        "The TELVA device in Live is older than Orvantide. Delete it from "
        "the track and add it again, then try the warped clip once more.";

    /** The Consolidate step, shared with the message thread so that a step finishing after the
        request gave up still writes into memory that exists. */
    struct InjectJob
    {
        ConsolidateGuard guard;
        HostCommandResult result;
    };

    juce::String text (const std::string& bytes) { return juce::String::fromUTF8 (bytes.c_str()); }

    std::string bytes (const juce::String& value) { return value.toStdString(); }

    bool forAlign (const bridge::CommandRequest& request)
    {
        // The prefix of the operation id is what tells an align request from the others; here it
        // only chooses the wording of failures.
        return request.operationId.startsWith ("align-warped");
    }

    /** The alternate wording of a problem code when the catalogue has one, else its text. */
    juce::String alternateOrText (const juce::String& code)
    {
        const auto alternate = formatMessage (code, {}, true);
        return alternate.isNotEmpty() ? alternate : formatMessage (code);
    }

    juce::String flag (bool value) { return value ? "1" : "0"; }

    /** What ties an Undo in Live to this preparation: the request's clip and fingerprints, and
        Live's Edit menu as read. */
    ConsolidateUndoProof undoProofFor (const bridge::CommandRequest& request,
                                       ProofEvidence evidence,
                                       std::int64_t generation,
                                       const platform::EditMenuReading& reading)
    {
        // The clip's side of the proof comes from the request and the Undo side from the reading
        // passed in. `authorize` later holds the proof against a new reading of the same menu, so
        // the reading given here has to be a current one.
        ConsolidateUndoProof proof;
        proof.evidence = evidence;
        proof.generation = generation;
        proof.operationId = bytes (request.operationId);
        proof.clipId = bytes (request.clip.clipId);
        proof.track = std::to_string (request.clip.trackIndex);
        proof.selection = bytes (request.warpedSelectionFingerprint);
        proof.host = bytes (request.warpedHostFingerprint);
        proof.source = bytes (request.warpedSourcePath);
        proof.undoTitle = reading.undoTitle;
        proof.undoEnabled = reading.undoEnabled;
        proof.undoState = reading.undoState;
        return proof;
    }
} // namespace

// The parameter has been moved from once `services` is set, so `lock` and `log` are built from the
// member.
WarpedClipPreparation::WarpedClipPreparation (Services servicesToUse)
    : services (std::move (servicesToUse))
    , lock (
          preparation,
          services.sessionsFolder,
          services.liveLibraryFolders ? services.liveLibraryFolders
                                      : [] { return orvantide::live::findLiveLibraryFolders(); })
    , log (services.dataRoot.getChildFile ("diagnostics").getChildFile ("warped-prep.log"))
{
    // A caller may leave this callback out; Live's own language setting is read then.
    if (! services.liveLanguage)
        services.liveLanguage = [] { return orvantide::live::readLiveLanguage(); };

    lock.appendRuntimeLog = services.appendRuntimeLog;
    log.appendRuntimeLog = services.appendRuntimeLog;
}

bool WarpedClipPreparation::isPreparationCommand (live::BridgeCommand command)
{
    using live::BridgeCommand;

    // A command added here also needs a case in `handleWarpedClipPreparation`, which otherwise
    // answers it as unknown.
    switch (command)
    {
        case BridgeCommand::editWarpedConsolidate:
        case BridgeCommand::editWarpedMarkCopied:
        case BridgeCommand::editWarpedAuthorizeUndo:
        case BridgeCommand::editWarpedAuthorizeRollback:
        case BridgeCommand::editWarpedComplete:
        case BridgeCommand::editWarpedAbort:
            return true;
        default:
            return false;
    }
}

//==============================================================================
WarpedClipPreparation::Reply WarpedClipPreparation::startReply (const Request& request) const
{
    Reply reply;
    reply.id = request.id;
    reply.cmd = request.cmd;
    reply.sessionId = request.sessionId;
    reply.lifecycleId = request.lifecycleId;
    reply.operationId = request.operationId;

    if (auto* application = juce::JUCEApplicationBase::getInstance())
        reply.helperVersion = application->getApplicationVersion();

    return reply;
}

void WarpedClipPreparation::fillWarpedReply (const Request& request, Reply& reply) const
{
    // Reports the state at the moment of the call, so it belongs after the last change of
    // `preparation`. Callers that want another value in one of these fields, such as the phase,
    // the proof or the copy path, set it afterwards, or it is overwritten here.
    const auto phase = preparation.phase();
    reply.warpedPhase = warpedPhaseName (phase);
    reply.warpedCopyPath = preparation.deferredCopyPath();
    reply.warpedUndoProof = preparation.hostProof();
    reply.warpedUncertain = phase == WarpedPhase::uncertain;
    reply.warpedUndoAuthorized = phase == WarpedPhase::undoAuthorized;
    // Every phase except idle counts as dispatched here; the duplicate branch of `consolidate`
    // sets its own value after this call.
    reply.warpedMutationDispatched = phase != WarpedPhase::idle;
    reply.warpedGeneration = generationOf (request);
}

void WarpedClipPreparation::logStep (const Request& request,
                                     const juce::String& step,
                                     const juce::String& detail)
{
    WarpedLogContext context;
    context.warpedGeneration = generationOf (request);
    context.operationId = request.operationId;
    context.clipId = request.clip.clipId;
    context.sessionId = request.sessionId;
    context.filePath = request.clip.filePath;
    context.warping = request.clip.warping;
    log.logWarpedPreparation (context, step, detail);
}

WarpedClipRequest WarpedClipPreparation::clipRequestOf (const Request& request)
{
    WarpedClipRequest clip;
    clip.clipId = request.clip.clipId;
    clip.sourcePath = currentSourceOf (request.warpedSourcePath, request.clip.filePath);
    clip.sessionId = request.sessionId;
    clip.projectPath = request.projectPath;
    clip.trackIndex = request.clip.trackIndex;
    clip.startBeats = request.clip.startBeats;
    clip.lengthBeats = request.clip.lengthBeats;
    return clip;
}

void WarpedClipPreparation::becomeUncertain (const Request& request, const juce::String& reason)
{
    // The note is saved only when the state accepted the mark, so a call it turns down leaves the
    // saved reason as it was.
    if (preparation.markInconclusive (request.operationId, generationOf (request), reason))
        lock.saveWarpedPreparationLock (preparation.lastReason());
}

platform::EditMenuReading WarpedClipPreparation::readEditMenuNow()
{
    return probeConsolidateAvailability (services.windows).reading;
}

//==============================================================================
WarpedClipPreparation::Reply WarpedClipPreparation::handleWarpedClipPreparation (const Request& request)
{
    auto reply = startReply (request);
    using live::BridgeCommand;

    switch (request.cmd.id())
    {
        case BridgeCommand::editWarpedConsolidate:
            consolidate (request, reply);
            break;
        case BridgeCommand::editWarpedMarkCopied:
            markCopied (request, reply);
            break;
        case BridgeCommand::editWarpedAuthorizeUndo:
            authorize (request, reply, false);
            break;
        case BridgeCommand::editWarpedAuthorizeRollback:
            authorize (request, reply, true);
            break;
        case BridgeCommand::editWarpedComplete:
            complete (request, reply);
            break;
        case BridgeCommand::editWarpedAbort:
            abort (request, reply);
            break;
        default:
            reply.error = "Unknown warped KIVO command.";
            break;
    }

    return reply;
}

//==============================================================================
// The other KIVO requests while a preparation may have changed a clip

void WarpedClipPreparation::acceptRestoredClip (const Request& request)
{
    // The result is not passed on. `refuseWhileActive` reads the preparation afresh, so a lock
    // released here no longer refuses the request.
    lock.acceptHumanRestoredClip (clipRequestOf (request),
                                  [this, &request] (const juce::String& step, const juce::String& detail)
                                  { logStep (request, step, detail); });
}

bool WarpedClipPreparation::refuseWhileActive (const Request& request,
                                               const TargetClip& target,
                                               Reply& reply) const
{
    // Closing a session is let through in every phase, since it must stay possible while a
    // preparation is unfinished.
    if (! preparation.isActive() || request.cmd == live::BridgeCommand::editCloseSession)
        return false;

    // A preparation that is active but not uncertain refuses work on every clip. Only the
    // uncertain lock is narrowed to a place, and without a target there is no place to compare, so
    // that case is refused too.
    const bool uncertain = preparation.isUncertain();

    // An uncertain lock names one clip: work on a clip it cannot cover may go on.
    if (uncertain && target.exists
        && ! lock.warpedLockMayCoverClip (target.trackIndex, target.startBeats, target.lengthBeats))
        return false;

    reply.ok = false;
    reply.warpedUncertain = uncertain;
    reply.warpedPhase = warpedPhaseName (preparation.phase());
    reply.error = uncertain ? lock.describeUnfinishedChange (clipRequestOf (request))
                            : juce::String (finishPreparationText);
    return true;
}

bool WarpedClipPreparation::releaseAfterUserCleared()
{
    if (! preparation.isUncertain())
        return false;

    // Both are copied before the state changes, because the log entry below names the operation
    // and the clip that were released.
    const auto operationId = preparation.operationId();
    const auto locked = lock.record();

    // If the state does not accept the release, the lock stays, so the two cannot drift apart.
    if (! preparation.markHumanRestored())
        return false;

    lock.clearWarpedPreparationLock();

    // There is no request in this path, so the log context is filled from the lock's record
    // instead of through `logStep`.
    WarpedLogContext context;
    context.operationId = operationId;
    context.clipId = locked.clipId;
    context.sessionId = locked.sessionId;
    context.filePath = locked.originalSourcePath;
    log.logWarpedPreparation (
        context, "human-restored", "cleared by the user; locked=" + locked.originalSourcePath);
    return true;
}

//==============================================================================
// "editWarpedConsolidate"

bool WarpedClipPreparation::refuseForUncertainLock (const Request& request, Reply& reply)
{
    // The lock first gets the chance to recognise that the user has put the clip back; only a lock
    // that is still uncertain after that can refuse the request.
    const auto accepted =
        lock.acceptHumanRestoredClip (clipRequestOf (request),
                                      [this, &request] (const juce::String& step, const juce::String& detail)
                                      { logStep (request, step, detail); });

    // The operation that owns the uncertain lock passes, so that a repeat of its request reaches
    // `begin` in `consolidate` and is answered there.
    if (accepted || ! preparation.isUncertain()
        || preparation.isCurrent (request.operationId, generationOf (request)))
        return false;

    const auto& clip = request.clip;

    // Both branches refuse. Unlike `refuseWhileActive`, a new Consolidate is not let through for a
    // clip elsewhere; the place only decides whether the text speaks of this clip or names the
    // other one.
    if (lock.warpedLockMayCoverClip (clip.trackIndex, clip.startBeats, clip.lengthBeats))
    {
        reply.error = formatMessage ("lock-this-clip");
    }
    else
    {
        const auto record = lock.record();
        const auto other = record.clipName.isEmpty() && record.trackIndex < 0
                               ? juce::String ("another clip")
                               : records::EditRecoveryStore::describeClipPlace (record.clipName,
                                                                                record.trackName,
                                                                                record.trackIndex,
                                                                                record.startBeats,
                                                                                record.timeSigNumerator,
                                                                                record.timeSigDenominator,
                                                                                false);
        reply.error = formatMessage ("lock-other-clip", { { "other", other } });
    }

    // Tells the sender that this request sent no Cmd+J.
    reply.warpedNothingPosted = true;
    return true;
}

void WarpedClipPreparation::consolidate (const Request& request, Reply& reply)
{
    // The request's own checks all come before `begin`, so a request they turn down leaves no
    // operation behind that would have to be closed. From `begin` on, each way out must either
    // close the operation or leave the lock in force.
    const auto& clip = request.clip;
    logStep (request,
             "begin",
             "clip=" + clip.clipId + " src=" + request.warpedSourcePath
                 + " sel=" + request.warpedSelectionFingerprint);

    if (refuseForUncertainLock (request, reply))
        return;

    // The later steps rely on these bounds: a generation of at least 1, a track index from 0, a
    // finite start and a finite length above 0. With them `startLock` and `guardFor` always get a
    // real range when they are called from here.
    const bool admissible = request.id.isNotEmpty() && request.operationId.isNotEmpty()
                            && generationOf (request) >= 1 && request.sessionId.isNotEmpty()
                            && clip.clipId.isNotEmpty() && clip.trackIndex >= 0
                            && request.warpedSourcePath.isNotEmpty() && std::isfinite (clip.startBeats)
                            && std::isfinite (clip.lengthBeats) && clip.lengthBeats > 0.0
                            && request.warpedSelectionFingerprint.isNotEmpty();

    if (! admissible)
    {
        reply.error = formatMessage ("clip-read-failed");
        reply.warpedNothingPosted = true;
        fillWarpedReply (request, reply);
        return;
    }

    const auto language = services.liveLanguage ? services.liveLanguage() : juce::String();
    const auto languageWord = language.trim().toUpperCase();

    // A language that could not be read is let through; only a known one that does not begin with
    // EN is refused. So "en_US" and an empty answer pass, while "de" does not.
    if (languageWord.isNotEmpty() && ! languageWord.startsWith ("EN"))
    {
        logStep (request, "refused", "Live's language is " + language);
        reply.error = formatMessage ("consolidate-needs-english");
        reply.warpedNothingPosted = true;
        fillWarpedReply (request, reply);
        return;
    }

    // Looked up before Cmd+J is sent, so that a missing original is reported while Live is still
    // unchanged.
    if (! records::localFileFromLivePath (request.warpedSourcePath).existsAsFile())
    {
        reply.error = originalMissingText;
        reply.warpedNothingPosted = true;
        logStep (request, "original-missing", "src=" + request.warpedSourcePath);
        fillWarpedReply (request, reply);
        return;
    }

    // Three answers are possible: the operation is turned down, it is one already known, or it is
    // new. Only a new one goes on to the lock and to Cmd+J.
    const auto begun = preparation.begin (request.operationId, request.id, generationOf (request));

    if (! begun.accepted)
    {
        reply.error = begun.error;
        reply.warpedNothingPosted = true;
        fillWarpedReply (request, reply);
        return;
    }

    if (begun.sameTransaction)
    {
        fillWarpedReply (request, reply);
        // A finished "completed" gives ok, that outcome as the phase and dispatched true. A
        // finished "refused" gives not ok, dispatched false and an error. An operation still
        // running gives its current phase and dispatched true. These lines must follow
        // `fillWarpedReply`, which sets the last two fields from the state alone.
        const bool completed = begun.finished && begun.outcome == "completed";
        reply.ok = begun.outcome != "refused";
        reply.warpedPhase = begun.finished ? begun.outcome : warpedPhaseName (preparation.phase());
        reply.warpedMutationDispatched = ! begun.finished || completed;

        if (begun.finished && begun.outcome == "refused")
            reply.error = alreadyRefusedText;

        reply.message = completed ? alreadyCompletedText : duplicateText;
        logStep (request, "duplicate", reply.message);
        return;
    }

    startLock (request);

    // The note has to be on disk before Cmd+J goes out; otherwise a program that ended in between
    // would leave a changed clip with no record of it. If saving fails, the operation is closed
    // again and nothing is sent.
    if (! lock.saveWarpedPreparationLock ("Warped KIVO Consolidate was admitted and has not finished."))
    {
        preparation.refuse (request.operationId, generationOf (request));
        reply.error = formatMessage ("consolidate-note-unsaved");
        reply.warpedNothingPosted = true;
        logStep (request, "lock-fail-before-inject", reply.error);
        fillWarpedReply (request, reply);
        return;
    }

    runConsolidate (request, reply);
    fillWarpedReply (request, reply);
}

void WarpedClipPreparation::startLock (const Request& request)
{
    const auto& clip = request.clip;
    WarpedLockRecord record;
    record.originalSourcePath = request.warpedSourcePath;
    // `markCopied` measures the age of the consolidated file against this time, so it must be
    // taken before Cmd+J is sent.
    record.admittedAtMs = juce::Time::currentTimeMillis();
    // `markCopied` turns this on, and `abort` then no longer believes a claim that the clip is
    // unchanged.
    record.consolidatedFileReported = false;
    record.clipId = clip.clipId;
    record.sessionId = request.sessionId;
    record.projectPath = request.projectPath;
    record.trackIndex = clip.trackIndex;
    record.startBeats = clip.startBeats;
    record.lengthBeats = clip.lengthBeats;
    record.hasStart = clip.lengthBeats > 0.0;
    record.clipName = clip.name;
    record.trackName = clip.track;
    record.timeSigNumerator = request.warpedSigNum;
    record.timeSigDenominator = request.warpedSigDen;
    // This only replaces the record in use; the caller saves it in the next step.
    lock.setRecord (record);
}

ConsolidateGuard WarpedClipPreparation::guardFor (const Request& request) const
{
    const auto& clip = request.clip;
    ConsolidateGuard guard;
    guard.expectedProcessId = 0;
    guard.expectedProcessStartTime = 0;
    guard.clipId = bytes (clip.clipId);
    guard.trackIndex = std::to_string (clip.trackIndex);
    guard.clipName = bytes (clip.name);
    guard.trackName = bytes (clip.track);
    guard.audio = true;
    // Each half falls back to 4 on its own, so 0/8 becomes 4/8. `startLock` keeps the numbers as
    // they were sent.
    guard.timeSigNumerator = request.warpedSigNum < 1 ? 4 : request.warpedSigNum;
    guard.timeSigDenominator = request.warpedSigDen < 1 ? 4 : request.warpedSigDen;
    guard.hasTimeSignature = true;
    guard.startBeat = clip.startBeats;
    // A clip at beat 16 that is 8 beats long gives the range 16 to 24.
    guard.endBeat = clip.startBeats + clip.lengthBeats;
    guard.hasRange = clip.lengthBeats > 0.0;
    guard.selectionFingerprint = bytes (request.warpedSelectionFingerprint);
    return guard;
}

void WarpedClipPreparation::runConsolidate (const Request& request, Reply& reply)
{
    // One job serves both tries. The second try starts only after the first has finished, so the
    // two never write the result at the same time.
    auto job = std::make_shared<InjectJob>();
    job->guard = guardFor (request);
    auto& windows = services.windows;

    const auto runStep = [&windows, job]
    {
        juce::String error;
        // A Consolidate that has not started by the limit is cancelled: Cmd+J must not reach Live
        // after this request has said that nothing was posted.
        const threads::BoundedRunRules rules{ .late = threads::LateStep::cancelled,
                                              .timeoutMs = consolidateLimitMs,
                                              .unfinishedText =
                                                  messages::problemCatalogueText ("consolidate-too-long") };
        const auto answer = threads::runOnMessageThreadBounded (
            [&windows, job]
            {
                MacHostCommandAdapter adapter (windows);
                job->result = adapter.execute (HostCommand::consolidate, job->guard);
            },
            rules,
            error);
        return std::make_pair (answer, error);
    };

    // Taken before the post, so that a file Live writes for it always counts as new.
    const auto dispatchAtMs = juce::Time::currentTimeMillis();
    auto [answer, runnerText] = runStep();

    // A second try is made only after a finished step that posted nothing, and only once, so one
    // request cannot send Cmd+J twice.
    if (answer == threads::boundedRunDone && ! job->result.posted)
    {
        const auto detail = text (job->result.detail).toLowerCase();

        // The decision rests on words in the adapter's detail text, compared in lower case.
        // Changing those words there would silently end the retry.
        if (detail.contains ("timeline") || detail.contains ("range") || detail.contains ("selection"))
        {
            logStep (request, "inject-retry", text (job->result.detail));
            // The pause holds up the calling thread; the posted step has already ended. The
            // dispatch time is not taken again, so it stays earlier than either try.
            juce::Thread::sleep (retryPauseMs);
            std::tie (answer, runnerText) = runStep();
        }
    }

    const auto operationId = request.operationId;
    const auto generation = generationOf (request);

    // The step was cancelled before it began, so Live was not touched: the operation is closed and
    // the lock released.
    if (answer == threads::boundedRunNotStarted)
    {
        preparation.refuse (operationId, generation);
        lock.clearWarpedPreparationLock();
        reply.error = runnerText;
        reply.warpedNothingPosted = true;
        logStep (request, "inject-timeout", runnerText);
        return;
    }

    // The step began but did not end in time, so Cmd+J may have gone out or may still do so. The
    // lock therefore stays and `warpedNothingPosted` is not set. `job->result` is left alone,
    // since the message thread may be writing it.
    if (answer == threads::boundedRunUnfinished)
    {
        if (preparation.markInconclusive (operationId, generation, runnerText))
            lock.saveWarpedPreparationLock (runnerText);

        reply.error = runnerText;
        logStep (request, "inject-timeout-running", runnerText);
        return;
    }

    // The step ran: read its result only now, after the message thread let go of it.
    const auto result = job->result;
    const auto& seen = result.observation;
    // Process 812 with start time 5000 and identity X gives "812:5000:X". `undoProofFor` takes the
    // field of the same name from a later request and puts it into the proof.
    reply.warpedHostFingerprint = juce::String (seen.processId) + ":"
                                  + juce::String ((juce::int64) seen.processStartTime) + ":"
                                  + text (seen.hostIdentity);
    logStep (request,
             "foreground",
             text (hostCommandStatusName (seen.status)) + " frontmost=" + flag (seen.frontmost)
                 + " ax=" + flag (seen.menuReading));
    logStep (request,
             "inject",
             text (hostCommandStatusName (result.status)) + " sent=" + flag (result.posted) + " "
                 + text (result.detail));

    if (result.posted)
    {
        // Called before the lock is saved, so the notice goes out even when saving fails.
        if (services.consolidateDispatched)
            services.consolidateDispatched (request.projectPath, dispatchAtMs);

        // Here ok means that Cmd+J was posted, not that Live has consolidated the clip. The lock
        // stays in force until a later command settles the matter.
        if (lock.saveWarpedPreparationLock ("Cmd+J was posted; waiting for a verified Consolidate result."))
        {
            reply.ok = true;
            reply.warpedMutationDispatched = true;
            reply.message = "Preparing warped clip...";
        }
        else
        {
            // Cmd+J is already out, so the operation can no longer be closed as refused; it is
            // marked inconclusive instead, and the error says that the Consolidate may have run.
            preparation.markInconclusive (
                operationId,
                generation,
                "Cmd+J was posted, but the warped KIVO safety lock could not be persisted.");
            reply.error = formatMessage ("consolidate-maybe-ran");
            logStep (request, "lock-fail-after-inject", reply.error);
        }

        return;
    }

    // The step finished without posting, which leaves nothing to undo, so both the operation and
    // the lock can go.
    preparation.refuse (operationId, generation);
    lock.clearWarpedPreparationLock();
    reply.warpedNothingPosted = true;
    reply.error = ui::prepareFailureText (text (result.detail), forAlign (request));
}

//==============================================================================
// "editWarpedMarkCopied"

void WarpedClipPreparation::markCopied (const Request& request, Reply& reply)
{
    const auto generation = generationOf (request);
    logStep (request,
             "copy-begin",
             "liveSrc=" + request.warpedSourcePath + " frames=" + juce::String (request.warpedSourceFrames));

    // Set before the file is checked, so that `abort` refuses an unchanged claim even if the
    // checks below fail. A request from another operation or generation must not mark the current
    // record.
    if (preparation.isCurrent (request.operationId, generation))
        lock.setConsolidatedFileReported (true);

    // Kept for `complete`, which hands it to the check of the copy after the Undo.
    warpedSourceFrames = request.warpedSourceFrames;

    // `juce::File` expects an absolute path. Anything else becomes an empty file here, which the
    // first test below turns down.
    const auto file = juce::File::isAbsolutePath (request.warpedSourcePath)
                          ? juce::File (request.warpedSourcePath)
                          : juce::File();
    const auto unreadable = formatMessage ("consolidate-file-unreadable-win");
    juce::String failedStep;

    // The tests run from missing, to still the original, to too old, and the first that fits is
    // logged. The age test leaves 2,000 ms of slack: with admission at 10,000 ms, a file changed
    // at 8,500 passes and one changed at 7,900 is stale.
    if (! file.existsAsFile() || file.getSize() <= 0)
        failedStep = "copy-source-fail (the file is missing or empty)";
    else if (request.warpedSourcePath == lock.record().originalSourcePath)
        failedStep = "copy-source-unchanged (Live still shows the original file)";
    else if (file.getLastModificationTime().toMilliseconds() + 2000 < lock.record().admittedAtMs)
        failedStep = "copy-source-stale (the file is older than this Consolidate)";

    if (failedStep.isNotEmpty())
    {
        failMarkCopied (request, reply, unreadable, failedStep);
        const auto alternate = formatMessage ("consolidate-file-unreadable-win", {}, true);

        // The alternate wording is used only when the reply carries no proof, which means that no
        // rollback can be offered with it.
        if (reply.warpedUndoProof.isEmpty() && alternate.isNotEmpty())
            reply.error = alternate;

        return;
    }

    juce::String error;

    // No audio is copied at this point. The path of Live's file is noted, and `complete` makes the
    // copy after the Undo, because Live holds the file until then.
    if (! preparation.recordCopy (request.operationId, generation, file.getFullPathName(), error))
    {
        failMarkCopied (request, reply, error, "copy-defer-fail");
        return;
    }

    services.sessionsFolder.createDirectory();
    const auto reading = probeConsolidateAvailability (services.windows);
    // This kind of evidence says that the consolidated file itself was found; `failMarkCopied` has
    // to do with the Undo title alone.
    const auto proof = undoProofFor (request, ProofEvidence::consolidateFile, generation, reading.reading);

    std::string proofText, proofError;

    if (! ConsolidateUndoProof::serialise (proof, proofText, proofError))
    {
        // The file is on record, so the reply is ok although no proof could be built. The message
        // tells the sender that Undo is not authorized, and the operation stays open.
        reply.ok = true;
        reply.message = "Copied consolidated audio. Undo is not authorized: " + text (proofError);
        fillWarpedReply (request, reply);
        logStep (request,
                 "copy-ok-undo-unbound",
                 text (proofError) + " title=" + text (proof.undoTitle) + " menu=" + text (reading.detail)
                     + " dest=");
        return;
    }

    if (preparation.recordProof (request.operationId, generation, text (proofText), error))
    {
        reply.ok = true;
        reply.warpedCopyDeferred = true;
        reply.message = "Waiting for Live to release the consolidated audio.";
        fillWarpedReply (request, reply);
        // Set after `fillWarpedReply`, which writes this field too, so the sender gets exactly the
        // text recorded just now.
        reply.warpedUndoProof = text (proofText);
        logStep (request, "copy-deferred", "live holds the file until Undo; src=" + file.getFullPathName());
        return;
    }

    // Without a recorded proof no Undo can be tied to this Consolidate, although Live has changed
    // the clip. The preparation therefore becomes uncertain rather than being closed.
    becomeUncertain (request, error);
    reply.error = error;
    fillWarpedReply (request, reply);
    logStep (request, "copy-proof-retain-fail", error);
}

void WarpedClipPreparation::failMarkCopied (const Request& request,
                                            Reply& reply,
                                            const juce::String& error,
                                            const juce::String& step)
{
    // A file that cannot be used does not end the preparation at once. A proof resting on the Undo
    // title is tried first, so that `authorize` can still allow a rollback; only if that fails
    // does the preparation become uncertain.
    const auto generation = generationOf (request);
    reply.ok = false;
    reply.error = error;
    fillWarpedReply (request, reply);

    const auto reading = readEditMenuNow();
    const auto proof = undoProofFor (request, ProofEvidence::undoTitle, generation, reading);

    std::string proofText, proofError;
    juce::String recordError;
    // A proof that could not be written as text is never recorded, so an empty `proofError` means
    // that the recording failed. The log line at the end picks its reason by that.
    const bool bound =
        ConsolidateUndoProof::serialise (proof, proofText, proofError)
        && preparation.recordProof (request.operationId, generation, text (proofText), recordError);

    if (bound)
    {
        reply.warpedUndoProof = text (proofText);
        logStep (request, step, error + " rollback-proof title=" + text (proof.undoTitle));
        return;
    }

    if (preparation.markInconclusive (request.operationId, generation, error))
        lock.saveWarpedPreparationLock (error);

    // Filled in a second time because the mark above may have changed the phase since the first
    // call.
    fillWarpedReply (request, reply);
    logStep (request, step, error + " unbound=" + (proofError.empty() ? recordError : text (proofError)));
}

//==============================================================================
// "editWarpedAuthorizeUndo", "editWarpedAuthorizeRollback"

void WarpedClipPreparation::authorize (const Request& request, Reply& reply, bool rollback)
{
    const auto generation = generationOf (request);
    const auto observation = probeConsolidateAvailability (services.windows);
    std::string freshError;

    // Undo and rollback alike need the Edit menu as it is now to agree with the proof in the
    // request. A mismatch changes neither `preparation` nor the lock, so the sender can ask again.
    if (! ConsolidateUndoProof::checkFreshObservation (
            bytes (request.warpedUndoProof), observation.reading, freshError))
    {
        reply.error = ui::prepareFailureText (text (freshError), forAlign (request));
        fillWarpedReply (request, reply);
        logStep (request,
                 rollback ? "rollback-menu-reject" : "undo-menu-reject",
                 reply.error + " menu=" + text (observation.detail));
        return;
    }

    // Read before the authorization below, which may change this state. It holds for a rollback
    // whose consolidated file was noted but never copied.
    const bool staleDevice =
        rollback && preparation.copyDeferred() && preparation.deferredCopyPath().isEmpty();

    // Only the normal Undo needs the file: `complete` copies it once the clip is restored. A
    // rollback gives the consolidated audio up, so it passes without this test.
    if (! rollback)
    {
        ConsolidateUndoProof proof;
        std::string parseError;
        const bool valid =
            ConsolidateUndoProof::validate (bytes (request.warpedUndoProof), proof, parseError);
        const auto source = text (proof.source);

        // The path in the request must be the one in the proof, letter for letter, and the file
        // must still be there. The short-circuit keeps the disk from being asked about a proof
        // that did not parse.
        if (! valid || request.warpedSourcePath.isEmpty() || request.warpedSourcePath != source
            || ! records::localFileFromLivePath (source).existsAsFile())
        {
            reply.error = formatMessage ("consolidate-undo-not-last");
            fillWarpedReply (request, reply);
            logStep (request,
                     "undo-file-reject",
                     reply.error + " expected=" + source + " observed=" + request.warpedSourcePath
                         + (valid ? juce::String() : " parse=" + text (parseError)));
            return;
        }
    }

    juce::String error;
    const bool authorised =
        rollback
            ? preparation.authorizeRollback (request.operationId, generation, request.warpedUndoProof, error)
            : preparation.authorizeUndo (request.operationId, generation, request.warpedUndoProof, error);
    // `preparation` has the last word: a menu that agrees is not enough if the operation, the
    // generation or the phase does not fit.
    reply.ok = authorised;
    reply.error = authorised ? juce::String() : error;

    // The rollback stays authorized and `ok` stays true; the text only tells the user what to do
    // about the device. A filled `error` must not be read as a refusal here.
    if (rollback && authorised && staleDevice)
    {
        reply.error = staleDeviceText;
        logStep (request, "stale-device-rollback", staleDeviceText);
    }

    fillWarpedReply (request, reply);
    logStep (
        request, rollback ? "undo-rollback" : "undo-auth", authorised ? juce::String ("authorized") : error);
}

//==============================================================================
// "editWarpedComplete"

void WarpedClipPreparation::complete (const Request& request, Reply& reply)
{
    const auto generation = generationOf (request);
    // Both signs are needed. A successful operation without the word "verified" counts as not
    // restored, and so no copy is made.
    const bool restoreVerified = request.operationOk && request.warpedRestoreProof == "verified";

    // An empty path means the copy is still owed. Once it has been recorded, a repeated request
    // skips this block and makes no second copy.
    if (restoreVerified && preparation.copyDeferred() && preparation.deferredCopyPath().isEmpty())
    {
        const juce::File consolidated (preparation.consolidatedSourcePath());
        ConsolidatedCopyRequest copyRequest;
        copyRequest.sessionId = request.sessionId;
        copyRequest.warpedGeneration = generation;
        copyRequest.gainDisplay = request.gainDisplay;
        // The code set here is the one reported unless the check puts another in its place.
        juce::String error, code = "consolidate-copy-failed";
        const auto copy =
            checkConsolidatedCopy (copyRequest,
                                   consolidated,
                                   services.sessionsFolder,
                                   error,
                                   code,
                                   warpedSourceFrames.load(),
                                   [this, &request] (const juce::String& step, const juce::String& detail)
                                   { logStep (request, step, detail); });

        // An empty file is the sign that the check failed. The consolidated audio is then not
        // secured, so the preparation becomes uncertain and the lock keeps the reason.
        if (copy == juce::File())
        {
            becomeUncertain (request, error);
            reply.error = alternateOrText (code);
            fillWarpedReply (request, reply);
            logStep (request, "copy-after-undo-fail", error + " src=" + consolidated.getFullPathName());
            return;
        }

        if (! preparation.recordDeferredCopy (request.operationId, generation, copy.getFullPathName(), error))
        {
            // A copy that is not on record would be left in the sessions folder with nothing
            // pointing to it, so it is removed.
            copy.deleteFile();
            becomeUncertain (request, error);
            reply.error = error;
            fillWarpedReply (request, reply);
            logStep (request, "copy-after-undo-record-fail", error);
            return;
        }

        logStep (request, "copy-after-undo", "dest=" + copy.getFullPathName());
    }

    // Taken before the operation is completed and put into the reply after `fillWarpedReply`, so
    // the reported path does not depend on what `preparation` keeps once it has finished.
    const auto copyPath = preparation.deferredCopyPath();
    juce::String error;

    // An unverified restore is passed on as well, so `preparation` decides what it means and gives
    // the reason that is saved below.
    if (preparation.complete (request.operationId, generation, restoreVerified, error))
    {
        lock.clearWarpedPreparationLock();
        reply.ok = true;
        fillWarpedReply (request, reply);
        reply.warpedCopyPath = copyPath;
        logStep (request, "complete", "PASS restore=ok copy=" + copyPath);
        return;
    }

    // The lock is saved with the new reason instead of being cleared, so the change in Live stays
    // on record.
    lock.saveWarpedPreparationLock (error);
    reply.error = error;
    fillWarpedReply (request, reply);
    logStep (request, "complete", "FAIL " + error + " copy=" + copyPath);
}

//==============================================================================
// "editWarpedAbort"

void WarpedClipPreparation::abort (const Request& request, Reply& reply)
{
    const auto generation = generationOf (request);
    const auto& claimed = request.warpedPhase;
    const auto& failure = request.failure;
    bool claimRefused = false;

    if (claimed == "verified-unchanged")
    {
        const bool reported = lock.record().consolidatedFileReported;

        // Either sign speaks against an unchanged clip: a file reported through `markCopied`, or a
        // new one in the Consolidate folder. The folder is not looked at when the first sign
        // holds, and without the callback it counts as having no new file.
        if (reported || (services.consolidateFolderHasNewFile && services.consolidateFolderHasNewFile()))
        {
            claimRefused = true;
            logStep (request,
                     "unchanged-claim-refused",
                     reported ? "a consolidated file was reported"
                              : "the Set's Consolidate folder has a new file");
        }
    }

    // A claim can close the operation only in this phase. After a copy or an authorization the
    // same claim leads to the uncertain branch.
    const bool dispatched = preparation.phase() == WarpedPhase::consolidateDispatched;

    // With the claim "verified-unchanged" and a new file in the folder, `claimRefused` is true,
    // the next branch does not fit either, and the preparation ends up uncertain.
    if (dispatched && claimed == "verified-unchanged" && ! claimRefused)
    {
        if (preparation.refuse (request.operationId, generation))
        {
            lock.clearWarpedPreparationLock();
            logStep (request, "cancelled-unchanged", failure);
            reply.ok = true;
        }
        else
        {
            logStep (request, "cancelled-unchanged-refused", failure);
            reply.error = preparation.lastReason();
        }
    }
    else if (dispatched && claimed == "pre-dispatch")
    {
        // This claim says that the sender stopped before Cmd+J, so the folder is not consulted.
        // `preparation` can still turn it down, and then the lock stays.
        if (preparation.refuse (request.operationId, generation))
        {
            lock.clearWarpedPreparationLock();
            reply.ok = true;
        }
        else
        {
            reply.error = "Warped KIVO abort was rejected because the mutation may already have been posted.";
        }
    }
    else
    {
        // All other cases end here, including an unknown claim or none at all. An empty failure
        // gets a fixed text so that the lock never goes without a reason.
        becomeUncertain (request,
                         failure.isNotEmpty()
                             ? failure
                             : juce::String ("Warped KIVO preparation did not receive a conclusive "
                                             "host result."));
        reply.error = preparation.lastReason();
        logStep (request, "uncertain", reply.error);
    }

    fillWarpedReply (request, reply);
}

//==============================================================================
// "editWarpedRecoveryPreflight"

WarpedClipPreparation::Reply WarpedClipPreparation::recoveryPreflight (const Request& request,
                                                                       bool& commonRefusalsApply)
{
    auto reply = startReply (request);
    auto clip = clipRequestOf (request);
    // Here the clip's own file counts, whatever `warpedSourcePath` says, so the choice made in
    // `clipRequestOf` is replaced.
    clip.sourcePath = request.clip.filePath;

    const auto answer =
        warpedRecoveryPreflight (preparation,
                                 lock,
                                 clip,
                                 [this, &request] (const juce::String& step, const juce::String& detail)
                                 { logStep (request, step, detail); });

    reply.ok = answer.ok;
    reply.state = answer.state;
    reply.error = answer.error;
    reply.message = answer.message;
    reply.warpedUncertain = answer.warpedUncertain;
    reply.warpedMutationDispatched = answer.warpedMutationDispatched;
    reply.warpedPhase = answer.warpedPhase;

    // Without a known place these fields keep their defaults, so that an unset track or beat is
    // not passed off as the locked clip's position.
    if (answer.hasLockPlace)
    {
        reply.warpedLockClipName = answer.lockClipName;
        reply.warpedLockTrackIndex = answer.lockTrackIndex;
        reply.warpedLockStartBeats = answer.lockStartBeats;
    }

    // Handed back beside the reply, because the caller has to know whether its common refusals
    // still apply to this request.
    commonRefusalsApply = answer.commonRefusalsApply;
    return reply;
}
} // namespace orvantide::app
