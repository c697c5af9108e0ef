#pragma once

#include "sim/SimBridge.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvsim
{
/** Live's side of the control-surface script channel: the program's script in Live as the
    program meets it on UDP (127.0.0.1, 47155 by default). Each request is one JSON datagram;
    the answer (the request's "id" copied in) goes back to the address and port it came from.

    By default it answers "ping" as the current script, "bridges_add" by adding every track,
    "undo_boundary" with "ok", and the tempo-map commands from the plan of setTempoMap (one
    tempo at 120 bpm when none is set); "tempo_map_cancel" is only recorded. A receive
    thread runs while the object lives. */
class SimScript
{
public:
    /** The version the real script of this program reports. */
    static constexpr const char* currentVersion = "1.2.0-br11";

    /** Binds to the port (0: any free port); check isOpen(). */
    explicit SimScript (int port = 47155);

    /** Ends the receive thread once it has answered the request it received last, then closes
        the socket: a request listed by requests() has had its answer sent by then. */
    ~SimScript();

    bool isOpen() const;
    int port() const;

    /** What "ping" reports. */
    void setIdentity (const std::string& scriptName, const std::string& version);

    /** Answers nothing at all while set. */
    void setSilent (bool silent);

    /** Waits this long before each answer. */
    void setAnswerDelay (Milliseconds delay);

    /** Replaces the answer to one command: the function gets the request and gives the reply
        object without "id" (added here), or a void value to stay silent. */
    void setAnswer (const std::string& command, std::function<juce::var (const juce::var& request)> answer);

    /** The map the tempo-map commands serve: `body` holds the keys of the finished reply
        (for example "entries", "method", "sources", "ms"); its "entries" are handed out in
        pages of `pageSize` (0: all at once), after `pollsBeforeDone` answers that say the
        job is still running. */
    void setTempoMap (const juce::var& body, int pageSize, int pollsBeforeDone);

    /** Every request received so far, in order (datagrams that are no JSON object as void). */
    std::vector<juce::var> requests() const;

    /** When each request arrived, in the order of requests(). */
    std::vector<std::chrono::steady_clock::time_point> arrivalTimes() const;

    /** The source port of the last request (the program's own socket). */
    int lastSenderPort() const;

    /** The commands of the requests received so far, in order. */
    std::vector<std::string> commands() const;

    /** Waits until a request with this command arrived that was not taken before. */
    std::optional<juce::var> waitForRequest (const std::string& command, Milliseconds timeLimit);

    /** Sends text from the script's port, as an unasked answer would come. */
    bool sendFrom (int toPort, const std::string& text);

private:
    void receiveLoop();
    void answer (const juce::var& request, int senderPort);
    juce::var defaultAnswer (const juce::var& request);
    juce::var tempoMapAnswer (const std::string& command, const juce::var& request);

    std::unique_ptr<orvantide::platform::LoopbackUdpSocket> socket;
    mutable std::mutex lock;
    std::condition_variable arrived;
    std::vector<juce::var> received;
    std::vector<bool> taken;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    int senderOfLast = 0;
    std::string scriptName{ "orvantide" }, version{ currentVersion };
    bool silent = false;
    Milliseconds delay{ 0 };
    std::map<std::string, std::function<juce::var (const juce::var&)>> answers;
    juce::var tempoBody;
    int pageSize = 0, pollsBeforeDone = 0, pollsSoFar = 0, jobsStarted = 0;
    std::atomic<bool> stopping{ false };
    std::thread receiver;
};

/** Live's Max for Live device as the program meets it on its message port (127.0.0.1, 47152
    by default): it only listens, and tells which panels it was asked to open. */
class SimDevice
{
public:
    explicit SimDevice (int port = 47152);

    bool isOpen() const { return endpoint.isOpen(); }
    int port() const { return endpoint.port(); }

    /** The panel names of the "/align-panel" messages received so far, in order. */
    std::vector<std::string> panelRequests() const;

    /** Waits until `count` panel requests arrived; true when they did in time. */
    bool waitForPanelRequests (std::size_t count, Milliseconds timeLimit) const;

    /** Every datagram received so far, as it arrived. */
    std::vector<Bytes> datagrams() const { return endpoint.datagrams(); }

private:
    mutable UdpEndpoint endpoint;
};
} // namespace orvsim
