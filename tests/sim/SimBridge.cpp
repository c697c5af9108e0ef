#include "sim/SimBridge.h"

#include "platform/LoopbackSocket.h"

namespace orvsim
{
namespace request
{
    Bytes plain (const std::string& json) { return Bytes (json.begin(), json.end()); }

    Bytes oscString (const std::string& json, const std::string& address)
    {
        return osc::stringMessage (address, json);
    }

    Bytes oscIntegers (const std::string& json, const std::string& address)
    {
        return osc::integerMessage (address, json);
    }

    std::vector<Bytes> inParts (const std::string& json,
                                const std::string& command,
                                const std::string& partId,
                                std::size_t sliceChars,
                                const std::vector<int>& order)
    {
        std::vector<std::string> slices;

        for (std::size_t start = 0; start < json.size(); start += sliceChars)
            slices.push_back (json.substr (start, sliceChars));

        std::vector<int> indices = order;

        if (indices.empty())
            for (int i = 0; i < (int) slices.size(); ++i)
                indices.push_back (i);

        std::vector<Bytes> datagrams;

        for (const auto index : indices)
        {
            auto* part = new juce::DynamicObject();
            juce::var holder (part);
            part->setProperty ("cmd", "part");
            part->setProperty ("part", juce::String (partId));
            part->setProperty ("index", index);
            part->setProperty ("count", (int) slices.size());
            part->setProperty ("of", juce::String (command));
            part->setProperty ("data", juce::String::fromUTF8 (slices.at ((std::size_t) index).c_str()));
            datagrams.push_back (plain (juce::JSON::toString (holder, true).toStdString()));
        }

        return datagrams;
    }
} // namespace request

UdpEndpoint::UdpEndpoint (int port)
    : socket (std::make_unique<orvantide::platform::LoopbackUdpSocket>())
{
    if (socket->bindTo (port))
        receiver = std::thread ([this] { receiveLoop(); });
}

UdpEndpoint::~UdpEndpoint()
{
    stopping = true;

    if (receiver.joinable())
        receiver.join();
}

bool UdpEndpoint::isOpen() const { return socket->isOpen(); }

int UdpEndpoint::port() const { return socket->localPort(); }

bool UdpEndpoint::send (int toPort, const Bytes& datagram)
{
    return socket->sendTo (toPort, datagram.data(), datagram.size());
}

bool UdpEndpoint::sendAll (int toPort, const std::vector<Bytes>& datagrams)
{
    bool allSent = true;

    for (const auto& datagram : datagrams)
        allSent = send (toPort, datagram) && allSent;

    return allSent;
}

void UdpEndpoint::setDatagramHook (std::function<void (const Bytes&, int)> hook)
{
    const std::lock_guard<std::mutex> guard (lock);
    datagramHook = std::move (hook);
}

void UdpEndpoint::receiveLoop()
{
    Bytes buffer (65536);

    while (! stopping)
    {
        if (socket->waitUntilReadable (50) != orvantide::platform::SocketWait::ready)
            continue;

        const auto received = socket->receive (buffer.data(), (int) buffer.size());

        if (received.size > 0)
            takeDatagram (Bytes (buffer.begin(), buffer.begin() + received.size), received.senderPort);
    }
}

void UdpEndpoint::takeDatagram (const Bytes& datagram, int senderPort)
{
    std::function<void (const Bytes&, int)> hook;
    {
        const std::lock_guard<std::mutex> guard (lock);
        rawDatagrams.push_back (datagram);
        hook = datagramHook;
    }

    if (hook)
        hook (datagram, senderPort);

    const auto message = osc::decode (datagram);

    if (! message || message->address != "/r" || message->typeTags != "s"
        || message->strings[0].rfind ("j:", 0) != 0)
    {
        arrived.notify_all();
        return;
    }

    auto value = juce::JSON::fromString (juce::String::fromUTF8 (message->strings[0].c_str() + 2));
    const std::lock_guard<std::mutex> guard (lock);

    if (value.getProperty ("cmd", {}).toString() == "part" && value.hasProperty ("part"))
    {
        const auto partId = value["part"].toString().toStdString();
        auto& pieces = replyParts[partId];
        pieces[(int) value["index"]] = value["data"].toString();

        if ((int) pieces.size() == (int) value["count"])
        {
            juce::String joined;

            for (const auto& piece : pieces)
                joined += piece.second;

            replyParts.erase (partId);
            wholeMessages.push_back (juce::JSON::fromString (joined));
            taken.push_back (false);
        }
    }
    else
    {
        wholeMessages.push_back (value);
        taken.push_back (false);
    }

    arrived.notify_all();
}

std::optional<juce::var> UdpEndpoint::waitFor (const std::function<bool (const juce::var&)>& matches,
                                               Milliseconds timeLimit)
{
    std::unique_lock<std::mutex> guard (lock);
    std::optional<juce::var> found;

    arrived.wait_for (guard,
                      timeLimit,
                      [&]
                      {
                          for (std::size_t i = 0; i < wholeMessages.size(); ++i)
                          {
                              if (! taken[i] && matches (wholeMessages[i]))
                              {
                                  taken[i] = true;
                                  found = wholeMessages[i];
                                  return true;
                              }
                          }

                          return false;
                      });

    return found;
}

std::optional<juce::var> UdpEndpoint::waitForId (const juce::String& id, Milliseconds timeLimit)
{
    return waitFor ([&id] (const juce::var& message)
                    { return message.getProperty ("id", {}).toString() == id; },
                    timeLimit);
}

bool UdpEndpoint::staysQuiet (Milliseconds time)
{
    std::unique_lock<std::mutex> guard (lock);
    const auto countBefore = rawDatagrams.size();
    return ! arrived.wait_for (guard, time, [&] { return rawDatagrams.size() != countBefore; });
}

std::vector<Bytes> UdpEndpoint::datagrams() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return rawDatagrams;
}

