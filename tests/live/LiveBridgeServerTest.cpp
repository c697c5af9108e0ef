/*
 * Tests the bridge server at three depths. One fixture leaves it unstarted and hands it requests
 * on the test thread, so that replies, status and trace can be read right after the call. Another
 * starts it with a device lease on local ports and talks to it over UDP and TCP. The last test
 * floods it to see that refusals reach the message thread in few calls. Error reports are posted,
 * so tests that read them run the message loop first, and commands other than ping have to carry
 * the current run's lifecycle id.
 */
#include "live/LiveBridgeServer.h"
#include "messages/ProblemCatalogue.h"
#include "platform/LoopbackSocket.h"

#include "sim/SimLease.h"
#include "support/JsonBuilders.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <regex>

using namespace orvantide::live;
using namespace orvantide::messages;

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace
{
// The answer to a request whose run id is empty or belongs to another run.
const juce::String appRestarted = "Orvantide restarted just now. Nothing changed. Press the button again.";
const juce::String wrongIdentity =
    "Unsupported runtime identity. Install the current Orvantide.amxd and runtime.";
const juce::String cannotReach = "TELVA can't reach the Orvantide device in Live. Wait a moment, then try "
                                 "again. If this stays, add the device again.";
// Expected in place of the lease's own text when a TELVA result arrives from a device that does
// not hold the lease.
const juce::String resultNotCurrentAlign =
    "Live finished a change to the Dub after TELVA had stopped waiting for it, so the Dub may have changed. "
    "Your audio "
    "files are kept. Check the Dub in Live, restart Orvantide, then add the Dub again.";
// The run id given to the unstarted server. Requests carry it unless a test passes another, such
// as the empty one for a first ping.
constexpr const char* runId = "helper-0123456789abcdef0123456789abcdef";

// The request id is made from the command, so "ping" has to be answered under "r-ping".
std::string
requestText (const std::string& command, const juce::var& extra = {}, const std::string& lifecycle = runId)
{
    return orvsim::deviceRequestText (command, "r-" + command, lifecycle, "device-1", extra);
}

using orvtest::object;

/** A server that is not started: requests are handed to it directly, on the test thread. */
class BridgeRequests : public ::testing::Test
{
protected:
    BridgeRequests()
    {
        LiveBridgeServer::Options options;
        options.requestPort = 0;
        options.replyPort = 0;
        options.helperVersion = "1.2.0";
        options.traceFile =
            juce::File (folder.path()).getChildFile ("diagnostics/align-p05-native-trace.log");
        traceFile = options.traceFile;
        server = std::make_unique<LiveBridgeServer> (options);
        // A start would make a new run id; without one it is set by hand, or the requests carrying
        // runId would be refused as coming from another run.
        server->resetRuntimeStatus (runId);
        server->setErrorHandler (
            [this] (const juce::String& text, LiveBridgeServer::ErrorKind kind)
            {
                reported.add (text);
                kinds.push_back (kind);
            });
    }

    /** Lets the posted error reports run while the fixture still exists. */
    ~BridgeRequests() override { EXPECT_TRUE (orvtest::runPostedMessages()); }

    // Hands the request over on the calling thread and parses the reply. The optional replyPort
    // receives the port the server took from the request, 0 where it took none.
    juce::var serve (const std::string& json, int* replyPort = nullptr)
    {
        const auto reply = server->handleDatagram (juce::String::fromUTF8 (json.c_str()));

        if (replyPort != nullptr)
            *replyPort = reply.replyPort;

        // Over TCP a reply is read as one line, so a line break within the JSON would cut it
        // short.
        EXPECT_FALSE (reply.json.containsAnyOf ("\r\n"));
        return juce::JSON::parse (reply.json);
    }

    // Accepts whatever reaches it and writes it down, so an empty actions list proves that a
    // request was refused before the handler.
    void installRecordingAction()
    {
        server->setActionHandler (
            [this] (const orvantide::bridge::CommandRequest& request,
                    const orvantide::bridge::LiveSession& list)
            {
                actions.push_back ({ request.cmd, list.sessionId });
                orvantide::bridge::CommandResponse response;
                response.ok = true;
                response.message = "served";
                return response;
            });
    }

    struct Action
    {
        juce::String command, sessionId;
    };

    // Declared before the server and so destroyed after it: the folder is there as long as the
    // server can write its trace.
    orvtest::TemporaryFolder folder;
    juce::File traceFile;
    juce::StringArray reported;
    std::vector<LiveBridgeServer::ErrorKind> kinds;
    std::unique_ptr<LiveBridgeServer> server;
    std::vector<Action> actions;
};
} // namespace

TEST_F (BridgeRequests, PingIsServedWithoutALifecycleIdAndEveryOtherCommandNeedsTheCurrentOne)
{
    // Lets any device pass, so that the lifecycle id alone decides between served and refused.
    server->setLeaseCheck ([] (const juce::String&, juce::String&) { return true; });

    // The last argument leaves the run id empty, as a device has none before its first reply. The
    // extra values are what liveInfo is filled from.
    const auto ping =
        serve (requestText ("ping", object ({ { "liveVersion", "12.3.1" }, { "editBridgesInSet", 2 } }), ""));
    EXPECT_TRUE ((bool) ping["ok"]);
    EXPECT_EQ (ping["id"].toString(), "r-ping");
    EXPECT_EQ (ping["runtimeLifecycleId"].toString(), runId);
    EXPECT_EQ (ping["runtimeConnection"].toString(), "ready");
    EXPECT_EQ (ping["helperVersion"].toString(), "1.2.0");
    EXPECT_EQ (ping["lifecycleId"].toString(), "device-1");
    EXPECT_EQ (server->liveInfo().liveVersion, "12.3.1");
    EXPECT_EQ (server->liveInfo().editBridgesInSet, 2);

    // A missing id and one from an earlier run get the same refusal, and the refusal names the
    // current id, so that the device can go on with it.
    for (const std::string lifecycle : { "", "helper-an-earlier-run" })
    {
        const auto reply = serve (requestText ("getSession", {}, lifecycle));
        EXPECT_FALSE ((bool) reply["ok"]);
        EXPECT_EQ (reply["error"].toString(), appRestarted);
        EXPECT_EQ (reply["runtimeLifecycleId"].toString(), runId);
    }

    EXPECT_TRUE ((bool) serve (requestText ("getSession"))["ok"]);
}

