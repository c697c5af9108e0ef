#include "app/MainWindow.h"

#include "app/ApplicationFocus.h"
#include "app/LiveLookup.h"
#include "app/MainWindowHelpers.h"
#include "app/SettingsFolder.h"
#include "app/ShutdownLog.h"
#include "app/TestHooks.h"
#include "live/DevicePanelMessage.h"
#include "live/LiveScriptLink.h"
#include "messages/ScriptMessages.h"
#include "shared/LogLineText.h"
#include "ui/look/ThemeState.h"
#include "shared/PrivacySanitizer.h"
#include "shared/ProductVersion.h"
#include "ui/BuildSettings.h"

namespace
{
    constexpr int minimumWidth = 920, minimumHeight = 600, maximumWidth = 1360, maximumHeight = 900;

    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    bool isDiagnosticsShortcut (const juce::KeyPress& key)
    {
        const auto wanted = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
        return juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode()) == 'd'
               && key.getModifiers().withoutMouseButtons() == wanted;
    }

    void openInBrowserWhenHttps (const juce::String& link)
    {
        if (link.startsWith ("https://"))
            juce::URL (link).launchInDefaultBrowser();
    }

    /** The folder of the program's own diagnostics logs, in the user's settings folder. */
    juce::File diagnosticsFolder()
    {
        return integrationSettingsFolder().getChildFile ("diagnostics");
    }

    juce::String applicationVersion()
    {
        if (auto* application = juce::JUCEApplicationBase::getInstance())
            return application->getApplicationVersion();

        return orvantide::shared::productVersion;
    }

    /** How long the constructor waits for the bridge to bind before it logs where it listens. */
    constexpr int bridgeBindWaitMs = 2000;
}

//==============================================================================
// Construction

MainWindow::MainWindow (const juce::String& title)
    : juce::DocumentWindow (title, ui::currentPalette().windowBackground, juce::DocumentWindow::allButtons, false)
    , juce::Thread ("VST3 scan")
{
    panelRefreshRetryTimer.callback = [this] { refreshPanelsWhenIdle (false); };

    loadCaptureTimingFromDataRoot();
    createAlignerAdapter();
    bindEditModule();
    applyWindowSettings();
    wireMainViewCallbacks();
    readSetupDoneFlag();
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
}

/** The capture delays from "capture-timing.json" in the data root replace the defaults. */
void MainWindow::loadCaptureTimingFromDataRoot()
{
    captureTiming = loadCaptureTiming (sessionStore.root());
}

void MainWindow::createAlignerAdapter()
{
    alignerAdapter = std::make_unique<orvantide::align::VocAlignAdapter>();
}

void MainWindow::bindEditModule()
{
    editModule = std::make_unique<EditModule>();
}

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
    mainView.onCopySupportReport = [this] { juce::SystemClipboard::copyTextToClipboard (shownDiagnostics()); };
    mainView.onOpenHelpPage = [] { juce::URL (ui::helpPageAddress).launchInDefaultBrowser(); };

    // Live is started only when the program registered for Live Sets exists as a file.
    mainView.onStartLive = []
    {
        if (isLiveRegisteredForSets())
            launchLive();
    };
    wireRevealCallbacks();
}

void MainWindow::readSetupDoneFlag()
{
    setupDone = integrationSettingsFolder().getChildFile ("setup-done.txt").exists();
}

void MainWindow::createUpdateChecker()
{
    juce::String logLine;
    const auto address = orvantide::updates::resolveUpdateManifestUrl (ui::updateManifestAddress, logLine);
    updateChecker = std::make_unique<orvantide::updates::UpdateChecker> (
        integrationSettingsFolder().getChildFile ("update-check.json"), address, orvantide::shared::productVersion);

    if (logLine.isNotEmpty())
        appendRuntimeLog ("\n" + logLine);
}

/** The update state also goes to Live's side once the bridge exists. */
void MainWindow::wireUpdateChecker()
{
    updateChecker->onLog = [this] (const juce::String& line) { appendRuntimeLog ("\n" + line); };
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
    mainView.onChoosePluginLocation = [this] (const juce::String& integrationId) { requestPluginLocation (integrationId); };
}

