#include "app/MainWindow.h"

#include "app/telva/AlignerEditorReports.h"
#include "app/ApplicationFocus.h"
#include "app/live/LiveLookup.h"
#include "app/kivo/EditModuleBinding.h"
#include "app/SettingsFolder.h"
#include "app/status/ShutdownLog.h"
#include "app/TestHooks.h"
#include "live/DevicePanelMessage.h"
#include "live/LiveScriptLink.h"
#include "messages/ScriptMessages.h"
#include "platform/DesktopOpen.h"
#include "shared/LogLineText.h"
#include "shared/PrivacySanitizer.h"
#include "shared/ProductVersion.h"
#include "ui/look/Theme.h"
#include "ui/BuildSettings.h"
#include "ui/OverviewStatus.h"
#include "ui/UserMessageTranslation.h"

using namespace orvantide::edit;
using namespace orvantide::live;
using namespace orvantide::messages;
using namespace orvantide::records;

namespace orvantide::app
{
using orvantide::messages::StatusLevel;

namespace
{
    constexpr int minimumWidth = 920, minimumHeight = 600, maximumWidth = 1360, maximumHeight = 900;

    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    bool isDiagnosticsShortcut (const juce::KeyPress& key)
    {
        const auto wanted =
            juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
        return juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode()) == 'd'
               && key.getModifiers().withoutMouseButtons() == wanted;
    }

    void openInBrowserWhenHttps (const juce::String& link)
    {
        if (link.startsWith ("https://"))
            platform::openWithDesktop (link.toStdString());
    }

} // namespace

//==============================================================================
// Construction

MainWindow::MainWindow (const juce::String& title, ui::Theme& theme, MainWindowStandIns standIns)
    : juce::DocumentWindow (title,
                            theme.currentPalette().windowBackground,
                            juce::DocumentWindow::allButtons,
                            false)
    , tempoMap (standIns.tempoMap != nullptr ? standIns.tempoMap
                                             : std::make_shared<records::SharedTempoMap> (
                                                 records::SharedTempoMap::overrideFileFromEnvironment()))
    , programTheme (theme)
    , mainView (theme)
{
    panelRefreshRetryTimer.callback = [this]
    { refreshPanelsWhenIdle (liveLink.lease().currentLease().present); };

    loadCaptureTimingFromDataRoot();
    createAlignerAdapter();
    bindEditModule();
    applyWindowSettings();
    wireMainViewCallbacks();
    wireStatusPages();
    openFailureLog();
    createUpdateChecker();
    wireUpdateChecker();
    wirePluginCallbacks();
    publishIntegrationStatus();
    wireBridgeHandlers();
    wireDeviceLeaseCallbacks();
    startLeaseAndBridge();
    logStartLines();
    startScriptWatch();
    startPanelHost();
    showStartingStatus();
    hideUntilShown();
    startScanThread();
    postFirstMessageThreadStep();
    useStandIns (standIns);
}

void MainWindow::useStandIns (const MainWindowStandIns& standIns)
{
    if (standIns.discovery != nullptr && standIns.editorSearch != nullptr)
        pluginScan.useDiscoveryForTesting (*standIns.discovery, *standIns.editorSearch);

    if (standIns.scriptLimits)
        liveLink.useScriptLimits (*standIns.scriptLimits);

    if (standIns.bridgesLimitMs)
        editCommands.useBridgesLimit (*standIns.bridgesLimitMs);

    if (standIns.laneNames)
    {
        editModule.pieces().lanes.setBaseName (standIns.laneNames->base);
        editModule.pieces().sessionLanes.setPreviewObjectName (standIns.laneNames->preview);
    }

    if (standIns.editAlignEngineCall)
        editAlign.useEngineCall (standIns.editAlignEngineCall);

    if (standIns.replacementWaits)
        replacements.setWaitsForTesting (standIns.replacementWaits->watchdogUnitMs,
                                         standIns.replacementWaits->resultWaitMs);

    if (standIns.workflows)
        useLiveWorkflows (standIns.workflows ({ sessionStore, alignGate, alignCommands.run() }));
}

void MainWindow::useLiveWorkflows (LiveWorkflowSet replacement)
{
    workflows = std::move (replacement);
    editCommands.useWorkflow (*workflows.edit);
    // The stand-in answers the Apply and Revert of one clip itself.
    editCommands.commitCommands().useEditModule (nullptr);
    alignCommands.useWorkflows (*workflows.align, *workflows.edit);
}

