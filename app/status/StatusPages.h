#pragma once

#include "app/status/DiagnosticsFeed.h"
#include "app/live/LiveLink.h"
#include "live/BridgeRecords.h"
#include "live/ScriptStatus.h"
#include "messages/StatusBoard.h"
#include "plugins/IntegrationRecord.h"
#include "ui/ActivityModel.h"
#include "ui/DiagnosticsModel.h"
#include "ui/IntegrationSnapshot.h"
#include "ui/OverviewModel.h"
#include "ui/UpdateStatusModel.h"
#include "ui/updates/UpdateChecker.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvantide::app
{
/** The main view's setters that the status pages use. The main window hands in the view
    (MainViewPages); tests record what arrives. [message thread] */
class StatusPagesView
{
public:
    virtual ~StatusPagesView() = default;

    virtual void setOverview (const ui::OverviewModel& model) = 0;
    virtual void setProblems (const ui::DiagnosticsModel& model) = 0;
    virtual void setAlignActivity (const ui::ActivityModel& model) = 0;
    virtual void setEditActivity (const ui::ActivityModel& model) = 0;
    /** An empty clip name clears the KIVO clip row. */
    virtual void
    setEditClipRow (const juce::String& clipName, const juce::String& detail, double seconds) = 0;
    /** state 1: Live is connected. */
    virtual void setLiveConnection (int state, const juce::String& text) = 0;
};

/** What the main view shows of the program's state: the setup snapshot every overview text is
    made from, the overview and the Troubleshooting page with its runtime facts, the one-time
    "setup-done.txt" marker, the TELVA and KIVO activity pages with their problem slots, the
    Live connection line and the two session summaries of the troubleshooting text, and the
    KIVO integration status that Live's side is told. Nothing is kept but what these need:
    the setup flag, TELVA's last activity model and the session's Guide and Dub flags.
    [message thread] */
class StatusPages final
{
public:
    /** An open KIVO session as the edit engine reports it (open false: none). */
    struct EditSessionFacts
    {
        bool open = false;
        juce::String clipName, trackName;
        juce::String editorIntegrationId, editorVersion;
        juce::String sessionId;
        juce::String lastActionMessage;
        bool allBridgesConnected = true; ///< every track's Bridge is heard (the engine's allBridgesPresent)
        bool engaged = false;
        bool bridgeNeedsUpdate = false;
        bool committed = false;
        bool reverted = false;
        bool unfinishedRecord = false;
        double lengthSeconds = 0.0;
    };

    /** The facts other owners of the window hold, gathered afresh for each refresh. A
        service that does not exist yet leaves its fields at these defaults. */
    struct WindowFacts
    {
        bool liveRunning = false;
        bool liveRegisteredForSets = false;
        std::vector<plugins::IntegrationRecord> integrations; ///< discovery's, in its order
        bool editBridgeInstalled = false;
        int unfinishedChanges = 0;
        bool bridgeBundleFound = false;
        bool bridgeHeard = false;
        bool bridgeNeedsUpdate = false;
        orvantide::live::ScriptStatus script;
        bool panelsAddBridges = true; ///< true without a panel host
        bool alignRecoveryUncertain = false;
        bool alignApplied = false, alignReverted = false;
        juce::String alignIntegrationId, alignIntegrationVersion; ///< the engine in use, or the saved default
        /** An aligner plug-in holds the Guide and Dubs while TELVA is idle, so its window may
            be opened from the TELVA page. */
        bool alignerEditorOffered = false;
        bool editEngineExists = false;
        std::optional<plugins::IntegrationRecord> chosenEditor;
        EditSessionFacts edit;
    };

    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual WindowFacts windowFacts() = 0;
        /** Whether the KIVO edit engine may start new sessions, told only while the engine
            exists. The engine keeps no such flag, so an owner may leave this as it is. */
        virtual void allowNewEditSessions (bool /*allowed*/) {}
    };

    StatusPages (orvantide::messages::StatusBoard& board,
                 LiveLink& link,
                 DiagnosticsFeed& diagnostics,
                 StatusPagesView& view,
                 Owner& owner,
                 juce::File settingsFolder);

    /** A fresh look at the setup and integration state. */
    ui::IntegrationSnapshot describeIntegrations();

    /** The overview, the Troubleshooting page, the marker of a finished setup, the next
        steps for Live's side and the tray's line. */
    void refreshSetupStatus();

    /** The TELVA activity page from the last connection model, with its problem slot. */
    void refreshAlignActivity();

    /** The KIVO activity page, its clip row, the KIVO session summary and its problem slot. */
    void refreshEditActivity();

    /** The Live connection line, TELVA's stage and session summary, then every page. Without
        a session the bridge's current one is read. */
    void updateLiveConnectionStatus (std::optional<bridge::LiveSession> session = {});

    /** The board's Live-connected flag (Live's device pinged since it was last lost; the tray
        follows it), then updateLiveConnectionStatus. */
    void showLiveConnection();

    /** A ping from Live: the board's Live-connected flag follows the link, as in
        showLiveConnection. Of a ping the pages show only whether Live is connected, what the
        device said of Live and of itself, and the runtime status's revision: when none of these
        changed since the pages last showed them, nothing else is done (pings come up to
        hundreds of times a second), else updateLiveConnectionStatus. */
    void showLivePing();

    /** The connection to Live was lost (`text` is the bridge's own): the connection status, and
        the "BRIDGE-CONNECTION" product problem with its runtime log line. */
    void liveConnectionLost (const juce::String& text);

    /** The TELVA device lease could not start (`text` says why): the status line and the
        "DEVICE-LEASE" product problem with its runtime log line. */
    void reportDeviceLeaseFailure (const juce::String& text);

    /** Tells the Live link which KIVO editor new sessions use and in what state it is. */
    void publishEditIntegrationStatus();

    bool isSetupDone() const { return setupDone; }

    /** A signature of an activity model: each row's two texts and number joined by "|" and
        ended by ";", then "blocked" when the model asks for attention, "|" and its headline.
        Two signatures differ when the product's state changed. */
    struct HoldRow
    {
        juce::String first, second;
        int number = 0;
    };
    static juce::String describeHoldState (const ui::ActivityModel& model,
                                           const std::vector<HoldRow>& extraRows = {});

    /** "Built-in (beta)" for the built-in TELVA engine, else the integration's name as
        discovery knows it, else the id. */
    static juce::String
    alignIntegrationDisplayName (const juce::String& integrationId,
                                 const std::vector<plugins::IntegrationRecord>& integrations);

    /** The Updates page's status from the update checker's: for an update on offer also its
        version, summary, whether notes exist and what it needs ("Needs ... or later and ...
        or later."). */
    static ui::UpdateStatusModel updateStatusModel (const orvantide::updates::UpdateStatus& status);

    static constexpr const char* setupDoneFileName = "setup-done.txt";
    static constexpr const char* builtInEngineId = "orvantide.engine.align";

private:
    /** What a ping may change of what the pages show. */
    struct PingFacts
    {
        bool connected = false;
        juce::String liveVersion, deviceVersion;
        bool liveTooOld = false;
        int editBridgesInSet = -1;
        std::string runtimeLifecycleId;
        std::uint64_t runtimeRevision = 0;

        bool operator== (const PingFacts&) const = default;
    };

    PingFacts pingFacts() const;
    ui::IntegrationSnapshot snapshotOf (const WindowFacts& facts) const;
    void showProblem (bool edit, ui::ActivityModel& model, const juce::String& signature);
    juce::String runtimeFacts() const;

    orvantide::messages::StatusBoard& board;
    LiveLink& link;
    DiagnosticsFeed& diagnostics;
    StatusPagesView& view;
    Owner& owner;
    juce::File settingsFolder;

    bool setupDone = false;
    ui::ActivityModel alignActivity;
    bool sessionHasGuide = false, sessionHasDub = false;
    juce::String guideName, dubName;
    /** As the last updateLiveConnectionStatus read them. */
    std::optional<PingFacts> shownPingFacts;

    JUCE_DECLARE_NON_COPYABLE (StatusPages)
};
} // namespace orvantide::app
