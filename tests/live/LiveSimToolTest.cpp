/*
 * Runs the simulator tool as a child process and checks it from the other end: its commands go to
 * a running transport or device lease, and its script and device roles are driven by the program's
 * own link and panel message. What the tool prints is parsed as JSON or compared as text, and its
 * exit code is checked where the outcome depends on it. Ports are found at run time and passed on
 * the command line, so the listening side has to be up, or be retried, before an exchange can
 * succeed.
 */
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
// Runs the tool to its end and returns what it wrote to standard output. If it cannot be started,
// exitCode is left as it was, so callers set it to -1 first and a failed start does not read as
// success.
juce::String runTool (const juce::StringArray& arguments, int& exitCode)
{
    juce::ChildProcess tool;
    juce::StringArray command{ ORV_LIVE_SIM_PATH };
    command.addArray (arguments);

    if (! tool.start (command, juce::ChildProcess::wantStdOut))
        return {};

    // Reading comes before waiting: it drains the pipe until the tool closes it, whereas a tool
    // blocked on a full pipe would never finish.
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

    // The reply's text field holds the command as the transport received it, so comparing it with
    // the JSON that was sent shows that each form arrives whole.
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
    // The reply names the thread that handled the command, which shows that it came in over TCP
    // and not by the route of the forms above.
    EXPECT_EQ (juce::JSON::fromString (tcpOutput.trim())["thread"].toString(), "Live bridge TCP");

    // An unknown subcommand ends with 2. The previous run left 0 in exitCode, so a failed start
    // would not pass here either.
    runTool ({ "nonsense" }, exitCode);
    EXPECT_EQ (exitCode, 2);
}

TEST (LiveSimTool, PlaysTheScriptAndTheDevice)
{
    const int scriptPort = orvsim::findFreePort();
    juce::ChildProcess script;
    // The tool is told to run until it receives undo_boundary, with --for as the upper bound. The
    // test depends on that ending, because the read further down returns only when the tool closes
    // its output.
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
    // A ping fails while the tool is not listening yet, so up to 60 are tried and the loop stops
    // at the first answer.
    for (int i = 0; i < 60 && ! answered; ++i)
        answered = link.ping (nullptr, 500);
    EXPECT_TRUE (answered);
    EXPECT_TRUE (link.undoBoundary (5000));

    // The match includes the space after the colon, as the tool prints its JSON; a change to that
    // formatting would fail here.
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

    // A message sent before the tool listens is lost, so it is repeated every 100 ms. The tool
    // leaves after one message (--count 1), which ends the loop; 200 rounds make about 20 s, in
    // line with its --wait.
    for (int i = 0; i < 200 && device.isRunning(); ++i)
    {
        openEditPanel (devicePort);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    // The comparison is exact, so the repeated sends must not lead to a second printed line.
    EXPECT_EQ (device.readAllProcessOutput().trim(), "open-edit");
    device.waitForProcessToFinish (5000);
}

TEST (LiveSimTool, HoldsTheDeviceLeaseWithHeartbeats)
{
    DeviceLease::Options options;
    // Port 0 lets the system choose a free one. boundPort() stays 0 until the lease is bound, so
    // the test waits for it before handing the number to the tool.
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
    // The output is read after the tool has ended, so the read cannot hold up the message loop.
    const auto lines = juce::StringArray::fromLines (tool.readAllProcessOutput().trim());
    EXPECT_EQ (tool.getExitCode(), 0u);
    // One acceptance and two heartbeats (--beats 2) give three lines; the first and the last are
    // checked below.
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_EQ (juce::JSON::fromString (lines[0])["message"].toString(), "TELVA device lease accepted.");
    EXPECT_EQ (juce::JSON::fromString (lines[2])["message"].toString(), "TELVA device lease renewed.");
    // The tool has already exited, yet it still owns the lease: ending the process does not
    // release it at once.
    EXPECT_EQ (lease.currentLease().owner, "tool-device");
    lease.stop();
}

TEST_F (BridgeTransportTest, LiveSimToolSendsTelvasApplyRevertAndLivesReportAsTheDeviceDoes)
{
    startTransport();
    const auto port = juce::String (requestPort());
    // Adds the port and the wait to a command, runs it and returns the command as the transport
    // received it. Two parses are needed: the tool prints a JSON reply whose text field is itself
    // JSON in a string.
    const auto sent = [&port] (const juce::StringArray& arguments)
    {
        int exitCode = -1;
        auto command = arguments;
        command.addArray ({ "--port", port, "--wait", "3000" });
        const auto reply = juce::JSON::fromString (runTool (command, exitCode).trim());
        EXPECT_EQ (exitCode, 0) << arguments[0];
        return juce::JSON::parse (reply["text"].toString());
    };

    const auto commit = sent ({ "commit", "--session", "set-1", "--tempo", "96" });
    EXPECT_EQ (commit["cmd"].toString(), "commit");
    EXPECT_EQ (commit["sessionId"].toString(), "set-1");
    EXPECT_EQ ((double) commit["tempo"], 96.0);

    const auto revert = sent ({ "revert", "--session", "set-1", "--dub", "2" });
    EXPECT_EQ (revert["cmd"].toString(), "revert");
    EXPECT_EQ ((int) revert["dubNumber"], 2);
    // The key is left out altogether, not sent as 0, when no Dub is given.
    EXPECT_FALSE (sent ({ "revert" }).hasProperty ("dubNumber")) << "no Dub named: every applied Dub";

    // Live's report names the operation and carries the clip as Live reports it now.
    const auto result =
        sent ({ "commit-result", "--operation", "op-7", "--dub", "1", "--track", "3", "aligned.wav" });
    EXPECT_EQ (result["cmd"].toString(), "commitResult");
    EXPECT_EQ (result["operationId"].toString(), "op-7");
    EXPECT_TRUE ((bool) result["resultProvided"]);
    EXPECT_TRUE ((bool) result["operationOk"]);
    const auto& clip = result["clip"];
    // The tool is given the bare name "aligned.wav" and inherits this process's working directory,
    // so the path expected here is built from the same folder.
    const auto played =
        juce::File::getCurrentWorkingDirectory().getChildFile ("aligned.wav").getFullPathName();
    EXPECT_EQ (clip["filePath"].toString(), played) << "an absolute path, as Live gives it";
    EXPECT_EQ (clip["liveClipPath"].toString(), played);
    EXPECT_EQ ((int) clip["trackIndex"], 3);
    EXPECT_TRUE ((bool) clip["isArrangement"]);
    EXPECT_TRUE ((bool) clip["stateCaptured"]);
    // Only the presence of these settings is checked, since the command line gives no values for
    // them.
    for (const auto* setting : { "gain", "color", "muted", "pitchCoarse", "pitchFine", "warping" })
        EXPECT_TRUE (clip.hasProperty (setting)) << setting;

    // --changed 0 has to show twice: the operation is not ok, and unchanged says why.
    const auto left = sent ({ "revert-result", "--operation", "op-8", "--changed", "0", "dub.wav" });
    EXPECT_EQ (left["cmd"].toString(), "revertResult");
    EXPECT_FALSE ((bool) left["operationOk"]);
    EXPECT_TRUE ((bool) left["unchanged"]) << "a change Live did not make";
}
