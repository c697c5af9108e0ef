/*
 * Runs a real bridge server, device lease and script link against simulated peers for 40 rounds
 * and checks that valid traffic still gets through. Each round sends junk to the UDP, TCP and
 * lease ports first, then needs an accepted heartbeat, a UDP reply, a TCP reply and a script ping
 * before the next begins. The fixture owns the servers and sockets, and the device must claim the
 * lease before its requests can count as the owner's. At the end the lease, the number of
 * delivered reports and the growth in memory are held to limits.
 */
#include "live/DeviceLease.h"
#include "live/LiveBridgeServer.h"
#include "live/LiveScriptLink.h"
#include "live/LiveSideFolders.h"
#include "platform/LoopbackSocket.h"
#include "sim/SimLease.h"
#include "sim/SimScript.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::live;

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <psapi.h>
#else
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime defines this function, so the declaration has to stay inside the
// guard; other builds have nothing to link it to.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// A bounded soak of the program's local ports: hostile traffic of every kind a local process
// can send, mixed with the device's own requests, each of which must be answered.

using namespace std::chrono_literals;

namespace
{
/** The process's resident memory in bytes (0 when the system does not say). Under
    AddressSanitizer, which keeps freed blocks in its quarantine and a shadow of all memory, the
    bytes its allocator has handed out and not yet got back. */
std::int64_t residentBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return (std::int64_t) __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    // Windows reads cb to learn which size of structure it was given, so it must be set before the
    // call.
    counters.cb = sizeof (counters);
    return ::GetProcessMemoryInfo (::GetCurrentProcess(), &counters, sizeof (counters))
               ? (std::int64_t) counters.WorkingSetSize
               : 0;
#else
    // statm gives the total size and then the resident size, both in pages: 5000 resident pages of
    // 4096 bytes make 20480000 bytes. A file that cannot be opened or read leaves 0, which makes
    // the test skip its memory check.
    long pages = 0, resident = 0;
    if (auto* file = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (file);
    }
    return (std::int64_t) resident * (std::int64_t)::sysconf (_SC_PAGESIZE);
#endif
}

orvsim::Bytes randomBytes (juce::Random& random, int maxSize)
{
    // nextInt (maxSize) gives 0 to maxSize - 1, so the added 1 makes the size 1 to maxSize and no
    // datagram is empty.
    orvsim::Bytes bytes ((size_t) (1 + random.nextInt (maxSize)));
    for (auto& byte : bytes)
        byte = (std::uint8_t) random.nextInt (256);
    return bytes;
}

std::string withIdentity (const std::string& json, const char* runtimeId)
{
    // The text must be a JSON object, since getDynamicObject() returns null for anything else. An
    // existing runtimeId is replaced and the other keys stay.
    auto value = juce::JSON::parse (juce::String (json));
    value.getDynamicObject()->setProperty ("runtimeId", runtimeId);
    return juce::JSON::toString (value, true).toStdString();
}

constexpr const char* owner = "soak-device";
constexpr int rounds = 40;