/** The capture delays from "capture-timing.json" in the data root replace the defaults. */
void MainWindow::loadCaptureTimingFromDataRoot() { alignerEditor.loadCaptureTimingFromDataRoot(); }

/** The aligner plug-ins' adapter, then the TELVA workflow that chooses between it and the
    built-in engine; Live's side hears which kind of TELVA engine is in use. */
void MainWindow::createAlignerAdapter()
{
    alignerEditor.createAlignerAdapter (*tempoMap);
    alignerEditor.useCaptureReports (
        orvantide::app::makeAlignerEditorReports (diagnostics, statusBoard, panelHost));
    telvaBinding = std::make_unique<orvantide::app::TelvaWorkflowBinding> (
        orvantide::app::TelvaWorkflowBinding::Collaborators{ steps,
                                                             diagnostics,
                                                             statusBoard,
                                                             alignerEditor,
                                                             alignCommands,
                                                             alignCommands.run(),
                                                             replacements,
                                                             integrationChoices,
                                                             alignGate,
                                                             sessionStore,
                                                             *tempoMap,
                                                             analysisCache,
                                                             setMemory,
                                                             liveLink,
                                                             panelHost,
                                                             *this });
    workflows.align = &telvaBinding->workflow();
    mainView.onOpenAlignerEditor = [this] { telvaBinding->openAlignerEditor(); };
    mainView.onExportAlignedAudio = [this] { telvaBinding->workflow().exportAlignedAudio(); };
    liveLink.pushAlignEngineState (alignCommands.usesBuiltInAligner());
}

void MainWindow::bindEditModule()
{
    editModule.make (*tempoMap, integrationSettingsFolder());
    auto& editPieces = editModule.pieces();
    orvantide::app::bindEditModuleCallbacks (
        *editModule,
        editPieces.host,
        { liveLink, diagnostics, [this] { updateLiveConnectionStatus(); }, steps.aliveToken() },
        sessionStore.root());
    orvantide::app::bindEditorBar (
        *editModule, editPieces.host, liveLink, programTheme, integrationSettingsFolder());
    editModule->resetBridgeRegions();
    editEngine.assemble (*editModule, editPieces);
    editAlign.useSession (editEngine.parts().alignSession.get());
    workflows.edit = editEngine.parts().workflow.get();
    editCommands.useEditModule (editModule.get());
    editCommands.useWorkflow (*workflows.edit);
    editCommands.useWarpedPreparation (&warpedClipPreparation);
    editEngine.parts().editorChoice = makeSessionEditorChoice();
    editCommands.useEditorChoice (editEngine.parts().editorChoice.get());
    clipHoldAnswers->useWarpedPreparation (&warpedClipPreparation);
    clipHoldAnswers->useRecoveryRecords (&editCommands.commitCommands().recoveryRecords());
    warpedClipPreparation.loadLockOnce();
    alignCommands.useWorkflows (*workflows.align, *workflows.edit);
}

void MainWindow::alignStatusChanged() { updateLiveConnectionStatus(); }

void MainWindow::refreshAlignViews (const bridge::LiveSession& list)
{
    refreshAlignClipRows (list);
    updateLiveConnectionStatus();
}

void MainWindow::alignWorkEnded() { maybeQuitAfterClose(); }

/** A bridge plug-in just went on a track: the panels explain it, once. */
void MainWindow::bridgesWereAdded()
{
    postWeakStep (this,
                  [] (MainWindow& window)
                  {
                      if (auto* host = window.panelHost.get())
                          host->showBridgesExplanationOnce();
                  });
}

void MainWindow::stoppedClipsSettled() { updateLiveConnectionStatus(); }

bool MainWindow::isAlignOperationBusy() { return alignGate.isBusy(); }

bool MainWindow::isAlignRecoveryUncertain() { return alignCommands.isAlignRecoveryUncertain(); }

void MainWindow::applyWindowSettings()
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
}

/** The main view's actions. Those of the aligner's editor, the aligned audio, the two panels,
    the storage summary, the unfinished changes, the bridge plug-in's file and starting Live are
    bound here by the services that carry them out. */
