#include "live/BridgeTransportFixture.h"
#include "live/DeviceLease.h"
#include "support/MessageLoop.h"

// The orv-live-sim tool against a running transport, the way a developer uses it by hand.

namespace
{
    juce::String runTool (const juce::StringArray& arguments, int& exitCode)
    {
        juce::ChildProcess tool;
        juce::StringArray command { ORV_LIVE_SIM_PATH };
        command.addArray (arguments);

        if (! tool.start (command, juce::ChildProcess::wantStdOut))
            return {};

        const auto output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (10000);
        exitCode = (int) tool.getExitCode();
        return output;
    }
}

TEST_F (BridgeTransportTest, LiveSimToolSendsEachFormAndPrintsTheReply)
{
    startTransport();
    const auto port = juce::String (requestPort());

    for (const auto* form : { "plain", "osc", "osc-int", "parts" })
    {
        int exitCode = -1;
        const auto output = runTool ({ "send", "--port", port, "--form", form, "--slice", "7", "--wait", "3000",
                                       R"({"cmd":"ping","id":"tool"})" },
                                     exitCode);
        EXPECT_EQ (exitCode, 0) << form;
        const auto reply = juce::JSON::fromString (output.trim());
        EXPECT_EQ (reply["id"].toString(), "tool") << form;
        EXPECT_EQ (reply["text"].toString(), R"({"cmd":"ping","id":"tool"})") << form;
    }

    int exitCode = -1;
    const auto tcpOutput = runTool ({ "tcp", "--port", port, R"({"cmd":"align","id":"tool-tcp"})" }, exitCode);
    EXPECT_EQ (exitCode, 0);
    EXPECT_EQ (juce::JSON::fromString (tcpOutput.trim())["thread"].toString(), "Live bridge TCP");

    runTool ({ "nonsense" }, exitCode);
    EXPECT_EQ (exitCode, 2);
}

TEST (LiveSimTool, HoldsTheDeviceLeaseWithHeartbeats)
{
    DeviceLease::Options options;
    options.port = 0;
    DeviceLease lease (options);
    lease.start();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return lease.boundPort() != 0; }, std::chrono::seconds (5)));

    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { ORV_LIVE_SIM_PATH, "lease", "--port", juce::String (lease.boundPort()), "--owner",
                                                 "tool-device", "--beats", "2", "--every", "50", "--hold", "4000" },
                             juce::ChildProcess::wantStdOut));

    // The lease answers on its own thread; the test keeps the message loop turning meanwhile.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return ! tool.isRunning(); }, std::chrono::seconds (10)));
    const auto lines = juce::StringArray::fromLines (tool.readAllProcessOutput().trim());
    EXPECT_EQ (tool.getExitCode(), 0u);
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_EQ (juce::JSON::fromString (lines[0])["message"].toString(), "TELVA device lease accepted.");
    EXPECT_EQ (juce::JSON::fromString (lines[2])["message"].toString(), "TELVA device lease renewed.");
    EXPECT_EQ (lease.currentLease().owner, "tool-device");
    lease.stop();
}
