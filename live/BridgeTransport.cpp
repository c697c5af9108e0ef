#include "live/BridgeTransport.h"

#include "live/BridgeCommand.h"
#include "platform/LoopbackSocket.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orvantide::live
{
namespace
{
    constexpr int readinessWaitMs = 250;
    constexpr int idleWaitMs = 500;
    constexpr int receiveBufferBytes = 4 * 1024 * 1024;
    constexpr int maxDatagramBytes = 65507;
    constexpr int tcpReadChunkBytes = 1024;
    /** After a reply, how long the peer may take to close its side before we close ours. */
    constexpr int tcpLingerMs = 250;
    /** The TCP connections read from at once, and the pause between two rounds over them. */
    constexpr int maxTcpConnections = 8;
    constexpr int maxAcceptsPerRound = 16;
    constexpr int tcpRoundPauseMs = 1;
    /** How often a TCP listener that cannot listen tries again, and after how long it says so. */
    constexpr int listenRetryMs = 250;
    constexpr int listenRetryReportMs = 2000;

    /** Milliseconds of a clock that never jumps, for the age of messages in parts. */
    std::int64_t steadyNowMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    }

    /** The command table says which commands the UDP thread answers itself. */
    bool isUdpThreadCommand (const juce::String& command)
    {
        return commandTraits (parseBridgeCommand (command)).lane == CommandLane::udpThread;
    }

    juce::String secondsText (int milliseconds)
    {
        return milliseconds % 1000 == 0 ? juce::String (milliseconds / 1000)
                                        : juce::String (milliseconds / 1000.0, 1);
    }

    juce::String tooDeepText (int maxDepth, bool answered)
    {
        return "A message from Live was nested more than " + juce::String (maxDepth) + " levels deep and "
               + (answered ? "could not be read." : "was dropped.");
    }
} // namespace

