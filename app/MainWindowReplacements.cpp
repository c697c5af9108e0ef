// What bounds the time in which the program does not know which audio Live plays: the watchdog
// of an Apply or Revert handed to Live, the abandonment of an answer that never came, the wait of
// a result request for the message thread, the rejection of a result, and the steps that tell
// the user about each.

#include "app/MainWindow.h"

#include "live/ReplacementFinalization.h"
#include "messages/FormatMessage.h"
#include "shared/LogLineText.h"

using orvantide::messages::StatusLevel;

namespace
{
    /** The recovery record of a TELVA list: the Dub's lifecycle, else the Guide's, else "legacy". */
    juce::String recordKeyOf (const bridge::LiveSession& list)
    {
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

    bool isEditResult (const juce::String& command)
    {
        return command == "editCommitResult" || command == "editRevertResult";
    }
} // namespace

//==============================================================================
// The watchdog

void MainWindow::armReplacementFinalizationWatchdog (const bridge::CommandRequest& request,
                                                     const bridge::LiveSession& list,
                                                     bool revert,
                                                     const juce::String& operationId,
                                                     int count)
{
    if (operationId.isEmpty())
        return;

    replacements.armWatchdog (count,
                              [this, request, list, revert, operationId]
                              { onReplacementWatchdogExpired (request, list, revert, operationId); });
}

void MainWindow::onReplacementWatchdogExpired (const bridge::CommandRequest& request,
                                               const bridge::LiveSession& list,
                                               bool revert,
                                               const juce::String& operationId)
{
    // The result came and was settled: the gate no longer holds this operation.
    if (! alignGate.isActive (gateStateFor (revert), operationId))
        return;

    if (! replacements.isAwaiting (request.lifecycleId))
        return;

    auto abandoned = request;
    abandoned.operationId = operationId;

    bridge::CommandResponse reply;
    reply.id = request.id;
    reply.cmd = revert ? "revertResult" : "commitResult";
    reply.lifecycleId = request.lifecycleId;

    abandonReplacementResultAfterTimeout (abandoned, list, revert, reply);
}

//==============================================================================
// Giving an answer up

bool MainWindow::markOperationRecordUncertain (const bridge::LiveSession& list,
                                               const juce::String& operationId,
                                               juce::String& backupPathOut,
                                               juce::String& writeErrorOut)
{
    // A running TELVA group would name the record of its current member here; without one the
    // record is the list's, or the record of this operation in the list's session.
    auto file = sessionStore.recoveryFile (list.sessionId, recordKeyOf (list));
    RecoveryRecord record;
    juce::String error;

    if (RecoveryRecord::parse (file, record, error) != RecoveryRecord::valid
        || record.operationId != operationId)
    {
        record = {};

        if (! RecoveryRecord::checkOperation (
                sessionStore.sessionsFolder(), list.sessionId, operationId, record, file, error))
            return false;
    }

    if (record.operationId != operationId)
        return false;

    record.state = "uncertain";
    record.pendingPath = {};
    record.pending = {};
    backupPathOut = record.preparedPath;

    if (! RecoveryRecord::write (file, record, error))
        writeErrorOut = error;

    return true;
}

void MainWindow::abandonReplacementResultAfterTimeout (const bridge::CommandRequest& request,
                                                       const bridge::LiveSession& list,
                                                       bool revert,
                                                       bridge::CommandResponse& reply)
{
    const auto text = noConfirmationText();

    if (! alignGate.isActive (gateStateFor (revert), request.operationId))
    {
        reply.ok = false;
        reply.error = text;
        return;
    }

    juce::String backupPath, writeError;

    if (markOperationRecordUncertain (list, request.operationId, backupPath, writeError))
    {
        reply.backupPath = backupPath;

        if (writeError.isNotEmpty())
            reply.failure = writeError;
    }

    replacements.stopAwaiting();
    markAlignRecoveryUncertain();
    alignGate.end (request.operationId);

    reply.ok = false;
    reply.state = "uncertain";
    reply.error = text;

    steps.postStep (
        [this, text]
        {
            statusBoard.setStatus (StatusLevel::problem, text);
            diagnostics.appendRuntimeLog (
                "\n\nLive bridge: replacement finalization timed out; recovery was marked uncertain.");
            updateLiveConnectionStatus();
            maybeQuitAfterClose();
        });
}

//==============================================================================
// A result request that waits for the message thread

bool MainWindow::finishReplacementResultOnMessageThread (const bridge::CommandRequest& request,
                                                         const bridge::LiveSession& list,
                                                         bool revert,
                                                         bridge::CommandResponse& reply)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        return alignWorkflow->finishReplacementResult (request, list, revert, reply);

    auto job = std::make_shared<ResultJob>();
    job->reply = reply;

    // The step signals the job even when the window is going away, so this wait always ends.
    juce::MessageManager::callAsync (
        [this, alive = steps.aliveToken(), job, request, list, revert]
        {
            runReplacementResultStep (*job,
                                      alive->load(),
                                      [this, &request, &list, revert] (bridge::CommandResponse& result) {
                                          alignWorkflow->finishReplacementResult (request, list, revert, result);
                                      });
        });

    if (job->done.wait (replacements.resultWaitMs()) || job->state.load() == ResultJob::finished)
    {
        reply = job->reply;
        return reply.ok;
    }

    auto expected = (int32_t) ResultJob::queued;

    if (job->state.compare_exchange_strong (expected, ResultJob::abandoned))
    {
        abandonReplacementResultAfterTimeout (request, list, revert, reply);
        return false;
    }

    // The step runs but has not finished: it still settles the result; this request says so.
    reply.ok = false;
    reply.error = formatMessage ("action-live-still-confirming");
    return false;
}

//==============================================================================
// Rejected results and the steps that tell the user

void MainWindow::rejectReplacementFinalization (const bridge::CommandRequest& request,
                                                const juce::String& reason)
{
    if (isEditResult (request.cmd))
    {
        replacements.stopAwaiting();
        return;
    }

    const auto revert = request.cmd == "revertResult";

    if ((! revert && request.cmd != "commitResult")
        || ! alignGate.isActive (gateStateFor (revert), request.operationId))
        return;

    juce::String backupPath, writeError;
    markOperationRecordUncertain (liveLink.bridge().currentSession(), request.operationId, backupPath, writeError);
    markAlignRecoveryUncertain();
    alignGate.end (request.operationId);

    steps.postStep (
        [this, reason]
        {
            statusBoard.setStatus (StatusLevel::problem,
                       "TELVA recovery is uncertain. Audio was kept; restart Orvantide before trying again.");
            diagnostics.appendRuntimeLog ("\n\nLive bridge: replacement finalization was rejected. " + singleLineForLog (reason));
            updateLiveConnectionStatus();
            maybeQuitAfterClose();
        });
}

void MainWindow::commitPreparationTimedOut()
{
    if (! steps.isAlive() || steps.isShuttingDown())
        return;

    statusBoard.setStatus (StatusLevel::problem, "Apply timed out. Audio was kept; restart Orvantide before trying again.");
    diagnostics.appendRuntimeLog ("\n\nLive bridge: commit preparation timed out; recovery was marked uncertain.");
    updateLiveConnectionStatus();
}