TEST_F (BridgeRequests, IdentityTagsMustBeExactlyTheDevices)
{
    auto json = juce::JSON::parse (juce::String (requestText ("ping")));

    // Near misses on purpose: a trailing space, a capital letter, an empty tag and a shortened
    // one. The comparison may not trim, fold case or accept a prefix.
    for (const auto& [key, value] : { std::pair{ "runtimeId", "orvantide.runtime " },
                                      std::pair{ "runtimeId", "Orvantide.runtime" },
                                      std::pair{ "launcherId", "" },
                                      std::pair{ "launcherId", "orvantide.m4l" } })
    {
        // Copies of a juce::var share one object, so without clone the changed tag would stay in
        // json for the following rounds.
        auto copy = json.clone();
        copy.getDynamicObject()->setProperty (key, value);
        const auto reply = serve (juce::JSON::toString (copy, true).toStdString());
        EXPECT_FALSE ((bool) reply["ok"]) << key << "=" << value;
        EXPECT_EQ (reply["error"].toString(), wrongIdentity);
        EXPECT_EQ (reply["id"].toString(), "r-ping");
        // The reply gives the server's own tag, not the wrong one it received.
        EXPECT_EQ (reply["runtimeId"].toString(), "orvantide.runtime");
    }
}

TEST_F (BridgeRequests, ARequestThatFailsToParseIsStillAnswered)
{
    // The version decides the error, but id, command and device are still taken over into the
    // reply, so that the sender can match it to its request.
    const auto reply = serve (R"({"v":2,"id":"r9","cmd":"commit","lifecycleId":"device-1"})");
    EXPECT_FALSE ((bool) reply["ok"]);
    EXPECT_EQ (reply["error"].toString(), "Unsupported protocol version.");
    EXPECT_EQ (reply["id"].toString(), "r9");
    EXPECT_EQ (reply["cmd"].toString(), "commit");
    EXPECT_EQ (reply["lifecycleId"].toString(), "device-1");
    EXPECT_EQ (reply["runtimeLifecycleId"].toString(), runId);
    // The report is posted during serve and reaches the handler only when the loop runs; reading
    // reported before that would find it empty.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return ! reported.isEmpty(); }, 2s));
    EXPECT_EQ (reported[0], "Unsupported protocol version.");
    EXPECT_EQ (kinds[0], LiveBridgeServer::ErrorKind::request) << "a refused request is no lost connection";

    // Valid JSON that is not an object and text that is no JSON at all have errors of their own.
    EXPECT_EQ (serve ("[1]")["error"].toString(), "Expected JSON object.");
    EXPECT_EQ (serve ("oops")["error"].toString(), "Invalid JSON.");
}

TEST_F (BridgeRequests, ARequestWithANulInAStringIsRefusedUnderItsOwnId)
{
    // The framework's parser takes no "\u0000": the request is refused as text that does not
    // parse, but its reply names it and goes to its own reply port, so its sender can match it.
    const struct
    {
        const char* name;
        std::string json;
    } cases[] = {
        { "in a value",
          R"({"v":1,"id":"n1","cmd":"setGuide","replyPort":40123,"clip":{"name":"Lead\u0000Vox"}})" },
        { "in a key", R"({"v":1,"id":"n1","cmd":"ping","replyPort":40123,"x\u0000y":1})" },
        { "twice, beside an escape the parser lets through",
          R"({"v":1,"id":"n1","cmd":"ping","replyPort":40123,"a":"\u0000\U0000\u0000"})" },
    };

    for (const auto& c : cases)
    {
        // Starts at 0, so 40123 can only have been read from the text that the parser refused.
        int replyPort = 0;
        const auto reply = serve (c.json, &replyPort);
        EXPECT_FALSE ((bool) reply["ok"]) << c.name;
        EXPECT_EQ (reply["error"].toString(), "Invalid JSON.") << c.name;
        EXPECT_EQ (reply["id"].toString(), "n1") << c.name;
        EXPECT_EQ (replyPort, 40123) << c.name;
    }

    // An escaped backslash before "u0000" is no escape of a NUL: the request is served.
    const auto ping = serve (R"({"v":1,"id":"n2","cmd":"ping","runtimeId":"orvantide.runtime",)"
                             R"("launcherId":"orvantide.m4l.launcher","note":"C:\\u0000"})");
    EXPECT_TRUE ((bool) ping["ok"]) << juce::JSON::toString (ping);
    EXPECT_EQ (ping["id"].toString(), "n2");
}

TEST_F (BridgeRequests, AReplyRepeatsOnlyTheStartOfLongRequestTexts)
{
    // Without a lease anyone can send a request; its reply must not grow with what it names.
    server->setLeaseCheck ([] (const juce::String&, juce::String&) { return true; });
    const std::string longId (500000, 'i');
    const std::string longText (500000, 'c');

    // Three ways to a reply: a served ping, an unknown command whose error text names it, and a
    // request refused before its fields are parsed. The cut has to hold on all of them.
    const struct
    {
        const char* name;
        std::string json;
    } cases[] = {
        { "a ping with a long id", orvsim::deviceRequestText ("ping", longId, "", "device-1", {}) },
        { "a long unknown command", orvsim::deviceRequestText (longText, longId, runId, longText, {}) },
        { "a request that fails to parse",
          R"({"v":2,"cmd":")" + longText + R"(","id":")" + longId + R"("})" },
    };

    for (const auto& c : cases)
    {
        const auto reply = server->handleDatagram (juce::String::fromUTF8 (c.json.c_str()));
        // Room for the runtime block and a few texts of 256 characters, far below the 500000
        // characters of one field.
        EXPECT_LT (reply.json.length(), 20000) << c.name;

        const auto parsed = juce::JSON::parse (reply.json);
        // The cut keeps the first 256 characters, so a sender with a longer id has to match
        // replies by that start.
        EXPECT_EQ (parsed["id"].toString(), juce::String (longId.substr (0, 256))) << c.name;
        // An upper bound, because a case may send a short text here or none.
        EXPECT_LE (parsed["cmd"].toString().length(), 256) << c.name;
        EXPECT_LE (parsed["lifecycleId"].toString().length(), 256) << c.name;
    }
}

