// The routing of Live's product commands to the KIVO and TELVA workflows: which may run, the
// hand-off to the message thread, and the bounded waits of the bridge thread.

#include "app/MainWindow.h"

#include "app/MainWindowHelpers.h"
#include "live/RequestParsing.h"
#include "messages/FormatMessage.h"
#include "records/AudioFileHelpers.h"
#include "shared/LogLineText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr int waitSliceMs = 200;
    constexpr int undoBoundaryLimitMs = 300;
    constexpr int maxDeviceErrorChars = 2000;

    constexpr const char* shuttingDownText = "TELVA is shutting down. No Live change was made.";
    constexpr const char* builtInIntegrationId = "orvantide.engine.align";

    bool isMultiDubIntegration (const juce::String& id)
    {
        return id == "integration.synchroarts.vocalign-pro.vst3" || id == "integration.synchroarts.vocalign-standard.vst3"
            || id == "integration.synchroarts.vocalign-7.vst3" || id == builtInIntegrationId
            || id == "integration.waves.sync-vx.ara";
    }

    bool isUnverifiedState (const juce::String& state)
    {
        return state == "uncertain" || state == "pendingCommit" || state == "pendingRevert";
    }

    /** Every Dub of a list in order: Dub 1, then the extra Dubs. */
    std::vector<const bridge::LiveClip*> dubsOf (const bridge::LiveSession& list)
    {
        std::vector<const bridge::LiveClip*> dubs;

        if (list.hasDub)
            dubs.push_back (&list.dub);

        for (const auto& extra : list.extraDubs)
            dubs.push_back (&extra);

        return dubs;
    }

    /** The prepared audio still is the file the record signed. */
    bool preparedAudioIntact (const RecoveryRecord& record)
    {
        return AudioFileFacts::isComplete (record.prepared)
            && AudioFileFacts::stillMatches (juce::File (record.preparedPath), record.prepared);
    }

    juce::uint32 msSince (juce::uint32 start) { return juce::Time::getMillisecondCounter() - start; }
}

//==============================================================================
bridge::CommandResponse MainWindow::handleLiveBridgeAction (const bridge::CommandRequest& request, const bridge::LiveSession& list)
{
    bridge::CommandResponse reply;
    reply.id = request.id;
    reply.cmd = request.cmd;
    reply.helperVersion = juce::JUCEApplicationBase::getInstance() != nullptr
                              ? juce::JUCEApplicationBase::getInstance()->getApplicationVersion()
                              : juce::String();
    reply.sessionId = list.sessionId;
    reply.session = list;

    if (replacements.isShutdownOrQuit())
    {
        reply.error = shuttingDownText;
        return reply;
    }

    const auto& command = request.cmd;

    if (command == "showActivity")
    {
        showRuntimeActivity (request.product);
        reply.ok = true;
        reply.state = "shown";
    }
    else if (command == "alignCancel")
    {
        requestAlignStop();
        reply.ok = true;
        reply.state = "stopping";
    }
    else if (command == "panelEvent")
    {
        juce::MessageManager::callAsync ([this, alive = steps.aliveToken(), panel = request.panel.clone()] {
            if (alive->load() && ! steps.isShuttingDown() && panelHost != nullptr)
                panelHost->handlePanelEvent (panel);
        });

        reply.ok = true;
        reply.state = "recorded";
    }
    else if (command == "reportStatus")
    {
        recordDeviceReportedError (request.product, request.failure);
        reply.ok = true;
        reply.state = "recorded";
    }
    else if (command == "dubOptions")
    {
        serveDubOptions (request, reply);
    }
    else if (isEditBridgeAction (command))
    {
        reply = editCommands.handleEditBridgeAction (request);

        const auto changedSomething = reply.commitPath.isNotEmpty() || reply.backupPath.isNotEmpty() || ! reply.replacements.empty();

        if (reply.ok && (command == "editCommit" || command == "editRevert") && changedSomething)
            scriptCommands->undoBoundary (undoBoundaryLimitMs);
    }
    else if (command == "align" || command == "commit" || command == "revert")
    {
        if (refuseForAlignGuards (reply))
            return reply;

        if (command == "align")
            serveAlign (list, reply);
        else if (command == "commit")
            serveCommit (request, list, reply);
        else
            serveRevert (request, list, reply);
    }
    else if (command == "commitResult" || command == "revertResult")
    {
        serveResult (request, list, reply);
    }
    else
    {
        reply.error = "Unknown action: " + command;
    }

    return reply;
}

