// The running program seen from Live's side: the built Orvantide is started with a home and a
// runtime folder of its own and its link ports moved (ORVANTIDE_TEST_PORT_BASE), and the
// simulated device claims the lease and talks to it over UDP and TCP. Every wait is bounded;
// the program is ended by its id.

#include "platform/ChildProcess.h"
#include "shared/ProductVersion.h"
#include "sim/SimLease.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace
{
const juce::String appRestarted = "Orvantide restarted just now. Nothing changed. Press the button again.";

bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

/** Ports for one run: the request port (UDP and TCP) free, the reply port held by the test. */
struct RunPorts
{
    int base = 0;
    std::unique_ptr<orvsim::UdpEndpoint> replies;
};

RunPorts choosePorts()
{
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        const auto base = orvsim::findFreePort();

        if (base <= 0 || base > 65000)
            continue;

        auto replies = std::make_unique<orvsim::UdpEndpoint> (base + 1);
        orvsim::UdpEndpoint leaseProbe (base + 3);

        if (replies->isOpen() && leaseProbe.isOpen())
            return { base, std::move (replies) };
    }

    return {};
}

/** The program, running with its own home and ports until the object goes. */
class RunningProgram
{
public:
    RunningProgram (const std::string& homeFolder, const std::string& runtimeFolder, int portBase)
        : home ("HOME", homeFolder)
        , config ("XDG_CONFIG_HOME", std::nullopt)
        , runtime ("XDG_RUNTIME_DIR", runtimeFolder)
        , ports ("ORVANTIDE_TEST_PORT_BASE", std::to_string (portBase))
    {
        started = child.start ({ ORV_PROGRAM_PATH }, {});
    }

    ~RunningProgram() { child.kill(); }

    /** Takes what the program printed, so that its pipe never fills. */
    void drain()
    {
        char buffer[4096];
        while (child.readOutput (buffer, sizeof (buffer)) > 0)
        {
        }
    }

    bool started = false;
    orvantide::platform::ChildProcess child;

private:
    orvtest::ScopedEnvironment home, config, runtime, ports;
};

juce::var replyOf (const std::optional<std::string>& line)
{
    return line ? juce::JSON::parse (juce::String::fromUTF8 (line->c_str())) : juce::var();
}
} // namespace

