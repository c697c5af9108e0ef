#pragma once

#include "live/BridgeRecords.h"
#include "live/BridgeTransport.h"
#include "live/CommandResponse.h"
#include "live/DeviceLease.h"
#include "live/RuntimeStatus.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace orvantide::live
{
/** The bridge server: the command channel with Live's side (the control-surface script, the
    Max for Live device and the floating panels), one per main window.

    Every request, by TCP line or UDP datagram, reaches handleDatagram on the thread that
    received it ("Live bridge TCP", "Live bridge UDP" for the fast commands, "Live bridge
    requests" for the rest; see BridgeTransport). It is checked (protocol versions, the
    runtime identity tags, the runtime lifecycle id, lateness, the device lease) and then served
    here or handed to a handler the main window installed. Every reply carries the runtime
    block, so Live's side always sees which run of the program answered and how far it is.

    The handlers are set once, on the message thread, before start; they run on the serving
    thread and reach the message thread only by posting or hopping. Shared state is touched only
    under the session, status and info locks, each held for a copy or a store and never across
    a handler call. */
class LiveBridgeServer
{
public:
    static constexpr int defaultRequestPort = 47150;
    static constexpr int defaultReplyPort = 47151;
    static constexpr const char* runtimeIdentity = "orvantide.runtime";
    static constexpr const char* launcherIdentity = "orvantide.m4l.launcher";
    /** Above this size the request trace keeps its newer half. */
    static constexpr std::int64_t maxTraceBytes = 524288;
    /** The shortest time between two deliveries of refusals to the error handler. */
    static constexpr int reportIntervalMs = 1000;

    struct Options
    {
        int requestPort = defaultRequestPort;
        int replyPort = defaultReplyPort;
        BridgeLimits limits;
        /** Where the lines about result commands go; no trace when empty. */
        juce::File traceFile;
        /** The application's version text, reported in every reply. */
        juce::String helperVersion;
        /** How long a TELVA list command waits for its audio preparation. */
        int preparationTimeoutMs = 30000;
    };

    using SessionHandler = std::function<void (const bridge::CommandRequest&, const bridge::LiveSession&)>;
    /** What a reported problem says of the link: a port that could not be bound or a wait that
        Live never answered (connection), or one request that was refused while the link works (request). */
    enum class ErrorKind
    {
        connection,
        request
    };

    using ErrorHandler = std::function<void (const juce::String&, ErrorKind)>;
    using PingHandler = std::function<void()>;
    using PrepareHandler = std::function<bool (const bridge::CommandRequest&, juce::String&)>;
    using ActionHandler =
        std::function<bridge::CommandResponse (const bridge::CommandRequest&, const bridge::LiveSession&)>;
    using LeaseCheck = std::function<bool (const juce::String& lifecycleId, juce::String& error)>;
    using RejectHandler = std::function<void (const bridge::CommandRequest&, const juce::String&)>;

    LiveBridgeServer();
    explicit LiveBridgeServer (Options options);

    /** Stops the workers first. */
    ~LiveBridgeServer();

    //==============================================================================
    // Handlers, each set once before start. [message thread]

    void setSessionHandler (SessionHandler handler);
    void setErrorHandler (ErrorHandler handler);
    void setPingHandler (PingHandler handler);
    void setPrepareHandler (PrepareHandler handler);
    void setActionHandler (ActionHandler handler);
    void setLeaseCheck (LeaseCheck check);
    /** Used instead of the lease check for the result commands and "editCommitCheck". */
    void setResultLeaseCheck (LeaseCheck check);
    void setRejectHandler (RejectHandler handler);
    /** Called on the message thread once both bridge sockets are bound after a failure to bind
        was reported through the error handler. */
    void setListeningAgainHandler (std::function<void()> handler);

    //==============================================================================
    // Lifecycle. [message thread]

    /** Starts the workers with a new runtime lifecycle id ("helper-" and 32 hexadecimal digits);
        nothing when they are bound already. Always true: a port that cannot be bound is reported
        later through the error handler. */
    bool start();

    /** Stops the workers; queued requests are dropped without a reply. The connection reads
        "shuttingDown" while they stop, then "stopped". */
    void stop();

    /** Waits at most the time for the workers to bind or fail; true when both the UDP socket and
        the TCP listener are bound. [message thread] */
    bool waitUntilListening (int timeoutMs) const;

    bool isListening() const noexcept { return transport.isListening(); }
    /** Both the UDP socket and the TCP listener are bound. */
    bool isFullyListening() const noexcept { return transport.isUdpBound() && transport.isTcpListening(); }
    /** A port could not be bound and is not yet; the workers keep trying. */
    bool listenFailed() const noexcept { return transport.hasBindFailed(); }
    int requestPort() const noexcept { return transport.requestPort(); }
    int replyPort() const noexcept { return transport.replyPort(); }

    //==============================================================================
    // Requests. [serving thread]

    /** The one entry of every request: parses, checks and serves it, and gives the reply's JSON
        text with the request's reply port (0 when it named none or one outside 1024..65535). */
    BridgeReply handleDatagram (const juce::String& json);

    /** Serves a parsed request whose identity and lifecycle were checked. */
    bridge::CommandResponse handleCommand (const bridge::CommandRequest& request);

    /** Sets the runtime fields of a reply: identity tags, lifecycle id, protocol versions,
        revision, connection and module states, the KIVO bridge flags and the three texts. */
    void fillRuntimeBlock (bridge::CommandResponse& response) const;

    /** Stores the text as the last error and, unless shutting down, has the error handler
        called with it on the message thread. A connection problem is posted as it comes. A
        request's refusal that comes while one is on its way is counted and folded into it: one
        posted call at a time, at most every `reportIntervalMs`, delivers the four most frequent
        distinct texts, each once and followed by " (N times)" when N reports of it came, and
        "other requests (N times)" for the rest. [any thread] */
    void notifyError (const juce::String& text, ErrorKind kind);

    /** How many reports notifyError took since start, delivered or folded. */
    std::uint64_t reportCount() const;

    /** Posts the list to the session handler, unless shutting down. [any thread] */
    void notifySession (const bridge::CommandRequest& request, const bridge::LiveSession& list);

    /** Pushes one JSON text to the reply port. [any thread] */
    void sendBridgeDatagram (const juce::String& json) const;

    //==============================================================================
    // State the main window publishes and reads. [any thread]

    RuntimeStatus runtimeStatus() const;
    void resetRuntimeStatus (const juce::String& lifecycleId);
    juce::String helperLifecycleId() const;

    struct LiveInfo
    {
        juce::String liveVersion;
        bool liveTooOld = false;
        int editBridgesInSet = -1;
    };

    /** What the last "ping" said about Live. */
    LiveInfo liveInfo() const;
    juce::String deviceVersion() const;

    /** A copy of the TELVA list. */
    bridge::LiveSession currentSession() const;

    /** Delivers the outcome of the pending TELVA preparation: with ok the prepared list becomes
        current; without, what the main window says survived (the prepared list when it is of
        this session and holds a clip, else an empty list), and the text becomes the last error.
        Ignored unless id, cmd and sessionId name the pending preparation. Called once per
        preparation by the main window. [any thread] */
    void finishPreparation (const juce::String& id,
                            const CommandName& cmd,
                            const juce::String& sessionId,
                            const bridge::LiveSession& prepared,
                            bool ok,
                            const juce::String& text);

    /** Forgets the Guide and the Dub; the session id, the format and the extra Dubs stay.
        [any thread] */
    void clearGuideAndDub();

    juce::String lastErrorText() const;

    void setAlignIntegrationStatus (const juce::String& integrationId,
                                    const juce::String& integrationName,
                                    int discoveryState,
                                    bool ready,
                                    const juce::String& message);
    void setEditIntegrationStatus (const juce::String& integrationId,
                                   const juce::String& integrationName,
                                   int discoveryState,
                                   bool ready,
                                   const juce::String& message);
    /** Product 1 is KIVO, anything else TELVA. */
    void setPreferredIntegration (int product, const juce::String& integrationId);
    void setRuntimeConnection (RuntimeConnection connection);
    void setLeaseState (const LeaseSnapshot& snapshot, bool active, std::uint64_t ownerChanges);
    void setEditBridgeFlags (bool sessionActive, bool bridgeConnected, bool bridgeMissing);
    void setNextSteps (const juce::String& alignNextStep, const juce::String& editNextStep);
    void setUpdateAvailable (const juce::String& text);

private:
    /** The reply to a request too deeply nested to be read: that of text that does not parse. */
    juce::String unreadableReply() const;
    bridge::CommandResponse startResponse (const bridge::CommandRequest& request) const;
    bridge::CommandResponse refusal (const bridge::CommandRequest& request, const juce::String& error) const;
    bridge::CommandResponse servePing (const bridge::CommandRequest& request,
                                       bridge::CommandResponse response);
    bridge::CommandResponse callAction (const bridge::CommandRequest& request,
                                        const bridge::LiveSession& list,
                                        bridge::CommandResponse fallback);
    bridge::CommandResponse handleListCommand (const bridge::CommandRequest& request,
                                               bridge::CommandResponse response);
    bool checkLease (const bridge::CommandRequest& request, juce::String& message) const;
    void rejectResult (const bridge::CommandRequest& request, const juce::String& reason);
    void updateIntegration (bool edit,
                            const juce::String& integrationId,
                            const juce::String& integrationName,
                            int discoveryState,
                            bool ready,
                            const juce::String& message);
    void trace (const juce::String& text) const;
    /** [bridge worker threads] */
    void notifyListeningAgain();
    juce::String runtimeLifecycleId() const;

    Options options;

    mutable juce::CriticalSection sessionLock;
    bridge::LiveSession session;
    juce::String lastError;

    mutable std::mutex statusLock;
    RuntimeStatus status;

    std::atomic<bool> editSessionActive{ false }, editBridgeConnected{ false }, editBridgeMissing{ false };

    mutable juce::CriticalSection infoLock;
    juce::String updateAvailable, alignNextStep, editNextStep;
    juce::String liveVersionText, deviceVersionText;
    bool liveTooOld = false;
    int editBridgesInSet = -1;
    juce::String helperLifecycle;

    /** Signalled by finishPreparation and by stop; reset when a preparation starts. */
    juce::WaitableEvent preparationWake{ true };

    // The one TELVA preparation that may be pending, guarded by sessionLock.
    bool prepPending = false;
    bool prepDone = false;
    juce::String pendingId, pendingSessionId;
    BridgeCommand pendingCmd = BridgeCommand::unknown;
    bridge::LiveSession pendingSession;
    bridge::LiveSession resultSession;
    bool resultOk = false;
    juce::String resultMessage;

    /** Forgets the pending preparation; sessionLock held. */
    void clearPreparation();
    bridge::CommandResponse waitForPreparation (const bridge::CommandRequest& request,
                                                bridge::CommandResponse response);

    SessionHandler onSession;
    ErrorHandler onError;
    PingHandler onPing;
    PrepareHandler onPrepare;
    ActionHandler onAction;
    LeaseCheck leaseCheck;
    LeaseCheck resultLeaseCheck;
    RejectHandler rejectHandler;
    std::function<void()> onListeningAgain;

    /** The refusals on their way to the message thread, coalesced: whatever a local peer
        sends, at most one call is pending, and it is delivered at most every
        `reportIntervalMs`. Shared with the posted calls, which may outlive the server. */
    struct PendingCalls;
    std::shared_ptr<PendingCalls> pendingCalls;

    std::atomic<bool> shuttingDown{ false };
    BridgeTransport transport;

    JUCE_DECLARE_NON_COPYABLE (LiveBridgeServer)
};
} // namespace orvantide::live