void MainWindow::wireMainViewCallbacks()
{
    mainView.onOpenAlignPanel = [] { openAlignPanel (testhooks::linkPorts().deviceMessages); };
    mainView.onOpenEditPanel = [] { openEditPanel (testhooks::linkPorts().deviceMessages); };
    mainView.onShowTroubleshootingLog = [this] { showDiagnostics(); };
    mainView.onCopySupportReport = [this]
    { juce::SystemClipboard::copyTextToClipboard (diagnostics.shownDiagnostics()); };
    mainView.onTroubleshootingShown = [this]
    {
        mainView.setTechnicalDetails (diagnostics.shownDiagnostics());
        refreshStorageInventory();
    };
    mainView.onClearUnfinishedChanges = [this] { requestReleaseEditHolds(); };
    if (juce::String (ui::helpPageAddress).isNotEmpty())
        mainView.onOpenHelpPage = [] { platform::openWithDesktop (ui::helpPageAddress); };

    // Live is started only when the program registered for Live Sets exists as a file.
    mainView.onStartLive = []
    {
        if (isLiveRegisteredForSets())
            launchLive();
    };
    wireRevealCallbacks();
}

/** The status board reaches the pages and the tray through the status pages, and keeps each
    product's problem in the user's words. */
void MainWindow::wireStatusPages()
{
    statusBoard.useTranslation ([] (const juce::String& text) { return ui::translateUserMessage (text); });
    statusBoard.useMenuLine ([this] { return ui::productStatusLine (statusPages.describeIntegrations()); });
    statusBoard.onPagesToRefresh (
        [this] (bool bothProducts)
        {
            statusPages.refreshAlignActivity();
            if (bothProducts)
                statusPages.refreshEditActivity();
        });
}

void MainWindow::openFailureLog()
{
    // No KIVO edit engine with a loaded ARA editor exists yet, so the editor piece stays empty.
    orvantide::messages::FailureLog::Settings settings;
    settings.file = integrationSettingsFolder().getChildFile ("diagnostics").getChildFile ("failures.log");
    settings.version = orvantide::shared::productVersion;
    diagnostics.openFailureLog (std::move (settings));
    diagnostics.openClipImportLog (sessionStore.root());
}

void MainWindow::createUpdateChecker()
{
    juce::String logLine;
    const auto address = orvantide::updates::resolveUpdateManifestUrl (ui::updateManifestAddress, logLine);
    updateChecker = std::make_unique<orvantide::updates::UpdateChecker> (
        integrationSettingsFolder().getChildFile ("update-check.json"),
        address,
        orvantide::shared::productVersion);

    if (logLine.isNotEmpty())
        diagnostics.appendRuntimeLog ("\n" + logLine);
}

/** The update state also goes to Live's side once the bridge exists. */
void MainWindow::wireUpdateChecker()
{
    updateChecker->onLog = [this] (const juce::String& line) { diagnostics.appendRuntimeLog ("\n" + line); };
    updateChecker->onStatusChanged = [this] { pushUpdateState(); };

    mainView.onCheckForUpdates = [this] { updateChecker->checkNow(); };
    mainView.onOpenDownload = [this] { openInBrowserWhenHttps (updateChecker->status().downloadUrl); };
    mainView.onOpenReleaseNotes = [this] { openInBrowserWhenHttps (updateChecker->status().notesUrl); };

    updateChecker->scheduleFromState();
}

/** The plug-in pages' actions: the data folder, the search, the plug-in locations, the default
    choices and the ARA editors. */
void MainWindow::wirePluginCallbacks()
{
    mainView.onSearchForPlugins = [this] { rescanPlugins(); };
    mainView.onChoosePluginLocation = [this] (const juce::String& integrationId)
    { requestPluginLocation (integrationId); };
    mainView.onUseStandardLocation = [this] (const juce::String& integrationId)
    { integrationSelection.useAutomaticPluginLocation (integrationId); };
    mainView.onAlignDefaultChosen = [this] (const juce::String& choiceId)
    { integrationSelection.selectAlignDefault (choiceId); };
    mainView.onEditDefaultChosen = [this] (const juce::String& choiceId)
    { integrationSelection.selectEditEditor (choiceId); };
    mainView.onAddEditor = [this] { chooseAraEditorToAdd(); };
}

/** The KIVO integration status for Live's side, and the integration choices of the pages. */
void MainWindow::publishIntegrationStatus() { buildIntegrationChoices(); }

