/*
 * Carries the Apply or Revert of a one-clip session from the first request to its settled outcome.
 * The request first runs a message-thread step that starts the engine's work and saves a pending
 * recovery record, and is then answered with the state "applying". Live's later result request
 * runs a second step, which matches it to the waiting operation, settles the history and chooses
 * the record's final state. A request with an id claims a key in the reply store first, so a
 * repeat gets the earlier reply instead of running the work twice. The operation's id is shared
 * between threads under operationLock, and shared job and handover objects bring each step's
 * findings back to the request thread.
 */
#include "app/kivo/EditCommitCommands.h"

#include "edit/opening/BeatSampleConversion.h"
#include "edit/EditModule.h"
#include "messages/FormatMessage.h"
#include "messages/LiveSetLocation.h"
#include "platform/FileLinks.h"
#include "records/ClipHistoryService.h"
#include "shared/TestStopPoint.h"
#include "threads/MessageThreadRunner.h"
#include "threads/StepHandover.h"

#include <memory>

using namespace orvantide::records;
using orvantide::edit::EditCommitController;
using orvantide::edit::Job;

namespace orvantide::app
{
namespace
{
    // Stand in when a result names no positive tempo or the session has no positive rate. With
    // both in use, one beat is 60 / 120 * 48,000 = 24,000 samples.
    constexpr double defaultTempo = 120.0;
    constexpr double defaultRate = 48000.0;

    // Tests the named file or folder itself, not its parents, so commitAudioFolder asks about the
    // media folder and its parent separately.
    bool isLink (const juce::File& file) { return file.isSymbolicLink(); }

    // Copies the request's identifying fields so that the sender can match the answer. It leaves
    // ok alone: each path has to set success itself, and a path that returns early only adds its
    // error.
    bridge::CommandResponse replyFor (const bridge::CommandRequest& request)
    {
        bridge::CommandResponse reply;
        reply.id = request.id;
        reply.cmd = request.cmd;
        reply.sessionId = request.sessionId;
        reply.lifecycleId = request.lifecycleId;

        // There is no application instance when the code runs outside a JUCE application; the
        // version then keeps its initial value.
        if (auto* application = juce::JUCEApplicationBase::getInstance())
            reply.helperVersion = application->getApplicationVersion();

        return reply;
    }

    using orvantide::live::BridgeCommand;