class BridgeSoak : public ::testing::Test
{
protected:
    BridgeSoak()
    {
        LiveBridgeServer::Options options;
        options.requestPort = orvsim::findFreePort();
        options.replyPort = replies.port();
        // The sizes in tcpJunk are chosen around this limit: its 70000 bytes pass it, while its
        // 3001-byte deep line stays under it and tests nesting alone.
        options.limits.maxTcpLineBytes = 65536;
        options.limits.tcpRequestDeadlineMs = 1000;
        requestPort = options.requestPort;
        server = std::make_unique<LiveBridgeServer> (options);

        DeviceLease::Options leaseOptions;
        // Port 0 lets the system choose, so the real number has to be read from boundPort() after
        // the start.
        leaseOptions.port = 0;
        lease = std::make_unique<DeviceLease> (leaseOptions);
        // The server calls into the lease through this lambda. lease is declared before server and
        // is therefore destroyed after it; swapping the two members would break that.
        server->setLeaseCheck ([this] (const juce::String& id, juce::String& error)
                               { return lease->validate (id, error); });
        // The counter is a plain int, so the handler has to run on the thread that reads it, here
        // the one that runs the message loop.
        server->setErrorHandler ([this] (const juce::String&, LiveBridgeServer::ErrorKind)
                                 { ++reportsDelivered; });
        server->setActionHandler (
            [] (const orvantide::bridge::CommandRequest&, const orvantide::bridge::LiveSession&)
            {
                orvantide::bridge::CommandResponse response;
                response.ok = true;
                return response;
            });

        orvantide::live::LiveScriptLink::Options linkOptions;
        linkOptions.port = script.port();
        linkOptions.shippedScriptFolder = folders.homeFolder().getChildFile ("shipped");
        link = std::make_unique<orvantide::live::LiveScriptLink> (linkOptions);

        // Both start only after the lease check and the handlers are set, so no early request can
        // meet a server without them.
        lease->start();
        server->start();
    }

    ~BridgeSoak() override
    {
        // The server stops first because its check uses the lease. Messages already posted are
        // then run while the members still exist, since the handlers capture this fixture.
        server->stop();
        lease->stop();
        orvtest::runPostedMessages();
    }

    /** Junk of every kind at the bridge's UDP port, from the flooder's socket. */
    void udpJunk (juce::Random& random, const std::string& runId)
    {
        // A well-formed request to start from: the copy sent below differs in its runtimeId alone,
        // so nothing else can be the reason to refuse it.
        const auto valid = orvsim::deviceRequestText ("getSession", "junk", runId, owner);
        flooder.send (requestPort, randomBytes (random, 400));
        flooder.send (requestPort, orvsim::request::plain ("{\"v\":1,\"cmd\":"));
        flooder.send (requestPort, orvsim::request::plain (std::string (5000, '[')));
        flooder.send (
            requestPort,
            orvsim::request::plain (R"({"v":1,"cmd":"ping","id":")" + std::string (60000, 'i') + "\"}"));
        flooder.send (requestPort, orvsim::request::plain (withIdentity (valid, "someone.else")));
        flooder.send (requestPort,
                      orvsim::request::plain (
                          orvsim::deviceRequestText ("getSession", "stranger", runId, "not-the-owner")));
        // Index 0 of 3 is the only piece sent, so the set stays unfinished even when a random id
        // comes up twice. Repeated rounds leave many such sets begun.
        flooder.send (requestPort,
                      orvsim::request::plain (R"({"cmd":"part","part":"p)"
                                              + std::to_string (random.nextInt (1000))
                                              + R"(","index":0,"count":3,"of":"setDubs","data":"x"})"));
        flooder.send (requestPort,
                      orvsim::request::plain (orvsim::deviceRequestText (
                          "ping", "j", "", owner, juce::JSON::parse (R"({"replyPort":1})"))));
    }

    /** Junk at the TCP listener: a silent connection, half a line, an oversized and a deep one. */
    void tcpJunk (std::vector<std::unique_ptr<orvantide::platform::LoopbackTcpConnection>>& held)
    {
        // The silent and the half-sent connection are both kept open, two a round. With all of
        // them connected, the sixth round makes 12 and the trimming at the end closes the oldest
        // two.
        if (auto silent = orvantide::platform::LoopbackTcpConnection::connectTo (requestPort, 1000))
            held.push_back (std::move (silent));

        if (auto half = orvantide::platform::LoopbackTcpConnection::connectTo (requestPort, 1000))
        {
            const std::string text = R"({"v":1,"cmd":"ping","id":"ha)";
            half->writeAll (text.data(), text.size(), 200);
            held.push_back (std::move (half));
        }

        if (auto big = orvantide::platform::LoopbackTcpConnection::connectTo (requestPort, 1000))
        {
            // No newline ends this text, so the line passes 65536 bytes before it is complete. The
            // connection is not held and closes at the end of the block.
            const std::string text (70000, 'x');
            big->writeAll (text.data(), text.size(), 200);
        }

        if (auto deep = orvantide::platform::LoopbackTcpConnection::connectTo (requestPort, 1000))
        {
            // The newline makes this a complete line, unlike the half line above, so it can go on
            // to be parsed.
            const auto text = std::string (3000, '{') + "\n";
            deep->writeAll (text.data(), text.size(), 200);
        }

        // Only the newest few stay held, as a peer that keeps coming back would.
        while (held.size() > 10)
            held.erase (held.begin());
    }

    /** Junk at the lease port: bytes, deep text, a stranger's identity and the owner's id
        from another socket. */
    void leaseJunk (juce::Random& random, int leasePort)
    {
        intruder.send (leasePort, randomBytes (random, 300));
        intruder.send (leasePort, orvsim::request::plain (std::string (4000, '[')));

        orvsim::LeaseRequest wrongIdentity;
        wrongIdentity.type = "claim";
        wrongIdentity.owner = "intruder";
        wrongIdentity.runtimeId = "someone.else";
        wrongIdentity.replyPort = intruder.port();
        intruder.send (leasePort, orvsim::request::plain (orvsim::leaseRequestText (wrongIdentity)));

        // This heartbeat uses the real owner's name but comes from the intruder's socket with a
        // hold time of 0. The device's own heartbeat later in the round and the owner checks at
        // the end show whether it disturbed the lease.
        orvsim::LeaseRequest stolen;
        stolen.type = "heartbeat";
        stolen.owner = owner;
        stolen.holdMs = 0;
        stolen.replyPort = intruder.port();
        intruder.send (leasePort, orvsim::request::plain (orvsim::leaseRequestText (stolen)));
    }

    // Members are destroyed in reverse order, so the link, the server and the lease are gone
    // before the script, sockets and folders they were set up with.
    orvtest::LiveSideFolders folders;
    orvsim::UdpEndpoint replies, flooder, intruder, liveSide;
    orvsim::SimScript script{ 0 };
    int requestPort = 0;
    int reportsDelivered = 0;
    std::unique_ptr<DeviceLease> lease;
    std::unique_ptr<LiveBridgeServer> server;
    std::unique_ptr<orvantide::live::LiveScriptLink> link;
};
} // namespace