/** The bridge server's handlers, installed before it starts: the Live link's own (errors, pings,
    the lease check), then those of the commands. Each closure that reaches the
    window from a posted call holds the alive token, so that a report posted late finds a window
    that is going away and does nothing. The product commands go to the Live action routing on
    the bridge's own thread; a TELVA list change is prepared by the TELVA workflow on the message
    thread, which always ends by handing its outcome back to the waiting command. The rejection
    of a late result comes with the replacement finalization. */
void MainWindow::wireBridgeHandlers()
{
    liveLink.wireBridgeHandlers();

    liveLink.bridge().setResultLeaseCheck (
        [this] (const juce::String& lifecycleId, juce::String& error)
        {
            return editCommands.commitCommands().isResultLeaseCurrent (lifecycleId)
                   || (editEngine.parts().groupCommit != nullptr
                       && editEngine.parts().groupCommit->isResultLeaseCurrent (lifecycleId))
                   || alignCommands.checkReplacementResultLease (lifecycleId, error);
        });

    liveLink.bridge().setPrepareHandler ([this] (const bridge::CommandRequest& request, juce::String& error)
                                         { return alignCommands.canChangeSelectedClips (request, error); });

    // The server refuses a result only when its sender failed the identity, lifecycle or lease
    // check: anyone may send one, so it changes nothing but the log.
    liveLink.bridge().setRejectHandler (
        [this] (const bridge::CommandRequest& request, const juce::String& reason)
        {
            alignCommands.rejectReplacementFinalization (
                request, reason, orvantide::app::AlignCommands::Sender::unverified);
        });

    liveLink.bridge().setActionHandler (
        [this] (const bridge::CommandRequest& request, const bridge::LiveSession& list)
        { return bridgeActionHandler (request, list); });

    // Once the window shuts down the server stops, which answers a waiting list command itself.
    liveLink.bridge().setSessionHandler (
        [this, alive = steps.aliveToken()] (const bridge::CommandRequest& request,
                                            const bridge::LiveSession& list)
        {
            if (! alive->load() || steps.isShuttingDown())
                return;

            workflows.align->handleLiveSessionUpdate (
                request,
                list,
                [this, alive, request] (const bridge::LiveSession& kept, bool ok, const juce::String& text)
                {
                    if (alive->load())
                        liveLink.bridge().finishPreparation (
                            request.id, request.cmd, request.sessionId, kept, ok, text);
                });
        });
}

/** The device lease's callbacks: a change posts the lease state to the message thread; a
    failure to listen is logged and shown. */
void MainWindow::wireDeviceLeaseCallbacks()
{
    liveLink.lease().setOnChange (
        [this, alive = steps.aliveToken()]
        {
            // The lease's thread never waits for the message thread; the alive token and the
            // shutdown flag drop a change that comes late.
            juce::MessageManager::callAsync (
                [this, alive]
                {
                    if (alive->load() && ! steps.isShuttingDown())
                        applyLeaseState();
                });
        });

    liveLink.lease().setOnMessage (
        [this, alive = steps.aliveToken()] (const juce::String& text)
        {
            // The same for a failure to listen: the lease's thread goes on at once, and the
            // alive token and the shutdown flag drop a late report.
            juce::MessageManager::callAsync (
                [this, alive, text]
                {
                    if (alive->load() && ! steps.isShuttingDown())
                        statusPages.reportDeviceLeaseFailure (text);
                });
        });
}

/** The device lease, then the bridge server. */
void MainWindow::startLeaseAndBridge() { liveLink.startLeaseAndBridge(); }

void MainWindow::logStartLines() { liveLink.logStartLines(); }

void MainWindow::liveConnectionLost (const juce::String& text) { statusPages.liveConnectionLost (text); }

/** The ports another program held are free and bound now: the problems their failure filed
    are over, and the status reads as it would have without them. */
void MainWindow::linkListeningAgain()
{
    statusBoard.clearProductProblem ("DEVICE-LEASE");
    statusBoard.clearProductProblem ("BRIDGE-CONNECTION");
    updateLiveConnectionStatus();
    refreshAlignIdleStatus();
}

/** A ping from Live: the panels follow the system's motion setting again, and the status pages
    show what the ping changed. While TELVA waits for Live or is uncertain, its status line is left
    as it is. */
void MainWindow::livePinged (bool firstPing)
{
    if (panelHost != nullptr)
        panelHost->refreshReduceMotion();

    if (replacements.isBusyReplacing())
        return;

    if (alignCommands.isAlignRecoveryUncertain())
        return;

    statusPages.showLivePing();

    if (firstPing)
        refreshAlignIdleStatus();
}

