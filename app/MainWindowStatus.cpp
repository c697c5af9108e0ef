// The main window's status line, quit answer, Live watch, panel refresh and plug-in scan, as
// far as the services that exist today take part in them.

#include "app/MainWindow.h"
#include "app/LiveLookup.h"
#include "messages/FormatMessage.h"

using orvantide::messages::StatusLevel;

//==============================================================================
// Quit

bool MainWindow::requestQuit()
{
    if (alignGate.isBusy())
    {
        statusBoard.setStatus (StatusLevel::plain, "TELVA is busy. Quit when the current step is done.");
        return false;
    }

    const auto replacement = replacements.snapshot();

    if (replacement.finalizing)
    {
        statusBoard.setStatus (StatusLevel::plain,
                               "TELVA is finishing a change in Live. Quit when it is done.");
        return false;
    }

    const bool replacementWasPending = replacement.awaiting;
    const bool unfinished = hasUnfinishedWork();
    replacements.markQuitRequested();

    if (replacementWasPending)
        statusBoard.setStatus (StatusLevel::problem,
                               "TELVA is waiting for Live. Audio was kept; quitting now is safe. Restart "
                               "Orvantide to continue.");
    else if (unfinished)
        statusBoard.setStatus (
            StatusLevel::problem,
            "TELVA recovery is uncertain. Audio was kept; quitting is safe. Restart Orvantide to continue.");

    juce::JUCEApplicationBase::quit();
    return true;
}

//==============================================================================
// Live and the panels

void MainWindow::closeEditSessionAfterLiveQuit()
{
    if (steps.isShuttingDown() || statusBoard.isLiveConnected())
        return;
}

void MainWindow::watchLiveProcess()
{
    closeEditSessionAfterLiveQuit();

    steps.armDelayedStep (2000, [this] { watchLiveProcess(); });
}

void MainWindow::updateLiveConnectionStatus()
{
    // Connected once Live's device pinged since it was last lost; the tray follows the flag.
    statusBoard.setLiveConnected (liveLink.isLiveSeen());
    statusPages.updateLiveConnectionStatus();
}

/** What the status pages read of the window's other owners. The Live process watch, the KIVO
    Bridge checks, the storage inventory and the KIVO sessions are not there yet: their facts
    keep the defaults ("none yet"), never a made-up value. */
orvantide::app::StatusPages::WindowFacts MainWindow::windowFacts()
{
    orvantide::app::StatusPages::WindowFacts facts;
    facts.liveRegisteredForSets = ! statusBoard.isLiveConnected() && isLiveRegisteredForSets();
    facts.integrations = integrationChoices.discovery().integrationStatuses();
    facts.script = liveLink.script().currentStatus();
    facts.alignRecoveryUncertain =
        alignCommands.isAlignRecoveryMarkedUncertain() || alignCommands.isAlignRecoveryUncertain();

    const auto* adapter = alignerEditor.getAlignerAdapter();
    if (adapter != nullptr && adapter->hasIntegration())
    {
        facts.alignIntegrationId = juce::String (adapter->identity().integrationId);
        facts.alignIntegrationVersion = juce::String (adapter->identity().qualifiedVersion);
    }
    else
    {
        facts.alignIntegrationId = integrationChoices.discovery().productDefault (0);
    }

    facts.editEngineExists = editModule != nullptr;
    facts.chosenEditor = chosenEditEditor();
    facts.edit.open = editModule != nullptr && editModule->isSessionOpen();
    return facts;
}

/** The outline edit engine opens no session yet, so there is no flag to set. */
void MainWindow::allowNewEditSessions (bool) {}

void MainWindow::refreshAlignIdleStatus()
{
    // A running step or a change in Live still under way keeps its own status line.
    const auto replacement = replacements.snapshot();
    if (alignGate.isBusy() || replacement.awaiting || replacement.finalizing)
        return;

    const auto alignerProblem = statusBoard.getAlignerProblemTitle();

    if (alignCommands.isAlignRecoveryUncertain())
        statusBoard.setStatus (StatusLevel::problem,
                               "TELVA recovery is uncertain. Restart Orvantide before trying again.");
    else if (alignerProblem.isNotEmpty())
        statusBoard.setStatus (StatusLevel::problem, alignerProblem);
    else if (! statusBoard.isLiveConnected() && liveLink.bridge().listenFailed())
        statusBoard.setStatus (StatusLevel::problem, formatMessage ("app-no-connection"));
    else if (! statusBoard.isLiveConnected())
        statusBoard.setStatus (StatusLevel::plain, "Ableton Live is not open");
    else
        statusBoard.setStatus (StatusLevel::plain, "Ready");
}

void MainWindow::pushUpdateState()
{
    const auto status =
        updateChecker != nullptr ? updateChecker->status() : orvantide::updates::UpdateStatus();
    mainView.setUpdateStatus (orvantide::app::StatusPages::updateStatusModel (status));
    liveLink.pushUpdateState (status.state == 2 ? status.version : juce::String());
}

void MainWindow::refreshOverview()
{
    statusPages.refreshSetupStatus();
    statusPages.refreshAlignActivity();
    statusPages.refreshEditActivity();
}

void MainWindow::refreshAlignClipRows() {}

void MainWindow::refreshPanelsWhenIdle (bool force)
{
    const bool busy = replacements.isReplacementAwaited();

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
    if (steps.isShuttingDown())
        return;

    pluginScan.rescanPlugins();
}

/** Shows the discovery progress that the scan thread left. */
void MainWindow::showScanProgress (const juce::String& text)
{
    statusBoard.setStatus (StatusLevel::activity, text);
}
