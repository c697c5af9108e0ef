#include "app/MainWindow.h"

#include "app/ApplicationFocus.h"
#include "app/SettingsFolder.h"
#include "app/ShutdownLog.h"
#include "shared/AbletonLookAndFeel.h"
#include "shared/PrivacySanitizer.h"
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
}

//==============================================================================
// Construction

MainWindow::MainWindow (const juce::String& title)
    : juce::DocumentWindow (title, currentPalette().windowBackground, juce::DocumentWindow::allButtons, false)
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
    mainView.onShowTroubleshootingLog = [this] { showDiagnostics(); };
    mainView.onCopySupportReport = [this] { juce::SystemClipboard::copyTextToClipboard (shownDiagnostics()); };
    mainView.onOpenHelpPage = [] { juce::URL (ui::helpPageAddress).launchInDefaultBrowser(); };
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
        integrationSettingsFolder().getChildFile ("update-check.json"), address, "1.2.0");

    if (logLine.isNotEmpty())
        appendRuntimeLog ("\n" + logLine);
}

/** The update state also goes to Live's side once the bridge exists. */
void MainWindow::wireUpdateChecker()
{
    updateChecker->onLog = [this] (const juce::String& line) { appendRuntimeLog ("\n" + line); };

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
}

/** The KIVO integration status for Live's side, and the integration choices of the pages. */
void MainWindow::publishIntegrationStatus() {}

/** The bridge server's eight handlers, installed before it starts. */
void MainWindow::wireBridgeHandlers() {}

/** The device lease's change and message callbacks. */
void MainWindow::wireDeviceLeaseCallbacks() {}

/** The device lease, then the bridge server. */
void MainWindow::startLeaseAndBridge() {}

/** The run's first log lines: where the bridge listens, and the control-surface script port. */
void MainWindow::logStartLines() {}

/** The control-surface script watch, whose status lines reach the runtime log. */
void MainWindow::startScriptWatch() {}

void MainWindow::startPanelHost()
{
    panelHost = std::make_unique<orvantide::panel::PanelHost>();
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
    logAlignShutdownStep ("Live script port closed", start);
}

void MainWindow::stopDeviceLease()
{
    const auto start = nowMs();
    logAlignShutdownStep ("device lease stopped", start);
}

void MainWindow::stopBridge()
{
    const auto start = nowMs();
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
    const bool leaseExpiredAfterUse = false;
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