/** The product commands of Live's side. A TELVA refusal is worded for the aligner in use; KIVO
    texts reach Live as they are. [bridge request thread] */
bridge::CommandResponse MainWindow::bridgeActionHandler (const bridge::CommandRequest& request,
                                                         const bridge::LiveSession& list)
{
    auto response = handleLiveBridgeAction (request, list);

    if (! live::isEditBridgeAction (request.cmd))
        response.error = alignCommands.wordForActiveAligner (response.error);

    return response;
}

void MainWindow::applyLeaseState() { applyLeaseSnapshot (liveLink.lease().currentLease()); }

/** Every lease change becomes main-window state: the lease facts the bridge reports, whether an
    awaited Live replacement still belongs to the device that holds the lease, whether the TELVA
    list must be forgotten, and the status texts that say what the program waits for. */
void MainWindow::applyLeaseSnapshot (const LeaseSnapshot& lease)
{
    refreshPanelsWhenIdle (lease.present);

    const bool hasOwner = lease.owner.isNotEmpty();

    liveLink.bridge().setLeaseState (lease,
                                     hasOwner && lease.stage != LeaseStage::waitingForClaim
                                         && lease.stage != LeaseStage::expired,
                                     lease.ownerChanges);

    const auto leaseChange = liveLink.noteLease (lease);
    const auto gateState = alignGate.state();
    const bool applyOrRevertRuns =
        gateState == AlignOperationGate::committing || gateState == AlignOperationGate::reverting;

    const auto [staleAwait, stillWaiting] = replacements.applyLeaseOwner (lease.owner, applyOrRevertRuns);

    const auto latchRecoveryUncertain = [this] { alignCommands.latchAlignRecoveryUncertain(); };

    if (leaseChange.changed)
    {
        if ((leaseChange.hadOwner && ! stillWaiting) || staleAwait)
        {
            latchRecoveryUncertain();
            forgetAlignSession();
        }

        if (hasOwner && ! stillWaiting)
            statusBoard.setStatus (StatusLevel::activity, "Starting");
    }

    if (lease.stage == LeaseStage::reconnectGrace)
    {
        statusBoard.clearActivity();
        refreshOverview();
        statusBoard.publishMenuStatus();
    }
    else if (lease.stage == LeaseStage::expired)
    {
        latchRecoveryUncertain();

        if (! stillWaiting)
            forgetAlignSession();

        if (alignCommands.isAlignRecoveryUncertain())
        {
            statusBoard.setStatus (
                StatusLevel::problem,
                stillWaiting ? "Waiting for Ableton Live to finish the replacement"
                             : "TELVA recovery is uncertain. Reconnect Live before closing Orvantide.");
        }
        else
        {
            statusBoard.clearActivity();
            refreshOverview();
            statusBoard.publishMenuStatus();
        }

        maybeQuitAfterClose();
    }
}

void MainWindow::forgetAlignSession()
{
    liveLink.bridge().clearGuideAndDub();

    if (telvaBinding != nullptr)
        telvaBinding->workflow().forgetAlignSession();

    liveLink.forgetLiveSeen();
    updateLiveConnectionStatus();
    refreshAlignClipRows();
}

/** The control-surface script watch, whose status lines reach the runtime log. Its callback runs
    on the watch thread and only posts, holding a weak reference to the window. */
void MainWindow::startScriptWatch()
{
    liveLink.startScriptWatch (
        [window = juce::Component::SafePointer<MainWindow> (this)] (orvantide::live::ScriptStatus status)
        {
            // The watch thread does not wait for the message thread; the weak reference drops a
            // status that comes after the window.
            juce::MessageManager::callAsync (
                [window, status]
                {
                    if (window != nullptr)
                        window->noteScriptStatus (status);
                });
        });
}

void MainWindow::noteScriptStatus (const orvantide::live::ScriptStatus& status)
{
    const auto word = scriptStateName (status.state);
    juce::String line = "\nLive script: " + word;

    if (status.extraSlot)
        line << ", stray slot";
    if (status.slot > 0)
        line << ", slot " << status.slot << " set to None";

    diagnostics.appendRuntimeLog (line);

    if (panelHost != nullptr)
        panelHost->setLiveScriptState (word, status.slot);

    refreshSetupStatus();
}