juce::String MainWindow::viaTranslator (const juce::String& text, bool intact)
{
    return alignWorkflow->explainAlignFailure (text, intact);
}

void MainWindow::serveDubOptions (const bridge::CommandRequest& request, bridge::CommandResponse& reply)
{
    const auto chosen = chosenAlignIntegration();
    const auto aligner = chosen ? chosen->integrationId : juce::String();
    reply.multiDubAvailable = aligner.isNotEmpty() && isMultiDubIntegration (aligner);
    reply.maxDubs = reply.multiDubAvailable ? 8 : 1;
    reply.alignBuiltIn = usesBuiltInAligner();

    if (reply.multiDubAvailable && request.clip.track.isNotEmpty())
        reply.rememberedTracks = setMemory.lookup (request.projectPath, request.clip.track);

    reply.ok = true;
    reply.state = "options";
}

bool MainWindow::usesBuiltInAligner()
{
    if (builtInAlignerActive.load())
        return true;

    const auto chosen = chosenAlignIntegration();
    return chosen && chosen->integrationId == builtInIntegrationId;
}

juce::String MainWindow::wordForActiveAligner (const juce::String& text) const
{
    auto aligner = ActiveAligner::vocAlign;
    const auto chosen = chosenAlignIntegration();
    const auto chosenId = chosen ? chosen->integrationId : juce::String();

    if (builtInAlignerActive.load())
        aligner = ActiveAligner::builtIn;
    else if (chosenId == integrationids::syncVx)
        aligner = ActiveAligner::syncVx;
    else if (chosenId == integrationids::builtInEngine)
        aligner = ActiveAligner::builtIn;

    return wordForAligner (text, aligner);
}

/** The guards of Align, Apply and Revert over the Dubs of the current list (never the Guide):
    a warped-clip preparation that may cover a Dub, an open KIVO record holding one, and
    TELVA recovery left uncertain. True when it refused. */
bool MainWindow::refuseForAlignGuards (bridge::CommandResponse& reply)
{
    const auto current = liveLink.bridge().currentSession();
    const auto dubs = dubsOf (current);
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
        if (! warpedUncertain)
            return refuse (stillPrepared);

        if (dubs.empty() || mayCover (*dubs.front()))
            return refuse (formatMessage ("lock-this-clip"));
    }

    for (size_t i = 0; i < dubs.size(); ++i)
    {
        const auto& dub = *dubs[i];

        if (i > 0 && warpedActive && mayCover (dub))
            return refuse (warpedUncertain ? formatMessage ("lock-this-clip") : stillPrepared);

        if (HeldRecord held; editWorkflow->findHeldRecordForClip (dub.trackIndex, dub.startBeats, dub.lengthBeats, held))
            return refuse (editWorkflow->describeHeldClip (held));
    }

    if (! alignGate.isBusy() && isAlignRecoveryUncertain())
        return refuse ("TELVA recovery is uncertain. Restart Orvantide before trying again.");

    return false;
}

//==============================================================================
// "align"