/** The KIVO integration status for Live's side, and the integration choices of the pages. */
void MainWindow::publishIntegrationStatus()
{
    buildIntegrationChoices();
}

/** The bridge server's handlers, installed before it starts. Each closure that reaches the
    window from a posted call holds the alive token, so that a report posted late finds a window
    that is going away and does nothing. The product commands go to the Live action routing on
    the bridge's own thread; a TELVA list change is prepared by the TELVA workflow on the message
    thread, which always ends by handing its outcome back to the waiting command. The rejection
    of a late result comes with the replacement finalization. */
void MainWindow::wireBridgeHandlers()
{
    bridgeServer.setErrorHandler ([this, alive = aliveToken] (const juce::String& text, LiveBridgeServer::ErrorKind kind) {
        if (alive->load())
            bridgeErrorHandler (text, kind);
    });

    bridgeServer.setPingHandler ([this, alive = aliveToken] {
        if (alive->load())
            bridgePingHandler();
    });

    bridgeServer.setLeaseCheck ([this] (const juce::String& lifecycleId, juce::String& error) {
        return deviceLease.validate (lifecycleId, error);
    });

    bridgeServer.setResultLeaseCheck ([this] (const juce::String& lifecycleId, juce::String& error) {
        return checkReplacementResultLease (lifecycleId, error);
    });

    bridgeServer.setPrepareHandler ([this] (const bridge::CommandRequest& request, juce::String& error) {
        return canChangeSelectedClips (request, error);
    });

    bridgeServer.setRejectHandler ([this] (const bridge::CommandRequest& request, const juce::String& reason) {
        rejectReplacementFinalization (request, reason);
    });

    bridgeServer.setActionHandler (
        [this] (const bridge::CommandRequest& request, const bridge::LiveSession& list)
        { return bridgeActionHandler (request, list); });

    // Once the window shuts down the server stops, which answers a waiting list command itself.
    bridgeServer.setSessionHandler ([this, alive = aliveToken] (const bridge::CommandRequest& request, const bridge::LiveSession& list) {
        if (! alive->load() || shuttingDown)
            return;

        workflows->handleLiveSessionUpdate (request, list, [this, alive, request] (const bridge::LiveSession& kept, bool ok, const juce::String& text) {
            if (alive->load())
                bridgeServer.finishPreparation (request.id, request.cmd, request.sessionId, kept, ok, text);
        });
    });
}

/** The device lease's callbacks: a change posts the lease state to the message thread; a
    failure to listen is logged and shown. */
void MainWindow::wireDeviceLeaseCallbacks()
{
    deviceLease.setOnChange ([this, alive = aliveToken] {
        juce::MessageManager::callAsync ([this, alive] {
            if (alive->load() && ! shuttingDown)
                applyLeaseState();
        });
    });

    deviceLease.setOnMessage ([this, alive = aliveToken] (const juce::String& text) {
        juce::MessageManager::callAsync ([this, alive, text] {
            if (! alive->load() || shuttingDown)
                return;

            appendRuntimeLog ("\n\n[DEVICE-LEASE] " + text);
            setStatus (5, "TELVA could not start its device lease. Restart Orvantide, then reload the device.");
        });
    });
}

/** The device lease, then the bridge server. */
void MainWindow::startLeaseAndBridge()
{
    deviceLease.start();
    bridgeServer.start();
}

/** The run's first log lines: where the bridge listens (only once it really does; a port that
    cannot be bound reaches the runtime log through the bridge's error handler instead), and the
    control-surface script port. */
void MainWindow::logStartLines()
{
    if (bridgeServer.waitUntilListening (bridgeBindWaitMs))
        appendRuntimeLog ("Live bridge listening on 127.0.0.1:" + juce::String (bridgeServer.requestPort()));

    appendRuntimeLog ("\nLive script port \"Orvantide\" not open on this system.");
}