TEST (LiveProgram, AnswersTheDeviceAndKeepsOneDeviceAtATime)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the program needs a display (the tests run under Xvfb)";

    orvtest::TemporaryFolder folder;
    const juce::File root (folder.path());
    const auto homeFolder = root.getChildFile ("home");
    const auto runtimeFolder = root.getChildFile ("run");
    homeFolder.createDirectory();
    runtimeFolder.createDirectory();
    ::chmod (runtimeFolder.getFullPathName().toRawUTF8(), 0700);

    auto ports = choosePorts();
    ASSERT_GT (ports.base, 0);
    const int requestPort = ports.base, leasePort = ports.base + 3;

    RunningProgram program (homeFolder.getFullPathName().toStdString(),
                            runtimeFolder.getFullPathName().toStdString(),
                            ports.base);
    ASSERT_TRUE (program.started);

    // Device A claims the lease, once the program listens.
    orvsim::LeaseDevice deviceA ("device-a-0001", leasePort);
    std::optional<juce::var> claimed;

    for (int attempt = 0; attempt < 100 && ! claimed; ++attempt)
    {
        program.drain();
        deviceA.claim();
        claimed = deviceA.waitForAnswer (200ms);
    }

    ASSERT_TRUE (claimed.has_value()) << "the program's device lease never answered";
    EXPECT_TRUE ((bool) (*claimed)["accepted"]);
    deviceA.startRenewing (200ms, 1000);

    // A UDP ping is answered on the reply port and on its source port, with the runtime block.
    orvsim::UdpEndpoint liveSide;
    std::optional<juce::var> onReplyPort;

    for (int attempt = 0; attempt < 50 && ! onReplyPort; ++attempt)
    {
        liveSide.send (requestPort,
                       orvsim::request::oscString (orvsim::deviceRequestText (
                           "ping", "ping-" + std::to_string (attempt), "", deviceA.owner())));
        onReplyPort = ports.replies->waitFor (
            [] (const juce::var& reply) { return reply["cmd"].toString() == "ping"; }, 200ms);
    }

    ASSERT_TRUE (onReplyPort.has_value());
    const auto onSourcePort = liveSide.waitForId ((*onReplyPort)["id"].toString(), 5s);
    ASSERT_TRUE (onSourcePort.has_value());

    for (const auto& reply : { *onReplyPort, *onSourcePort })
    {
        EXPECT_TRUE ((bool) reply["ok"]);
        EXPECT_TRUE (std::regex_match (reply["runtimeLifecycleId"].toString().toStdString(),
                                       std::regex ("helper-[0-9a-f]{32}")))
            << reply["runtimeLifecycleId"].toString();
        EXPECT_EQ (reply["runtimeId"].toString(), "orvantide.runtime");
        EXPECT_EQ (reply["launcherId"].toString(), "orvantide.m4l.launcher");
        EXPECT_EQ ((int) reply["runtimeProtocolVersion"], 1);
        EXPECT_EQ (reply["runtimeConnection"].toString(), "ready");
        EXPECT_EQ (reply["recordModuleState"].toString(), "hidden");
        EXPECT_EQ (reply["helperVersion"].toString(), orvantide::shared::productVersion);
        EXPECT_TRUE (reply.hasProperty ("editBridgeMissing"));
    }

    const auto runId = (*onReplyPort)["runtimeLifecycleId"].toString().toStdString();
    const auto tcp = [requestPort] (const std::string& json)
    { return replyOf (orvsim::tcpRequest (requestPort, json, 5s)); };

    // A TCP request line gets one reply line, and the connection is closed after it.
    const auto exchange = orvsim::tcpExchange (
        requestPort, orvsim::deviceRequestText ("getSession", "t1", runId, deviceA.owner()) + "\n", 5s);
    EXPECT_TRUE (exchange.closedByServer);
    ASSERT_EQ (std::count (exchange.received.begin(), exchange.received.end(), '\n'), 1) << exchange.received;
    const auto session = juce::JSON::parse (juce::String::fromUTF8 (exchange.received.c_str()));
    EXPECT_TRUE ((bool) session["ok"]);
    EXPECT_EQ (session["id"].toString(), "t1");

    // Each refusal in the program's words.
    EXPECT_EQ (tcp (R"({"v":2,"id":"v2","cmd":"getSession"})")["error"].toString(),
               "Unsupported protocol version.");

    auto wrongIdentity = juce::JSON::parse (
        juce::String (orvsim::deviceRequestText ("commitResult", "w1", runId, deviceA.owner())));
    wrongIdentity.getDynamicObject()->setProperty ("launcherId", "someone.else");
    EXPECT_EQ (tcp (juce::JSON::toString (wrongIdentity, true).toStdString())["error"].toString(),
               "Unsupported runtime identity. Install the current Orvantide.amxd and runtime.");
    tcp (orvsim::deviceRequestText ("commitResult", "w2", runId, deviceA.owner()));

    const auto stale = tcp (orvsim::deviceRequestText (
        "getSession", "s1", "helper-00000000000000000000000000000000", deviceA.owner()));
    EXPECT_EQ (stale["error"].toString(), appRestarted);
    EXPECT_EQ (stale["runtimeLifecycleId"].toString().toStdString(), runId);

    EXPECT_EQ (tcp (orvsim::deviceRequestText ("foo", "u1", runId, deviceA.owner()))["error"].toString(),
               "Unknown command: foo");

    const auto withoutLease = tcp (orvsim::deviceRequestText ("getSession", "l1", runId, ""));
    EXPECT_EQ (withoutLease["state"].toString(), "lease-error");
    EXPECT_EQ (withoutLease["error"].toString(),
               "TELVA can't reach the Orvantide device in Live. Wait a moment, then try again. If this "
               "stays, add the device again.");

    const auto otherDevice = tcp (orvsim::deviceRequestText ("editOpenEditor", "l2", runId, "device-b-0002"));
    EXPECT_EQ (otherDevice["error"].toString(),
               "Another Orvantide device in Live is connected. Remove it, then add this one again.");

    // A second device is refused while the first holds the lease.
    orvsim::LeaseDevice deviceB ("device-b-0002", leasePort);
    deviceB.claim();
    const auto refused = deviceB.waitForAnswer (5s);
    ASSERT_TRUE (refused.has_value());
    EXPECT_TRUE ((bool) (*refused)["rejected"]);
    EXPECT_EQ ((*refused)["message"].toString(),
               "Another TELVA device currently owns Orvantide. Wait for its lease to lapse.");
    EXPECT_EQ ((*refused)["authoritativeOwner"].toString(), "another-device")
        << "the owner's id is never handed out";

    // Once device A's heartbeats stop, its lease lapses 3 s after its last deadline and passes on.
    deviceA.stopRenewing();
    const auto stoppedAt = std::chrono::steady_clock::now();
    std::optional<juce::var> taken;

    while (! taken && std::chrono::steady_clock::now() - stoppedAt < 15s)
    {
        program.drain();
        deviceB.claim();

        if (auto answer = deviceB.waitForAnswer (1s); answer && (bool) (*answer)["accepted"])
            taken = answer;
        else
            std::this_thread::sleep_for (200ms);
    }

    ASSERT_TRUE (taken.has_value());
    EXPECT_GE (std::chrono::steady_clock::now() - stoppedAt, 2500ms);
    EXPECT_EQ ((*taken)["message"].toString(),
               "TELVA device lease taken over after the former lease lapsed.");
    EXPECT_TRUE ((bool) tcp (orvsim::deviceRequestText ("getSession", "b1", runId, deviceB.owner()))["ok"]);
    EXPECT_EQ (
        tcp (orvsim::deviceRequestText ("getSession", "a1", runId, deviceA.owner()))["state"].toString(),
        "lease-error");

    // The logs are in the user's own diagnostics folder, for this user only.
    const auto diagnostics = homeFolder.getChildFile (".config/Orvantide/diagnostics");
    const auto leaseLog = diagnostics.getChildFile ("orvantide-lease.log");
    EXPECT_TRUE (leaseLog.loadFileAsString().contains ("packet claim owner=device-b-0002 rejected"))
        << leaseLog.getFullPathName();
    const auto trace = diagnostics.getChildFile ("align-p05-native-trace.log").loadFileAsString();
    EXPECT_FALSE (trace.contains ("id=w1")) << "a request of another identity is never traced";
    EXPECT_TRUE (trace.contains ("recv commitResult id=w2")) << trace;
    struct stat facts
    {
    };
    ASSERT_EQ (::stat (leaseLog.getFullPathName().toRawUTF8(), &facts), 0);
    EXPECT_EQ (facts.st_mode & 0777, 0600u);

    EXPECT_TRUE (program.child.isRunning());
}