TEST_F (BridgeRequests, LateRequestsAreNotStarted)
{
    installRecordingAction();
    server->setLeaseCheck ([] (const juce::String&, juce::String&) { return true; });
    orvantide::bridge::LiveSession unused;

    const auto now = juce::Time::currentTimeMillis();
    // answerBy is a clock time in milliseconds, and one millisecond in the past is enough: the
    // request is refused with its own state, "late", and the handler is not called.
    auto reply = serve (requestText ("editCommit", object ({ { "answerBy", (juce::int64) (now - 1) } })));
    EXPECT_EQ (reply["state"].toString(), "late");
    EXPECT_EQ (reply["error"].toString(),
               "request reached Orvantide after the device stopped waiting; not started");
    EXPECT_TRUE (actions.empty());

    // Zero stands for no deadline. Compared as a time it would lie far in the past, and the
    // request would be refused.
    reply = serve (requestText ("editCommit", object ({ { "answerBy", 0 } })));
    EXPECT_TRUE ((bool) reply["ok"]);
    reply = serve (requestText ("editCommit", object ({ { "answerBy", (juce::int64) (now + 60000) } })));
    EXPECT_TRUE ((bool) reply["ok"]);
    // The two served requests; the late one left no entry.
    EXPECT_EQ (actions.size(), 2u);
}

TEST_F (BridgeRequests, LeaseRefusalsSayWhatTheUserCanDo)
{
    installRecordingAction();
    juce::String leaseMessage;
    std::vector<juce::String> rejected;
    // Holds leaseMessage by reference, so each case sets the text of its refusal just before it
    // sends the request.
    server->setLeaseCheck (
        [&leaseMessage] (const juce::String&, juce::String& error)
        {
            error = leaseMessage;
            return false;
        });
    server->setRejectHandler (
        [&rejected] (const orvantide::bridge::CommandRequest& request, const juce::String& reason)
        { rejected.push_back (request.cmd + ": " + reason); });

    struct Case
    {
        const char* command;
        const char* leaseText;
        juce::String expected;
    };

    // An empty lease text becomes the advice to wait, naming KIVO for edit commands and TELVA for
    // the others. A given text is passed on, with TELVA turned into KIVO for edit commands: "TELVA
    // lease is gone." becomes "KIVO lease is gone." for editCommit but stays for commit. A refused
    // revertResult gets its own text, because Live may already have changed the Dub.
    const Case cases[] = {
        { "editOpenEditor",
          "",
          "KIVO can't reach the Orvantide device in Live. Wait a moment, then try again. If this stays, add "
          "the device again." },
        { "align", "", cannotReach },
        { "ping", "", cannotReach },
        { "revertResult", "Another Orvantide device in Live is connected.", resultNotCurrentAlign },
        { "editRevertResult",
          "Another Orvantide device in Live is connected.",
          "Another Orvantide device in Live is connected." },
        { "editCommit", "TELVA lease is gone.", "KIVO lease is gone." },
        { "commit", "TELVA lease is gone.", "TELVA lease is gone." },
    };

    for (const auto& c : cases)
    {
        leaseMessage = c.leaseText;
        const auto reply =
            serve (requestText (c.command, object ({ { "sessionId", "s1" }, { "operationId", "op-1" } })));
        EXPECT_FALSE ((bool) reply["ok"]) << c.command;
        EXPECT_EQ (reply["state"].toString(), "lease-error") << c.command;
        EXPECT_EQ (reply["error"].toString(), c.expected) << c.command;
        // The operation id is repeated in a refusal too, so the device can tell which operation it
        // belongs to.
        EXPECT_EQ (reply["operationId"].toString(), "op-1");
    }

    EXPECT_TRUE (actions.empty());
    // Of the seven refusals, the two result commands alone are passed to the reject handler; the
    // others ask for something that was not started.
    ASSERT_EQ (rejected.size(), 2u);
    EXPECT_EQ (rejected[0], "revertResult: " + resultNotCurrentAlign);
    EXPECT_EQ (rejected[1], "editRevertResult: Another Orvantide device in Live is connected.");

    // A refused result is traced as well, with its operation id, since the line records what was
    // received, not what was served.
    const auto trace = traceFile.loadFileAsString();
    EXPECT_TRUE (trace.contains (
        " recv revertResult id=r-revertResult op=op-1 lifecycle=" + juce::String (runId) + " jsonChars="))
        << trace;
}

TEST_F (BridgeRequests, ARefusedKivoResultNeverCarriesARawPlaceholder)
{
    installRecordingAction();
    std::vector<juce::String> rejected;
    server->setRejectHandler ([&rejected] (const orvantide::bridge::CommandRequest&,
                                           const juce::String& reason) { rejected.push_back (reason); });

    // The result check gives the catalogue's words as stored; the reply fills them in.
    server->setResultLeaseCheck (
        [] (const juce::String&, juce::String& error)
        {
            error = juce::String::fromUTF8 (findProblemEntry ("result-not-current-edit")->whatHappened);
            return false;
        });

    // Both KIVO result commands go through the same check, and its text holds a placeholder in
    // braces that has to be filled before the text leaves the server.
    for (const auto command : { "editCommitResult", "editRevertResult" })
    {
        const auto reply = serve (requestText (command, object ({ { "operationId", "op-1" } })));
        const auto error = reply["error"].toString();
        EXPECT_FALSE ((bool) reply["ok"]) << command;
        EXPECT_TRUE (error.startsWith ("Live finished a change to this clip after KIVO")) << error;
        EXPECT_FALSE (error.contains ("{")) << error;
    }

    ASSERT_EQ (rejected.size(), 2u);
    // The reject handler gets the filled-in text as well, not the stored one.
    for (const auto& reason : rejected)
        EXPECT_FALSE (reason.contains ("{")) << reason;
}

