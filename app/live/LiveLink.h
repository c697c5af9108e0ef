#pragma once

#include "app/status/DiagnosticsFeed.h"
#include "app/GuardedSteps.h"
#include "live/DeviceLease.h"
#include "live/LiveBridgeServer.h"
#include "live/LiveScriptLink.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvantide::app
{
/** The program's link with Live's side: the device lease, the bridge server and the
    control-surface script link, made on this run's ports; their start and stop steps in the
    order the main window runs them; the bridge's ping and error handling; and what the link
    remembers about the lease (its last owner, whether one ever held it) and about Live being
    seen. */
class LiveLink final
{
public:
    /** What the link tells its owner. [bridge threads] */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** The connection to Live was lost; `text` is the bridge's own. */
        virtual void liveConnectionLost (const juce::String& text) = 0;

        /** Live pinged; `firstPing` when it is the first since Live was last seen. */
        virtual void livePinged (bool firstPing) = 0;

        /** Every port of the link is bound now, after one could not be at first (another
            program held it and quit). [message thread] */
        virtual void linkListeningAgain() = 0;
    };

    LiveLink (const GuardedSteps& steps, DiagnosticsFeed& diagnostics, Owner& owner);

    /** Posted reports of the bridge and the lease that come later do nothing. */
    ~LiveLink();

    live::DeviceLease& lease() { return deviceLease; }
    const live::DeviceLease& lease() const { return deviceLease; }
    live::LiveBridgeServer& bridge() { return bridgeServer; }
    const live::LiveBridgeServer& bridge() const { return bridgeServer; }
    orvantide::live::LiveScriptLink& script() { return scriptLink; }

    /** The script link's waits and its watch interval (the product's unless a test run
        shortens them), set before Live's side sends anything. [message thread] */
    void useScriptLimits (const orvantide::live::LiveScriptLink::Limits& limits)
    {
        scriptLink.useLimits (limits);
    }

    //==============================================================================
    // Start steps, in order

    /** Installs the link's own bridge handlers, before the bridge starts: errors and pings
        reach bridgeErrorHandler and bridgePingHandler while the steps' owner is alive, and a
        request's lifecycle id is checked against the device lease. */
    void wireBridgeHandlers();

    /** The device lease, then the bridge server. A port either cannot bind is tried again
        until it can; once the last of them is bound the runtime log says so and the owner
        hears linkListeningAgain. */
    void startLeaseAndBridge();

    /** The run's first log lines: where the bridge listens (only once it really does; a
        port that cannot be bound reaches the runtime log through the bridge's error handler
        instead), and the control-surface script port. Waits up to 2,000 ms for the bind. */
    void logStartLines();

    /** Starts the script watch on this run's script port; the callback runs on the watch
        thread with each new status. */
    void startScriptWatch (std::function<void (orvantide::live::ScriptStatus)> onStatus);

    //==============================================================================
    // Stop steps, in order

    void closeScriptPort();
    void stopDeviceLease();
    void stopBridge();

    //==============================================================================
    // The bridge's handlers [bridge threads]

    /** A refused request only reaches the runtime log: Live got the refusal in its reply, and
        the link that carried it works. Any other error means the connection was lost: Live
        is no longer seen and the runtime connection reads "disconnected". */
    void bridgeErrorHandler (const juce::String& text, live::LiveBridgeServer::ErrorKind kind);

    /** A ping from Live: the script link notes the activity, the first ping since Live was
        last seen is logged, and the runtime connection reads "ready". */
    void bridgePingHandler();

    bool isLiveSeen() const { return liveSeen.load(); }
    void forgetLiveSeen() { liveSeen = false; }

    /** Tells Live's side when the update on offer changed (the version, or empty once none
        is pending); nothing when it did not. [message thread] */
    void pushUpdateState (const juce::String& available);

    /** Tells Live's side the next setup step of each product ("setupState") the first time
        and whenever either changed; the bridge reports the pair in every reply too. The pair
        is remembered before it is sent, so a lost push waits for the next change. */
    void pushNextSteps (const juce::String& alignNextStep, const juce::String& editNextStep);

    /** Tells Live's side which kind of TELVA engine is in use ("alignEngine"). */
    void pushAlignEngineState (bool builtInEngine);

    /** What the KIVO editor window's bar asks (0 Edited, 1 Original, 2 Apply), as an
        "editBarAction" push with its own action id ("eb-1", "eb-2", ...); an Apply is also
        noted in the runtime log. Any other action sends nothing. */
    void pushEditBarAction (int action);

    /** One track whose KIVO Bridge needs an update or was never heard since the clip opened. */
    struct BridgeTrack
    {
        int trackIndex = -1; ///< -1 for a single-track session
        juce::String trackName;
        bool otherRelease = false;
    };

    /** The tracks of the open KIVO session whose Bridge is not playing the edit
        ("editBridgeState"); an empty list sends nothing. */
    void pushEditBridgeState (const std::vector<BridgeTrack>& tracks);

    /** The KIVO Bridge went missing (false) or was restored (true) ("editBridgeState"). */
    void pushEditBridgePresence (bool connected);

    /** A transport request of the KIVO editor ("editTransport"): 0 play, 1 stop, 2 position,
        3 cycle range, 4 enable cycle; any other sends nothing. A move to position 0 exactly is
        a move to the clip's start: `clipStartSeconds` (when a session is open) replaces it
        and the push says "clipStart". */
    void pushEditTransport (int request, double a, double b, std::optional<double> clipStartSeconds);

    //==============================================================================
    // The lease as the link saw it [message thread]

    /** Whether the lease's owner changed since the last call, and whether it had one. */
    struct LeaseChange
    {
        bool changed = false;
        bool hadOwner = false;
    };

    LeaseChange noteLease (const live::LeaseSnapshot& lease);

    /** Live's device went away: the lease expired with no owner, after one held it. */
    bool leaseExpiredAfterUse() const;

    /** A device held the lease at some time since the link was made. */
    bool wasLeaseEverHeld() const { return leaseEverHeld.load(); }

private:
    /** A port that could not be bound is bound now. [message thread] */
    void bridgeListeningAgain();
    void leaseListeningAgain();
    void ownerHearsWhenAllAreBound();

    static live::DeviceLease::Options deviceLeaseOptions();
    static live::LiveBridgeServer::Options bridgeServerOptions();

    const GuardedSteps& steps;
    DiagnosticsFeed& diagnostics;
    Owner& owner;

    live::DeviceLease deviceLease{ deviceLeaseOptions() };
    live::LiveBridgeServer bridgeServer{ bridgeServerOptions() };
    orvantide::live::LiveScriptLink scriptLink;

    std::shared_ptr<std::atomic<bool>> linkAlive = std::make_shared<std::atomic<bool>> (true);
    /** The owner heard that every port is bound, since the last start. [message thread] */
    bool listeningAgainTold = false;
    std::atomic<bool> liveSeen{ false };
    std::atomic<bool> leaseEverHeld{ false };
    juce::String lastLeaseOwner;
    std::uint64_t lastOwnerChanges = 0;
    juce::String pushedUpdateAvailable;
    bool nextStepsPushed = false;
    juce::String pushedAlignNextStep, pushedEditNextStep;
    int editBarActionCounter = 0;

    /** The members every push begins with, in their order. */
    static juce::DynamicObject* newPush (const juce::String& command);
    void send (juce::DynamicObject* push);

    JUCE_DECLARE_NON_COPYABLE (LiveLink)
};
} // namespace orvantide::app
