#pragma once

#include "bridge-plugin/EditBridgeViewModel.h"
#include "platform/LoopbackSocket.h"

#include <string>
#include <string_view>

namespace orvantide::bridge
{
/** The device chain of a "bridge_chains" answer of Live's control-surface script: empty unless
    "ok" is true and "bridges" holds exactly one track that is no rack, with at most 64 devices
    and the Bridge's index among them. The names are display text from outside: each is cut to
    maxDeviceNameLength characters, and an answer nested deeper than a chain needs is refused
    unread. Pure. */
BridgeChainModel parseBridgeChains (std::string_view answer);

/** Asks Live's control-surface script once a second for the Bridge's device chain and keeps
    the last answer for 3 seconds. Only datagrams from 127.0.0.1 on the script's own port count;
    everything else is read and dropped. Never waits: the socket is read without blocking.
    [message thread] */
class BridgeChainPoll
{
public:
    static constexpr int maxDeviceNames = 64;
    static constexpr int maxDeviceNameLength = 120;
    static constexpr int maxAnswerBytes = 8192;
    static constexpr double requestIntervalMs = 1000.0;
    static constexpr double answerLifetimeMs = 3000.0;

    /** The exact request datagram. */
    static constexpr std::string_view request = R"({"cmd":"bridge_chains","id":0})";

    /** Polls the script on the given port of 127.0.0.1. */
    explicit BridgeChainPoll (int scriptPort);

    /** One tick at the given monotonic time: open the socket when needed, take the waiting
        answers, forget an old one, send the next request when it is due. */
    void poll (double nowMs);

    const BridgeChainModel& chain() const noexcept { return chainModel; }

    /** How many datagrams the poll has taken off its socket, answers or not: what a caller
        waits on to know that a datagram sent to the poll has been judged. */
    int datagramsTaken() const noexcept { return taken; }

    /** The script's port: 47155, or the test base + 5 when ORVANTIDE_TEST_PORT_BASE (1024 to
        65000) moves the local ports. */
    static int scriptPortFromEnvironment();

private:
    bool openSocket();
    void takeAnswers (double nowMs);

    const int scriptPort;
    platform::LoopbackUdpSocket socket;
    BridgeChainModel chainModel;
    double lastChainSend = 0.0;
    double lastChainReply = 0.0;
    int taken = 0;
};
} // namespace orvantide::bridge