DeviceLease::Options MainWindow::deviceLeaseOptions()
{
    const auto ports = testhooks::linkPorts();
    DeviceLease::Options options;
    options.port = ports.lease;
    options.replyPort = ports.leaseReply;
    options.logFile = diagnosticsFolder().getChildFile ("orvantide-lease.log");
    return options;
}

LiveBridgeServer::Options MainWindow::bridgeServerOptions()
{
    const auto ports = testhooks::linkPorts();
    LiveBridgeServer::Options options;
    options.requestPort = ports.request;
    options.replyPort = ports.reply;
    options.traceFile = diagnosticsFolder().getChildFile ("align-p05-native-trace.log");
    options.helperVersion = applicationVersion();
    return options;
}

/** Connection lost: Live is no longer seen and the runtime connection reads "disconnected". A
    refused request only reaches the runtime log: Live got the refusal in its reply, and the link
    that carried it works. */
void MainWindow::bridgeErrorHandler (const juce::String& text, LiveBridgeServer::ErrorKind kind)
{
    if (shuttingDown)
        return;

    if (kind == LiveBridgeServer::ErrorKind::request)
    {
        appendRuntimeLog ("\nLive bridge: request refused: " + singleLineForLog (text));
        return;
    }

    liveSeen = false;
    bridgeServer.setRuntimeConnection (RuntimeConnection::disconnected);
    updateLiveConnectionStatus();
    setProductProblem ("BRIDGE-CONNECTION",
                       "Live connection was lost. Press the same action again; Orvantide will start automatically.",
                       text);
}

/** A ping from Live: the first since the connection was lost is logged; the connection reads
    "ready". While TELVA waits for Live or is uncertain, its status line is left as it is. */
void MainWindow::bridgePingHandler()
{
    if (shuttingDown)
        return;

    orvantide::live::LiveScriptLink::instance().noteActivity();

    const auto firstPing = ! liveSeen.load();

    if (firstPing)
        appendRuntimeLog ("\n\nLive bridge: ping from Live");

    bridgeServer.setRuntimeConnection (RuntimeConnection::ready);

    if (panelHost != nullptr)
        panelHost->refreshReduceMotion();

    liveSeen = true;

    {
        const juce::ScopedLock guard (pendingReplacementLock);
        if (replacementPending || alignFinalizing)
            return;
    }

    if (isAlignRecoveryUncertain())
        return;

    updateLiveConnectionStatus();

    if (firstPing)
        refreshAlignIdleStatus();
}

/** The product commands of Live's side. A TELVA refusal is worded for the aligner in use; KIVO
    texts reach Live as they are. [bridge request thread] */
bridge::CommandResponse MainWindow::bridgeActionHandler (const bridge::CommandRequest& request,
                                                         const bridge::LiveSession& list)
{
    auto response = handleLiveBridgeAction (request, list);

    if (! request.cmd.startsWith ("edit"))
        response.error = wordForActiveAligner (response.error);

    return response;
}

void MainWindow::applyLeaseState()
{
    applyLeaseSnapshot (deviceLease.currentLease());
}

/** Every lease change becomes main-window state: the lease facts the bridge reports, whether an
    awaited Live replacement still belongs to the device that holds the lease, whether the TELVA
    list must be forgotten, and the status texts that say what the program waits for. */