void MainWindow::startPanelHost()
{
    panelHost = panelBinding.makePanelHost();
    wirePanelCallbacks();
}

void MainWindow::showStartingStatus()
{
    statusBoard.setStatus (StatusLevel::activity, "Starting up");
    updateLiveConnectionStatus();
    refreshAlignClipRows();
}

void MainWindow::hideUntilShown()
{
    setVisible (false);
    mainView.setNameTooltipsEnabled (false);
}

void MainWindow::startScanThread()
{
    // Each pass also reads the KIVO held clips again, off the message thread.
    pluginScan.onPassStarting ([this]
                               { editCommands.commitCommands().recoveryRecords().heldClipCount (true); });
    pluginScan.startScanning();
}

void MainWindow::postFirstMessageThreadStep()
{
    // The message thread is the caller (the window being built): the step runs in a later
    // turn of the loop, while the alive token holds.
    juce::MessageManager::callAsync (
        [this, alive = steps.aliveToken()]
        {
            if (! alive->load())
                return;

            closeEditSessionAfterLiveQuit();
            watchLiveProcess();
        });
}

//==============================================================================
// Teardown

MainWindow::~MainWindow()
{
    shutdownServices();
    clearContentComponent();

    // The status pages go before the board: a status shown while the rest is released
    // reaches nothing but the board.
    statusBoard.onPagesToRefresh ({});
    statusBoard.useMenuLine ({});
}

void MainWindow::shutdownServices()
{
    if (! steps.beginShutdown())
        return;

    stopAlignThreads();
    storageInventory.stop();
    raiseGenerations();

    beginAlignShutdownLog (nowMs());
    releaseEditRuntime();
    closeScriptPort();
    stopDeviceLease();
    stopBridge();
    stopScanner();
    diagnosticsWindow.reset();
    closeAlignerEditor();
    closeAlignerAdapter();
}

void MainWindow::stopAlignThreads()
{
    if (telvaBinding != nullptr)
        telvaBinding->workflow().stopThreads();

    editAlign.stopThreads();
}

void MainWindow::raiseGenerations() { alignerEditor.raiseAlignerEditorGeneration(); }

void MainWindow::releaseEditRuntime()
{
    const auto start = nowMs();
    panelRefreshRetryTimer.stopTimer();
    panelHost.reset();

    if (editModule.get() != nullptr)
    {
        editModule->disengage();
        editModule->closeSession();
    }

    logAlignShutdownStep ("KIVO runtime released", start);
}

void MainWindow::closeScriptPort()
{
    const auto start = nowMs();
    liveLink.closeScriptPort();
    logAlignShutdownStep ("Live script port closed", start);
}

void MainWindow::stopDeviceLease()
{
    const auto start = nowMs();
    liveLink.stopDeviceLease();
    logAlignShutdownStep ("device lease stopped", start);
}

void MainWindow::stopBridge()
{
    const auto start = nowMs();
    liveLink.stopBridge();
    logAlignShutdownStep ("bridge stopped", start);
}

void MainWindow::stopScanner()
{
    const auto start = nowMs();

    if (pluginScan.stopScanning (orvantide::app::PluginScanService::stopLimitMs))
    {
        logAlignShutdownStep ("scanner stopped", start);
        return;
    }

    // Its thread is stuck in a call that does not return and still uses the service: the service
    // is left to it, and both end with the program instead of holding the quit up for ever.
    [[maybe_unused]] auto* leftToTheThread = scanService.release();
    logAlignShutdownStep ("scanner still busy, left to end with the program", start);
}

void MainWindow::closeAlignerEditor()
{
    const auto start = nowMs();
    alignerEditor.closeAlignerEditor();
    logAlignShutdownStep ("editor closed", start);
}

void MainWindow::closeAlignerAdapter()
{
    const auto start = nowMs();
    alignerEditor.closeAlignerAdapter();
    logAlignShutdownStep ("ARA closed and plugin destroyed", start);
}

//==============================================================================
// Window behaviour

void MainWindow::closeButtonPressed()
{
    setVisible (false);
    removeFromDesktop();
    mainView.setNameTooltipsEnabled (false);
    maybeQuitAfterClose();
}

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    if (isDiagnosticsShortcut (key))
    {
        showDiagnostics();
        return true;
    }
    return false;
}

