// The track's device chain as Live's control-surface script answers "bridge_chains": which answers
// make a chain, the caps on what a peer may make the window hold, and the poll over a real
// loopback socket with a stand-in script on a port of this test.
#include "bridge-plugin/BridgeChainPoll.h"

#include "platform/LoopbackSocket.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvantide::bridge;
using orvantide::platform::LoopbackUdpSocket;

TEST (BridgeChainPoll, OnlyAnAnswerForOneTrackWithTheBridgeInItsChainMakesAChain)
{
    const auto three = parseBridgeChains (
        R"({"cmd":"bridge_chains","ok":true,"bridges":[{"index":1,"devices":["EQ Eight","KIVO Bridge","Reverb"]}]})");
    EXPECT_EQ (three.deviceNames, (std::vector<std::string>{ "EQ Eight", "KIVO Bridge", "Reverb" }));
    EXPECT_EQ (three.bridgeIndex, 1);

    // Devices are taken as text whatever their JSON type.
    const auto mixed = parseBridgeChains (
        R"({"cmd":"bridge_chains","ok":true,"bridges":[{"index":0,"devices":["KIVO Bridge",7]}]})");
    EXPECT_EQ (mixed.deviceNames, (std::vector<std::string>{ "KIVO Bridge", "7" }));

    const char* empties[] = {
        R"({"cmd":"bridge_chains","ok":true,"bridges":[{"index":0,"devices":["A"]},{"index":0,"devices":["B"]}]})",
        R"({"cmd":"bridge_chains","ok":true,"bridges":[{"index":0,"rack":true,"devices":["A","B"]}]})",
        R"({"cmd":"bridge_chains","ok":true,"bridges":[{"index":3,"devices":["A","B","C"]}]})",
        R"({"cmd":"bridge_chains","ok":true,"bridges":[{"index":-1,"devices":["A"]}]})",
        R"({"cmd":"bridge_chains","ok":true,"bridges":[{"devices":["A"]}]})",
        R"({"cmd":"bridge_chains","ok":true,"bridges":[{"index":0.5,"devices":["A"]}]})",
        R"({"cmd":"bridge_chains","ok":false,"bridges":[{"index":0,"devices":["A"]}]})",
        R"({"cmd":"bridge_chains","ok":"true","bridges":[{"index":0,"devices":["A"]}]})",
        R"({"cmd":"bridge_chains","ok":true,"bridges":[]})",
        R"({"cmd":"bridge_chains","ok":true})",
        R"({"cmd":"other","ok":true,"bridges":[{"index":0,"devices":["A"]}]})",
        R"({"cmd":"bridge_chains","ok":true,"bridges":[{"index":0,"devices":["A"]})",
        "",
        "not json",
    };

    for (const auto* answer : empties)
    {
        const auto chain = parseBridgeChains (answer);
        EXPECT_TRUE (chain.isEmpty()) << answer;
    }
}

TEST (BridgeChainPoll, DeviceCountNameLengthAndNestingAreCapped)
{
    const auto chainOf = [] (int count, const std::string& name)
    {
        std::string devices;
        for (int i = 0; i < count; ++i)
            devices += (i == 0 ? "\"" : ",\"") + name + "\"";
        return R"({"cmd":"bridge_chains","ok":true,"bridges":[{"index":0,"devices":[)" + devices + "]}]}";
    };

    EXPECT_EQ (parseBridgeChains (chainOf (64, "D")).deviceNames.size(), 64u);
    EXPECT_TRUE (parseBridgeChains (chainOf (65, "D")).isEmpty());

    const auto longName = parseBridgeChains (chainOf (1, std::string (5000, 'n')));
    ASSERT_EQ (longName.deviceNames.size(), 1u);
    EXPECT_EQ (longName.deviceNames[0].size(), (std::size_t) BridgeChainPoll::maxDeviceNameLength);

    // The cut counts characters, so a name of multi-byte characters stays valid UTF-8.
    std::string umlauts;
    for (int i = 0; i < 200; ++i)
        umlauts += "\xc3\xbc";
    const auto cut = parseBridgeChains (chainOf (1, umlauts));
    ASSERT_EQ (cut.deviceNames.size(), 1u);
    EXPECT_EQ (cut.deviceNames[0].size(), 2u * BridgeChainPoll::maxDeviceNameLength);

    // A deeply nested answer is refused before the parser sees it.
    const std::string deep = R"({"cmd":"bridge_chains","ok":true,"bridges":[{"index":0,"devices":["A"],"x":)"
                             + std::string (3000, '[') + std::string (3000, ']') + "}]}";
    EXPECT_TRUE (parseBridgeChains (deep).isEmpty());
    EXPECT_TRUE (parseBridgeChains (std::string (BridgeChainPoll::maxAnswerBytes + 1, ' ')).isEmpty());
}

