#pragma once

#include "live/BridgePushChannel.h"
#include "live/BridgeWire.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvantide::platform
{
class LoopbackUdpSocket;
}

namespace orvantide::live
{
/** What serving one request gives back: the reply's JSON text and the request's "replyPort"
    (0 when it named none). An empty text sends nothing. */
struct BridgeReply
{
    juce::String json;
    int replyPort = 0;
};

/** A request waiting for the request thread: its JSON text and the UDP source port it came from. */
struct QueuedRequest
{
    juce::String text;
    int senderPort = 0;
};

/** Bounds on what a peer can make the bridge hold or wait for. */
struct BridgeLimits
{
    /** The longest TCP request line, in bytes before its "\n". */
    int maxTcpLineBytes = 0x2000000;
    /** A TCP connection that has not delivered a whole line by then is closed. */
    int tcpRequestDeadlineMs = 10000;
    /** A TCP reply that the peer does not take within this time is abandoned. */
    int tcpReplyDeadlineMs = 10000;
    /** The most requests, and their characters, waiting for the request thread. */
    int maxQueuedRequests = 256;
    std::int64_t maxQueuedChars = 0x4000000;
    /** The deepest nesting of objects and arrays a request may have. */
    int maxJsonDepth = 64;
    PartLimits parts;
};

/** The command channel's transport with Live's side: a TCP listener and a UDP socket, both on
    127.0.0.1 and the request port (47150), and the replies as OSC "/r" datagrams to 127.0.0.1
    and the reply port (47151).

    Three threads serve requests: "Live bridge TCP" (one connection and one request line at a
    time), "Live bridge UDP" (reads datagrams, puts messages in parts together, answers the commands
    the command table puts on its lane itself: "panelEvent", "ping", "reportStatus" and
    "alignCancel") and
    "Live bridge requests" (every other UDP request, one at a time, in arrival order). Each hands
    a request to the handler on its own thread, so a long command never holds up the fast ones.

    A request reaches the handler only as text that nests no deeper than the limit; malformed
    and oversized input is dropped and reported, too deeply nested input is reported and
    answered through answerTooDeep, and none of it ever ends a thread. */
class BridgeTransport
{
public:
    static constexpr int defaultRequestPort = 47150;
    static constexpr int defaultReplyPort = 47151;
    /** A request's own "replyPort" below this is not used: a short request must not make the
        program send its longer reply to a system service's port. */
    static constexpr int lowestReplyPort = 1024;

    /** Where received requests and transport problems go. Both are called on the thread that
        received the request, up to three at once, and must be safe for that. */
    struct Handlers
    {
        /** Serves one request's JSON text and gives the reply. */
        std::function<BridgeReply (const juce::String& json)> handleDatagram;
        /** Takes a user-ready sentence about a request that could not be served. */
        std::function<void (const juce::String& text)> notifyError;
        /** Takes the sentence about a bridge port that could not be bound; notifyError takes it
            when this is unset. */
        std::function<void (const juce::String& text)> notifyListenFailure;
        /** Called once when both sockets are bound after a failure to bind was reported (the
            other program that held the port quit); may be unset. */
        std::function<void()> notifyListeningAgain;
        /** Gives the reply to a request that nests too deep to be read, which is then sent
            like any other; such a request is dropped without a reply when this is unset. */
        std::function<BridgeReply()> answerTooDeep;
    };

    struct Options
    {
        int requestPort = defaultRequestPort;
        int replyPort = defaultReplyPort;
        BridgeLimits limits;
    };

    explicit BridgeTransport (Handlers handlers);
    BridgeTransport (Handlers handlers, Options options);

    /** Stops the workers first. */
    ~BridgeTransport();

    /** Creates and starts the TCP and the UDP worker, replacing any earlier ones. The workers
        bind on their own threads and report a failure to bind through notifyListenFailure (UDP
        at once, TCP once it has lasted 2 s); both keep trying every 250 ms until they are bound
        or stopped, and notifyListeningAgain says when both are. [message thread] */
    void start();

    /** Asks the workers to exit and waits for them; queued requests are dropped without a
        reply. Takes at most the 250 ms readiness wait plus the request being served.
        [message thread] */
    void stop();

    /** True once a worker has bound its socket, until stop. */
    bool isListening() const noexcept { return listening; }
    /** True while a worker that reported a failure to bind has not bound its socket since (the
        other stays unbound, or that one is still trying). */
    bool hasBindFailed() const noexcept { return bindFailed; }
    bool isUdpBound() const noexcept { return udpBound; }
    bool isTcpListening() const noexcept { return tcpListening; }

    int requestPort() const noexcept { return options.requestPort; }
    int replyPort() const noexcept { return options.replyPort; }

    /** The port a reply goes to: the request's own "replyPort" when it lies in 1024..65535, else
        the reply port. */
    int replyPortFor (int requestedPort) const noexcept;

    /** Pushes one JSON text to the reply port, from the socket kept for pushes. [any thread] */
    void sendBridgeDatagram (const juce::String& json) const;

    class TcpWorker;
    class UdpWorker;

private:
    void report (const juce::String& text) const;
    void reportListenFailure (const juce::String& text);
    /** A worker bound its socket: once both are, a reported failure is over. [worker threads] */
    void noteBound();

    Handlers handlers;
    Options options;
    std::unique_ptr<TcpWorker> tcpWorker;
    std::unique_ptr<UdpWorker> udpWorker;
    std::atomic<bool> listening{ false };
    std::atomic<bool> bindFailed{ false };
    std::atomic<bool> udpBound{ false };
    std::atomic<bool> tcpListening{ false };
    std::atomic<bool> failureReported{ false };
    /** A push changes nothing a caller reads, so it is made from const methods too. */
    mutable BridgePushChannel pushChannel;
};

/** Sends the datagrams to 127.0.0.1 and the port in order, pausing 1 ms after every sixth when
    more remain, so that Live's side can keep up. A failed send does not stop the rest. */
void sendPacedDatagrams (orvantide::platform::LoopbackUdpSocket& socket,
                         int port,
                         const std::vector<Datagram>& datagrams);

/** One push on its own: frames one JSON text as "/r" datagrams and sends them, without pauses,
    from a fresh unbound socket to 127.0.0.1 and the port. Nothing for an empty text. The bridge's
    own pushes go through its BridgePushChannel instead. [any thread] */
void sendBridgeDatagram (const juce::String& json, int port = BridgeTransport::defaultReplyPort);
} // namespace orvantide::live