void MainWindow::serveAlign (const bridge::LiveSession& list, bridge::CommandResponse& reply)
{
    if (! list.hasGuide || ! list.hasDub)
    {
        reply.error = "Set the Guide and add a Dub on the TELVA panel, then press Align.";
        return;
    }

    if (! alignWorkflow->guideFileFor (list).existsAsFile() || ! alignWorkflow->dubFileFor (list).existsAsFile())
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

    if (! alignGate.begin (AlignOperationGate::aligning, reply.id, operationId, gateError))
    {
        reply.error = "TELVA is busy. Wait for the current operation to finish, then press Align again.";
        return;
    }

    alignStopRequested = false;
    auto job = std::make_shared<AlignJob>();

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        alignWorkflow->startAligning (list, operationId, job);

        if (job->builtIn && ! job->done.wait (0))
        {
            job->requestStop();
            reply.error = "TELVA is busy. Wait a moment, then press Align again.";
            return;
        }
    }
    else
    {
        juce::MessageManager::callAsync ([this, alive = steps.aliveToken(), list, operationId, job] {
            if (alive->load())
                alignWorkflow->startAligning (list, operationId, job);
        });

        const auto start = juce::Time::getMillisecondCounter();

        while (! job->done.wait (waitSliceMs))
        {
            const auto builtIn = job->builtIn.load() || builtInAlignerActive.load();

            if (steps.isShuttingDown() && builtIn)
            {
                job->giveUp = true;
                job->requestStop();
                reply.error = shuttingDownText;
                return;
            }

            if (msSince (start) > (juce::uint32) std::max (0, job->timeLimitMs.load()))
            {
                job->giveUp = true;

                if (builtIn)
                {
                    job->requestStop();
                    reply.error = "Lining up the Dubs took too long, so TELVA stopped. Your audio is safe. Press Align again.";
                }
                else
                {
                    reply.error = "TELVA could not open VocAlign in time. Restart Orvantide, then press Align again.";
                }

                return;
            }
        }
    }

    if (job->ok)
    {
        reply.ok = true;
        reply.operationId = operationId;
        reply.message = job->builtIn ? "Aligned. Press Apply to put it in Live." : "VocAlign opened with the Live Guide and Dub.";
        return;
    }

    reply.error = job->error.isNotEmpty() ? job->error : juce::String ("VocAlign could not open. Restart Orvantide, then press Align again.");

    if (job->stopped)
        reply.state = "stopped";
}

//==============================================================================
// "commit"

int MainWindow::commitWaitLimitMs (const bridge::LiveSession& list)
{
    return alignApplyWaitLimitMs (readAudioFileInfo (alignWorkflow->dubFileFor (list)), list.clipRangeCount());
}