TEST_F (BridgeRequests, TheResultLeaseCheckServesResultCommands)
{
    installRecordingAction();
    std::vector<juce::String> checked;
    // Each of the two checks writes its own word in front of the id, so the order of entries shows
    // which one a command was sent to.
    server->setLeaseCheck (
        [&checked] (const juce::String& id, juce::String&)
        {
            checked.push_back ("lease " + id);
            return true;
        });
    server->setResultLeaseCheck (
        [&checked] (const juce::String& id, juce::String&)
        {
            checked.push_back ("result " + id);
            return true;
        });

    serve (requestText ("editCommitResult"));
    serve (requestText ("editCommitCheck"));
    serve (requestText ("editCommit"));
    // A result and a check on a commit go to the result check, the commit itself to the ordinary
    // one. Both get the device's id, device-1, not the run id.
    EXPECT_EQ (checked,
               (std::vector<juce::String>{ "result device-1", "result device-1", "lease device-1" }));
}

TEST_F (BridgeRequests, TelvaCommandsNeedTheHeldSession)
{
    installRecordingAction();

    // No list was ever set on this server, so there is no session that a TELVA command could
    // match. A missing id is told apart from an unknown one.
    auto reply = serve (requestText ("commit"));
    EXPECT_EQ (reply["error"].toString(), "sessionId is required.");

    reply = serve (requestText ("commit", object ({ { "sessionId", "gone" } })));
    EXPECT_EQ (reply["error"].toString(), "Set the Guide and add the Dubs again after reloading the device.");
    EXPECT_TRUE (orvtest::runMessageLoopUntil (
        [&]
        { return reported.contains ("Set the Guide and add the Dubs again after reloading the device."); },
        2s));

    // A result for a session the server no longer holds still reaches the handler.
    reply = serve (requestText ("commitResult", object ({ { "sessionId", "gone" } })));
    EXPECT_TRUE ((bool) reply["ok"]);
    ASSERT_EQ (actions.size(), 1u);
    EXPECT_EQ (actions[0].command, "commitResult");
    // The handler still gets a list that names the request's session, although the server holds
    // none.
    EXPECT_EQ (actions[0].sessionId, "gone");

    // The handler's reply names the request and carries the runtime block.
    EXPECT_EQ (reply["id"].toString(), "r-commitResult");
    EXPECT_EQ (reply["cmd"].toString(), "commitResult");
    EXPECT_EQ (reply["lifecycleId"].toString(), "device-1");
    EXPECT_EQ (reply["message"].toString(), "served");
    EXPECT_EQ (reply["runtimeLifecycleId"].toString(), runId);
}

TEST_F (BridgeRequests, EveryRefusalOfAHandlerCarriesAText)
{
    server->setLeaseCheck ([] (const juce::String&, juce::String&) { return true; });
    // Refuses without an error text, and gives a state for one command only, so the server has to
    // find the words itself in both situations.
    server->setActionHandler (
        [] (const orvantide::bridge::CommandRequest& request, const orvantide::bridge::LiveSession&)
        {
            orvantide::bridge::CommandResponse response;
            response.ok = false;
            response.state = request.cmd == BridgeCommand::editBridgesAdd ? "no-script" : "";
            return response;
        });

    for (const auto command : { "editBridgesAdd", "editStoppedSettle", "editStoppedApplies", "showActivity" })
    {
        const auto reply = serve (requestText (command));
        EXPECT_FALSE ((bool) reply["ok"]) << command;
        EXPECT_TRUE (reply["error"].toString().isNotEmpty()) << command;
        // The product in the text follows from the command's name: those that begin with "edit"
        // speak of KIVO, the others of TELVA.
        EXPECT_TRUE (reply["error"].toString().startsWith (
            juce::String (command).startsWith ("edit") ? "KIVO " : "TELVA "))
            << command;
    }
}

TEST_F (BridgeRequests, UnknownCommandsAndMissingHandlers)
{
    // No handler is set in this test. The name is looked up first, so foo is unknown, while
    // reportStatus, a known command, gets as far as the missing handler.
    EXPECT_EQ (serve (requestText ("foo"))["error"].toString(), "Unknown command: foo");
    EXPECT_EQ (serve (requestText ("editFoo"))["error"].toString(), "Unknown command: editFoo");
    EXPECT_EQ (serve (requestText ("reportStatus"))["error"].toString(), "Action handler not configured.");
    EXPECT_EQ (serve (requestText ("editOpenEditor"))["error"].toString(), "Action handler not configured.");

    const auto session = serve (requestText ("getSession"));
    EXPECT_TRUE ((bool) session["ok"]);
    // With no list held the property is left out instead of being sent empty, and the command
    // still succeeds.
    EXPECT_FALSE (session.hasProperty ("session"));
}

TEST_F (BridgeRequests, ShuttingDownAnswersWithTheProductsWord)
{
    // Stopping a server that was not started is allowed, and requests handed to it afterwards are
    // still answered, with a refusal.
    server->stop();
    EXPECT_EQ (serve (requestText ("editOpenEditor"))["error"].toString(), "KIVO is shutting down.");
    EXPECT_EQ (serve (requestText ("align"))["error"].toString(), "TELVA is shutting down.");
    EXPECT_EQ (server->runtimeStatus().connection, RuntimeConnection::stopped);
}