void MainWindow::applyLeaseSnapshot (const LeaseSnapshot& lease)
{
    refreshPanelsWhenIdle (lease.present);

    const bool hasOwner = lease.owner.isNotEmpty();

    if (hasOwner)
        leaseEverHeld = true;

    bridgeServer.setLeaseState (lease, hasOwner && lease.stage != 0 && lease.stage != 3, lease.ownerChanges);

    const bool leaseChanged = lease.owner != lastLeaseOwner || lease.ownerChanges != lastOwnerChanges;
    const auto gateState = alignGate.state();
    const bool applyOrRevertRuns = gateState == AlignOperationGate::committing || gateState == AlignOperationGate::reverting;

    bool staleAwait = false, stillWaiting = false;
    {
        const juce::ScopedLock guard (pendingReplacementLock);

        // An await is stale once another device holds the lease, unless Live's answer is being
        // worked on right now: that device can never send the awaited result.
        const bool busyReplacing = applyOrRevertRuns || alignFinalizing;
        staleAwait = replacementPending && hasOwner && lease.owner != pendingReplacementLifecycleId && ! busyReplacing;

        if (! replacementPending || pendingReplacementLifecycleId.isEmpty() || staleAwait)
        {
            if (staleAwait)
            {
                replacementPending = false;
                pendingReplacementLifecycleId.clear();
            }
        }
        else
        {
            stillWaiting = ! hasOwner || lease.owner == pendingReplacementLifecycleId;
        }
    }

    const auto latchRecoveryUncertain = [this] {
        if (! alignRecoveryUncertain.load())
            alignRecoveryUncertain = isAlignRecoveryUncertain();
    };

    if (leaseChanged)
    {
        const bool hadOwner = lastLeaseOwner.isNotEmpty();
        lastLeaseOwner = lease.owner;
        lastOwnerChanges = lease.ownerChanges;

        if ((hadOwner && ! stillWaiting) || staleAwait)
        {
            latchRecoveryUncertain();
            forgetAlignSession();
        }

        if (hasOwner && ! stillWaiting)
            setStatus (3, "Starting");
    }

    if (lease.stage == 2)
    {
        activityText.clear();
        refreshOverview();
        publishMenuStatus();
    }
    else if (lease.stage == 3)
    {
        latchRecoveryUncertain();

        if (! stillWaiting)
            forgetAlignSession();

        if (isAlignRecoveryUncertain())
        {
            setStatus (5, stillWaiting ? "Waiting for Ableton Live to finish the replacement"
                                       : "TELVA recovery is uncertain. Reconnect Live before closing Orvantide.");
        }
        else
        {
            activityText.clear();
            refreshOverview();
            publishMenuStatus();
        }

        maybeQuitAfterClose();
    }
}

void MainWindow::forgetAlignSession()
{
    bridgeServer.clearGuideAndDub();
    liveSeen = false;
    updateLiveConnectionStatus();
    refreshAlignClipRows();
}

/** The control-surface script watch, whose status lines reach the runtime log. Its callback runs
    on the watch thread and only posts, holding a weak reference to the window. */