void MainWindow::maybeQuitAfterClose()
{
    if (isIdleForQuitAfterClose())
        juce::JUCEApplicationBase::quit();
}

bool MainWindow::isIdleForQuitAfterClose() const
{
    QuitAfterCloseFacts facts;
    facts.shuttingDown = steps.isShuttingDown();
    facts.lease = liveLink.lease().currentLease();
    facts.leaseEverHeld = liveLink.wasLeaseEverHeld();
    facts.mainWindowVisible = isVisible();
    facts.logWindowVisible = diagnosticsWindow != nullptr && diagnosticsWindow->isVisible();
    facts.replacementAwaited = replacements.isReplacementAwaited();
    facts.alignBusy = alignGate.isBusy();
    facts.alignerEditorVisible = alignerEditor.isAlignerEditorVisible();
    facts.editSessionOrEditor =
        editModule.get() != nullptr && (editModule->isSessionOpen() || editModule->isEditorOpen());
    facts.unfinishedWork = [this] { return hasUnfinishedWork(); };
    return orvantide::app::isIdleForQuitAfterClose (facts);
}

void MainWindow::showMainWindow()
{
    if (steps.isShuttingDown())
        return;

    if (! isOnDesktop())
        addToDesktop();

    juce::BorderSize<int> frame;
    if (auto* peer = getPeer())
        if (auto known = peer->getFrameSizeIfPresent())
            frame = *known;

    setResizeLimits (minimumWidth + frame.getLeftAndRight(),
                     minimumHeight + frame.getTopAndBottom(),
                     maximumWidth + frame.getLeftAndRight(),
                     maximumHeight + frame.getTopAndBottom());

    if (getContentComponent() == nullptr)
    {
        setContentNonOwned (&mainView, true);

        int usableHeight = 700;
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            usableHeight = display->userArea.getHeight();

        centreWithSize (980, juce::jlimit (600, 700, usableHeight - frame.getTopAndBottom()));
    }

    mainView.setNameTooltipsEnabled (true);
    closeEditSessionAfterLiveQuit();
    takeApplicationFocus();
    setVisible (true);
    toFront (true);
    mainView.grabKeyboardFocus();

    // The Troubleshooting page was left as it was while the window was away.
    if (isTroubleshootingPageShown())
        mainView.setTechnicalDetails (diagnostics.shownDiagnostics());
}

void MainWindow::showSetupWindowOnce()
{
    const auto folder = integrationSettingsFolder();
    const auto marker = folder.getChildFile ("setup-window-shown.txt");
    if (marker.exists() || statusPages.isSetupDone())
        return;

    // A marker that cannot be written is not reported: the window is shown all the same.
    createFolderBesideOtherThreads (folder);
    marker.replaceWithText (juce::Time::getCurrentTime().toISO8601 (true), false, false, nullptr);

    mainView.showPage (ui::overview);
    showMainWindow();
}

void MainWindow::showDiagnostics()
{
    if (diagnosticsWindow == nullptr)
    {
        diagnosticsWindow = std::make_unique<ui::DiagnosticsWindow>();
        diagnosticsWindow->onClose = [this] { diagnosticsClosed(); };
    }

    const auto text = diagnostics.shownDiagnostics();
    diagnosticsWindow->setLogText (text);
    mainView.setTechnicalDetails (text);
    diagnosticsWindow->setVisible (true);
    diagnosticsWindow->toFront (true);

    // The process tests read how the shown text begins.
    testhooks::noteEvent ("troubleshooting log: "
                          + text.trimStart().upToFirstOccurrenceOf ("\n", false, false));
}

void MainWindow::diagnosticsClosed()
{
    diagnosticsWindow.reset();
    maybeQuitAfterClose();
}

/** The troubleshooting text goes only where it shows: to the log window when it is open, and
    to the main view while its Troubleshooting page is the one on screen (the page is brought up
    to date when it comes back, see onTroubleshootingShown and showMainWindow). */
void MainWindow::showPublishedDiagnostics (const juce::String& text)
{
    if (diagnosticsWindow != nullptr && diagnosticsWindow->isVisible())
        diagnosticsWindow->setLogText (text);

    if (isTroubleshootingPageShown())
        mainView.setTechnicalDetails (text);
}

bool MainWindow::isTroubleshootingPageShown() const
{
    return isVisible() && mainView.getCurrentPage() == ui::troubleshooting;
}
} // namespace orvantide::app