TEST_F (BridgeRequests, ReplyPortOnlyWithinThePortRange)
{
    // Ports from 1024 to 65535 are taken, everything else becomes 0. The value 4294967297 is 2^32
    // + 1 and would turn into port 1 if it were cut to 32 bits before the range check. A whole
    // number written as text counts, so "47161" is accepted, but "1.5" is not.
    for (const auto& [value, expected] : { std::pair{ juce::var (47160), 47160 },
                                           std::pair{ juce::var (70000), 0 },
                                           std::pair{ juce::var (4294967297.0), 0 },
                                           std::pair{ juce::var (-1), 0 },
                                           std::pair{ juce::var ("47161"), 47161 },
                                           std::pair{ juce::var (1), 0 },
                                           std::pair{ juce::var ("1.5"), 0 },
                                           std::pair{ juce::var (1023), 0 },
                                           std::pair{ juce::var (1024), 1024 } })
    {
        // Starts at -1, because 0 is one of the expected results.
        int replyPort = -1;
        serve (requestText ("ping", object ({ { "replyPort", value } })), &replyPort);
        EXPECT_EQ (replyPort, expected) << value.toString();
    }

    int replyPort = -1;
    // An array has no fields to read a port from, so the result is 0.
    serve ("[]", &replyPort);
    EXPECT_EQ (replyPort, 0);

    // The transport itself never sends to a port below 1024 either: those go to the reply port.
    BridgeTransport transport (BridgeTransport::Handlers{}, BridgeTransport::Options{ 0, 47199, {} });
    // The transport is not opened; the call just picks a port. The limits are tried on both sides:
    // 1023 and 65536 fall back to 47199, 1024 and 65535 are kept.
    for (const auto& [requested, sentTo] : { std::pair{ 1, 47199 },
                                             std::pair{ 1023, 47199 },
                                             std::pair{ 0, 47199 },
                                             std::pair{ 1024, 1024 },
                                             std::pair{ 65535, 65535 },
                                             std::pair{ 65536, 47199 } })
        EXPECT_EQ (transport.replyPortFor (requested), sentTo) << requested;
}

TEST_F (BridgeRequests, TraceLinesStayOnTheirLineAndNeverFollowALink)
{
    // The line breaks in the operation id would start a second trace line. Each of the two
    // characters becomes a space, which is why the pattern has two spaces after "op=op". The run
    // id "stale" does not keep the request out of the trace.
    serve (requestText ("commitResult", object ({ { "operationId", "op\r\nforged line" } }), "stale"));
    auto lines = juce::StringArray::fromLines (traceFile.loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (std::regex_match (
        lines[0].toStdString(),
        std::regex (
            R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d recv commitResult id=r-commitResult op=op  forged line lifecycle=stale jsonChars=\d+)")))
        << lines[0];

#ifndef _WIN32
    // Puts a symbolic link in place of the trace. Appending through it would change target.txt, so
    // the file has to read "keep" after the request.
    const auto target = juce::File (folder.path()).getChildFile ("target.txt");
    target.replaceWithText ("keep");
    // symlink fails when the name exists, and the request above has already created the trace
    // there.
    traceFile.deleteFile();
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), traceFile.getFullPathName().toRawUTF8()), 0);
    serve (requestText ("commitResult"));
    EXPECT_EQ (target.loadFileAsString(), "keep");
#endif
}

