#pragma once

#include "align/CaptureTiming.h"
#include "align/EditState.h"
#include "align/VocAlignAdapter.h"
#include "app/GuardedSteps.h"
#include "app/kivo/HeldClipRelease.h"
#include "app/integrations/IntegrationChoices.h"
#include "app/telva/IntegrationSelection.h"
#include "app/live/LiveLink.h"
#include "app/live/LiveQuitWatch.h"
#include "app/ClipHoldAnswers.h"
#include "app/MainWindowStandIns.h"
#include "app/telva/AlignCommands.h"
#include "app/kivo/EditAlignControl.h"
#include "app/kivo/EditEngineAssembly.h"
#include "app/telva/AlignGroupRecords.h"
#include "app/telva/AlignerEditorHost.h"
#include "app/PanelBinding.h"
#include "app/telva/TelvaWorkflowBinding.h"
#include "app/telva/PluginEditorWindow.h"
#include "app/integrations/PluginScanService.h"
#include "app/QuitControl.h"
#include "app/status/StorageInventory.h"
#include "app/telva/ReplacementTracker.h"
#include "app/SettingsFolder.h"
#include "app/status/DiagnosticsFeed.h"
#include "app/status/MainViewPages.h"
#include "app/status/StatusPages.h"
#include "app/kivo/EditCommands.h"
#include "app/kivo/WarpedClipPreparation.h"
#include "edit/EditEngine.h"
#include "live/DeviceLease.h"
#include "live/LiveBridgeServer.h"
#include "live/LiveScriptLink.h"
#include "live/ScriptStatus.h"
#include "messages/StatusBoard.h"
#include "panel/PanelHost.h"
#include "plugins/AraEditorSearch.h"
#include "plugins/PluginDiscovery.h"
#include "records/AlignOperationGate.h"
#include "records/AudioAnalysisCache.h"
#include "records/ClipHistoryService.h"
#include "records/EditRecoveryStore.h"
#include "records/SessionStore.h"
#include "records/SetMemory.h"
#include "records/SharedTempoMap.h"
#include "shared/TimedCallback.h"
#include "ui/DiagnosticsWindow.h"
#include "ui/HelperMainView.h"
#include "ui/IntegrationSnapshot.h"
#include "ui/updates/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace orvantide::app
{
/** The centre of the main program: the settings window (hidden until shown), made at start-up
    and deleted at shutdown, that owns the long-lived services and their collaborators and wires
    them together: the guarded steps, the status board, the troubleshooting text, the Live link,
    the awaited replacement, the plug-in scan, the aligner's editor and the KIVO commands each
    keep their own state, as do the TELVA commands. What is left here is the window's own: the
    setup flag, the panel refresh retry and whether the quit alert shows.

    Its constructor builds and wires the services in a fixed order, one named step each; its
    teardown stops them in a fixed order (shutdownServices). Everything runs on the message
    thread unless said otherwise. */
class MainWindow final : public juce::DocumentWindow,
                         private orvantide::app::EditCommands::Owner,
                         private orvantide::app::LiveLink::Owner,
                         private orvantide::app::AlignCommands::Owner,
                         private orvantide::app::QuitControl::Owner,
                         private orvantide::app::HeldClipRelease::Owner,
                         private orvantide::app::IntegrationSelection::Owner,
                         private orvantide::app::StatusPages::Owner,
                         private orvantide::app::TelvaWorkflowBinding::Owner
{
public:
    /** Builds the whole object: returns with the window hidden, every service running and the
        first message-thread step posted. The view listens to the theme, which must outlive
        the window. A test hands in stand-ins for some services (the program hands in none). */
    MainWindow (const juce::String& title, ui::Theme& theme, MainWindowStandIns standIns = {});

    /** Runs shutdownServices (once) and releases the members in reverse order. */
    ~MainWindow() override;

    //==============================================================================
    // Window behaviour

    /** Hides the window and takes it off the desktop; the program keeps running in the tray
        unless nothing is left to do (maybeQuitAfterClose). Never quits by itself, never asks. */
    void closeButtonPressed() override;

    /** Ctrl+Shift+D opens the troubleshooting log; every other key is passed on. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Quits the program when the window was closed and nothing holds the program any longer;
        otherwise does nothing. Called after the window was closed and after every change that
        may end the last piece of work. */
    void maybeQuitAfterClose() override;

    /** Attaches the main view the first time, puts the window on the desktop, sizes and centres
        it, and brings it to the front. Nothing while shutting down. */
    void showMainWindow();

    /** On the first run (no "setup-window-shown.txt" and setup not done): writes the marker,
        shows the first page and the window. */
    void showSetupWindowOnce();

    /** Opens or raises the troubleshooting log with the current failure diagnostics. */
    void showDiagnostics();

    //==============================================================================
    // Troubleshooting text

    /** The runtime log and the troubleshooting text made from it. */
    orvantide::app::DiagnosticsFeed& getDiagnostics() { return diagnostics; }

    //==============================================================================
    // Status, quit and shutdown

    /** The status texts, the tray's status line and each product's last problem. */
    orvantide::messages::StatusBoard& getStatusBoard() { return statusBoard; }

    /** Asks to quit: refuses while TELVA or KIVO is in the middle of a change and says why;
        otherwise asks the framework to quit and returns true. */
    bool requestQuit();

    /** The ordered stop of every service; runs once (a second call does nothing). */
    void shutdownServices();

    bool isShuttingDown() const { return steps.isShuttingDown(); }

    /** The main view's name tooltips show: only while the window is shown. [message thread] */
    bool areNameTooltipsEnabled() const { return mainView.areNameTooltipsEnabled(); }

    /** The Live link as Live's side reads it: the lease, the bridge's runtime status, its
        lifecycle id and the TELVA list it holds. */
    const orvantide::app::LiveLink& getLiveLink() const { return liveLink; }

    /** The floating panels over Live as they show (none while shutting down). */
    const orvantide::panel::PanelHost* getPanelHost() const { return panelHost.get(); }

    /** The quit rules and the KIVO question (QuitControl). */
    orvantide::app::QuitControl& getQuitControl() { return quitControl; }

    /** The alert of a refused quit shows (it then decides about a restart itself). */
    bool isQuitDialogShown() const { return quitControl.isQuestionShown(); }

    /** The main view's "clear unfinished changes": asks, then releases the held KIVO clips. */
    void requestReleaseEditHolds();

    /** Walks the data root off the message thread and shows the storage summary when done. */
    void refreshStorageInventory();

    /** The add-editor chooser: the chosen bundle is added on the "VST3 scan" thread. */
    void chooseAraEditorToAdd();

    /** After each pass of the "VST3 scan" thread, while TELVA is idle: the discovery report,
        the choice rows, a refused location and the search texts. */
    void scanPassFinished();

    //==============================================================================
    // Services the constructor and shutdown call

    /** Notices whether Live quit while a KIVO clip was open, and closes that session. */
    void closeEditSessionAfterLiveQuit();

    /** Runs closeEditSessionAfterLiveQuit and again every 2,000 ms while the window lives. */
    void watchLiveProcess();

    /** What the Live watch reads of the window now, and what it may ask of it. */
    orvantide::app::LiveQuitWatch::Facts liveQuitFacts() const;
    orvantide::app::LiveQuitWatch::Actions liveQuitActions();

    /** What the warped-clip preparation and the TELVA-in-KIVO runs are given of the window. */
    orvantide::app::WarpedClipPreparation::Services warpedPreparationServices();
    orvantide::app::EditAlignControl::Services editAlignServices();

    /** Works out and shows the connection state to Live. */
    void updateLiveConnectionStatus();

    /** When nothing runs, shows TELVA's idle status. */
    void refreshAlignIdleStatus() override;

    /** Shows the update checker's status on the Updates page, and tells Live's side when the
        update on offer changed (the version, or empty once none is pending). */
    void pushUpdateState();

    /** Refreshes the TELVA clip rows of the main view from the Live link's current list, or
        from the list given (one being prepared), and the working files of its session
        (alignclips::refreshAlignClipRows). */
    void refreshAlignClipRows();
    void refreshAlignClipRows (const bridge::LiveSession& list);

    /** A status the script watch reported: one runtime log line, the panels' script state and
        the setup status. */
    void noteScriptStatus (const orvantide::live::ScriptStatus& status);

    /** The lease handling of one lease snapshot: what applyLeaseState does with the lease's
        current one, posted on every change of the lease (tests hand in their own). */
    void applyLeaseSnapshot (const live::LeaseSnapshot& lease);

    /** Forgets the TELVA list after Live's device changed: the bridge's Guide and Dubs, the
        workflow's Arrangement window and the Live-seen flag; then the connection status and
        the clip rows are refreshed. */
    void forgetAlignSession();

    /** Tells the panels whether Live's device is connected; a disconnection waits (retried
        every 1,000 ms) while a TELVA Apply or Revert or a Live replacement is in flight. */
    void refreshPanelsWhenIdle (bool connected);

    /** Starts a plug-in rescan on the "VST3 scan" thread; nothing during shutdown. */
    void rescanPlugins();

    /** Whether TELVA recovery was left uncertain, a KIVO group entry was left uncertain in this
        run, or the KIVO recovery journal holds an open record (a warped-preparation lock alone
        does not count). */
    bool hasUnfinishedWork() const;

    //==============================================================================
    // Live's product commands (LiveActionRouting.cpp)

    /** Serves one product command of Live's side (the bridge server's action handler): the
        quick commands, the KIVO actions and the TELVA Align, Apply, Revert and their results,
        with every guard, the hand-off to the message thread and the bounded waits.
        [bridge serving thread] */
    bridge::CommandResponse handleLiveBridgeAction (const bridge::CommandRequest& request,
                                                    const bridge::LiveSession& list);

    /** Shows the runtime activity of a product ("showActivity"). [any thread] */
    void showRuntimeActivity (const juce::String& product);

    /** A problem that Live's device reports for "align" or "edit" (at most 2,000 characters),
        handed to the message thread. [any thread] */
    void recordDeviceReportedError (const juce::String& product, const juce::String& text);

    //==============================================================================
    // State checks (MainWindowChecks.cpp)

    /** TELVA's state for the panels and the integration choices. */
    orvantide::align::EditState currentEditState();

    /** The built-in engine's last results as the panels check them (the TELVA workflow's);
        empty unless the built-in engine is the aligner in use. */
    orvantide::align::AlignCheck buildAlignCheck();

    /** For the tray: the KIVO editor, else the troubleshooting log or this window. */
    void bringWindowsToFront();

    /** Tells the KIVO engine which clips of the request changed. */
    void copyClipRanges (const bridge::CommandRequest& request);

    //==============================================================================
    // Integration choices: which plug-in each product uses (app/MainWindowIntegrations.cpp)

    /** The TELVA aligner for new work (IntegrationChoices::chosenAlignIntegration). [any thread] */
    std::optional<plugins::IntegrationRecord> chosenAlignIntegration() const;

    /** The KIVO editor (IntegrationChoices::chosenEditEditor). [any thread] */
    std::optional<plugins::IntegrationRecord> chosenEditEditor() const;

    /** The KIVO integrations: discovery's and the editor search's. [any thread] */
    std::vector<plugins::IntegrationRecord> editorIntegrations() const;

    /** Rebuilds the model of the plug-in pages and hands it to the main view. */
    void buildIntegrationChoices();

    /** The editor list, the selected editor and whether it may change, for "editEditors" and
        "editSelectEditor". [any thread] */
    void writeEditorChoices (bridge::CommandResponse& response) const;

    /** Opens the file chooser for a custom location of the integration (idle only). */
    void requestPluginLocation (const juce::String& integrationId);

    /** The chooser's answer: a ".vst3" that exists becomes the integration's pending custom
        location for the next discovery run; anything else is refused with a problem. An empty
        file (nothing chosen) does nothing. */
    void pluginLocationChosen (const juce::String& integrationId, const juce::File& chosen);

    /** Files a problem for KIVO or TELVA on the status board and puts its tag and detail in the
        runtime log (StatusBoard::setProductProblem). */
    void
    setProductProblem (const juce::String& logTag, const juce::String& userText, const juce::String& detail);

    /** Refreshes the setup checklist and the status block of the main view, and pushes the next
        setup steps to Live's side when they changed. */
    void refreshSetupStatus();

    //==============================================================================
    // Closures (app/MainWindowClosures.cpp)
    //
    // Nothing crosses a thread or component boundary but through one of these. Each posted or
    // delayed step holds its own copy of the alive token, so that a step that runs after the
    // window is gone reads false and does nothing.

    /** Posts a step from a thread that cannot know whether the window still exists: it runs
        only while the window does. [any thread] */
    static void postWeakStep (juce::WeakReference<juce::Component> window,
                              std::function<void (MainWindow&)> step);

    /** After a discovery run: the held Guide and one Dub are loaded into the aligner chosen
        now (the scan thread's update calls it once a run has ended). */
    void reloadAlignAfterDiscovery();

    /** Marks the editor search busy for the pages (800 ms) and rebuilds the choices now and again
        when that time is over. */
    void holdSearchBusy();

    /** The main view's "search for ARA editors": idle only, else a problem is filed. */
    void requestAraEditorSearch();

    /** The main view's "remove an ARA editor". */
    void removeAraEditor (const juce::String& editorId);

private:
    //==============================================================================
    // Construction steps, in order
    void configureBaseWindow();
    void loadCaptureTimingFromDataRoot();
    void createAlignerAdapter();
    void bindEditModule();
    /** The editor list and the Set's editor choice of Live's side, over the window's state. */
    std::unique_ptr<orvantide::app::SessionEditorChoice> makeSessionEditorChoice();
    void applyWindowSettings();
    void wireMainViewCallbacks();
    void wireStatusPages();
    void openFailureLog();
    void createUpdateChecker();
    void wireUpdateChecker();
    void wirePluginCallbacks();
    void publishIntegrationStatus();
    void wireBridgeHandlers();
    void wireDeviceLeaseCallbacks();
    void startLeaseAndBridge();
    void logStartLines();
    void startScriptWatch();
    void startPanelHost();
    void showStartingStatus();
    void hideUntilShown();
    void startScanThread();
    void postFirstMessageThreadStep();
    /** Puts the stand-ins a test handed in in place of the services they replace; the
        workflows only before Live's side sends anything. */
    void useStandIns (const MainWindowStandIns& standIns);
    void useLiveWorkflows (LiveWorkflowSet replacement);

    //==============================================================================
    // Shutdown steps, in order
    void stopAlignThreads();
    void raiseGenerations();
    void releaseEditRuntime();
    void closeScriptPort();
    void stopDeviceLease();
    void stopBridge();
    void stopScanner();
    void closeAlignerEditor();
    void closeAlignerAdapter();

    void showScanProgress (const juce::String& text);

    //==============================================================================
    // The Live link's closures and lease state
    void liveConnectionLost (const juce::String& text) override;
    void livePinged (bool firstPing) override;
    void linkListeningAgain() override;
    bridge::CommandResponse bridgeActionHandler (const bridge::CommandRequest& request,
                                                 const bridge::LiveSession& list);
    void applyLeaseState();
    void refreshOverview();

    void diagnosticsClosed();
    void bridgesWereAdded() override;
    void stoppedClipsSettled() override;
    bool isAlignOperationBusy() override;
    bool isAlignRecoveryUncertain() override;
    void showPublishedDiagnostics (const juce::String& text);
    bool isTroubleshootingPageShown() const;
    bool isIdleForQuitAfterClose() const;
    orvantide::app::StatusPages::WindowFacts windowFacts() override;
    void wireRevealCallbacks();
    void wirePanelCallbacks();
    void alignStatusChanged() override;
    void refreshAlignViews (const bridge::LiveSession& list) override;
    void alignWorkEnded() override;

    /** TELVA or KIVO work under way that a change of the integrations must wait for. */
    bool isIntegrationChangeBusy() const;
    bool isEditorChangeAllowed() const;

    // Quit, release and integration choices (app/MainWindowMessages.cpp)
    orvantide::app::QuitFacts quitFacts() override;
    void showQuitRefusal (const juce::String& menuText) override;
    void showQuitProblem (const juce::String& statusText) override;
    void markQuitRequested() override;
    void quitApplication() override;
    void askQuitQuestion (std::function<void (bool discard)> answered) override;
    orvantide::app::ReleaseFacts releaseFacts() override;
    void appendRuntimeLog (const juce::String& text) override;
    bool editResultNotRecorded() override;
    void afterEditHoldsReleased() override;
    orvantide::app::AlignChangeFacts alignChangeFacts() override;
    orvantide::align::AlignmentEngineAdapter* alignAdapter() override;
    void closeAlignerEditorAndResetSession() override;
    void integrationsChanged (bool editChanged) override;
    void pushAlignEngineState() override;
    void describeAlignDiscovery();
    void showStorageInventory (const orvantide::app::StorageInventory::Result& result);
    orvantide::app::StorageInventory::Places storagePlaces();

    //==============================================================================
    // Members in construction order (destruction runs in reverse).

    // Destroyed last: a step that runs while the members below go away finds its guard false.
    orvantide::app::GuardedSteps steps;
    orvantide::app::ReplacementTracker replacements{ steps };

    records::SessionStore sessionStore;
    records::AlignOperationGate alignGate;
    // Held on the heap: a scan thread that does not end in time at shutdown keeps it for good
    // (stopScanner).
    std::unique_ptr<orvantide::app::PluginScanService> scanService =
        std::make_unique<orvantide::app::PluginScanService> ([this] (const juce::String& text)
                                                             { showScanProgress (text); },
                                                             [this] { scanPassFinished(); });
    orvantide::app::PluginScanService& pluginScan = *scanService;
    IntegrationChoices& integrationChoices = pluginScan.getIntegrationChoices();
    orvantide::app::AlignerEditorHost alignerEditor{ steps, sessionStore.root(), [this] {
                                                        maybeQuitAfterClose();
                                                    } };
    // Before the engine: its ARA host follows the map until the engine goes.
    std::shared_ptr<records::SharedTempoMap> tempoMap;
    // Outlives every part the assembly handed the engine's pieces to.
    edit::EditEngine editModule;
    std::unique_ptr<orvantide::panel::PanelHost> panelHost;
    orvantide::app::LiveLink liveLink{ steps, diagnostics, *this };
    records::AudioAnalysisCache analysisCache;
    records::SetMemory setMemory{ sessionStore.root().getChildFile ("dub-tracks.json") };
    std::unique_ptr<ClipHoldAnswers> clipHoldAnswers =
        std::make_unique<ClipHoldAnswers> (sessionStore, alignGate);
    orvantide::app::EditEngineAssembly editEngine{ { steps,
                                                     diagnostics,
                                                     liveLink,
                                                     sessionStore,
                                                     *tempoMap,
                                                     integrationChoices,
                                                     pluginScan,
                                                     quitControl,
                                                     editCommands,
                                                     editAlign,
                                                     *clipHoldAnswers,
                                                     panelHost,
                                                     [this] { updateLiveConnectionStatus(); } } };
    orvantide::app::LiveQuitWatch liveQuitWatch{ orvantide::platform::systemProcessFinder(),
                                                 liveQuitActions() };
    // What Live's requests go to: until the engines are bound, the held-clip answers and the
    // script link; a test's stand-in owns its own.
    LiveWorkflowSet workflows{ {}, clipHoldAnswers.get(), clipHoldAnswers.get(), &liveLink.script() };

    ui::Theme& programTheme;
    ui::HelperMainView mainView;
    std::unique_ptr<orvantide::updates::UpdateChecker> updateChecker;
    std::unique_ptr<ui::DiagnosticsWindow> diagnosticsWindow;
    orvantide::app::DiagnosticsFeed diagnostics{ steps, [this] (const juce::String& text) {
                                                    showPublishedDiagnostics (text);
                                                } };
    orvantide::app::EditCommands editCommands{
        { steps, diagnostics, liveLink.script(), *tempoMap, sessionStore, *this }
    };
    orvantide::app::WarpedClipPreparation warpedClipPreparation{ warpedPreparationServices() };
    orvantide::messages::StatusBoard statusBoard{ [this] (const juce::String& text)
                                                  { return alignCommands.wordForActiveAligner (text); } };
    orvantide::app::AlignCommands alignCommands{ { steps,
                                                   diagnostics,
                                                   statusBoard,
                                                   replacements,
                                                   alignGate,
                                                   sessionStore,
                                                   [this] { return liveLink.bridge().currentSession(); },
                                                   integrationChoices,
                                                   setMemory,
                                                   *this } };
    // TELVA inside a KIVO session; its runs' threads are joined by stopAlignThreads.
    orvantide::app::EditAlignControl editAlign{ editAlignServices() };
    orvantide::app::MainViewPages mainViewPages{ mainView };
    orvantide::app::StatusPages statusPages{ statusBoard,   liveLink, diagnostics,
                                             mainViewPages, *this,    integrationSettingsFolder() };
    orvantide::TimedCallback panelRefreshRetryTimer;

    orvantide::app::QuitControl quitControl{ *this };

    orvantide::app::HeldClipRelease heldClipRelease{ *this,
                                                     sessionStore.editSessionsFolder(),
                                                     sessionStore.historyFolder() };
    orvantide::app::AlignGroupRecords alignGroups{ sessionStore,
                                                   [this] { alignCommands.run().markRecoveryUncertain(); },
                                                   [this] (const juce::String& text)
                                                   { diagnostics.appendRuntimeLog (text); } };
    orvantide::app::StorageInventory storageInventory{
        steps,
        [this] (const orvantide::app::StorageInventory::Result& r) { showStorageInventory (r); }
    };
    orvantide::app::IntegrationSelection integrationSelection{ *this, integrationChoices, liveLink.bridge() };
    orvantide::app::PanelBinding panelBinding{ { liveLink,
                                                 quitControl,
                                                 diagnostics,
                                                 alignerEditor,
                                                 alignCommands,
                                                 editAlign,
                                                 pluginScan,
                                                 integrationSelection,
                                                 alignGate,
                                                 mainView,
                                                 programTheme,
                                                 editModule,
                                                 telvaBinding,
                                                 [this] { showMainWindow(); } } };
    // The TELVA workflow, made once the aligner adapter exists.
    std::unique_ptr<orvantide::app::TelvaWorkflowBinding> telvaBinding;
    bool positionedOnce = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace orvantide::app
