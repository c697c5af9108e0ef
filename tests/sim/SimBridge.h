#pragma once

#include "sim/SimOsc.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace orvantide::platform
{
class LoopbackUdpSocket;
}

namespace orvsim
{
using Milliseconds = std::chrono::milliseconds;

/** The ways Live's side sends one request to the bridge over UDP. */
namespace request
{
    /** The JSON text as the datagram's bytes. */
    Bytes plain (const std::string& json);

    /** The JSON text as the string argument of an OSC message. */
    Bytes oscString (const std::string& json, const std::string& address = "/x");

    /** The JSON text as one OSC integer argument per character. */
    Bytes oscIntegers (const std::string& json, const std::string& address = "/x");

    /** The JSON text cut into slices of `sliceChars` bytes, each sent as a plain
        {"cmd":"part", ...} datagram under the part id, in the order given (all in index order
        when `order` is empty; an index may repeat). */
    std::vector<Bytes> inParts (const std::string& json,
                                const std::string& command,
                                const std::string& partId,
                                std::size_t sliceChars,
                                const std::vector<int>& order = {});
} // namespace request

/** One UDP socket on 127.0.0.1 as Live's side has it: it sends requests (its port is their
    source port) and collects the "/r" replies and pushes that arrive on it, putting replies
    sent in parts together. A receive thread runs while the object lives. */
class UdpEndpoint
{
public:
    /** Binds to the port (0: any free port); check isOpen(). */
    explicit UdpEndpoint (int port = 0);
    ~UdpEndpoint();

    bool isOpen() const;
    int port() const;

    bool send (int toPort, const Bytes& datagram);
    bool sendAll (int toPort, const std::vector<Bytes>& datagrams);

    /** Waits for a whole reply or push that matches; the first match not taken before is
        taken. Nothing when none came in time. */
    std::optional<juce::var> waitFor (const std::function<bool (const juce::var&)>& matches,
                                      Milliseconds timeLimit);

    /** Waits for the reply whose "id" is the given one. */
    std::optional<juce::var> waitForId (const juce::String& id, Milliseconds timeLimit);

    /** True when no further datagram arrives for the given time. */
    bool staysQuiet (Milliseconds time);

    /** Every datagram received so far, as it arrived. */
    std::vector<Bytes> datagrams() const;

    /** Whole messages received so far (parts put together). */
    std::vector<juce::var> messages() const;

    /** Called on the receive thread with each raw datagram and its source port, before it
        is decoded; a later simulated channel answers requests with it. */
    void setDatagramHook (std::function<void (const Bytes&, int senderPort)> hook);

private:
    void receiveLoop();
    void takeDatagram (const Bytes& datagram, int senderPort);

    std::unique_ptr<orvantide::platform::LoopbackUdpSocket> socket;
    mutable std::mutex lock;
    std::condition_variable arrived;
    std::vector<Bytes> rawDatagrams;
    std::vector<juce::var> wholeMessages;
    std::vector<bool> taken;
    std::map<std::string, std::map<int, juce::String>> replyParts;
    std::function<void (const Bytes&, int)> datagramHook;
    std::atomic<bool> stopping{ false };
    std::thread receiver;
};

/** Sends one request line over TCP and gives the reply line (without its "\n"); nothing when
    the connection fails or no line came in time. */
std::optional<std::string> tcpRequest (int port, const std::string& line, Milliseconds timeLimit);

/** What a TCP peer sees: every byte until the server closes or the time is up, and whether
    it closed. */
struct TcpExchange
{
    bool connected = false;
    bool closedByServer = false;
    std::string received;
};

/** Sends the bytes exactly as given (no "\n" added) and reads until the server closes. */
TcpExchange tcpExchange (int port, const std::string& bytes, Milliseconds timeLimit);

/** A port free for both UDP and TCP on 127.0.0.1 at this moment. */
int findFreePort();
} // namespace orvsim