void MainWindow::serveCommit (const bridge::CommandRequest& request, const bridge::LiveSession& list, bridge::CommandResponse& reply)
{
    if (alignWorkflow->checkAlignRequestStillOpen (request, reply))
        return;

    if (! list.hasGuide || ! list.hasDub)
    {
        reply.error = viaTranslator ("Set the Guide and add a Dub on the TELVA panel first.");
        return;
    }

    const auto key = alignWorkflow->alignSelectionKey (list);

    if (key.isEmpty() || key != getLastAlignedSelection())
    {
        reply.error = viaTranslator ("Press Align for these clips before Apply.");
        diagnostics.appendRuntimeLog ("\r\nCommit refused: these clips have not been aligned.");
        return;
    }

    if (juce::String error; ! alignWorkflow->checkGuideAndDubAudio (list, error))
    {
        reply.error = viaTranslator (error);
        return;
    }

    auto job = std::make_shared<CommitJob>();

    if (juce::String gateError; ! alignGate.begin (AlignOperationGate::committing, request.id, job->operationId, gateError))
    {
        reply.error = viaTranslator (gateError);
        return;
    }

    AlignApplyStep step;
    step.list = list;
    step.tempo = request.tempo;
    step.projectPath = request.projectPath;
    step.projectId = request.projectId.isNotEmpty() ? request.projectId : list.sessionId;
    step.requestId = request.id;
    step.lifecycleId = request.lifecycleId;
    step.job = job;
    step.startMs = juce::Time::getMillisecondCounterHiRes();

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        alignWorkflow->continueAlignApply (step);
    }
    else
    {
        const auto limitMs = commitWaitLimitMs (list);

        juce::MessageManager::callAsync ([this, alive = steps.aliveToken(), step] {
            if (alive->load())
                alignWorkflow->continueAlignApply (step);
        });

        const auto start = juce::Time::getMillisecondCounter();
        auto stoppedForShutdown = false, timedOut = false;

        while (! job->done.wait (waitSliceMs))
        {
            if (steps.isShuttingDown())
            {
                stoppedForShutdown = true;
                break;
            }

            if (msSince (start) > (juce::uint32) limitMs)
            {
                timedOut = true;
                break;
            }
        }

        if (stoppedForShutdown)
        {
            reply.error = shuttingDownText;
            return;
        }

        if (timedOut)
        {
            // The job may still finish; nobody reads its result any more.
            markAlignRecoveryUncertain();
            alignGate.end (job->operationId);

            steps.postStep ([this] { commitPreparationTimedOut(); });

            reply.error = "Apply timed out. Audio was kept; restart Orvantide before trying again.";
            return;
        }
    }

    if (! job->ok)
    {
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

    if (record.activePath == record.source.path)
        reply.expectedLiveClipPath = record.clipSnapshot.liveClipPath;

    reply.targetPath = record.pendingPath;
    reply.trackIndex = record.trackIndex;
    reply.startBeats = record.startBeats;
    reply.clipName = record.clipSnapshot.name;
    reply.replacements = job->replacements;

    replacements.awaitReplacement (request.lifecycleId);
    armReplacementFinalizationWatchdog (request, list, false, job->operationId, std::max (1, (int) job->replacements.size()));

    reply.state = "applying";
    reply.message = job->replacements.empty() ? "Applying aligned Dub..." : "Applying aligned Dubs...";
}

//==============================================================================
// "revert"

void MainWindow::serveRevert (const bridge::CommandRequest& request, const bridge::LiveSession& list, bridge::CommandResponse& reply)
{
    if (alignWorkflow->checkAlignRequestStillOpen (request, reply))
        return;

    if (list.clipRangeCount() >= 2)
    {
        alignWorkflow->applyPreparedDubs (request, list, reply);
        return;
    }

    const auto key = list.hasDub && list.dub.lifecycleId.isNotEmpty() ? list.dub.lifecycleId
                   : list.guide.lifecycleId.isNotEmpty()               ? list.guide.lifecycleId
                                                                       : juce::String ("legacy");
    const auto recordFile = sessionStore.recoveryFile (list.sessionId, key);
    RecoveryRecord record;

    if (juce::String readError; RecoveryRecord::parse (recordFile, record, readError) != RecoveryRecord::valid)
    {
        reply.error = viaTranslator ("No prepared Dub is available for Revert in this lifecycle.");
        return;
    }

    if (isUnverifiedState (record.state))
    {
        reply.error = viaTranslator ("TELVA recovery is uncertain. Files were kept; no Live change was made.");
        return;
    }

    if (juce::String reason; ! alignWorkflow->alignChangeBlocker (record, reason))
    {
        reply.error = viaTranslator (reason);
        return;
    }

    juce::String operationId;

    if (juce::String gateError; ! alignGate.begin (AlignOperationGate::reverting, request.id, operationId, gateError))
    {
        reply.error = viaTranslator (gateError);
        return;
    }

    record.operationId = operationId;
    record.requestId = request.id;
    const auto revertCopy = alignWorkflow->placeRevertedAudio (record, request.projectPath);
    record.pendingPath = revertCopy.isNotEmpty() ? revertCopy : record.preparedPath;
    record.pending = revertCopy.isNotEmpty() ? AudioFileFacts::capture (juce::File (revertCopy)) : record.prepared;
    record.state = "pendingRevert";

    if (juce::String writeError; ! RecoveryRecord::write (recordFile, record, writeError))
    {
        alignGate.end (operationId);
        maybeQuitAfterClose();
        reply.error = viaTranslator (writeError, preparedAudioIntact (record));
        return;
    }

    reply.ok = true;
    reply.operationId = operationId;
    reply.backupPath = record.preparedPath;
    reply.expectedPath = record.activePath;
    reply.targetPath = record.pendingPath;
    reply.trackIndex = record.trackIndex;
    reply.startBeats = record.startBeats;
    reply.clipName = record.clipSnapshot.name;

    replacements.awaitReplacement (request.lifecycleId);
    armReplacementFinalizationWatchdog (request, list, true, operationId, 1);

    reply.state = "applying";
    reply.message = "Applying prepared Dub...";
}