    bool isEditResult (BridgeCommand command)
    {
        return command == BridgeCommand::editCommitResult || command == BridgeCommand::editRevertResult;
    }
} // namespace

// The parameter has been moved from by the time records is built, so both of its arguments read
// the member services, which must stay declared before records. The log callback binds the
// diagnostics object itself rather than this.
EditCommitCommands::EditCommitCommands (Services servicesToUse)
    : services (std::move (servicesToUse))
    , records (services.store.editSessionsFolder(),
               [&diagnostics = services.diagnostics] (const juce::String& text)
               { diagnostics.appendRuntimeLog (text); })
{
}

EditCommitCommands::~EditCommitCommands() = default;

// False without an engine or in a multi-clip session. It has to be asked before handle, because
// the result path reads the session through editModule without testing it for null.
bool EditCommitCommands::handles (live::BridgeCommand command) const
{
    const bool commitCommand = command == BridgeCommand::editCommit || command == BridgeCommand::editRevert
                               || isEditResult (command);
    return commitCommand && editModule != nullptr && ! editModule->isMultiClipSession();
}

// Builds the key under which a reply is kept. A result for operation "op7" sent as "r1" and again
// as "r2" gives the same key both times, while two Applies with different ids never share one. An
// empty key means the request cannot be recognised as a repeat.
juce::String EditCommitCommands::replyKey (const bridge::CommandRequest& request)
{
    // A result stands for its operation, whatever its own id; an Apply or Revert for itself.
    const bool resultCommand = isEditResult (request.cmd.id());
    const auto id = resultCommand && request.operationId.isNotEmpty() ? request.operationId : request.id;

    if (id.isEmpty())
        return {};

    // The line breaks keep neighbouring fields apart, so "ab" with "c" differs from "a" with "bc".
    // A result leaves its lifecycle id out, so a resend under another lifecycle still finds the
    // first reply.
    return request.cmd.text() + "\n" + request.sessionId + "\n" + (resultCommand ? "" : request.lifecycleId)
           + "\n" + id;
}

bridge::CommandResponse EditCommitCommands::answerToRepeat (const bridge::CommandRequest& request,
                                                            const RepeatedRequestReplies::Lookup& lookup)
{
    if (lookup.kind == RepeatedRequestReplies::Lookup::repeated)
    {
        // The kept reply carries the first request's id; the repeat needs its own id back to be
        // matched by its sender.
        auto reply = lookup.reply;
        reply.id = request.id;
        return reply;
    }

    // The first of these requests is still at work after the whole limit.
    auto reply = replyFor (request);
    reply.error = reply.message = threads::tooLongText;
    return reply;
}

// Only looks a request up and claims nothing, so an unknown one comes back as nullopt and can
// still be passed to handle, which makes the claim.
std::optional<bridge::CommandResponse>
EditCommitCommands::repeatedReply (const bridge::CommandRequest& request)
{
    const auto key = replyKey (request);

    if (key.isEmpty())
        return std::nullopt;

    const auto lookup = replies.find (key, stepLimitMs);

    if (lookup.kind == RepeatedRequestReplies::Lookup::unknown)
        return std::nullopt;

    log ("\nKIVO: " + request.cmd + " " + request.id
         + " repeats an earlier request; it gets that one's reply.");
    return answerToRepeat (request, lookup);
}

// Claims the key, does the work, then keeps the reply or forgets the key. A new return between the
// claim and that last part would leave the claim open, and repeats would be told that the first
// request is still at work.
bridge::CommandResponse EditCommitCommands::handle (const bridge::CommandRequest& request)
{
    const auto key = replyKey (request);
    const auto lookup =
        key.isNotEmpty() ? replies.claim (key, stepLimitMs) : RepeatedRequestReplies::Lookup{};

    if (lookup.kind != RepeatedRequestReplies::Lookup::unknown)
        return answerToRepeat (request, lookup);

    // Only a result may clear this. The reply to an Apply or Revert is kept even when it is a
    // refusal or a timeout, so trying again needs a new request id or lifecycle id; the same pair
    // gets the old answer.
    bool keepReply = true;
    const auto reply = isEditResult (request.cmd.id())
                           ? result (request, keepReply)
                           : applyOrRevert (request, request.cmd == BridgeCommand::editRevert);

    if (key.isNotEmpty())
    {
        if (keepReply)
            replies.keep (key, reply);
        else
            replies.forget (key);
    }

    return reply;
}

// Returns a copy made under the lock, empty when no operation runs. The id is the lifecycle id
// given to setInProgress, not the request id that results are matched by.
juce::String EditCommitCommands::operationInProgressId() const
{
    const std::lock_guard<std::mutex> guard (operationLock);
    return operationId;
}

// A lifecycle stays current while its operation runs and afterwards until another one finishes. If
// A has finished and B is running, both are current; when B finishes it takes A's place and A no
// longer counts. An empty id is never current.
bool EditCommitCommands::isResultLeaseCurrent (const juce::String& lifecycleId) const
{
    const std::lock_guard<std::mutex> guard (operationLock);
    return lifecycleId.isNotEmpty()
           && ((inProgress.load() && lifecycleId == operationId) || lifecycleId == lastFinishedId);
}

void EditCommitCommands::setInProgress (bool on, const juce::String& id)
{
    const std::lock_guard<std::mutex> guard (operationLock);

    // Switching off when nothing runs must not touch the last finished id: operationId is already
    // empty then, and copying it would end the finished operation's lease.
    if (! on && inProgress.load())
        lastFinishedId = operationId;

    operationId = on ? id : juce::String();
    inProgress.store (on);
}

//==============================================================================
// "editCommit" and "editRevert"

bridge::CommandResponse EditCommitCommands::applyOrRevert (const bridge::CommandRequest& request, bool revert)
{
    auto reply = replyFor (request);
    const auto setFile = localFileFromLivePath (request.projectPath);
    // A Set that exists on disk goes by its local path. Otherwise the request's own text is passed
    // on, and commitAudioFolder decides what it is worth.
    const auto setPath = setFile.existsAsFile() ? setFile.getFullPathName() : request.projectPath;
    // Shared with the step, because a step that misses the limit still runs and writes to the job
    // after this call has returned.
    auto job = std::make_shared<Job>();
    juce::String hopError;

    // Done means the step has ended: the job holds all it wrote.
    const bool ran = threads::runOnMessageThreadBounded (
                         [this, alive = services.steps.aliveToken(), request, revert, job, setPath]
                         {
                             // The step holds a bare pointer to this object and may run late, so
                             // it reads the alive token before touching any member.
                             if (alive->load())
                                 applyEditedClipStep (request, revert, *job, setPath);
                         },
                         { threads::LateStep::stillRuns, stepLimitMs },
                         hopError)
                     == threads::boundedRunDone;

    if (! ran)
    {
        reply.error = hopError.isNotEmpty() ? hopError : juce::String (threads::tooLongText);
        reply.message = reply.error;
        return reply;
    }

    // The step can end without a text, for example when there is no engine, so a general refusal
    // for the direction fills in.
    if (! job->ok)
    {
        reply.error =
            job->text.isNotEmpty() ? job->text : juce::String (revert ? revertRefusedText : applyRefusedText);
        reply.message = reply.error;
        return reply;
    }

    // Marked only once the step has succeeded, and before the reply leaves, so the lease is
    // already current when Live's side acts on the answer.
    setInProgress (true, request.lifecycleId);
    shared::stopHereIfAsked (revert ? "kivo-revert-answered" : "kivo-commit-answered");

    const auto session = editModule->sessionSpec();
    // Ok here means that the change has been started and recorded, not that Live's clip has
    // changed. The outcome comes with the result command, which refers back to this request's id
    // as its operation id.
    reply.ok = true;
    reply.operationId = request.id;
    reply.commitPath = reply.targetPath = job->resultPath;
    reply.backupPath = job->backupPath;
    reply.expectedPath = session.sourceFile.getFullPathName();
    reply.trackIndex = job->trackIndex;
    reply.startBeats = job->startBeats;
    reply.clipName = request.clip.name;
    reply.warpedCopyPath = session.warpedCopyPath;
    reply.state = "applying";
    reply.message = job->message;
    return reply;
}

// The order matters: the work folder is set before the start that names the output file, and the
// recovery record is written before Live hears of the change, so an interruption in between leaves
// something to recover from. Any failure after the start has to undo it: abandon the commit,
// settle the history begun and close the session.
void EditCommitCommands::applyEditedClipStep (const bridge::CommandRequest& request,
                                              bool revert,
                                              Job& job,
                                              const juce::String& setPath)
{
    auto* module = editModule;

    if (module == nullptr || oneClip == nullptr)
        return;

    shared::stopHereIfAsked (revert ? "kivo-revert-step" : "kivo-commit-step");

    // The fallback folder inside the engine's own commit base, used whenever the Set's project
    // cannot take the audio.
    const auto own = module->commitBase().getChildFile ("committed");
    const auto folder =
        commitAudioFolder (setPath,
                           own,
                           services.store.root(),
                           services.liveFolders != nullptr ? services.liveFolders() : juce::StringArray(),
                           "KIVO",
                           [this] (const juce::String& text) { log (text); });
    module->setWorkFolder (folder);

    EditCommitController::RenderRequest out;
    juce::String text;
    job.ok =
        revert ? oneClip->startRevert (request.id, out, text) : oneClip->startApply (request.id, out, text);
    job.text = text;

    // A refused start leaves no trace: neither a history step nor a recovery record has been made
    // yet.
    if (! job.ok)
        return;

    const auto session = module->sessionSpec();
    job.resultPath = out.outputFile.getFullPathName();
    job.backupPath = commitController->preparedSource().getFullPathName();
    job.trackIndex = session.trackIndex;
    job.startBeats = session.startBeats;
    job.message = revert ? "Applying prepared original..." : "Applying edited clip...";

    // A Revert opens no step of its own. Its result turns the applied step back through
    // revertAppliedStep instead.
    if (! revert)
        beginHistory (request);

    const bool saved = records.saveEditRecoveryRecord (module,
                                                       commitController->preparedSource(),
                                                       revert ? records::RecordState::pendingRevert
                                                              : records::RecordState::pendingCommit,
                                                       request.id,
                                                       out.outputFile,
                                                       setPath);
    shared::stopHereIfAsked (revert ? "kivo-revert-record-saved" : "kivo-commit-record-saved");

    // Live is not asked to change a clip whose change could not be made recoverable; the file
    // made for it goes.
    const bool unsafe = records.isRecordUnsafe();

    // With a warped copy a failed save is enough to stop; without one, the change stops only when
    // the records are reported unsafe.
    if (unsafe || (session.warpedCopyPath.isNotEmpty() && ! saved))
    {
        oneClip->abandonCommit (request.id, "its recovery record could not be saved");
        job.ok = false;
        job.text = unsafe ? unsafeRecordText : warpedRecordText;

        // The id matches only if beginHistory ran for this very request, so an abandoned Revert
        // does not settle entries that an earlier Apply opened.
        if (auto* history = services.history.existing != nullptr ? services.history.existing() : nullptr;
            history != nullptr && historyOperationId == request.id)
            history->settleOpenEntries();

        module->closeSession();
        return;
    }

    // Named by the record, or about to be handed to Live: a restart leaves it where it is.
    fileClaims->release (out.outputFile);
}

// Opens the history step that the result later finishes. History is secondary to the edit: a
// failure is logged and the Apply goes on.
void EditCommitCommands::beginHistory (const bridge::CommandRequest& request)
{
    if (services.history.service == nullptr)
        return;

    const auto& controller = *commitController;
    const auto session = editModule->sessionSpec();
    const auto prepared = controller.preparedSource().getFullPathName();

    ClipHistoryRequest history;
    history.id = request.id;
    history.tool = "edit";
    history.operation = "edit";

    ClipHistoryRequest::Clip clip;
    // recordEditResultInHistory looks the step up by this same clip id, so the two must stay in
    // agreement.
    clip.key = session.clipId;
    clip.clipName = session.clipName;
    // After an earlier commit with a file, the path is that committed file; otherwise it is the
    // prepared source. The source path below is the prepared source in both cases.
    clip.path = controller.lastWasCommit() && controller.committedFile() != juce::File()
                    ? controller.committedFile().getFullPathName()
                    : prepared;
    clip.sourcePath = prepared;
    clip.placement.trackName = session.trackName;
    clip.placement.trackIndex = session.trackIndex;
    clip.placement.startBeats = session.startBeats;
    clip.placement.lengthBeats = session.lengthBeats;
    clip.placement.timeSigNumerator = session.signatureNumerator;
    clip.placement.timeSigDenominator = session.signatureDenominator;
    history.clips.push_back (clip);

    auto& service = services.history.service();
    historyOperationId = request.id;
    juce::String error;

    if (! service.beginSteps (history, error))
        log ("\nKIVO: this Apply won't be in the clip's history. " + error);

    shared::stopHereIfAsked ("kivo-history-begun");
}

//==============================================================================
// "editCommitResult" and "editRevertResult"

EditCommitController::LiveAnswer EditCommitCommands::liveAnswerOf (const bridge::CommandRequest& request,
                                                                   const SharedTempoMap& tempoMap,
                                                                   double rate)
{
    // Zero or negative values would make the beat-to-sample conversion meaningless, so the
    // defaults replace them.
    const double tempo = request.tempo > 0.0 ? request.tempo : defaultTempo;
    const double usedRate = rate > 0.0 ? rate : defaultRate;
    // One held map serves both conversions, so start and length cannot come from different maps if
    // the shared one is replaced meanwhile.
    const auto map = tempoMap.get();
    const auto& clip = request.clip;

    EditCommitController::LiveAnswer answer;
    answer.ok = request.operationOk;
    answer.path = clip.filePath;
    answer.start = edit::beatToSamples (map.get(), clip.startBeats, tempo, usedRate);
    // The span needs its start as well as its length, since the same number of beats lasts
    // differently where the tempo changes. At a steady 120 and a rate of 48,000, 8 beats are
    // 192,000 samples.
    answer.length = edit::beatSpanToSamples (map.get(), clip.startBeats, clip.lengthBeats, tempo, usedRate);
    answer.warpOff = ! clip.warping;
    answer.unchanged = request.unchanged;
    answer.oldClipDeleted = request.oldClipDeleted;
    answer.message = request.failure;
    return answer;
}

// Runs the history step on the message thread, then ends the operation, updates the recovery
// record and words the reply, in that order. Apart from an unmatched result, every path ends the
// operation, so a failure cannot block the next Apply.
bridge::CommandResponse EditCommitCommands::result (const bridge::CommandRequest& request, bool& keepReply)
{
    auto reply = replyFor (request);
    const bool revertResult = request.cmd == BridgeCommand::editRevertResult;
    const auto id = request.operationId.isNotEmpty() ? request.operationId : request.id;
    const auto answer = liveAnswerOf (request, services.tempoMap, editModule->sessionSpec().liveSampleRate);
    // Shared for the same reason as the job of an Apply: the step may offer its result after this
    // call has given up waiting.
    auto handover = std::make_shared<threads::StepHandover<ResultStep>>();
    juce::String hopError;

    threads::runOnMessageThreadBounded (
        [this, alive = services.steps.aliveToken(), id, answer, handover, revertResult] {
            handover->offer (alive->load() ? recordEditResultInHistory (id, answer, revertResult)
                                           : ResultStep{});
        },
        { threads::LateStep::stillRuns, resultLimitMs },
        hopError);
    // A step still queued when the runner's limit passed may hand its result over within one
    // more limit; after that it counts as one that never ran, and whatever it writes later is
    // its own.
    const auto taken = handover->take (resultLimitMs);
    const bool stepRan = taken.has_value();
    const auto step = taken.value_or (ResultStep{});

    // A result for no operation of this program (a refused one, one long settled) changes nothing.
    if (stepRan && step.unmatched)
    {
        // Forgetting the key lets the same result be judged afresh if it comes again. Returning
        // here, before setInProgress, also keeps a stray result from ending another operation that
        // is still running.
        keepReply = false;
        log ("\nKIVO: " + request.cmd + " for " + id
             + " matches no Apply or Revert waiting for Live; ignored.");
        reply.state = "error";
        reply.error = reply.message = notWaitingText;
        return reply;
    }

    // A result whose step did not run may be answered again once it can.
    keepReply = stepRan;

    // The result always ends the operation, even when its step did not run in time.
    setInProgress (false, {});

    reply.ok = step.ok;
    reply.error = step.text;
    reply.message = step.message;
    reply.state = step.ok ? (editModule->isEngaged() ? "engaged" : "dry") : "error";

    // A step that never ran leaves the record as it was: it holds the clip until it is cleared.
    shared::stopHereIfAsked ("kivo-record-before-update");
    // A step that did not run chose no state, so nothing is written and this counts as recorded;
    // the reply fails through step.ok instead.
    const bool recorded =
        ! step.recordState.has_value() || records.updateEditRecoveryRecord (*step.recordState, id);
    shared::stopHereIfAsked ("kivo-record-updated");

    // Never an ok while the record still says the change is open.
    if (reply.ok && ! recorded)
    {
        // The error is emptied so that the block below fills in the text about an unconfirmed
        // clip.
        reply.ok = false;
        reply.state = "error";
        reply.error.clear();
    }

    if (! reply.ok && reply.error.isEmpty())
    {
        const auto clipName = editModule->sessionSpec().clipName;
        reply.error = messages::formatMessage (
            "new-clip-unconfirmed",
            { { "clip", clipName.isNotEmpty() ? clipName : juce::String ("this clip") } });
    }

    // A failure that may have changed the clip must leave something that holds it. This also
    // catches a successful change whose record could not be updated. If no held record covers the
    // clip's track and beats, the missing result is marked instead.
    if (! reply.ok && ! step.safeUnchanged)
    {
        const auto session = editModule->sessionSpec();

        if (! records.findHeldRecordForClip (session.trackIndex, session.startBeats, session.lengthBeats))
            records.markResultNotRecorded();
    }

    return reply;
}

// Judges Live's answer and settles the history, but only chooses the record's state; result writes
// it afterwards on the request thread. Without an engine it returns an empty step, which changes
// nothing.
EditCommitCommands::ResultStep
EditCommitCommands::recordEditResultInHistory (const juce::String& id,
                                               const EditCommitController::LiveAnswer& answer,
                                               bool revertResult)
{
    ResultStep step;
    auto* module = editModule;

    if (module == nullptr || oneClip == nullptr)
        return step;

    shared::stopHereIfAsked ("kivo-result-step");

    // Asked before anything is handled, so an answer to an unknown or settled operation cannot
    // alter the engine or the history.
    if (! oneClip->awaitsCommitResult (id))
    {
        step.unmatched = true;
        return step;
    }

    // Read before handleCommitResult, so it describes the request as it stood when the answer
    // arrived.
    const bool late = id.isNotEmpty() && id == commitController->lateRequestId();
    juce::String text;
    const bool ok = oneClip->handleCommitResult (id, answer, text);
    // Live's word that nothing changed is accepted only for an answer that is not late and deleted
    // no old clip; otherwise the clip's state counts as uncertain.
    const bool safeUnchanged = answer.unchanged && ! late && ! answer.oldClipDeleted;
    shared::stopHereIfAsked ("kivo-result-checked");

    step.ok = ok;
    step.safeUnchanged = safeUnchanged;

    // The state names what the clip now plays. A successful Apply gives committed and a successful
    // Revert reverted. When nothing changed it is the reverse: a failed Apply leaves the original,
    // so reverted, and a failed Revert leaves the edit, so committed. Anything else is uncertain.
    if (ok)
    {
        step.recordState = revertResult ? records::RecordState::reverted : records::RecordState::committed;
        step.outcome = 0;
    }
    else if (safeUnchanged)
    {
        step.recordState = revertResult ? records::RecordState::committed : records::RecordState::reverted;
        step.outcome = 1;
    }
    else
    {
        step.recordState = records::RecordState::uncertain;
        step.outcome = 2;
    }

    step.text = text;
    step.message = module->lastActionMessage();

    auto* history = services.history.existing != nullptr ? services.history.existing() : nullptr;

    // A Revert that failed leaves the applied step in the history as it is.
    if (history == nullptr || (revertResult && ! ok))
        return step;

    const auto key = module->sessionSpec().clipId;
    juce::String error;
    // The outcome is cast straight to the history's enum, so the numbers 0, 1 and 2 chosen above
    // must stay in step with the order of its values.
    const bool updated =
        revertResult ? history->revertAppliedStep (key, answer.path, error)
                     : history->finishWaitingStep (
                         key, static_cast<ClipHistoryService::Outcome> (step.outcome), answer.path, error);

    if (! updated)
        log ("\nKIVO: could not update the clip's history. " + error);

    shared::stopHereIfAsked ("kivo-history-settled");
    return step;
}

//==============================================================================
// Where the audio of an Apply goes

juce::File EditCommitCommands::commitAudioFolder (const juce::String& setPath,
                                                  const juce::File& ownFolder,
                                                  const juce::File& storageRoot,
                                                  const juce::StringArray& liveFolders,
                                                  const juce::String& logPrefix,
                                                  const std::function<void (const juce::String&)>& log)
{
    // Each refusal below returns through this, so the reason reaches the log and the caller gets
    // its own folder rather than an empty one. The log callback may be empty.
    const auto keep = [&] (const juce::String& line)
    {
        if (log != nullptr)
            log ("\n" + logPrefix + line);

        return ownFolder;
    };
    const auto keepText = juce::String (": committed audio stays in Orvantide storage. ");

    // Only a saved Set, named as a whole path and reached through no link someone else made,
    // has a project folder of its own.
    const bool absolute = juce::File::isAbsolutePath (setPath);
    // A juce::File must be built from an absolute path, so any other text gives an empty file and
    // is refused just below.
    const auto set = absolute ? juce::File (setPath) : juce::File();

    if (! absolute || ! set.hasFileExtension (".als") || ! set.existsAsFile())
        return keep (keepText + "The Set has not been saved, so it has no project folder.");

    if (platform::pathHasForeignLink (set.getFullPathName().toStdString()))
        return keep (keepText + "The Set's location could not be read.");

    // The location is judged by the file that a link leads to, so a linked Set is placed by where
    // it really lies.
    const auto location = messages::checkLiveSetLocation (
        set.getLinkedTarget().getFullPathName(), storageRoot.getFullPathName(), liveFolders);

    if (location.keepInOwnStorage)
        return keep (keepText + location.reason);

    const auto media = juce::File (location.mediaFolder);
    // The order of the tests below counts: both folders are checked for links before
    // createDirectory, so nothing is created through one, and the media folder is checked again
    // afterwards in case a link took its place meanwhile. A folder that already exists passes
    // createDirectory.
    const auto samples = media.getParentDirectory();

    // New files go there only when no link stands for one of its folders.
    if (isLink (samples) || isLink (media) || ! media.createDirectory().wasOk() || ! media.isDirectory()
        || isLink (media) || platform::pathHasForeignLink (media.getFullPathName().toStdString()))
        return keep (
            ": could not create the project's media folder; committed audio stays in Orvantide storage.");

    // An existing folder passes the tests above even when it is read-only, so writing is checked
    // separately.
    if (! media.hasWriteAccess())
        return keep (
            ": the project's media folder is not writable; committed audio stays in Orvantide storage.");

    if (log != nullptr)
        log ("\n" + logPrefix + ": committed audio goes to the Live Project's media folder. "
             + location.reason);

    return media;
}
} // namespace orvantide::app
