// The main window's status line, quit answer, Live watch, panel refresh and plug-in scan, as
// far as the services that exist today take part in them.

#include "app/MainWindow.h"

//==============================================================================
// Status and tray

void MainWindow::setStatus (int level, const juce::String& text)
{
    statusLevel = level;
    statusText = text;

    // Level 3 keeps the text as the TELVA activity line only when it is a line-up progress.
    const bool isAlignActivity = text.contains ("VocAlign") || text.contains ("aligned") || text.startsWith ("Lining up");
    if (level != 3 || isAlignActivity)
        activityText = level == 3 ? text : juce::String();

    publishMenuStatus();
}

void MainWindow::onMenuStatusChanged (std::function<void (const juce::String&)> callback)
{
    menuStatusCallback = std::move (callback);
    if (menuStatusCallback)
        menuStatusCallback (menuStatusLine);
}

void MainWindow::onTrayBusyChanged (std::function<void (bool)> callback)
{
    liveConnectedCallback = std::move (callback);
    if (liveConnectedCallback)
        liveConnectedCallback (liveConnected);
}

void MainWindow::publishMenuStatus()
{
    if (transientMenuText.isNotEmpty() && juce::Time::currentTimeMillis() < transientMenuDeadlineMs)
    {
        menuStatusLine = transientMenuText;
    }
    else
    {
        transientMenuText = {};
        menuStatusLine = statusText;
    }

    if (menuStatusCallback)
        menuStatusCallback (menuStatusLine);
    if (liveConnectedCallback)
        liveConnectedCallback (liveConnected);
}

void MainWindow::setTransientMenuStatus (const juce::String& text)
{
    transientMenuText = text;
    transientMenuDeadlineMs = juce::Time::currentTimeMillis() + 20000;
    publishMenuStatus();

    // By then the deadline has passed, unless a newer transient text replaced this one.
    armDelayedStep (20500, [this] { publishMenuStatus(); });
}

//==============================================================================
// Quit

bool MainWindow::requestQuit()
{
    if (alignGate.isBusy())
    {
        setStatus (0, "TELVA is busy. Quit when the current step is done.");
        return false;
    }

    bool replacementWasPending = false;
    {
        const juce::ScopedLock guard (pendingReplacementLock);

        if (alignFinalizing)
        {
            setStatus (0, "TELVA is finishing a change in Live. Quit when it is done.");
            return false;
        }

        replacementWasPending = replacementPending;
    }

    const bool unfinished = hasUnfinishedWork();

    {
        const juce::ScopedLock guard (pendingReplacementLock);
        quitRequested = true;
    }

    if (replacementWasPending)
        setStatus (5, "TELVA is waiting for Live. Audio was kept; quitting now is safe. Restart Orvantide to continue.");
    else if (unfinished)
        setStatus (5, "TELVA recovery is uncertain. Audio was kept; quitting is safe. Restart Orvantide to continue.");

    juce::JUCEApplicationBase::quit();
    return true;
}

//==============================================================================
// Live and the panels

void MainWindow::closeEditSessionAfterLiveQuit()
{
    if (shuttingDown || liveConnected)
        return;
}

void MainWindow::watchLiveProcess()
{
    closeEditSessionAfterLiveQuit();

    armDelayedStep (2000, [this] { watchLiveProcess(); });
}

void MainWindow::updateLiveConnectionStatus() {}

void MainWindow::refreshAlignIdleStatus() {}

void MainWindow::pushUpdateState()
{
    const auto status =
        updateChecker != nullptr ? updateChecker->status() : orvantide::updates::UpdateStatus();
    const auto available = status.state == 2 ? status.version : juce::String();

    if (available == pushedUpdateAvailable)
        return;

    pushedUpdateAvailable = available;
    bridgeServer.setUpdateAvailable (available);

    auto* push = new juce::DynamicObject();
    const juce::var holder (push);
    push->setProperty ("v", 1);
    push->setProperty ("ok", true);
    push->setProperty ("cmd", "updateState");
    push->setProperty ("push", true);
    push->setProperty ("updateAvailable", available);
    bridgeServer.sendBridgeDatagram (juce::JSON::toString (holder, true));
}

// The product overview comes with the settings window's pages.
void MainWindow::refreshOverview() {}

void MainWindow::refreshAlignClipRows() {}

void MainWindow::refreshPanelsWhenIdle (bool force)
{
    bool busy = false;
    {
        const juce::ScopedLock guard (pendingReplacementLock);
        busy = replacementPending;
    }

    if (! force && busy)
    {
        if (! panelRefreshRetryTimer.isTimerRunning())
            panelRefreshRetryTimer.startTimer (1000);
        return;
    }

    panelRefreshRetryTimer.stopTimer();
}

//==============================================================================
// Plug-in scan

void MainWindow::rescanPlugins()
{
    if (shuttingDown)
        return;

    rescanRequested = true;
    integrationChoices.requestRecount();
    if (isThreadRunning())
        notify();
    else if (running)
        startThread();
}

void MainWindow::run()
{
    while (! threadShouldExit())
    {
        // One discovery pass and ARA editor search per request.
        rescanRequested = false;
        wait (-1);
    }
}

/** Shows the discovery progress that the scan thread left. */
void MainWindow::handleAsyncUpdate()
{
    const auto text = getScanStatusText();

    if (text.isNotEmpty() && text != shownScanStatusText)
    {
        shownScanStatusText = text;
        setStatus (3, text);
    }
}