//==============================================================================
// "commitResult", "revertResult"

void MainWindow::serveResult (const bridge::CommandRequest& request, const bridge::LiveSession& list, bridge::CommandResponse& reply)
{
    if (! replacements.beginFinalizing())
    {
        reply.error = shuttingDownText;
        return;
    }

    finishReplacementResultOnMessageThread (request, list, request.cmd == "revertResult", reply);
    replacements.endFinalizing();
}

//==============================================================================
// Progress, the session update job and the small services of the routing

void MainWindow::postAlignProgress (const AlignProgress& progress)
{
    juce::MessageManager::callAsync ([this, alive = steps.aliveToken(), view = progress.copy()] {
        if (alive->load() && panelHost != nullptr)
            panelHost->setAlignProgress (view);
    });
}

void MainWindow::runSessionUpdateJob (const bridge::CommandRequest& request, const bridge::LiveSession& list, const juce::String& givenText)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    SessionUpdateResult result;
    result.request = request;
    result.list = list;
    result.givenText = givenText;
    result.audioReady = alignWorkflow->prepareAlignWorkingAudio (list, result.audioText);

    if (result.audioReady)
    {
        result.filesUsable = alignWorkflow->checkAlignWorkingFiles (list, result.filesText);

        if (result.filesUsable && list.hasGuide && list.hasDub && alignWorkflow->guideFileFor (list).existsAsFile()
            && alignWorkflow->dubFileFor (list).existsAsFile())
            result.sharedWindow = alignWorkflow->ensureSharedArrangementWindow (list, result.windowText);
    }

    result.elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    juce::MessageManager::callAsync ([this, alive = steps.aliveToken(), result] {
        if (alive->load())
            alignWorkflow->applyPreparedAlignSession (result);
    });
}

void MainWindow::requestAlignStop()
{
    alignStopRequested = true;
    alignWorkflow->wakeAlignment();
}

void MainWindow::showRuntimeActivity (const juce::String& product)
{
    steps.postStep (
        [this, product]
        {
            showMainWindow();

            if (product == "edit")
                mainView.showPage (ui::editActivity);
            else if (product == "updates")
                mainView.showPage (ui::updates);
            else
                mainView.showPage (ui::alignActivity);
        });
}

void MainWindow::recordDeviceReportedError (const juce::String& product, const juce::String& text)
{
    if ((product != "align" && product != "edit") || text.isEmpty())
        return;

    const auto shown = text.substring (0, maxDeviceErrorChars);

    steps.postStep (
        [this, product, shown]
        {
            statusBoard.setDeviceReportedProblem (product == "edit", shown);
            diagnostics.appendRuntimeLog ("\n[" + product.toUpperCase() + " device] " + singleLineForLog (shown));
            updateLiveConnectionStatus();
        });
}

bool MainWindow::isAlignRecoveryUncertain()
{
    return alignRecoveryUncertain.load() || alignWorkflow->alignRecordsUncertain (liveLink.bridge().currentSession());
}

void MainWindow::setLastAlignedSelection (const juce::String& key)
{
    const std::lock_guard<std::mutex> guard (alignSelectionLock);
    lastAlignedSelection = key;
}

juce::String MainWindow::getLastAlignedSelection() const
{
    const std::lock_guard<std::mutex> guard (alignSelectionLock);
    return lastAlignedSelection;
}