namespace
{
/** Live's script as far as the poll meets it: a socket on the script's port. */
struct StandInScript
{
    StandInScript()
    {
        EXPECT_TRUE (socket.bindTo (0));
        port = socket.localPort();
    }

    /** The requests waiting, each checked to be the exact request datagram. */
    int takeRequests (int& replyPort)
    {
        int count = 0;
        char buffer[512];

        while (socket.waitUntilReadable (50) == orvantide::platform::SocketWait::ready)
        {
            const auto received = socket.receive (buffer, sizeof (buffer));
            if (received.size <= 0)
                break;
            EXPECT_EQ (std::string (buffer, (std::size_t) received.size),
                       std::string (BridgeChainPoll::request));
            EXPECT_TRUE (received.senderIsLocalHost);
            replyPort = received.senderPort;
            ++count;
        }

        return count;
    }

    LoopbackUdpSocket socket;
    int port = 0;
};

/** Polls at the one time given until the poll has taken the datagrams sent to it so far
    (taken + count), so that what a datagram changes, or leaves, is seen without waiting on time.
    The datagrams of 127.0.0.1 arrive within the 5 s limit. */
bool pollUntilTaken (BridgeChainPoll& poll, double nowMs, int count)
{
    const auto wanted = poll.datagramsTaken() + count;
    orvtest::waitUntil (
        [&]
        {
            poll.poll (nowMs);
            return poll.datagramsTaken() >= wanted;
        });
    return poll.datagramsTaken() == wanted;
}

const std::string threeDevices =
    R"({"cmd":"bridge_chains","ok":true,"bridges":[{"index":1,"devices":["EQ","KIVO Bridge","Reverb"]}]})";
} // namespace

TEST (BridgeChainPoll, AsksOnceASecondTakesTheScriptsAnswerOnlyAndForgetsItAfterThreeSeconds)
{
    StandInScript script;
    BridgeChainPoll poll (script.port);

    double now = 10000.0;
    poll.poll (now);
    int replyPort = 0;
    ASSERT_EQ (script.takeRequests (replyPort), 1);
    ASSERT_GT (replyPort, 0);

    // Not due again within the second.
    poll.poll (now + 500.0);
    EXPECT_EQ (script.takeRequests (replyPort), 0);

    // A datagram from another port of 127.0.0.1 is no answer of the script.
    LoopbackUdpSocket stranger;
    ASSERT_TRUE (stranger.bindTo (0));
    ASSERT_TRUE (stranger.sendTo (replyPort, threeDevices.data(), threeDevices.size()));
    ASSERT_TRUE (pollUntilTaken (poll, now + 600.0, 1));
    EXPECT_TRUE (poll.chain().isEmpty());

    ASSERT_TRUE (script.socket.sendTo (replyPort, threeDevices.data(), threeDevices.size()));
    ASSERT_TRUE (pollUntilTaken (poll, now + 900.0, 1));
    EXPECT_EQ (poll.chain().bridgeIndex, 1);
    EXPECT_EQ (poll.chain().deviceNames.size(), 3u);

    // Other datagrams from the script leave the chain as it is; a chains answer that makes no
    // chain empties it.
    const std::string other = R"({"cmd":"ping"})";
    ASSERT_TRUE (script.socket.sendTo (replyPort, other.data(), other.size()));
    ASSERT_TRUE (pollUntilTaken (poll, now + 1000.0, 1));
    EXPECT_EQ (poll.chain().bridgeIndex, 1);
    EXPECT_EQ (script.takeRequests (replyPort), 1);

    // The script goes quiet: the requests keep going out and the advice is gone after 3 s.
    for (double t = now + 2000.0; t <= now + 3900.0; t += 1000.0)
    {
        poll.poll (t);
        EXPECT_EQ (poll.chain().bridgeIndex, 1) << t;
        EXPECT_EQ (script.takeRequests (replyPort), 1) << t;
    }

    poll.poll (now + 3901.0);
    EXPECT_TRUE (poll.chain().isEmpty());

    const std::string refused =
        R"({"cmd":"bridge_chains","ok":true,"bridges":[{"index":0,"rack":true,"devices":["A"]}]})";
    ASSERT_TRUE (script.socket.sendTo (replyPort, threeDevices.data(), threeDevices.size()));
    ASSERT_TRUE (script.socket.sendTo (replyPort, refused.data(), refused.size()));
    ASSERT_TRUE (pollUntilTaken (poll, now + 4000.0, 2));
    EXPECT_TRUE (poll.chain().isEmpty());
}

TEST (BridgeChainPoll, TheScriptPortFollowsTheTestPortBase)
{
    // The test main moves the link ports of every suite (ORVANTIDE_TEST_PORT_BASE).
    const auto* base = std::getenv ("ORVANTIDE_TEST_PORT_BASE");
    ASSERT_NE (base, nullptr);
    EXPECT_EQ (BridgeChainPoll::scriptPortFromEnvironment(), std::atoi (base) + 5);
}
