#include "live/BridgeTransportFixture.h"
#include "live/DeviceLease.h"
#include "live/DevicePanelMessage.h"
#include "live/LiveScriptLink.h"
#include "support/MessageLoop.h"

#include <thread>

using namespace orvantide::live;

// The orv-live-sim tool against a running transport, the way a developer uses it by hand.

namespace
{
juce::String runTool (const juce::StringArray& arguments, int& exitCode)
{
    juce::ChildProcess tool;
    juce::StringArray command{ ORV_LIVE_SIM_PATH };
    command.addArray (arguments);

    if (! tool.start (command, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (10000);
    exitCode = (int) tool.getExitCode();
    return output;
}
} // namespace

TEST_F (BridgeTransportTest, LiveSimToolSendsEachFormAndPrintsTheReply)
{
    startTransport();
    const auto port = juce::String (requestPort());

    for (const auto* form : { "plain", "osc", "osc-int", "parts" })
    {
        int exitCode = -1;
        const auto output = runTool ({ "send",
                                       "--port",
                                       port,
                                       "--form",
                                       form,
                                       "--slice",
                                       "7",
                                       "--wait",
                                       "3000",
                                       R"({"cmd":"ping","id":"tool"})" },
                                     exitCode);
        EXPECT_EQ (exitCode, 0) << form;
        const auto reply = juce::JSON::fromString (output.trim());
        EXPECT_EQ (reply["id"].toString(), "tool") << form;
        EXPECT_EQ (reply["text"].toString(), R"({"cmd":"ping","id":"tool"})") << form;
    }

    int exitCode = -1;
    const auto tcpOutput =
        runTool ({ "tcp", "--port", port, R"({"cmd":"align","id":"tool-tcp"})" }, exitCode);
    EXPECT_EQ (exitCode, 0);
    EXPECT_EQ (juce::JSON::fromString (tcpOutput.trim())["thread"].toString(), "Live bridge TCP");

    runTool ({ "nonsense" }, exitCode);
    EXPECT_EQ (exitCode, 2);
}

TEST (LiveSimTool, PlaysTheScriptAndTheDevice)
{
    const int scriptPort = orvsim::findFreePort();
    juce::ChildProcess script;
    ASSERT_TRUE (script.start (juce::StringArray{ ORV_LIVE_SIM_PATH,
                                                  "script",
                                                  "--port",
                                                  juce::String (scriptPort),
                                                  "--for",
                                                  "60000",
                                                  "--until",
                                                  "undo_boundary" },
                               juce::ChildProcess::wantStdOut));

    orvantide::live::LiveScriptLink::Options options;
    options.port = scriptPort;
    orvantide::live::LiveScriptLink link (options);

    // The tool may take a while to start (under wine especially).
    bool answered = false;
    for (int i = 0; i < 60 && ! answered; ++i)
        answered = link.ping (nullptr, 500);
    EXPECT_TRUE (answered);
    EXPECT_TRUE (link.undoBoundary (5000));

    const auto printed = script.readAllProcessOutput();
    script.waitForProcessToFinish (5000);
    EXPECT_TRUE (printed.contains ("\"cmd\": \"undo_boundary\"")) << printed;

    const int devicePort = orvsim::findFreePort();
    juce::ChildProcess device;
    ASSERT_TRUE (device.start (juce::StringArray{ ORV_LIVE_SIM_PATH,
                                                  "device",
                                                  "--port",
                                                  juce::String (devicePort),
                                                  "--count",
                                                  "1",
                                                  "--wait",
                                                  "20000" },
                               juce::ChildProcess::wantStdOut));

    for (int i = 0; i < 200 && device.isRunning(); ++i)
    {
        openEditPanel (devicePort);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    EXPECT_EQ (device.readAllProcessOutput().trim(), "open-edit");
    device.waitForProcessToFinish (5000);
}

TEST (LiveSimTool, HoldsTheDeviceLeaseWithHeartbeats)
{
    DeviceLease::Options options;
    options.port = 0;
    DeviceLease lease (options);
    lease.start();
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([&] { return lease.boundPort() != 0; }, std::chrono::seconds (5)));

    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray{ ORV_LIVE_SIM_PATH,
                                                "lease",
                                                "--port",
                                                juce::String (lease.boundPort()),
                                                "--owner",
                                                "tool-device",
                                                "--beats",
                                                "2",
                                                "--every",
                                                "50",
                                                "--hold",
                                                "4000" },
                             juce::ChildProcess::wantStdOut));

    // The lease answers on its own thread; the test keeps the message loop turning meanwhile.
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([&] { return ! tool.isRunning(); }, std::chrono::seconds (10)));
    const auto lines = juce::StringArray::fromLines (tool.readAllProcessOutput().trim());
    EXPECT_EQ (tool.getExitCode(), 0u);
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_EQ (juce::JSON::fromString (lines[0])["message"].toString(), "TELVA device lease accepted.");
    EXPECT_EQ (juce::JSON::fromString (lines[2])["message"].toString(), "TELVA device lease renewed.");
    EXPECT_EQ (lease.currentLease().owner, "tool-device");
    lease.stop();
}
