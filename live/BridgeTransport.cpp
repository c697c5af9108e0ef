#include "live/BridgeTransport.h"

#include "platform/LoopbackSocket.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace
{
    constexpr int readinessWaitMs = 250;
    constexpr int idleWaitMs = 500;
    constexpr int receiveBufferBytes = 4 * 1024 * 1024;
    constexpr int maxDatagramBytes = 65507;
    constexpr int tcpReadChunkBytes = 1024;
    /** After a reply, how long the peer may take to close its side before we close ours. */
    constexpr int tcpLingerMs = 250;

    /** Milliseconds of a clock that never jumps, for the age of messages in parts. */
    std::int64_t steadyNowMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    }

    bool isFastCommand (const juce::String& command)
    {
        return command == "panelEvent" || command == "ping" || command == "reportStatus" || command == "alignCancel";
    }

    juce::String secondsText (int milliseconds)
    {
        return milliseconds % 1000 == 0 ? juce::String (milliseconds / 1000) : juce::String (milliseconds / 1000.0, 1);
    }

    juce::String tooDeepText (int maxDepth, bool answered)
    {
        return "A message from Live was nested more than " + juce::String (maxDepth) + " levels deep and "
               + (answered ? "could not be read." : "was dropped.");
    }
}

void sendPacedDatagrams (orvantide::platform::LoopbackUdpSocket& socket, int port, const std::vector<Datagram>& datagrams)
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
/** "Live bridge TCP": one connection and one request line at a time; the connection is closed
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

        if (! listener.listenOn (transport.options.requestPort))
        {
            transport.bindFailed = true;
            transport.reportListenFailure ("TCP bridge could not listen on port " + juce::String (transport.options.requestPort) + ".");
            return;
        }

        transport.tcpListening = true;
        transport.listening = true;

        while (! threadShouldExit())
        {
            const auto wait = listener.waitForConnection (readinessWaitMs);

            if (wait == orvantide::platform::SocketWait::failed)
                break;

            if (wait == orvantide::platform::SocketWait::timedOut)
                continue;

            if (auto connection = listener.accept())
                serve (*connection);
        }
    }

private:
    /** Reads up to the first "\n", serves that line and writes its reply line. */
    void serve (orvantide::platform::LoopbackTcpConnection& connection)
    {
        const auto& limits = transport.options.limits;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + limits.tcpRequestDeadlineMs;
        std::string bytes;
        char chunk[tcpReadChunkBytes];

        while (! threadShouldExit())
        {
            const auto left = deadline - juce::Time::getMillisecondCounterHiRes();

            if (left <= 0)
            {
                transport.report ("A connection from Live sent no whole request within "
                                  + secondsText (limits.tcpRequestDeadlineMs)
                                  + " seconds and was closed.");
                return;
            }

            const auto wait = connection.waitUntilReadable (juce::jmin (readinessWaitMs, (int) std::ceil (left)));

            if (wait == orvantide::platform::SocketWait::failed)
                return;

            if (wait == orvantide::platform::SocketWait::timedOut)
                continue;

            const auto read = connection.read (chunk, (int) sizeof (chunk));

            if (read.status == orvantide::platform::LoopbackTcpConnection::ReadStatus::nothingYet)
                continue;

            if (read.status != orvantide::platform::LoopbackTcpConnection::ReadStatus::data)
                return;

            const auto scannedBefore = bytes.size();
            bytes.append (chunk, (size_t) read.size);

            if (const auto newline = bytes.find ('\n', scannedBefore); newline != std::string::npos)
            {
                if (newline > (size_t) limits.maxTcpLineBytes)
                    reportTooLong();
                else
                    answer (connection, decodeUtf8Text (bytes.data(), newline).trim());

                return;
            }

            if (bytes.size() > (size_t) limits.maxTcpLineBytes)
            {
                reportTooLong();
                return;
            }
        }
    }

    void answer (orvantide::platform::LoopbackTcpConnection& connection, const juce::String& line)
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
                    return;
            }

            const auto reply = tooDeep ? answerTooDeep() : transport.handlers.handleDatagram (line);
            const auto text = reply.json + "\n";

            if (! connection.writeAll (text.toRawUTF8(), text.getNumBytesAsUTF8(), transport.options.limits.tcpReplyDeadlineMs))
                return;
        }

        closeGracefully (connection);
    }

    /** Lets the peer close first: a side that closes first keeps the connection's address in
        TIME_WAIT for up to a minute, and on our side that would stop a restarted program from
        listening on the bridge port again. A peer that waits for our end gets it after a short
        wait. Whatever the peer still sends is read and dropped, since closing with unread data
        would reset the connection and could destroy the reply line before the peer read it. */
    void closeGracefully (orvantide::platform::LoopbackTcpConnection& connection)
    {
        if (drainUntilPeerCloses (connection, tcpLingerMs))
            return;

        connection.shutdownSending();
        drainUntilPeerCloses (connection, tcpLingerMs);
    }

    /** Reads and drops data until the peer closes (true) or the time is up (false). */
    static bool drainUntilPeerCloses (orvantide::platform::LoopbackTcpConnection& connection, int timeMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeMs;
        char discard[tcpReadChunkBytes];

        for (;;)
        {
            const auto left = deadline - juce::Time::getMillisecondCounterHiRes();

            if (left <= 0)
                return false;

            const auto wait = connection.waitUntilReadable ((int) std::ceil (left));

            if (wait == orvantide::platform::SocketWait::timedOut)
                return false;

            if (wait != orvantide::platform::SocketWait::ready)
                return true;

            const auto read = connection.read (discard, (int) sizeof (discard));

            if (read.status == orvantide::platform::LoopbackTcpConnection::ReadStatus::closed
                || read.status == orvantide::platform::LoopbackTcpConnection::ReadStatus::failed)
                return true;
        }
    }

    void reportTooLong()
    {
        transport.report ("A request from Live was longer than " + juce::String (transport.options.limits.maxTcpLineBytes)
                          + " bytes and was dropped.");
    }

    BridgeTransport& transport;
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
        const auto port = transport.options.requestPort;
        orvantide::platform::LoopbackUdpSocket boundSocket;

        if (! boundSocket.bindTo (port))
        {
            transport.bindFailed = true;
            transport.reportListenFailure ("UDP bridge could not bind port " + juce::String (port) + ".");
            return;
        }

        transport.udpBound = true;
        transport.listening = true;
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
            text = reassembleParts (partials, text, steadyNowMs(), error, limits.parts);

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

        if (isFastCommand (shape.topLevelCommand))
        {
            send (transport.handlers.handleDatagram (text), senderPort);
            return;
        }

        const auto command = shape.topLevelCommand;

        if (! requestThread.push ({ std::move (text), senderPort }, limits))
        {
            transport.report ("Orvantide had too many requests from Live waiting, so a request ("
                              + (command.isEmpty() ? juce::String ("without a command") : echoedText (command, maxEchoedIdChars)) + ") was dropped.");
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
    : BridgeTransport (std::move (handlersToUse), Options {})
{
}

BridgeTransport::BridgeTransport (Handlers handlersToUse, Options optionsToUse)
    : handlers (std::move (handlersToUse))
    , options (std::move (optionsToUse))
{
    if (! handlers.handleDatagram)
        handlers.handleDatagram = [] (const juce::String&) { return BridgeReply {}; };

    if (! handlers.notifyError)
        handlers.notifyError = [] (const juce::String&) {};

    if (! handlers.notifyListenFailure)
        handlers.notifyListenFailure = handlers.notifyError;
}

BridgeTransport::~BridgeTransport()
{
    stop();
}

void BridgeTransport::start()
{
    stop();
    bindFailed = false;
    tcpWorker = std::make_unique<TcpWorker> (*this);
    udpWorker = std::make_unique<UdpWorker> (*this);
    tcpWorker->startThread();
    udpWorker->startThread();
}

void BridgeTransport::stop()
{
    // Both are asked first, so that their readiness waits run out together.
    if (tcpWorker != nullptr)
        tcpWorker->signalThreadShouldExit();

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
    ::sendBridgeDatagram (json, options.replyPort);
}

void BridgeTransport::report (const juce::String& text) const
{
    handlers.notifyError (text);
}

void BridgeTransport::reportListenFailure (const juce::String& text) const
{
    handlers.notifyListenFailure (text);
}
