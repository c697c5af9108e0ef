#pragma once

#include "app/integrations/IntegrationChoices.h"
#include "plugins/AraEditorSearch.h"
#include "plugins/PluginDiscovery.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace orvantide::app
{
/** Plug-in scanning: the discovery and the ARA editor search, the integration choices made
    from them, and the "VST3 scan" thread that serves rescans and editor searches. The
    progress of a discovery run is shown through the given function on the message thread,
    at most one text every 250 ms (the last always). Requests come from the message thread
    unless said otherwise. */
class PluginScanService final : private juce::Thread, private juce::AsyncUpdater
{
public:
    /** Shows a progress text. [message thread] */
    using ProgressShower = std::function<void (const juce::String&)>;

    /** After every pass. [message thread] */
    using PassFinished = std::function<void()>;

    explicit PluginScanService (ProgressShower showProgress, PassFinished passFinished = {});

    /** Stops the scan thread when it still runs. */
    ~PluginScanService() override;

    /** Called at the start of every pass, before the discovery runs; set before scanning
        starts. ["VST3 scan" thread] */
    void onPassStarting (std::function<void()> callback) { passStarting = std::move (callback); }

    /** Starts the scan thread; from now on requests wake it or start it again. */
    void startScanning();

    /** How long quitting waits for the scan thread to end. */
    static constexpr int stopLimitMs = 5000;

    /** Asks the scan thread to end (its probe children are stopped at once), waits for it at
        most limitMs (-1: without a limit) and drops a progress text not yet shown. False when
        the thread still runs then, stuck in a call that does not return (a file system that
        does not answer): nothing of it reaches the window any more, and the service must be
        left alive for it, to end with the program. */
    bool stopScanning (int limitMs = -1);

    /** Asks for a new discovery pass: the choices count again and the thread is woken. */
    void rescanPlugins();

    /** Asks for an ARA editor search on the scan thread. */
    void requestEditorSearch();
    bool isEditorSearchRequested() const { return editorSearchRequested.load(); }

    /** Asks for an ARA editor chosen by hand to be added on the scan thread. */
    void requestAddEditor (const juce::String& bundlePath);
    bool isAddEditorBusy() const { return addEditorBusy.load(); }
    bool isEditorSearchBusy() const { return editorSearchBusy.load(); }

    /** Whether an installed KIVO Bridge was found at the start of the last pass. [any thread] */
    bool isEditBridgeInstalled() const { return editBridgeInstalled.load(); }

    /** A pending search or add (the next pass serves it). */
    bool hasPendingRequest() const;

    /** The refusal of the last custom location, once; then empty. [any thread] */
    juce::String takeLocationError();

    /** The text of the last add or search, once; then empty. [any thread] */
    juce::String takePassResultText();

    /** The editor search counts as busy for the pages until then (wall-clock ms). */
    void holdEditorSearchBusy (juce::int64 untilMs);

    /** Progress of a discovery run. ["VST3 scan" thread] */
    void scanProgress (int done, int total);
    juce::String getScanStatusText() const;

    bool isRunning() const { return running.load(); }
    bool isScanThreadRunning() const { return isThreadRunning(); }

    IntegrationChoices& getIntegrationChoices() { return integrationChoices; }
    const IntegrationChoices& getIntegrationChoices() const { return integrationChoices; }

    /** Reads the given discovery and editor search from now on (tests' fakes). */
    void useDiscoveryForTesting (plugins::IPluginDiscovery& discovery,
                                 plugins::IAraEditorSearch& editorSearch);

private:
    void wakeScanThread();
    bool araEditorSearchListExists() const;
    void run() override;
    void handleAsyncUpdate() override;

    void checkPendingLocation (bool& locationTaken);
    juce::String addPendingEditor();
    juce::String searchEditors();

    ProgressShower showProgress;
    PassFinished passFinished;
    std::function<void()> passStarting;
    plugins::PluginDiscovery pluginDiscovery;
    plugins::AraEditorSearch araEditorSearch;
    IntegrationChoices integrationChoices{ pluginDiscovery, araEditorSearch };

    std::atomic<bool> running{ false };
    std::atomic<bool> rescanRequested{ false };
    std::atomic<bool> editorSearchRequested{ false }, editorSearchBusy{ false };
    juce::int64 editorSearchBusyUntilMs = 0;

    juce::CriticalSection scanLock;
    juce::String scanStatusText, shownScanStatusText;
    juce::uint32 lastScanProgressTick = 0;
    juce::String pendingEditorToAdd, locationError, passResultText; // guarded by scanLock
    std::atomic<bool> addEditorBusy{ false };
    std::atomic<bool> passDone{ false };
    std::atomic<bool> leftRunning{ false };
    std::atomic<bool> editBridgeInstalled{ false };

    JUCE_DECLARE_NON_COPYABLE (PluginScanService)
};
} // namespace orvantide::app