std::vector<juce::var> UdpEndpoint::messages() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return wholeMessages;
}

TcpExchange tcpExchange (int port, const std::string& bytes, Milliseconds timeLimit)
{
    TcpExchange exchange;
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    auto connection = orvantide::platform::LoopbackTcpConnection::connectTo (port, (int) timeLimit.count());

    if (connection == nullptr)
        return exchange;

    exchange.connected = true;

    if (! bytes.empty() && ! connection->writeAll (bytes.data(), bytes.size(), (int) timeLimit.count()))
        return exchange;

    char chunk[4096];

    while (std::chrono::steady_clock::now() < deadline)
    {
        if (connection->waitUntilReadable (20) != orvantide::platform::SocketWait::ready)
            continue;

        const auto read = connection->read (chunk, (int) sizeof (chunk));

        if (read.status == orvantide::platform::LoopbackTcpConnection::ReadStatus::data)
            exchange.received.append (chunk, (std::size_t) read.size);
        else if (read.status != orvantide::platform::LoopbackTcpConnection::ReadStatus::nothingYet)
        {
            exchange.closedByServer = true;
            break;
        }
    }

    return exchange;
}

std::optional<std::string> tcpRequest (int port, const std::string& line, Milliseconds timeLimit)
{
    // Like Live's device: read the one reply line, then close first.
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    auto connection = orvantide::platform::LoopbackTcpConnection::connectTo (port, (int) timeLimit.count());
    const auto request = line + "\n";

    if (connection == nullptr
        || ! connection->writeAll (request.data(), request.size(), (int) timeLimit.count()))
        return std::nullopt;

    std::string received;
    char chunk[4096];

    while (std::chrono::steady_clock::now() < deadline)
    {
        if (const auto newline = received.find ('\n'); newline != std::string::npos)
            return received.substr (0, newline);

        if (connection->waitUntilReadable (20) != orvantide::platform::SocketWait::ready)
            continue;

        const auto read = connection->read (chunk, (int) sizeof (chunk));

        if (read.status == orvantide::platform::LoopbackTcpConnection::ReadStatus::data)
            received.append (chunk, (std::size_t) read.size);
        else if (read.status != orvantide::platform::LoopbackTcpConnection::ReadStatus::nothingYet)
            break;
    }

    if (const auto newline = received.find ('\n'); newline != std::string::npos)
        return received.substr (0, newline);

    return std::nullopt;
}

int findFreePort()
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        orvantide::platform::LoopbackTcpListener listener;

        if (! listener.listenOn (0))
            continue;

        orvantide::platform::LoopbackUdpSocket udp;

        if (udp.bindTo (listener.localPort()))
            return listener.localPort();
    }

    return 0;
}
} // namespace orvsim