void MainWindow::startScriptWatch()
{
    auto& link = orvantide::live::LiveScriptLink::instance();
    link.setStopping (false);
    link.usePort (testhooks::linkPorts().script);

    link.startWatch ([window = juce::Component::SafePointer<MainWindow> (this)] (orvantide::live::ScriptStatus status) {
        juce::MessageManager::callAsync ([window, status] {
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

    appendRuntimeLog (line);

    if (panelHost != nullptr)
        panelHost->setLiveScriptState (word, status.slot);

    refreshSetupStatus();
}

void MainWindow::startPanelHost()
{
    panelHost = std::make_unique<orvantide::panel::PanelHost>();
    wirePanelCallbacks();
}

void MainWindow::showStartingStatus()
{
    setStatus (3, "Starting up");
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
    running = true;
    startThread();
}

void MainWindow::postFirstMessageThreadStep()
{
    juce::MessageManager::callAsync ([this, alive = aliveToken] {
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
}

void MainWindow::shutdownServices()
{
    if (shuttingDown.exchange (true))
        return;

    aliveToken->store (false);

    stopAlignThreads();
    raiseGenerations();
    cancelPendingUpdate();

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
    if (builtInAlignThread.joinable())
        builtInAlignThread.join();

    if (sessionUpdateThread.joinable())
        sessionUpdateThread.join();
}

void MainWindow::raiseGenerations()
{
    ++alignerWindowGeneration;
    ++alignSessionGeneration;
}

void MainWindow::releaseEditRuntime()
{
    const auto start = nowMs();
    panelRefreshRetryTimer.stopTimer();
    panelHost.reset();

    if (editModule != nullptr)
    {
        editModule->disengage();
        editModule->closeSession();
    }

    logAlignShutdownStep ("KIVO runtime released", start);
}

void MainWindow::closeScriptPort()
{
    const auto start = nowMs();
    auto& link = orvantide::live::LiveScriptLink::instance();
    link.setStopping (true);
    link.stopWatch();
    link.closePort();
    logAlignShutdownStep ("Live script port closed", start);
}

void MainWindow::stopDeviceLease()
{
    const auto start = nowMs();
    deviceLease.stop();
    logAlignShutdownStep ("device lease stopped", start);
}

void MainWindow::stopBridge()
{
    const auto start = nowMs();
    bridgeServer.stop();
    logAlignShutdownStep ("bridge stopped", start);
}

void MainWindow::stopScanner()
{
    const auto start = nowMs();
    signalThreadShouldExit();
    notify();
    stopThread (-1);
    logAlignShutdownStep ("scanner stopped", start);
}

void MainWindow::closeAlignerEditor()
{
    const auto start = nowMs();
    alignerEditorWindow.reset();
    logAlignShutdownStep ("editor closed", start);
}

void MainWindow::closeAlignerAdapter()
{
    const auto start = nowMs();
    if (alignerAdapter != nullptr)
        alignerAdapter->closeDocumentAndPlugin();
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
    if (shuttingDown)
        return false;

    // Only after Live's device went away: its lease expired with no owner, after one was held.
    const auto lease = deviceLease.currentLease();
    const bool leaseExpiredAfterUse = leaseEverHeld && lease.stage == 3 && lease.owner.isEmpty();
    if (! leaseExpiredAfterUse)
        return false;

    if (isVisible() || (diagnosticsWindow != nullptr && diagnosticsWindow->isVisible()))
        return false;

    {
        const juce::ScopedLock guard (pendingReplacementLock);
        if (replacementPending)
            return false;
    }

    if (alignGate.isBusy())
        return false;

    if (alignerEditorWindow != nullptr && alignerEditorWindow->isVisible())
        return false;

    if (editModule != nullptr && (editModule->isSessionOpen() || editModule->isEditorOpen()))
        return false;

    return ! hasUnfinishedWork();
}

void MainWindow::showMainWindow()
{
    if (shuttingDown)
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
}

void MainWindow::showSetupWindowOnce()
{
    const auto folder = integrationSettingsFolder();
    const auto marker = folder.getChildFile ("setup-window-shown.txt");
    if (marker.exists() || setupDone)
        return;

    // A marker that cannot be written is not reported: the window is shown all the same.
    folder.createDirectory();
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

    const auto text = shownDiagnostics();
    diagnosticsWindow->setLogText (text);
    mainView.setTechnicalDetails (text);
    diagnosticsWindow->setVisible (true);
    diagnosticsWindow->toFront (true);
}

void MainWindow::diagnosticsClosed()
{
    diagnosticsWindow.reset();
    maybeQuitAfterClose();
}

//==============================================================================
// Runtime log

void MainWindow::appendRuntimeLog (const juce::String& text)
{
    runtimeLog.append (text);
    publishDiagnosticsSoon();
}

void MainWindow::publishDiagnosticsSoon()
{
    publishSoon (
        runtimeLog.publishPendingFlag(),
        aliveToken,
        [this] { return shuttingDown.load(); },
        [this] { publishDiagnosticsNow(); });
}

void MainWindow::publishDiagnosticsNow()
{
    const auto text = shownDiagnostics();
    if (diagnosticsWindow != nullptr && diagnosticsWindow->isVisible())
        diagnosticsWindow->setLogText (text);
    mainView.setTechnicalDetails (text);
}

juce::String MainWindow::shownDiagnostics() const
{
    return sanitizeDiagnostics (buildFailureDiagnostics());
}

juce::String MainWindow::buildFailureDiagnostics() const
{
    const juce::ScopedLock guard (runtimeLog.getLock());

    juce::String text;
    if (lastFailuresSummary.isNotEmpty())
        text << "Last failures, newest last:\n" << lastFailuresSummary << "\n";
    text << runtimeLog.textWhileLocked();

    if (alignSessionSummary.isNotEmpty())
        text << "\n\nTELVA session:\n" << alignSessionSummary;
    if (editSessionSummary.isNotEmpty())
        text << "\n\nKIVO session:\n" << editSessionSummary;

    return text;
}
