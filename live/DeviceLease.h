#pragma once

#include "live/BridgeWire.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orvantide::platform
{
class LoopbackUdpSocket;
}

namespace orvantide::live
{
/** The stages of the lease, with the numbers its log and Live's side know. */
enum class LeaseStage : int
{
    waitingForClaim = 0,
    lossDetection = 1,
    reconnectGrace = 2,
    expired = 3
};

/** What the lease looks like at one moment (DeviceLease::currentLease). */
struct LeaseSnapshot
{
    juce::String owner;
    LeaseStage stage = LeaseStage::waitingForClaim;
    bool present = false;
    /** -1 when no heartbeat is recorded; else the seconds since the deadline, 0 while it is ahead. */
    double secondsPastDeadline = -1.0;
    std::uint64_t ownerChanges = 0;
};

/** The lease ran out and nobody holds it: the device that held it is gone. */
inline bool expiredWithNoOwner (const LeaseSnapshot& lease)
{
    return lease.stage == LeaseStage::expired && lease.owner.isEmpty();
}

/** The lease log: appends a line of the local date and time, a blank, the text and "\r\n". A
    line equal to the last one this log wrote is skipped; a log above `maxBytes` starts over.
    Each lease has its own, so one lease's last line never hides another's. [any thread] */
class LeaseLog
{
public:
    static constexpr std::int64_t maxBytes = 524288;

    /** Writes nothing when the file is none. */
    explicit LeaseLog (juce::File file);

    void write (const juce::String& text);

private:
    const juce::File file;
    std::mutex lock;
    juce::String lastLine;
};

/** The TELVA device lease: only one Orvantide device in Live may drive the program at a time.

    The device claims the lease and keeps it with heartbeats, JSON datagrams on UDP 127.0.0.1 and
    the lease port (47153); every packet is answered with an OSC "/align-lease-response" message.
    When the heartbeats stop, the lease goes through loss detection (3 s past the owner's last
    deadline) and reconnect grace (3 s) to expired; another device can take over only after the
    old lease has lapsed. A held lease belongs to the socket it was claimed from: a packet that
    names the owner from another port counts as another device's, and no reply but the owner's
    own names the owner. The bridge asks validate() before serving a request.

    Threads: the lease's own thread "TELVA device lease" reads the packets; the timer and start,
    stop and the posted re-arms run on the message thread; validate() runs on the bridge's
    threads. Every field is guarded by the lease's lock; callbacks are called outside it. */
class DeviceLease : private juce::Thread, private juce::Timer
{
public:
    static constexpr int defaultPort = 47153;
    static constexpr int defaultReplyPort = 47154;
    static constexpr int lapseSeconds = 3;
    static constexpr int maxHoldSeconds = 120;
    static constexpr std::int64_t maxLogBytes = LeaseLog::maxBytes;

    /** Steady-clock nanoseconds. */
    using Clock = std::function<std::int64_t()>;

    struct Options
    {
        int port = defaultPort;
        int replyPort = defaultReplyPort;
        /** The lease log; none when empty. */
        juce::File logFile;
        /** The clock the lease rules measure with; the steady clock when empty. Tests give their
            own to step through the stages without waiting. */
        Clock clock;
    };

    DeviceLease();
    explicit DeviceLease (Options options);

    /** Stops the lease when it still runs. [message thread] */
    ~DeviceLease() override;

    void setOnChange (std::function<void()> callback);
    void setOnMessage (std::function<void (const juce::String&)> callback);
    /** Called on the lease thread once the port is bound after a failure to bind it was
        reported through the message callback. */
    void setOnListening (std::function<void()> callback);

    /** Starts with no owner in stage 0, a new lease lifecycle id and the first timer tick in
        3 s; nothing when it runs already. Always true: a port that cannot be bound (another
        program holds it) is reported once through the message callback, and the lease thread
        tries again every 250 ms until it is bound or stopped. [message thread] */
    bool start();

    /** Sends the owner, when there is one, a last "released" reply, then stops the timer and the
        thread (within one 250 ms wait). The state stays as it was. [message thread] */
    void stop();

    /** The lease check of a bridge request that names this owner id: true when that device holds
        the lease. A request of the owner during reconnect grace revives the lease. On refusal
        the error text says what the user can do. [any thread] */
    bool validate (const juce::String& ownerId, juce::String& error);

    LeaseSnapshot currentLease() const;

    bool isRunning() const noexcept { return running; }

    /** The port the lease thread is bound to, 0 until then (or while it cannot bind). */
    int boundPort() const noexcept { return listeningPort; }

    /** The port could not be bound and is not yet. */
    bool hasBindFailed() const noexcept { return bindFailed; }

    juce::String leaseLifecycleId() const;

private:
    struct Outcome
    {
        bool allowed = false;
        juce::String message;
        bool ownerChanged = false;
        bool stageChanged = false;
    };

    /** A reply to send: the datagram and the port on 127.0.0.1. */
    struct Reply
    {
        Datagram datagram;
        int port = 0;
    };

    void run() override;
    void timerCallback() override;
    /** False when asked to stop before the port could be bound. [lease thread] */
    bool bindWithRetries (orvantide::platform::LoopbackUdpSocket& socket);
    std::function<void (const juce::String&)> messageCallback() const;

    /** One datagram from 127.0.0.1 and the sender port: the reply to send, or nothing when the
        packet is ignored. [lease thread] */
    std::optional<Reply> handlePacket (const void* data, int size, int senderPort);
    Outcome applyLease (const juce::String& owner, int senderPort, double holdSeconds, bool isHeartbeat);
    /** `senderPort` is that of the packet answered, 0 for the final reply to the owner. */
    Datagram buildReply (bool accepted,
                         bool rejected,
                         bool released,
                         const juce::String& owner,
                         const juce::String& message,
                         int senderPort) const;
    /** What a reply to the packet of that owner and port says of the current owner: the id only
        to the owner itself on the socket that holds the lease, to anyone else only that another
        device holds it. Lock held. */
    juce::String shownAuthoritativeOwner (const juce::String& requestOwner, int senderPort) const;
    void armTimer();
    void requestGraceTimerArm();
    void notifyChange();
    void writeLog (const juce::String& text);
    std::int64_t now() const;
    double secondsPastDeadlineLocked (std::int64_t nowNs) const;

    Options options;
    LeaseLog leaseLog;
    mutable juce::CriticalSection lock;
    juce::String owner;
    int stage = 0;
    bool present = false;
    bool heartbeatSeen = false;
    std::int64_t deadline = 0;
    std::int64_t graceStartedAt = 0;
    /** The UDP port on 127.0.0.1 the owner claimed the lease from; its packets count only from there. */
    int ownerSenderPort = 0;
    std::uint64_t ownerChanges = 0;
    int replyPort = defaultReplyPort;
    juce::String lifecycleId;
    std::int64_t startedAtMs = 0;
    std::function<void()> onChange;
    std::function<void (const juce::String&)> onMessage;
    std::function<void()> onListening;
    double nextInterval = 0.0;

    std::atomic<bool> running{ false };
    std::atomic<int> listeningPort{ 0 };
    std::atomic<bool> bindFailed{ false };
    std::shared_ptr<std::atomic<bool>> aliveToken = std::make_shared<std::atomic<bool>> (false);

    friend class DeviceLeaseTestAccess;

    JUCE_DECLARE_NON_COPYABLE (DeviceLease)
};

/** The JSON request a device sends on the lease port, for the simulated Live side and tests. */
juce::String
leaseRequestJson (const juce::String& type, const juce::String& owner, int replyPort, double holdMs = -1.0);
} // namespace orvantide::live