TEST_F (BridgeRequests, AFullTraceKeepsItsNewerHalf)
{
    // A trace of exactly the limit is still appended to; one byte more and it keeps the lines
    // that start after its middle, so a run of requests never wipes its history.
    std::string lineText;
    int lines = 0;
    // Each line is 33 bytes long and carries its own number, so the test can tell afterwards which
    // part of the history was kept.
    for (; lineText.size() < (size_t) LiveBridgeServer::maxTraceBytes - 20; ++lines)
        lineText +=
            "2026-01-01 00:00:00 line " + juce::String (lines).paddedLeft ('0', 6).toStdString() + "\r\n";
    const juce::String earlier (lineText);

    // The first padding brings the file to the limit exactly, the second to one byte more; just
    // the second may cost it the older lines.
    for (const auto& [padding, kept] :
         { std::pair{ (int) LiveBridgeServer::maxTraceBytes - earlier.length(), true },
           std::pair{ (int) LiveBridgeServer::maxTraceBytes - earlier.length() + 1, false } })
    {
        // Two of the padding's characters are the closing line break, so the new trace line starts
        // on a line of its own.
        const auto held = earlier + juce::String::repeatedString ("o", padding - 2) + "\r\n";
        ASSERT_TRUE (traceFile.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (traceFile.replaceWithText (held));
        // The text is plain ASCII, so characters and bytes count the same; this confirms that the
        // file sits right at the limit or one byte over it.
        ASSERT_EQ (traceFile.getSize(), LiveBridgeServer::maxTraceBytes + (kept ? 0 : 1));
        serve (requestText ("commitResult"));

        const auto trace = traceFile.loadFileAsString();
        EXPECT_EQ (trace.startsWith ("2026-01-01 00:00:00 line 000000\r\n"), kept) << padding;
        // The loop leaves lines one past the last number written, so lines - 1 names the newest
        // numbered line.
        EXPECT_TRUE (trace.contains ("line " + juce::String (lines - 1).paddedLeft ('0', 6) + "\r\n"))
            << "the newer half is kept";

        if (! kept)
        {
            EXPECT_TRUE (trace.startsWith ("2026-01-01 00:00:00 line ")) << "the kept part starts a line";
            // Half the limit, plus 400 characters for the appended line. The cut moves forward to
            // the next line start, so the kept part does not exceed the half.
            EXPECT_LT (trace.length(), (int) LiveBridgeServer::maxTraceBytes / 2 + 400);
        }

        // The line just written has to be the last one and to follow a complete line: the pattern
        // asks for a line break in front of it and for the end of the text after its own.
        EXPECT_TRUE (std::regex_search (
            trace.toStdString(),
            std::regex (
                R"(\r\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d recv commitResult id=r-commitResult [^\r\n]*\r\n$)")))
            << padding << ": " << trace.getLastCharacters (200);
    }
}

TEST_F (BridgeRequests, OnlyRequestsOfTheDevicesIdentityAreTracedAndTheirPathsAreMasked)
{
    auto wrongIdentity = juce::JSON::parse (
        juce::String (requestText ("commitResult", object ({ { "operationId", "op-stranger" } }))));
    wrongIdentity.getDynamicObject()->setProperty ("runtimeId", "someone.else");
    // Neither a request with another runtime tag nor one with an unsupported version may write to
    // the trace, so the file is not even created.
    serve (juce::JSON::toString (wrongIdentity, true).toStdString());
    serve (R"({"v":2,"cmd":"commitResult","id":"junk","operationId":"op-junk"})");
    EXPECT_FALSE (traceFile.existsAsFile()) << traceFile.loadFileAsString();

    // The path stands in for an operation id. The request is still traced, as the first check
    // shows, but the folder and file names in it do not reach the file.
    serve (
        requestText ("revertResult", object ({ { "operationId", "/home/alice/Music/Live Sets/Song.als" } })));
    const auto trace = traceFile.loadFileAsString();
    EXPECT_TRUE (trace.contains (" recv revertResult id=r-revertResult op=")) << trace;
    EXPECT_FALSE (trace.contains ("alice")) << trace;
    EXPECT_FALSE (trace.contains ("Song")) << trace;
}

TEST_F (BridgeRequests, StatusSettersKeepTheRevisionRule)
{
    // The revision goes up when the status changes, so it is read before and after the calls.
    const auto revision = [this] { return server->runtimeStatus().revision; };
    const auto before = revision();

    server->setRuntimeConnection (RuntimeConnection::ready);
    server->setRuntimeConnection (RuntimeConnection::ready);
    // Setting ready twice counts once, because the second call changes nothing.
    EXPECT_EQ (revision(), before + 1);

    // The 7 is stored as degraded, with reason 0, and the given message is dropped.
    server->setAlignIntegrationStatus ("vocalign", "VocAlign", 7, false, "ignored");
    auto align = server->runtimeStatus().alignIntegration;
    EXPECT_EQ (align.moduleState, ModuleState::degraded);
    EXPECT_EQ (align.reasonCode, 0);
    EXPECT_EQ (align.message, "");

    // With empty ids and no message the module is unavailable, and the server adds a reason code
    // and a text of its own.
    server->setAlignIntegrationStatus ("", "", 1, false, "");
    align = server->runtimeStatus().alignIntegration;
    EXPECT_EQ (align.moduleState, ModuleState::unavailable);
    EXPECT_EQ (align.reasonCode, 19);
    EXPECT_EQ (align.message, "No qualified TELVA integration is available.");

    // The empty message is replaced by a text about KIVO here, where the same gap for the align
    // side was filled with one about TELVA.
    server->setEditIntegrationStatus ("melodyne", "Melodyne", 6, true, "");
    const auto edit = server->runtimeStatus().editIntegration;
    EXPECT_EQ (edit.moduleState, ModuleState::failed);
    EXPECT_EQ (edit.reasonCode, 22);
    EXPECT_EQ (edit.message, "The selected KIVO integration is not ready.");

    const auto afterIntegrations = revision();
    // The same arguments again leave the revision alone, even though the stored message differs
    // from the empty one that was passed.
    server->setEditIntegrationStatus ("melodyne", "Melodyne", 6, true, "");
    EXPECT_EQ (revision(), afterIntegrations);

    // The 1 selects the edit integration.
    server->setPreferredIntegration (1, "melodyne");
    EXPECT_EQ (server->runtimeStatus().editIntegration.preferredIntegrationId, "melodyne");

    LeaseSnapshot lease;
    lease.owner = "device-1";
    // With false as its second argument the owner stays empty, although the snapshot names
    // device-1. With true the owner appears, together with the id of the run it belongs to.
    server->setLeaseState (lease, false, 1);
    EXPECT_EQ (server->runtimeStatus().leaseOwner, "");
    server->setLeaseState (lease, true, 1);
    EXPECT_EQ (server->runtimeStatus().leaseOwner, "device-1");
    EXPECT_EQ (server->runtimeStatus().leaseRuntimeLifecycleId, runId);

    server->setNextSteps ("Align the Dub.", "Press Edit.");
    server->setUpdateAvailable ("1.3.0");
    // The values set above have to come back in an ordinary reply, under the names the device
    // reads.
    const auto reply = serve (requestText ("getSession"));
    EXPECT_EQ (reply["alignNextStep"].toString(), "Align the Dub.");
    EXPECT_EQ (reply["editNextStep"].toString(), "Press Edit.");
    EXPECT_EQ (reply["updateAvailable"].toString(), "1.3.0");
    EXPECT_EQ (reply["editModuleState"].toString(), "failed");
    // Serving a request does not raise the revision, so the reply and the status read after it
    // agree.
    EXPECT_EQ ((juce::int64) reply["runtimeRevision"], (juce::int64) revision());
}

TEST_F (BridgeRequests, EditBridgeFlags)
{
    // Reads the flags from a reply, in the order session active, bridge connected, bridge missing,
    // which is also the order of the setter's arguments.
    const auto flags = [this]
    {
        const auto reply = serve (requestText ("getSession"));
        return std::tuple{ (bool) reply["editSessionActive"],
                           (bool) reply["editBridgeConnected"],
                           (bool) reply["editBridgeMissing"] };
    };

    server->setEditBridgeFlags (true, false, true);
    EXPECT_EQ (flags(), std::tuple (true, false, true));
    // Once reported, a missing bridge stays missing while the session is active and no bridge is
    // connected, so this false does not clear it.
    server->setEditBridgeFlags (true, false, false);
    EXPECT_EQ (flags(), std::tuple (true, false, true));
    // A connected bridge clears the mark, even though this call still passes missing as true.
    server->setEditBridgeFlags (true, true, true);
    EXPECT_EQ (flags(), std::tuple (true, true, false));
    // Without an active session all three read false, whatever else was passed.
    server->setEditBridgeFlags (false, true, true);
    EXPECT_EQ (flags(), std::tuple (false, false, false));
}

//==============================================================================
namespace
{
/** A started server and device lease on free ports, as the main window wires them. */
class RunningBridge : public ::testing::Test
{
protected:
    RunningBridge()
    {
        // A free port is looked up beforehand instead of passing 0, since the tests need its
        // number to send to.
        requestPort = orvsim::findFreePort();
        LiveBridgeServer::Options options;
        options.requestPort = requestPort;
        // The replies socket is a member and exists before this body runs, so its port can be
        // given to the server here.
        options.replyPort = replies.port();
        server = std::make_unique<LiveBridgeServer> (options);

        DeviceLease::Options leaseOptions;
        // Here the system picks the port; a test asks boundPort for it once the lease is bound.
        leaseOptions.port = 0;
        lease = std::make_unique<DeviceLease> (leaseOptions);
        server->setLeaseCheck ([this] (const juce::String& id, juce::String& error)
                               { return lease->validate (id, error); });

        lease->start();
        server->start();
    }

    ~RunningBridge() override
    {
        // The server goes first: its lease check calls lease->validate, so the lease has to stay
        // usable until no more requests are served.
        server->stop();
        lease->stop();
    }

    orvsim::UdpEndpoint replies;
    int requestPort = 0;
    std::unique_ptr<DeviceLease> lease;
    std::unique_ptr<LiveBridgeServer> server;
};
} // namespace

TEST_F (RunningBridge, StartsWithANewLifecycleIdAndAnswersOverUdpAndTcp)
{
    ASSERT_TRUE (server->waitUntilListening (5000));
    const auto first = server->helperLifecycleId();
    // "helper-" and 32 more characters; the next line takes off those seven and shows that the
    // rest is lower-case hexadecimal.
    EXPECT_TRUE (first.matchesWildcard ("helper-????????????????????????????????", false));
    EXPECT_EQ (first.substring (7).removeCharacters ("0123456789abcdef"), "");
    EXPECT_EQ (server->runtimeStatus().runtimeLifecycleId, first.toStdString());

    // A second start while bound changes nothing.
    server->start();
    EXPECT_EQ (server->helperLifecycleId(), first);

    // boundPort is 0 until the lease has its port, and a device made before that would claim at a
    // port that does not exist.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return lease->boundPort() != 0; }, 5s));
    orvsim::LeaseDevice device ("device-1", lease->boundPort());
    device.claim();
    // A ping passes the lease check as well, so the claim has to be answered before the ping is
    // sent.
    ASSERT_TRUE (device.waitForAnswer (5s).has_value());

    orvsim::UdpEndpoint liveSide;
    liveSide.send (requestPort,
                   orvsim::request::oscString (orvsim::deviceRequestText ("ping", "p1", "", "device-1")));
    // One datagram gets its reply at two places: the configured reply port and the port it was
    // sent from.
    const auto onReplyPort = replies.waitForId ("p1", 5s);
    const auto onSourcePort = liveSide.waitForId ("p1", 5s);
    ASSERT_TRUE (onReplyPort.has_value());
    ASSERT_TRUE (onSourcePort.has_value());
    EXPECT_TRUE ((bool) (*onReplyPort)["ok"]);
    EXPECT_EQ ((*onSourcePort)["runtimeLifecycleId"].toString(), first);

    // The same request text goes over TCP without the OSC wrapping and comes back as one line
    // under its id.
    const auto line = orvsim::tcpRequest (
        requestPort, orvsim::deviceRequestText ("getSession", "t1", first.toStdString(), "device-1"), 5s);
    ASSERT_TRUE (line.has_value());
    const auto reply = juce::JSON::parse (juce::String::fromUTF8 (line->c_str()));
    EXPECT_TRUE ((bool) reply["ok"]);
    EXPECT_EQ (reply["id"].toString(), "t1");

    // After stop and start the run has a new id, and requests of the old one are refused. The
    // request goes out only once both sockets are bound again: a datagram sent while only the
    // TCP listener is back would be lost.
    server->stop();
    EXPECT_EQ (server->runtimeStatus().connection, RuntimeConnection::stopped);
    server->start();
    ASSERT_TRUE (server->waitUntilListening (5000));
    EXPECT_NE (server->helperLifecycleId(), first);
    // Sent as plain text this time, where the ping above was wrapped in an OSC string; the server
    // takes both forms over UDP.
    liveSide.send (requestPort,
                   orvsim::request::plain (
                       orvsim::deviceRequestText ("getSession", "u2", first.toStdString(), "device-1")));
    const auto stale = liveSide.waitForId ("u2", 5s);
    ASSERT_TRUE (stale.has_value());
    EXPECT_EQ ((*stale)["error"].toString(), appRestarted);
    EXPECT_EQ ((*stale)["runtimeLifecycleId"].toString(), server->helperLifecycleId());
}

TEST_F (RunningBridge, ARequestNestedTooDeepGetsTheParseFailureReplyOnUdpAndTcp)
{
    ASSERT_TRUE (server->waitUntilListening (5000));
    // A missing property also reads as false in juce::var, so hasProperty makes sure that the
    // reply really says so.
    const auto isParseFailure = [] (const juce::var& reply) {
        return reply.hasProperty ("ok") && ! (bool) reply["ok"]
               && reply["error"].toString() == "Invalid JSON.";
    };

    // The first text is balanced, so nothing but its depth of 65 can make it fail. The second also
    // breaks off, after 60000 open brackets, and would exhaust the stack of a parser that recurses
    // without a limit.
    const std::string deepTexts[] = { std::string (65, '[') + std::string (65, ']'),
                                      R"({"v":1,"cmd":"getSession","id":"deep","x":)"
                                          + std::string (60000, '[') };

    for (const auto& deep : deepTexts)
    {
        orvsim::UdpEndpoint liveSide;
        liveSide.send (requestPort, orvsim::request::plain (deep));
        // Waits by content, since the first text has no id that its reply could be found by.
        const auto udpReply = liveSide.waitFor (isParseFailure, 5s);
        ASSERT_TRUE (udpReply.has_value()) << deep.substr (0, 60);
        EXPECT_EQ ((*udpReply)["runtimeLifecycleId"].toString(), server->helperLifecycleId());

        const auto line = orvsim::tcpRequest (requestPort, deep, 5s);
        ASSERT_TRUE (line.has_value()) << deep.substr (0, 60);
        EXPECT_TRUE (isParseFailure (juce::JSON::parse (juce::String::fromUTF8 (line->c_str())))) << *line;
    }

    // Handed to the server directly, the same text gets the same reply.
    const auto direct =
        juce::JSON::parse (server->handleDatagram (juce::String (std::string (70000, '[').c_str())).json);
    EXPECT_TRUE (isParseFailure (direct));
}

TEST_F (RunningBridge, APortThatCannotBeBoundIsReportedAsAConnectionProblem)
{
    ASSERT_TRUE (server->waitUntilListening (5000));

    LiveBridgeServer::Options options;
    // The fixture's server already holds this port, so the second one cannot bind it.
    options.requestPort = requestPort;
    options.replyPort = replies.port();
    LiveBridgeServer second (options);
    std::vector<std::pair<juce::String, LiveBridgeServer::ErrorKind>> reports;
    second.setErrorHandler ([&] (const juce::String& text, LiveBridgeServer::ErrorKind kind)
                            { reports.emplace_back (text, kind); });
    second.start();

    // The request port serves both UDP and TCP, and two reports are waited for.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return reports.size() == 2; }, 5s));
    second.stop();
    // Runs what the stopped server had still posted, while reports, which its handler refers to,
    // exists.
    EXPECT_TRUE (orvtest::runPostedMessages());

    for (const auto& [text, kind] : reports)
    {
        EXPECT_TRUE (text.contains ("could not")) << text;
        // The kind sets these apart from a refused request, which is reported as
        // ErrorKind::request.
        EXPECT_EQ (kind, LiveBridgeServer::ErrorKind::connection) << text;
    }
}

TEST (BridgeFlood, RefusalsReachTheMessageThreadAsAFewCoalescedCalls)
{
    // Nobody reads the reply port or the flooder's: replies that find no room are dropped there,
    // and no decoding of them competes with the server.
    orvantide::platform::LoopbackUdpSocket replies;
    ASSERT_TRUE (replies.bindTo (0));
    LiveBridgeServer::Options options;
    options.requestPort = orvsim::findFreePort();
    options.replyPort = replies.localPort();
    LiveBridgeServer server (options);

    // Plain variables are enough: the handler runs on the message thread, which is the thread of
    // this test.
    int reports = 0;
    juce::StringArray texts;
    server.setErrorHandler (
        [&] (const juce::String& text, LiveBridgeServer::ErrorKind)
        {
            ++reports;
            texts.add (text);
        });
    // Taken before the start, so the measured time covers every delivery that the limit below has
    // to allow for.
    const auto start = std::chrono::steady_clock::now();
    server.start();
    ASSERT_TRUE (server.waitUntilListening (5000));

    // Random bytes, text that is no JSON, too deep, and pings, made before the flood starts.
    juce::Random random (37);
    const auto deep = std::string (200, '[');
    std::vector<orvsim::Bytes> flood;

    for (int i = 0; i < 5000; ++i)
    {
        // Between 1 and 300 bytes, so no empty datagram is sent.
        orvsim::Bytes junk ((size_t) (1 + random.nextInt (300)));
        for (auto& byte : junk)
            byte = (std::uint8_t) random.nextInt (256);

        // The four kinds take turns, which gives 1250 of each in 5000 datagrams.
        switch (i % 4)
        {
            case 0:
                flood.push_back (junk);
                break;
            case 1:
                flood.push_back (
                    orvsim::request::plain (("{not json " + juce::String (i) + "}").toStdString()));
                break;
            case 2:
                flood.push_back (orvsim::request::plain (deep));
                break;
            default:
                flood.push_back (orvsim::request::plain (
                    orvsim::deviceRequestText ("ping", ("f" + juce::String (i)).toStdString(), "", "x")));
                break;
        }
    }

    // Sent as fast as a local program can, in rounds that the server has read before the next
    // begins (its answer to Live's ping comes behind all of them), so that no datagram is lost
    // to a full receive buffer.
    orvantide::platform::LoopbackUdpSocket flooder;
    ASSERT_TRUE (flooder.openForSending());
    orvsim::UdpEndpoint liveSide;
    const auto answeredBehindTheFlood = [&] (const juce::String& id)
    {
        // A ping lost to a full buffer is asked again, as the device does.
        for (int attempt = 0; attempt < 60; ++attempt)
        {
            liveSide.send (
                options.requestPort,
                orvsim::request::plain (orvsim::deviceRequestText ("ping", id.toStdString(), "", "x")));

            if (liveSide.waitForId (id, 500ms).has_value())
                return true;
        }

        return false;
    };

    // Rounds of 100 datagrams make 50 rounds. Each ends with its own id, so an answer left over
    // from the previous round cannot be taken for this one's.
    for (size_t sent = 0; sent < flood.size(); sent += 100)
    {
        for (auto i = sent; i < std::min (flood.size(), sent + 100); ++i)
            flooder.sendTo (options.requestPort, flood[i].data(), flood[i].size());

        ASSERT_TRUE (answeredBehindTheFlood ("round-" + juce::String ((int) sent)))
            << "a valid request is still answered";
    }

    // 1250 texts that are no JSON and 1250 that are too deep make 2500; random bytes that are
    // refused come on top, hence at least.
    EXPECT_GE (server.reportCount(), 2500u)
        << "the text that is no JSON and the too deep text, each one report";

    // A delivery carries each distinct text once, with how often it came.
    EXPECT_TRUE (
        orvtest::runMessageLoopUntil ([&] { return texts.joinIntoString ("|").contains (" times)"); }, 10s))
        << texts.joinIntoString ("\n");
    ASSERT_TRUE (orvtest::runPostedMessages());

    const auto elapsed =
        std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    EXPECT_GE (reports, 1);
    // A delivery makes at most five calls, and one delivery may fall before the first interval is
    // over: a run of three intervals may make 5 * (1 + 3) = 20 calls, against thousands of
    // refusals.
    EXPECT_LE (reports, 5 * (1 + (int) (elapsed / LiveBridgeServer::reportIntervalMs)))
        << "at most four distinct texts and the others a delivery, one delivery an interval";
    // Texts beyond the four listed ones are summed up in one line, so the count still covers them.
    EXPECT_TRUE (texts.joinIntoString ("|").contains ("other requests ("))
        << "the distinct junk is counted too";
    // At least three digits, so a hundred or more refusals were folded into one call.
    EXPECT_TRUE (std::regex_search (texts.joinIntoString ("\n").toStdString(),
                                    std::regex ("could not be read\\. \\([0-9]{3,} times\\)")))
        << texts.joinIntoString ("\n");

    // A clock of its own, so the flood and the deliveries before it do not count towards the two
    // seconds.
    const auto stopping = std::chrono::steady_clock::now();
    server.stop();
    // Runs what is still posted while reports and texts exist, since the handler refers to both.
    EXPECT_TRUE (orvtest::runPostedMessages());
    EXPECT_LT (std::chrono::steady_clock::now() - stopping, 2s)
        << "stopping after a flood takes the readiness wait, not the flood's length";
}
