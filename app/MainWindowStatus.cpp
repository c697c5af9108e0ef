// The main window's status line, quit answer, Live watch, panel refresh and plug-in scan, as
// far as the services that exist today take part in them.

#include "app/MainWindow.h"

#include "app/telva/AlignClipRows.h"
#include "app/kivo/EditBridgeBundle.h"
#include "app/live/LiveLookup.h"
#include "messages/FormatMessage.h"

using namespace orvantide::messages;
using namespace orvantide::records;

namespace orvantide::app
{
using orvantide::messages::StatusLevel;

//==============================================================================
// Live and the panels

orvantide::app::LiveQuitWatch::Facts MainWindow::liveQuitFacts() const
{
    // Gathered afresh on each call and cached nowhere, so a caller that first decides and then
    // acts should use one result for both, as watchLiveProcess() does.
    orvantide::app::LiveQuitWatch::Facts facts;
    facts.shuttingDown = steps.isShuttingDown();
    facts.liveConnected = statusBoard.isLiveConnected();
    facts.alignBusy = alignGate.isBusy();
    facts.alignResultFinishing = replacements.snapshot().finalizing;
    facts.editOperationInProgress = editCommands.isOperationRunning();

    // Without an edit engine the three session and editor facts keep their defaults.
    if (editModule.get() != nullptr)
    {
        facts.sessionOpen = editModule->isSessionOpen();
        facts.editorOpen = editModule->isEditorOpen();
        facts.editorName = editModule->editorName();
    }

    return facts;
}

orvantide::app::LiveQuitWatch::Actions MainWindow::liveQuitActions()
{
    // The callbacks are matched to Actions by position: problem report, connection refresh,
    // session close, log line. They capture this, so the window must outlive whoever holds them.
    return { [this] (const juce::String& tag, const juce::String& text, const juce::String& detail)
             { setProductProblem (tag, text, detail); },
             [this] { updateLiveConnectionStatus(); },
             [this]
             {
                 // Needs an existing editModule. The session closes and the bridge flags drop
                 // before the status is redrawn, so the redraw sees the state after the close; the
                 // quit check comes last for the same reason.
                 editModule->closeSession();
                 liveLink.bridge().setEditBridgeFlags (false, false, false);
                 updateLiveConnectionStatus();
                 maybeQuitAfterClose();
             },
             [this] (const juce::String& text) { diagnostics.appendRuntimeLog (text); } };
}

orvantide::app::WarpedClipPreparation::Services MainWindow::warpedPreparationServices()
{
    // Filled by position: the two empty entries hold their places, and dropping one would shift
    // the consolidate callbacks onto other members.
    return { orvantide::platform::systemLiveWindowAccess(),
             sessionStore.editSessionsFolder(),
             sessionStore.root(),
             [this] (const juce::String& text) { diagnostics.appendRuntimeLog (text); },
             {},
             {},
             [this] { return editCommands.consolidateFolderHasNewFile(); },
             [this] (const juce::String& set, juce::int64 atMs)
             { editCommands.rememberConsolidateDispatch (set, atMs); } };
}

orvantide::app::EditAlignControl::Services MainWindow::editAlignServices()
{
    return { steps,
             alignGate,
             [this] (const juce::String& text) { diagnostics.appendRuntimeLog (text); },
             [this]
             {
                 // The panel host is tested when the callback runs, not when the services are
                 // built, so a missing or disabled host just means no refresh.
                 if (panelHost != nullptr && panelHost->isEnabled())
                     panelHost->refreshEditAlignRun();
             },
             [this]
             {
                 if (panelHost != nullptr && panelHost->isEnabled())
                     panelHost->dispatchPanelAction ("editCloseSession", {});
             } };
}

void MainWindow::closeEditSessionAfterLiveQuit()
{
    // Goes to the watch with fresh facts and skips the wantsCheck() question that the timed pass
    // asks first.
    liveQuitWatch.closeEditSessionAfterLiveQuit (liveQuitFacts());
}

void MainWindow::watchLiveProcess()
{
    // Returning here also ends the chain of passes, because the next one is armed only at the
    // bottom.
    if (steps.isShuttingDown())
        return;

    const auto facts = liveQuitFacts();

    // The process snapshot is taken only while someone may care whether Live runs.
    if (liveQuitWatch.wantsCheck (isVisible(), facts))
        liveQuitWatch.closeEditSessionAfterLiveQuit (facts);

    // With the window hidden and Live not connected the bridge status is not read, and the last
    // setup stays as it was.
    if (editModule.get() != nullptr && (isVisible() || statusBoard.isLiveConnected()))
    {
        const auto laneZero = editModule->readBridgeStatus();
        orvantide::app::LiveQuitWatch::BridgeSetup setup;
        // Lane zero answering as this build is enough; otherwise all bridges must be present. If
        // lane zero belongs to another build and some bridge is missing, heard is false and
        // otherBuild is true.
        setup.heard =
            laneZero == orvantide::edit::EditModule::bridgeOfThisBuild || editModule->allBridgesPresent();
        setup.otherBuild = laneZero == orvantide::edit::EditModule::bridgeOfAnotherBuild;

        // The setup status is refreshed only on a change, not on every pass.
        if (liveQuitWatch.bridgeSetupChanged (setup))
            refreshSetupStatus();
    }

    // Each pass arms the next one after its own work, so the interval counts from the end of a
    // pass.
    steps.armDelayedStep (orvantide::app::LiveQuitWatch::watchIntervalMs, [this] { watchLiveProcess(); });
}

void MainWindow::updateLiveConnectionStatus() { statusPages.showLiveConnection(); }

/** What the status pages read of the window's other owners. The Live process watch, the KIVO
    Bridge checks, the storage inventory and the KIVO sessions are not there yet: their facts
    keep the defaults ("none yet"), never a made-up value. */
orvantide::app::StatusPages::WindowFacts MainWindow::windowFacts()
{
    orvantide::app::StatusPages::WindowFacts facts;
    // The registration is looked up only while Live is not connected; with a connection the fact
    // is plainly false.
    facts.liveRegisteredForSets = ! statusBoard.isLiveConnected() && isLiveRegisteredForSets();
    facts.integrations = integrationChoices.discovery().integrationStatuses();
    facts.script = liveLink.script().currentStatus();
    // Either source is enough: the run's own mark or the uncertainty that the align commands
    // report.
    facts.alignRecoveryUncertain =
        alignCommands.run().isRecoveryMarkedUncertain() || alignCommands.isAlignRecoveryUncertain();

    const auto* adapter = alignerEditor.getAlignerAdapter();
    if (adapter != nullptr && adapter->hasIntegration())
    {
        facts.alignIntegrationId = juce::String (adapter->identity().integrationId);
        facts.alignIntegrationVersion = juce::String (adapter->identity().qualifiedVersion);
    }
    else
    {
        // With no usable adapter the page names the product default at index 0, and the version
        // keeps its default.
        facts.alignIntegrationId = integrationChoices.discovery().productDefault (0);
    }

    // All conditions must hold at once: an integrated adapter with a session, not the built-in
    // aligner, and an idle gate. A busy gate alone withdraws the offer, even while the session
    // stays open.
    facts.alignerEditorOffered = adapter != nullptr && adapter->hasIntegration() && adapter->hasSession()
                                 && ! alignCommands.usesBuiltInAligner() && ! alignGate.isBusy();

    facts.liveRunning = liveQuitWatch.wasLiveRunning();
    facts.editBridgeInstalled = pluginScan.isEditBridgeInstalled();
    // The lookup starts from the running executable, and a default-constructed File is its answer
    // for "not found".
    facts.bridgeBundleFound = orvantide::app::editbridge::bundledEditBridgePath (
                                  juce::File::getSpecialLocation (juce::File::currentExecutableFile))
                              != juce::File();
    // Taken from the quit watch, which watchLiveProcess() feeds; the lanes are not read again
    // here.
    facts.bridgeHeard = liveQuitWatch.bridgeSetup().heard;
    facts.bridgeNeedsUpdate = liveQuitWatch.bridgeSetup().otherBuild;
    facts.editEngineExists = editModule.get() != nullptr;
    facts.chosenEditor = chosenEditEditor();
    facts.edit.open = editModule.get() != nullptr && editModule->isSessionOpen();
    return facts;
}

// The first matching case wins, so the order is the priority: uncertain recovery, unsettled Dub,
// aligner problem, connection, ready. With an uncertain recovery while Live is closed, the restart
// text shows and "Ableton Live is not open" does not.
void MainWindow::refreshAlignIdleStatus()
{
    // A running step or a change in Live still under way keeps its own status line.
    const auto replacement = replacements.snapshot();
    if (alignGate.isBusy() || replacement.awaiting || replacement.finalizing)
        return;

    const auto alignerProblem = statusBoard.getAlignerProblemTitle();

    if (alignCommands.run().isRecoveryMarkedUncertain())
        statusBoard.setStatus (StatusLevel::problem, AlignCommands::restartText);
    else if (alignCommands.isAlignRecoveryUncertain())
        statusBoard.setStatus (StatusLevel::problem, AlignCommands::unsettledDubText);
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
    // The main view gets the whole status, but the script link gets a version only in state 2; in
    // other states the empty string goes out instead.
    liveLink.pushUpdateState (status.state == 2 ? status.version : juce::String());
}

void MainWindow::refreshOverview()
{
    statusPages.refreshSetupStatus();
    statusPages.refreshAlignActivity();
    statusPages.refreshEditActivity();
}

// Uses the bridge's current session; the overload below serves callers that already hold a list.
void MainWindow::refreshAlignClipRows() { refreshAlignClipRows (liveLink.bridge().currentSession()); }

void MainWindow::refreshAlignClipRows (const bridge::LiveSession& list)
{
    orvantide::app::alignclips::refreshAlignClipRows (
        mainView.getAlignActivityPage(), list, sessionStore, analysisCache);
}

/** While a change in Live is in flight, a lost device is not shown to the panels yet: they
    are told once the change has settled (the retry timer asks again every 1,000 ms). */
void MainWindow::refreshPanelsWhenIdle (bool connected)
{
    if (panelHost == nullptr)
        return;

    // Only these two gate states or an awaited replacement count as a change in flight; other gate
    // states do not delay the news of a lost device.
    const auto gate = alignGate.state();
    const bool changeInFlight = gate == AlignOperationGate::committing
                                || gate == AlignOperationGate::reverting
                                || replacements.isReplacementAwaited();

    // Only a loss is held back. A connection is passed on at once, even in the middle of a change.
    if (! connected && changeInFlight)
    {
        // Starting a running timer again would restart its countdown, so frequent calls could keep
        // pushing the retry away.
        if (! panelRefreshRetryTimer.isTimerRunning())
            panelRefreshRetryTimer.startTimer (1000);
        return;
    }

    // Reached once the news can be delivered, so a retry still pending from an earlier loss is no
    // longer needed.
    panelRefreshRetryTimer.stopTimer();
    panelHost->setLiveConnected (connected);
}

//==============================================================================
// Plug-in scan

void MainWindow::rescanPlugins()
{
    if (steps.isShuttingDown())
        return;

    pluginScan.rescanPlugins();

    // The plug-in search shows busy for at least 800 ms, so a pass served from the cache is seen.
    integrationChoices.setPluginSearchDeadline (juce::Time::currentTimeMillis() + 800);
    buildIntegrationChoices();
    // The second build comes 50 ms after the 800 ms deadline, so it finds the deadline passed and
    // can drop the busy display. With a deadline at 10,800 it runs at about 10,850.
    steps.armDelayedStep (850, [this] { buildIntegrationChoices(); });
}

/** Shows the discovery progress that the scan thread left. */
void MainWindow::showScanProgress (const juce::String& text)
{
    statusBoard.setStatus (StatusLevel::activity, text);
}
} // namespace orvantide::app