void sendPacedDatagrams (orvantide::platform::LoopbackUdpSocket& socket,
                         int port,
                         const std::vector<Datagram>& datagrams)
{
    for (size_t i = 0; i < datagrams.size(); ++i)
    {
        socket.sendTo (port, datagrams[i].data(), datagrams[i].size());

        if ((i + 1) % 6 == 0 && i + 1 < datagrams.size())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

void sendBridgeDatagram (const juce::String& json, int port)
{
    if (json.isEmpty())
        return;

    orvantide::platform::LoopbackUdpSocket socket;

    if (! socket.openForSending())
        return;

    for (const auto& datagram : buildReplyPackets (json))
        socket.sendTo (port, datagram.data(), datagram.size());
}

//==============================================================================
/** "Live bridge TCP": serves one request line per connection, one request at a time, while it
    reads from up to `maxTcpConnections` connections at once, so that a peer that connects and
    stays silent (or sends half a line) never holds up the next one. Each connection is closed
    after its reply. */
class BridgeTransport::TcpWorker : public juce::Thread
{
public:
    explicit TcpWorker (BridgeTransport& transportToServe)
        : juce::Thread ("Live bridge TCP")
        , transport (transportToServe)
    {
    }

    ~TcpWorker() override { stopThread (-1); }

    void run() override
    {
        orvantide::platform::LoopbackTcpListener listener;

        if (! listenWithRetries (listener))
            return;

        transport.tcpListening = true;
        transport.listening = true;
        transport.noteBound();

        while (! threadShouldExit())
        {
            // With connections open the wait is a short pause between rounds over them.
            const auto wait =
                listener.waitForConnection (clients.empty() ? readinessWaitMs : tcpRoundPauseMs);

            if (wait == orvantide::platform::SocketWait::failed)
                break;

            if (wait == orvantide::platform::SocketWait::ready)
                acceptWaiting (listener);

            serveRound();
        }

        clients.clear();
    }

private:
    enum class Phase
    {
        reading,       ///< waiting for the request line
        awaitingClose, ///< answered; the peer may close first
        closing,       ///< our side is shut; waiting for the peer's end
    };

    struct Client
    {
        std::unique_ptr<orvantide::platform::LoopbackTcpConnection> connection;
        std::string bytes;
        Phase phase = Phase::reading;
        double acceptedAtMs = 0;
        double deadlineMs = 0;
    };

    /** A port whose earlier connections still wait out their TIME_WAIT cannot be listened on for
        up to a few minutes; the worker tries again until it can, and reports the failure once
        when it has lasted `listenRetryReportMs`. False when asked to exit first. */
    bool listenWithRetries (orvantide::platform::LoopbackTcpListener& listener)
    {
        const auto port = transport.options.requestPort;
        const auto firstTry = juce::Time::getMillisecondCounterHiRes();
        bool reported = false;

        while (! listener.listenOn (port))
        {
            if (! reported && juce::Time::getMillisecondCounterHiRes() - firstTry >= listenRetryReportMs)
            {
                reported = true;
                transport.reportListenFailure ("TCP bridge could not listen on port " + juce::String (port)
                                               + ".");
            }

            if (wait (listenRetryMs) || threadShouldExit())
                return false;
        }

        return true;
    }

    void acceptWaiting (orvantide::platform::LoopbackTcpListener& listener)
    {
        for (int i = 0; i < maxAcceptsPerRound; ++i)
        {
            auto connection = listener.accept();

            if (connection == nullptr)
                return;

            if ((int) clients.size() >= maxTcpConnections)
                dropOneClient();

            Client client;
            client.connection = std::move (connection);
            client.acceptedAtMs = juce::Time::getMillisecondCounterHiRes();
            client.deadlineMs = client.acceptedAtMs + transport.options.limits.tcpRequestDeadlineMs;
            clients.push_back (std::move (client));
        }
    }

    /** Makes room for a new connection: one that was answered already, else the oldest. */
    void dropOneClient()
    {
        auto victim = std::find_if (
            clients.begin(), clients.end(), [] (const Client& c) { return c.phase != Phase::reading; });

        if (victim == clients.end())
            victim = std::min_element (clients.begin(),
                                       clients.end(),
                                       [] (const Client& a, const Client& b)
                                       { return a.acceptedAtMs < b.acceptedAtMs; });

        clients.erase (victim);
    }

    void serveRound()
    {
        for (size_t i = 0; i < clients.size() && ! threadShouldExit();)
        {
            if (serveClient (clients[i]))
                ++i;
            else
                clients.erase (clients.begin() + (std::ptrdiff_t) i);
        }
    }

    /** One step of one connection; false when it is done with and can be closed. */
    bool serveClient (Client& client)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (client.phase == Phase::reading)
            return readRequest (client, now);

        const bool peerClosed = drainUntilPeerCloses (*client.connection);

        if (peerClosed)
            return false;

        if (now < client.deadlineMs)
            return true;

        if (client.phase == Phase::closing)
            return false;

        client.connection->shutdownSending();
        client.phase = Phase::closing;
        client.deadlineMs = now + tcpLingerMs;
        return true;
    }

    /** Reads what is waiting; answers once the line is whole. */
    bool readRequest (Client& client, double now)
    {
        const auto& limits = transport.options.limits;
        char chunk[tcpReadChunkBytes];

        for (;;)
        {
            const auto read = client.connection->read (chunk, (int) sizeof (chunk));

            if (read.status == orvantide::platform::LoopbackTcpConnection::ReadStatus::nothingYet)
                break;

            if (read.status != orvantide::platform::LoopbackTcpConnection::ReadStatus::data)
                return false;

            const auto scannedBefore = client.bytes.size();
            client.bytes.append (chunk, (size_t) read.size);

            if (const auto newline = client.bytes.find ('\n', scannedBefore); newline != std::string::npos)
            {
                if (newline > (size_t) limits.maxTcpLineBytes)
                {
                    reportTooLong();
                    return false;
                }

                const auto line = decodeUtf8Text (client.bytes.data(), newline).trim();
                client.bytes = {};
                return answer (client, line);
            }

            if (client.bytes.size() > (size_t) limits.maxTcpLineBytes)
            {
                reportTooLong();
                return false;
            }
        }

        if (now >= client.deadlineMs)
        {
            transport.report ("A connection from Live sent no whole request within "
                              + secondsText (limits.tcpRequestDeadlineMs) + " seconds and was closed.");
            return false;
        }

        return true;
    }

    /** Serves the line and writes its reply line; then the peer may close first (a side that
        closes first keeps the connection's address in TIME_WAIT, and on our side that would
        stop a restarted program from listening on the bridge port for a while). */
    bool answer (Client& client, const juce::String& line)
    {
        if (line.isNotEmpty())
        {
            const auto maxDepth = transport.options.limits.maxJsonDepth;
            const bool tooDeep = inspectJson (line, maxDepth).tooDeep;
            const auto& answerTooDeep = transport.handlers.answerTooDeep;

            if (tooDeep)
            {
                transport.report (tooDeepText (maxDepth, answerTooDeep != nullptr));

                if (! answerTooDeep)
                    return false;
            }

            const auto reply = tooDeep ? answerTooDeep() : transport.handlers.handleDatagram (line);
            const auto text = reply.json + "\n";

            if (! client.connection->writeAll (
                    text.toRawUTF8(), text.getNumBytesAsUTF8(), transport.options.limits.tcpReplyDeadlineMs))
                return false;
        }

        client.phase = Phase::awaitingClose;
        client.deadlineMs = juce::Time::getMillisecondCounterHiRes() + tcpLingerMs;
        return true;
    }

    /** Reads and drops what the peer still sends, without waiting: closing with unread data
        would reset the connection and could destroy the reply line before the peer read it.
        True when the peer has closed. */
    static bool drainUntilPeerCloses (orvantide::platform::LoopbackTcpConnection& connection)
    {
        char discard[tcpReadChunkBytes];

        for (;;)
        {
            const auto read = connection.read (discard, (int) sizeof (discard));

            if (read.status == orvantide::platform::LoopbackTcpConnection::ReadStatus::nothingYet)
                return false;

            if (read.status != orvantide::platform::LoopbackTcpConnection::ReadStatus::data)
                return true;
        }
    }

    void reportTooLong()
    {
        transport.report ("A request from Live was longer than "
                          + juce::String (transport.options.limits.maxTcpLineBytes)
                          + " bytes and was dropped.");
    }

    BridgeTransport& transport;
    std::vector<Client> clients;
};

//==============================================================================
/** "Live bridge UDP": owns the bound UDP socket, reads datagrams, puts messages in parts
    together, serves the fast commands and queues the rest for its request thread. */
class BridgeTransport::UdpWorker : public juce::Thread
{
public:
    explicit UdpWorker (BridgeTransport& transportToServe)
        : juce::Thread ("Live bridge UDP")
        , transport (transportToServe)
        , requestThread (*this)
    {
    }

    /** Asks this thread and its request thread to end: a queued request that has not begun is
        never served once stop was asked for, however long the UDP thread's wait still runs. */
    void askToStop()
    {
        signalThreadShouldExit();
        notify();
        requestThread.signalThreadShouldExit();
        requestThread.wake();
    }

    ~UdpWorker() override
    {
        stopThread (-1);
        requestThread.clearQueue();
        requestThread.stopThread (-1);
    }

    void run() override
    {
        orvantide::platform::LoopbackUdpSocket boundSocket;

        if (! bindWithRetries (boundSocket))
            return;

        transport.udpBound = true;
        transport.listening = true;
        transport.noteBound();
        boundSocket.requestReceiveBuffer (receiveBufferBytes);
        std::vector<std::uint8_t> buffer ((size_t) maxDatagramBytes);

        {
            const std::lock_guard<std::mutex> lock (sendLock);
            socket = &boundSocket;
        }

        PartialMessages partials;

        while (! threadShouldExit())
        {
            const auto wait = boundSocket.waitUntilReadable (readinessWaitMs);

            if (wait == orvantide::platform::SocketWait::failed)
                break;

            dropStaleParts (partials);

            if (wait == orvantide::platform::SocketWait::timedOut)
                continue;

            // A failed read (such as the error an earlier send to a closed port leaves behind)
            // and an empty read are skipped: neither may end the loop.
            const auto received = boundSocket.receive (buffer.data(), (int) buffer.size());

            if (received.failed || received.size <= 0)
                continue;

            serveDatagram (buffer.data(), received.size, received.senderPort, partials);
        }

        requestThread.signalThreadShouldExit();
        requestThread.wake();
        requestThread.waitForThreadToExit (-1);

        const std::lock_guard<std::mutex> lock (sendLock);
        socket = nullptr;
    }

private:
    /** A port another program holds (another user's instance, or the one that is quitting) is
        reported at once; the worker tries again until it can bind, so that the program hears
        Live as soon as the port is free. False when asked to exit first. */
    bool bindWithRetries (orvantide::platform::LoopbackUdpSocket& socket)
    {
        const auto port = transport.options.requestPort;
        bool reported = false;

        while (! socket.bindTo (port))
        {
            if (! reported)
            {
                reported = true;
                transport.reportListenFailure ("UDP bridge could not bind port " + juce::String (port) + ".");
            }

            if (wait (listenRetryMs) || threadShouldExit())
                return false;
        }

        return true;
    }

    /** "Live bridge requests": serves queued requests one at a time, in arrival order. */
    class RequestThread : public juce::Thread
    {
    public:
        explicit RequestThread (UdpWorker& ownerToServe)
            : juce::Thread ("Live bridge requests")
            , owner (ownerToServe)
        {
        }

        ~RequestThread() override { stopThread (-1); }

        /** Adds a request at the back; false when the queue is full. [UDP thread] */
        bool push (QueuedRequest request, const BridgeLimits& limits)
        {
            const std::lock_guard<std::mutex> lock (queueLock);
            const auto chars = (std::int64_t) request.text.length();

            if ((int) queue.size() >= limits.maxQueuedRequests || queuedChars + chars > limits.maxQueuedChars)
                return false;

            queuedChars += chars;
            queue.push_back (std::move (request));
            return true;
        }

        void wake() { wakeEvent.signal(); }

        void clearQueue()
        {
            const std::lock_guard<std::mutex> lock (queueLock);
            queue.clear();
            queuedChars = 0;
        }

        void run() override
        {
            while (! threadShouldExit())
            {
                if (auto request = pop())
                    owner.serveQueued (*request);
                else
                    wakeEvent.wait (idleWaitMs);
            }
        }

    private:
        std::optional<QueuedRequest> pop()
        {
            const std::lock_guard<std::mutex> lock (queueLock);

            if (queue.empty())
                return std::nullopt;

            auto request = std::move (queue.front());
            queue.pop_front();
            queuedChars -= (std::int64_t) request.text.length();
            return request;
        }

        UdpWorker& owner;
        std::mutex queueLock;
        std::deque<QueuedRequest> queue;
        std::int64_t queuedChars = 0;
        juce::WaitableEvent wakeEvent;
    };

    /** Messages in parts give up their places on time even while no part arrives. */
    void dropStaleParts (PartialMessages& partials)
    {
        juce::String error;
        dropExpiredParts (partials, steadyNowMs(), transport.options.limits.parts.maxAgeMs, error);

        if (error.isNotEmpty())
            transport.report ("A message from Live did not arrive whole: " + error + ".");
    }

    void serveDatagram (const std::uint8_t* data, int size, int senderPort, PartialMessages& partials)
    {
        const auto& limits = transport.options.limits;
        auto text = extractPacketJson (data, size);

        if (text.isEmpty())
        {
            transport.report ("UDP packet had no JSON (" + juce::String (size) + " bytes).");
            return;
        }

        if (isPartMessage (text))
        {
            juce::String error;
            text = reassembleParts (partials, text, steadyNowMs(), error, limits.parts, senderPort);

            if (error.isNotEmpty())
                transport.report ("A message from Live did not arrive whole: " + error + ".");

            if (text.isEmpty())
                return;
        }

        const auto shape = inspectJson (text, limits.maxJsonDepth);

        if (shape.tooDeep)
        {
            const auto& answerTooDeep = transport.handlers.answerTooDeep;
            transport.report (tooDeepText (limits.maxJsonDepth, answerTooDeep != nullptr));

            if (answerTooDeep)
                send (answerTooDeep(), senderPort);

            return;
        }

        if (isUdpThreadCommand (shape.topLevelCommand))
        {
            send (transport.handlers.handleDatagram (text), senderPort);
            return;
        }

        const auto command = shape.topLevelCommand;

        if (! requestThread.push ({ std::move (text), senderPort }, limits))
        {
            transport.report ("Orvantide had too many requests from Live waiting, so a request ("
                              + (command.isEmpty() ? juce::String ("without a command")
                                                   : echoedText (command, maxEchoedIdChars))
                              + ") was dropped.");
            return;
        }

        // Once stop was asked for, the request thread is not started again (starting would
        // take back its request to end).
        if (! requestThread.isThreadRunning() && ! threadShouldExit())
            requestThread.startThread();

        requestThread.wake();
    }

    /** [request thread] */
    void serveQueued (const QueuedRequest& request)
    {
        send (transport.handlers.handleDatagram (request.text), request.senderPort);
    }

    /** Sends one reply to its reply port and, when the request came from another port, there
        too. The datagrams of one reply never interleave with another's. A reply made after the
        socket has gone is dropped. [UDP thread, request thread] */
    void send (const BridgeReply& reply, int senderPort)
    {
        const auto datagrams = buildReplyPackets (reply.json);

        if (datagrams.empty())
            return;

        const auto replyPort = transport.replyPortFor (reply.replyPort);
        const std::lock_guard<std::mutex> lock (sendLock);

        if (socket == nullptr)
            return;

        sendPacedDatagrams (*socket, replyPort, datagrams);

        if (senderPort > 0 && senderPort != replyPort)
            sendPacedDatagrams (*socket, senderPort, datagrams);
    }

    BridgeTransport& transport;
    std::mutex sendLock;
    orvantide::platform::LoopbackUdpSocket* socket = nullptr;
    RequestThread requestThread;
};

//==============================================================================
BridgeTransport::BridgeTransport (Handlers handlersToUse)
    : BridgeTransport (std::move (handlersToUse), Options{})
{
}

BridgeTransport::BridgeTransport (Handlers handlersToUse, Options optionsToUse)
    : handlers (std::move (handlersToUse))
    , options (std::move (optionsToUse))
{
    if (! handlers.handleDatagram)
        handlers.handleDatagram = [] (const juce::String&) { return BridgeReply{}; };

    if (! handlers.notifyError)
        handlers.notifyError = [] (const juce::String&) {};

    if (! handlers.notifyListenFailure)
        handlers.notifyListenFailure = handlers.notifyError;
}

BridgeTransport::~BridgeTransport() { stop(); }

void BridgeTransport::start()
{
    stop();
    bindFailed = false;
    failureReported = false;
    tcpWorker = std::make_unique<TcpWorker> (*this);
    udpWorker = std::make_unique<UdpWorker> (*this);
    tcpWorker->startThread();
    udpWorker->startThread();
}

void BridgeTransport::stop()
{
    // Both are asked first, so that their readiness waits run out together; a worker that is
    // waiting to try its bind again is woken.
    if (tcpWorker != nullptr)
    {
        tcpWorker->signalThreadShouldExit();
        tcpWorker->notify();
    }

    if (udpWorker != nullptr)
        udpWorker->askToStop();

    if (tcpWorker != nullptr)
    {
        tcpWorker->waitForThreadToExit (-1);
        tcpWorker.reset();
    }

    if (udpWorker != nullptr)
    {
        udpWorker->waitForThreadToExit (-1);
        udpWorker.reset();
    }

    listening = false;
    udpBound = false;
    tcpListening = false;
}

int BridgeTransport::replyPortFor (int requestedPort) const noexcept
{
    return requestedPort >= lowestReplyPort && requestedPort <= 65535 ? requestedPort : options.replyPort;
}

void BridgeTransport::sendBridgeDatagram (const juce::String& json) const
{
    pushChannel.push (json, options.replyPort);
}

void BridgeTransport::report (const juce::String& text) const { handlers.notifyError (text); }

void BridgeTransport::reportListenFailure (const juce::String& text)
{
    bindFailed = true;
    failureReported = true;
    handlers.notifyListenFailure (text);
}

void BridgeTransport::noteBound()
{
    if (! udpBound || ! tcpListening)
        return;

    bindFailed = false;

    if (failureReported.exchange (false) && handlers.notifyListeningAgain)
        handlers.notifyListeningAgain();
}
} // namespace orvantide::live