TEST_F (BridgeSoak, EveryValidRequestIsAnsweredAndMemoryStaysBoundedUnderHostileTraffic)
{
    ASSERT_TRUE (server->waitUntilListening (5000));
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return lease->boundPort() != 0; }, 5s));
    const auto leasePort = lease->boundPort();
    const auto runId = server->helperLifecycleId().toStdString();

    // The claim must be answered before the rounds begin, because the server asks the lease about
    // the owner named in a request.
    orvsim::LeaseDevice device (owner, leasePort);
    ASSERT_TRUE (device.claim());
    ASSERT_TRUE (device.waitForAnswer (5s).has_value());

    // Whoever holds the script's port answers each ping with junk first: deep, oversized, a
    // wrong id and no JSON at all.
    int scriptRound = 0;
    // Four datagrams go out before the returned answer. For request 7 the second carries id 8, and
    // the third carries the right id but leaves 200 arrays open, so it is no valid JSON. The link
    // has to pass over them all and still find the answer within its time limit.
    script.setAnswer ("ping",
                      [&] (const juce::var& request)
                      {
                          const auto port = script.lastSenderPort();
                          script.sendFrom (port, std::string (60000, '['));
                          script.sendFrom (port,
                                           R"({"ok":true,"script":"orvantide","id":)"
                                               + std::to_string ((int) request["id"] + 1) + "}");
                          script.sendFrom (port,
                                           R"({"ok":true,"id":)" + request["id"].toString().toStdString()
                                               + R"(,"x":)" + std::string (200, '[') + "}");
                          script.sendFrom (port, "junk " + std::to_string (++scriptRound));
                          return juce::JSON::parse (
                              R"({"ok":true,"script":"orvantide","version":"1.2.0-br11"})");
                      });

    // The fixed seed makes the random bytes and part ids the same in each run, so a failure is
    // easier to repeat.
    juce::Random random (2026);
    std::vector<std::unique_ptr<orvantide::platform::LoopbackTcpConnection>> held;
    std::int64_t settledMemory = 0;
    int answered = 0;

    for (int round = 0; round < rounds; ++round)
    {
        udpJunk (random, runId);
        tcpJunk (held);
        leaseJunk (random, leasePort);

        ASSERT_TRUE (device.heartbeat (5000));
        const auto heartbeat = device.waitForAnswer (3s);
        ASSERT_TRUE (heartbeat.has_value()) << round;
        EXPECT_TRUE ((bool) (*heartbeat)["accepted"]) << round << ": the device keeps its lease";

        // The round number in the id keeps a late reply to an earlier round from being taken for
        // this one.
        const auto udpId = "udp-" + std::to_string (round);
        liveSide.send (
            requestPort,
            orvsim::request::oscString (orvsim::deviceRequestText ("getSession", udpId, runId, owner)));
        const auto udpReply = liveSide.waitForId (juce::String (udpId), 3s);
        ASSERT_TRUE (udpReply.has_value()) << udpId;
        EXPECT_TRUE ((bool) (*udpReply)["ok"]) << juce::JSON::toString (*udpReply);

        const auto tcpId = "tcp-" + std::to_string (round);
        const auto tcpReply = orvsim::tcpRequest (
            requestPort, orvsim::deviceRequestText ("getSession", tcpId, runId, owner), 3s);
        ASSERT_TRUE (tcpReply.has_value()) << tcpId;
        EXPECT_TRUE ((bool) juce::JSON::parse (juce::String::fromUTF8 (tcpReply->c_str()))["ok"])
            << *tcpReply;

        juce::var ping;
        ASSERT_TRUE (link->ping (&ping, 1000)) << round;
        EXPECT_EQ (ping["version"].toString(), "1.2.0-br11");

        // Counts the UDP reply, the TCP reply and the script ping; the heartbeat is left out. The
        // assertions above end the test on a missing answer, so this line is reached only after
        // all three.
        answered += 3;
        orvtest::runMessageLoopFor (5ms);

        // The baseline is taken in round 10, once early allocations and the held connections have
        // built up, so that the later comparison shows lasting growth rather than start-up.
        if (round == rounds / 4)
            settledMemory = residentBytes();
    }

    EXPECT_EQ (answered, 3 * rounds);
    EXPECT_EQ (lease->currentLease().owner, owner);
    // The device's first claim is the one change allowed; a second would mean the intruder had
    // held the lease in between, even if the owner is right again now.
    EXPECT_EQ (lease->currentLease().ownerChanges, 1u);

    // Thousands of refusals reached the message thread as a few coalesced calls.
    orvtest::runMessageLoopFor (300ms);
    // With 40 rounds, more than 200 reports must have been counted, yet fewer than 80 handler
    // calls may have been delivered. The first bound proves that the junk was noticed, the second
    // that reports are merged before they reach the handler.
    EXPECT_GT (server->reportCount(), (std::uint64_t) (5 * rounds));
    EXPECT_LT (reportsDelivered, rounds * 2);

    // A baseline of 0 means the system gave no figure, so there is nothing to compare. Otherwise
    // the 29 rounds after it may add less than 64 MiB.
    if (settledMemory > 0)
    {
        EXPECT_LT (residentBytes() - settledMemory, (std::int64_t) 64 * 1024 * 1024)
            << "memory stays bounded";
    }
}
