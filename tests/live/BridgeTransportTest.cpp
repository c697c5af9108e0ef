/*
 * Drives a running bridge over real loopback UDP and TCP sockets and judges it by what comes back.
 * A test calls startTransport first, because requestPort() reads the transport made there, and
 * then sends from the simulated Live endpoint or from peers of its own. The handler records the
 * request and echoes it with the name of the serving thread, so a reply shows its path: the UDP
 * thread for fast commands, the queue thread for other datagrams, the TCP thread for connections.
 * Dropped input gives no reply, so those tests look at reported errors and the number of served
 * texts.
 */
#include "live/BridgeTransportFixture.h"

#include "platform/LoopbackSocket.h"

#include <memory>
#include <mutex>
#include <vector>

using namespace orvantide::live;

namespace
{
// Turns a missing reply into a name that no thread has, so a timeout fails the comparison with a
// readable message instead of reading an empty optional.
juce::String threadOf (const std::optional<juce::var>& reply)
{
    return reply ? reply->getProperty ("thread", {}).toString() : juce::String ("(no reply)");
}
} // namespace

TEST_F (BridgeTransportTest, ServesEveryDatagramFormAndMessagesInParts)
{
    startTransport();

    // The ids differ so that waitForId can match each reply to its form, whatever order the
    // replies come in.
    const std::string plain = R"({"cmd":"ping","id":"plain"})";
    const std::string osc = R"({"cmd":"ping","id":"osc"})";
    const std::string integers = R"({"cmd":"ping","id":"ints"})";
    live.send (requestPort(), orvsim::request::plain (plain));
    live.send (requestPort(), orvsim::request::oscString (osc));
    live.send (requestPort(), orvsim::request::oscIntegers (integers));

    for (const auto& [json, id] : { std::pair{ plain, "plain" }, { osc, "osc" }, { integers, "ints" } })
    {
        const auto reply = live.waitForId (id, Milliseconds (3000));
        ASSERT_TRUE (reply.has_value()) << id;
        // The handler echoes the text it was given, so equality shows that each form was unpacked
        // to exactly the JSON that was sent.
        EXPECT_EQ (reply->getProperty ("text", {}).toString(), juce::String (json));
    }

    // Parts arrive out of order and one of them twice; the request is served once, whole.
    const std::string whole = R"({"cmd":"setDubs","id":"parts","clips":[{"name":"a"},{"name":"b"}]})";
    // The 66 characters cut at 25 make three parts, numbered 0 to 2. Sending 2, 0, 0, 1 completes
    // the message only with the last datagram, after part 0 has come twice.
    live.sendAll (requestPort(), orvsim::request::inParts (whole, "setDubs", "p1", 25, { 2, 0, 0, 1 }));

    const auto reply = live.waitForId ("parts", Milliseconds (3000));
    ASSERT_TRUE (reply.has_value());
    EXPECT_EQ (reply->getProperty ("text", {}).toString(), juce::String (whole));
    // A joined message takes the same route as a plain one: "setDubs" is no fast command, so the
    // queue thread serves it.
    EXPECT_EQ (threadOf (reply), "Live bridge requests");
    EXPECT_TRUE (live.staysQuiet (Milliseconds (200)));
    // Three single datagrams and one joined message. A fifth entry would mean that the repeated
    // part had caused a second run.
    EXPECT_EQ (servedTexts().size(), 4u);
}

// The queue thread serves one request at a time, while the UDP thread answers the fast commands
// itself. The test holds the queue thread in the handler and checks that the UDP thread goes on
// answering.
TEST_F (BridgeTransportTest, FastCommandsAreAnsweredWhileAQueuedCommandRuns)
{
    startTransport();

    // The sleep must last longer than the four fast round trips below, or the slow reply would
    // already be among the messages counted after them.
    live.send (requestPort(), orvsim::request::plain (R"({"cmd":"commit","id":"slow","sleepMs":1500})"));
    live.send (requestPort(), orvsim::request::plain (R"({"cmd":"align","id":"queued"})"));

    for (const auto* fast : { "ping", "panelEvent", "reportStatus", "alignCancel" })
    {
        const auto id = juce::String ("fast-") + fast;
        const auto json = R"({"cmd":")" + juce::String (fast) + R"(","id":")" + id + "\"}";
        const auto reply = askOverUdp (json.toStdString(), id);
        EXPECT_EQ (threadOf (reply), "Live bridge UDP") << fast;
    }

    // The slow command has not answered yet; it and the one behind it answer in order.
    EXPECT_TRUE (live.messages().size() == 4u);
    // Both waits come before the count, so that all six messages have arrived when their order is
    // checked.
    const auto slow = live.waitForId ("slow", Milliseconds (5000));
    const auto queued = live.waitForId ("queued", Milliseconds (5000));
    EXPECT_EQ (threadOf (slow), "Live bridge requests");
    EXPECT_EQ (threadOf (queued), "Live bridge requests");
    ASSERT_EQ (live.messages().size(), 6u);
    // Indexes 0 to 3 hold the fast replies, so the slow one must be at 4 and the queued one behind
    // it at 5.
    EXPECT_EQ (live.messages()[4]["id"].toString(), "slow");
}

TEST_F (BridgeTransportTest, OnlyTheTopLevelCommandDecidesTheFastPath)
{
    startTransport();

    struct Case
    {
        const char* json;
        const char* id;
        const char* thread;
    };

    const Case cases[] = {
        { R"({"cmd":"commit","id":"n1","panel":{"cmd":"ping"}})", "n1", "Live bridge requests" },
        { R"({"id":"n2","note":"\"cmd\":\"ping\"","cmd":"revert"})", "n2", "Live bridge requests" },
        { R"({"id":"n3", "cmd" : "ping"})", "n3", "Live bridge UDP" },
        { R"({"id":"n4","\u0063md":"panelEvent"})", "n4", "Live bridge UDP" },
        { R"({"id":"n5","cmd":"pingAll"})", "n5", "Live bridge requests" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (threadOf (askOverUdp (c.json, c.id)), c.thread) << c.json;
}

// Three endpoints tell the possible targets apart: live owns the configured reply port, device is
// the sender, and panel is reachable only through "replyPort".
TEST_F (BridgeTransportTest, RepliesGoToTheReplyPortAndToAnotherSourcePort)
{
    startTransport();
    orvsim::UdpEndpoint device;
    orvsim::UdpEndpoint panel;

    // "replyPort" names the panel; the request came from the device: both get it, Live's port not.
    device.send (requestPort(),
                 orvsim::request::plain (R"({"cmd":"ping","id":"r1","replyPort":)"
                                         + std::to_string (panel.port()) + "}"));
    EXPECT_TRUE (panel.waitForId ("r1", Milliseconds (3000)).has_value());
    EXPECT_TRUE (device.waitForId ("r1", Milliseconds (3000)).has_value());
    // The two waits above show that the replies have gone out, so a stray copy to Live's port
    // would turn up within this quiet time.
    EXPECT_TRUE (live.staysQuiet (Milliseconds (200)));

    // Without "replyPort" the reply goes to the reply port and back to the source.
    device.send (requestPort(), orvsim::request::plain (R"({"cmd":"ping","id":"r2"})"));
    EXPECT_TRUE (live.waitForId ("r2", Milliseconds (3000)).has_value());
    EXPECT_TRUE (device.waitForId ("r2", Milliseconds (3000)).has_value());

    // From the reply port itself it is sent once; a "replyPort" that is no port counts as none.
    const auto before = live.datagrams().size();
    // Port numbers end at 65535, so 70000 is ignored and the configured reply port is used. That
    // port is also the source here, and the two targets must merge into one send: the count rises
    // by 1, not 2.
    EXPECT_TRUE (askOverUdp (R"({"cmd":"ping","id":"r3","replyPort":70000})", "r3").has_value());
    EXPECT_TRUE (live.staysQuiet (Milliseconds (200)));
    // This counts raw datagrams, because a second copy with the same id would go unnoticed by
    // waitForId.
    EXPECT_EQ (live.datagrams().size(), before + 1);
}

TEST_F (BridgeTransportTest, LongRepliesArriveInPartsThatLiveCanPutTogether)
{
    startTransport();

    const auto reply = askOverUdp (R"({"cmd":"getSession","id":"long","replyChars":30000})", "long");
    ASSERT_TRUE (reply.has_value());
    // The handler shortens the padding by the length of the unpadded reply and 10 more, so "pad"
    // stays a little under 30000 characters.
    EXPECT_GE (reply->getProperty ("pad", {}).toString().length(), 29000);
    // waitForId has returned the joined message, while datagrams() counts what came over the wire.
    // Three for about 30000 characters and 13 for about 150000 both fit parts of roughly 12000
    // characters.
    EXPECT_EQ (live.datagrams().size(), 3u);

    // A 13-datagram reply is paced: at least 1 ms after the 6th and after the 12th.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE (
        askOverUdp (R"({"cmd":"getSession","id":"longer","replyChars":150000})", "longer").has_value());
    EXPECT_EQ (live.datagrams().size(), 3u + 13u);
    // Only a lower bound is checked, so a slow machine cannot fail it.
    EXPECT_GE (std::chrono::steady_clock::now() - start, Milliseconds (2));
}

TEST_F (BridgeTransportTest, TcpServesOneLinePerConnection)
{
    startTransport();

    const auto reply =
        orvsim::tcpRequest (requestPort(), R"({"cmd":"align","id":"t1"})", Milliseconds (3000));
    ASSERT_TRUE (reply.has_value());
    const auto replyObject = juce::JSON::fromString (*reply);
    EXPECT_EQ (replyObject["id"].toString(), "t1");
    // "align" would wait in the queue if it came as a datagram. Over TCP the connection's own
    // thread calls the handler, so the request passes the queue by.
    EXPECT_EQ (replyObject["thread"].toString(), "Live bridge TCP");

    // Two lines on one connection: one reply line; the second request is dropped with the connection.
    const auto two =
        orvsim::tcpExchange (requestPort(),
                             "{\"cmd\":\"a\",\"id\":\"first\"}\n{\"cmd\":\"b\",\"id\":\"second\"}\n",
                             Milliseconds (3000));
    EXPECT_TRUE (two.closedByServer);
    // A reply ends with a newline, so one newline means one reply, even if the bytes came in
    // several reads.
    EXPECT_EQ (std::count (two.received.begin(), two.received.end(), '\n'), 1);
    EXPECT_NE (two.received.find ("first"), std::string::npos);
    EXPECT_EQ (two.received.find ("\"second\""), std::string::npos);

    // An empty line closes the connection without a reply; a line may arrive in pieces and
    // carry text that is not ASCII.
    const auto empty = orvsim::tcpExchange (requestPort(), "   \n", Milliseconds (3000));
    EXPECT_TRUE (empty.closedByServer);
    EXPECT_TRUE (empty.received.empty());

    // The escapes are UTF-8 for a two-byte and a three-byte character, which makes the name 12
    // bytes but only 9 characters. Mixing up byte and character counts, or decoding a piece that
    // ends inside a character, would change the echoed text.
    const std::string name = "Gesang \xc3\xa9\xe2\x82\xac";
    std::string longLine = R"({"cmd":"setGuide","id":"t3","name":")";

    // The start of the line is 36 bytes, so 414 repeats bring it to 5004 bytes.
    while (longLine.size() < 5000)
        longLine += name;

    const auto longReply = orvsim::tcpRequest (requestPort(), longLine + "\"}", Milliseconds (3000));
    ASSERT_TRUE (longReply.has_value());
    // Both sides are decoded with fromUTF8, because building a juce::String straight from a char
    // pointer is meant for ASCII text.
    EXPECT_EQ (juce::JSON::fromString (juce::String::fromUTF8 (longReply->c_str()))["text"].toString(),
               juce::String::fromUTF8 ((longLine + "\"}").c_str()));

    // These are "t1", "first" and "t3". The second line and the blank line never reached the
    // handler.
    EXPECT_EQ (servedTexts().size(), 3u);
}

TEST_F (BridgeTransportTest, SilentOrEndlessTcpPeersCannotHoldTheWorker)
{
    BridgeLimits limits;
    // Short limits keep the test quick, and the client's own 3000 ms limit stays well above them,
    // so it is the server that ends the connection.
    limits.tcpRequestDeadlineMs = 400;
    limits.maxTcpLineBytes = 1000;
    startTransport (limits);

    // A peer that connects and says nothing is closed at the deadline ...
    const auto silent = orvsim::tcpExchange (requestPort(), "", Milliseconds (3000));
    EXPECT_TRUE (silent.closedByServer);
    EXPECT_TRUE (waitForError ("A connection from Live sent no whole request within 0.4 seconds"));

    // ... and one that never ends its line is cut off at the cap.
    const auto endless = orvsim::tcpExchange (requestPort(), std::string (5000, 'x'), Milliseconds (3000));
    EXPECT_TRUE (endless.closedByServer);
    EXPECT_TRUE (endless.received.empty());
    EXPECT_TRUE (waitForError ("A request from Live was longer than 1000 bytes"));

    EXPECT_TRUE (orvsim::tcpRequest (requestPort(), R"({"cmd":"ping","id":"after"})", Milliseconds (3000))
                     .has_value());
    // Only "after" was served; neither the silent peer nor the endless line led to a call of the
    // handler.
    EXPECT_EQ (servedTexts().size(), 1u);
}

// One connection must not keep the TCP side busy for as long as its peer likes. Once the write has
// waited for the reply deadline, the connection is given up and the next client gets its turn.
TEST_F (BridgeTransportTest, APeerThatNeverReadsItsReplyFreesTheWorkerAtTheDeadline)
{
    BridgeLimits limits;
    limits.tcpReplyDeadlineMs = 400;
    startTransport (limits);

    // The reply is far more than the loopback buffers of both ends hold, so writing it waits on
    // a peer that never reads.
    auto stuck = orvantide::platform::LoopbackTcpConnection::connectTo (requestPort(), 3000);
    // This connection stays in scope to the end of the test, so the peer never closes and only the
    // deadline can free the worker.
    ASSERT_NE (stuck, nullptr);
    const auto line = std::string (R"({"cmd":"getSession","id":"unread","replyChars":16000000})") + "\n";
    ASSERT_TRUE (stuck->writeAll (line.data(), line.size(), 3000));
    // The next client may connect only after the handler has the big request; otherwise it could
    // be served first and the test would prove nothing.
    ASSERT_TRUE (waitUntil ([this] { return servedTexts().size() == 1; }));

    // While that peer still holds its connection open, the next client is served.
    EXPECT_TRUE (
        orvsim::tcpRequest (requestPort(), R"({"cmd":"ping","id":"next"})", Milliseconds (8000)).has_value());
    EXPECT_EQ (servedTexts().size(), 2u);
}

// Each bad input is followed by a wait for its report before the next one goes out. The end of the
// test then asks all three serving threads for a reply, since a parser that recursed too deeply
// would take the whole program down.
TEST_F (BridgeTransportTest, MalformedAndDeeplyNestedInputIsDroppedAndNeverStopsAThread)
{
    startTransport();

    // Two blanks, a newline and a blank are the 4 bytes named in the report.
    live.send (requestPort(), orvsim::request::plain ("  \n "));
    EXPECT_TRUE (waitForError ("UDP packet had no JSON (4 bytes)."));

    // 60000 bytes still fit into one UDP datagram, whose payload ends at 65507 bytes over IPv4.
    const auto deep = std::string (60000, '[');
    live.send (requestPort(), orvsim::request::plain (deep));
    EXPECT_TRUE (waitForError ("A message from Live was nested more than 64 levels deep and was dropped."));

    // waitForError also looks at errors reported earlier. Without clearing, the previous nesting
    // report would satisfy the next wait at once.
    clearErrors();
    const auto deepObject = R"({"cmd":"ping","x":)" + std::string (50000, '{');
    live.send (requestPort(), orvsim::request::oscString (deepObject));
    EXPECT_TRUE (waitForError ("A message from Live was nested more than 64"));

    clearErrors();
    // Each part carries its piece as a string, so no single datagram is deeply nested. The depth
    // shows only in the joined text, which therefore needs its own check.
    const auto deepWhole = R"({"cmd":"setDubs","id":"deep","x":)" + std::string (1000, '[') + "}";
    live.sendAll (requestPort(), orvsim::request::inParts (deepWhole, "setDubs", "deep-1", 400));
    EXPECT_TRUE (waitForError ("A message from Live was nested more than 64"));

    clearErrors();
    const auto deepTcp =
        orvsim::tcpExchange (requestPort(), std::string (100000, '[') + "\n", Milliseconds (3000));
    EXPECT_TRUE (deepTcp.closedByServer);
    EXPECT_TRUE (deepTcp.received.empty());
    EXPECT_TRUE (waitForError ("A message from Live was nested more than 64"));

    // Broken parts are ignored; text that is not JSON is still handed on for the handler to refuse.
    live.send (requestPort(),
               orvsim::request::plain (R"({"cmd":"part","part":"x","index":5,"count":2,"data":"a"})"));
    // There is no "cmd" to find here, so the text goes to the queue like any command that is not
    // fast.
    live.send (requestPort(), orvsim::request::plain ("{not json at all}"));

    // A count of exactly 1 also shows that none of the inputs above reached the handler.
    EXPECT_TRUE (waitUntil ([this] { return servedTexts().size() == 1; }));
    EXPECT_EQ (servedTexts()[0], "{not json at all}");

    // Every thread still serves.
    EXPECT_EQ (threadOf (askOverUdp (R"({"cmd":"ping","id":"alive-udp"})", "alive-udp")), "Live bridge UDP");
    EXPECT_EQ (threadOf (askOverUdp (R"({"cmd":"commit","id":"alive-queue"})", "alive-queue")),
               "Live bridge requests");
    EXPECT_TRUE (orvsim::tcpRequest (requestPort(), R"({"cmd":"ping","id":"alive-tcp"})", Milliseconds (3000))
                     .has_value());
}

// The request limit counts what waits, not the request being served. With room for 2, "q1" and
// "q2" wait, while "q3" and "q4" are dropped on arrival.
TEST_F (BridgeTransportTest, AFullQueueDropsNewRequestsWithAReport)
{
    BridgeLimits limits;
    limits.maxQueuedRequests = 2;
    startTransport (limits);

    live.send (requestPort(), orvsim::request::plain (R"({"cmd":"commit","id":"busy","sleepMs":800})"));
    // "busy" must have left the queue before more is sent. If it still held a place, "q2" would be
    // dropped too.
    ASSERT_TRUE (waitUntil ([this] { return servedTexts().size() == 1; }));

    for (const auto* id : { "q1", "q2", "q3", "q4" })
        live.send (requestPort(),
                   orvsim::request::plain (R"({"cmd":"align","id":")" + std::string (id) + "\"}"));

    EXPECT_TRUE (waitForError (
        "Orvantide had too many requests from Live waiting, so a request (align) was dropped."));
    EXPECT_TRUE (live.waitForId ("q1", Milliseconds (5000)).has_value());
    EXPECT_TRUE (live.waitForId ("q2", Milliseconds (5000)).has_value());
    // "q2" has been answered by now, and the queue keeps its order, so a "q3" that had been
    // accepted would follow almost at once.
    EXPECT_FALSE (live.waitForId ("q3", Milliseconds (300)).has_value());
    // Each dropped request is reported on its own: one report for "q3" and one for "q4".
    EXPECT_EQ (reportedErrors().size(), 2u);
}

TEST_F (BridgeTransportTest, TheQueuedCharactersAreCappedAndGivenBackAsRequestsAreServed)
{
    BridgeLimits limits;
    limits.maxQueuedChars = 300;
    startTransport (limits);

    // A request of exactly the given length, padded in a field the handler ignores.
    const auto request = [] (const std::string& id, size_t chars)
    {
        auto text = R"({"cmd":"align","id":")" + id + R"(","pad":")";
        return text + std::string (chars - text.size() - 2, 'x') + "\"}";
    };

    live.send (requestPort(), orvsim::request::plain (R"({"cmd":"commit","id":"busy","sleepMs":800})"));
    // Once "busy" is with the handler, its own characters no longer count against the 300.
    ASSERT_TRUE (waitUntil ([this] { return servedTexts().size() == 1; }));

    // 200 waiting: 150 more would pass the cap, 60 more would not. Far fewer than the count cap.
    live.send (requestPort(), orvsim::request::plain (request ("big", 200)));
    // 200 + 150 = 350 is over the cap, but the drop leaves the total at 200, so "small" still fits
    // with 260.
    live.send (requestPort(), orvsim::request::plain (request ("over", 150)));
    live.send (requestPort(), orvsim::request::plain (request ("small", 60)));

    EXPECT_TRUE (waitForError (
        "Orvantide had too many requests from Live waiting, so a request (align) was dropped."));
    EXPECT_TRUE (live.waitForId ("big", Milliseconds (5000)).has_value());
    EXPECT_TRUE (live.waitForId ("small", Milliseconds (5000)).has_value());
    EXPECT_FALSE (live.waitForId ("over", Milliseconds (300)).has_value());
    EXPECT_EQ (reportedErrors().size(), 1u);

    // Served requests give their characters back: a request near the cap fits again.
    EXPECT_TRUE (askOverUdp (request ("again", 290), "again").has_value());
    EXPECT_EQ (reportedErrors().size(), 1u);
}

// A UDP send to a port where nobody listens can come back as an error on a later call; on Windows
// the next receive on that socket then fails with a connection reset. The receive loop has to
// carry on after it.
TEST_F (BridgeTransportTest, RepliesToClosedPortsNeverEndTheReceiveLoop)
{
    startTransport();
    orvsim::UdpEndpoint device;

    for (int round = 0; round < 5; ++round)
    {
        const auto closedPort = orvsim::findFreePort();
        // The reply goes to the closed port and back to the device. The device's copy shows that
        // the round was served, and the next round shows that the loop lived on.
        device.send (requestPort(),
                     orvsim::request::plain (R"({"cmd":"ping","id":"c)" + std::to_string (round)
                                             + R"(","replyPort":)" + std::to_string (closedPort) + "}"));
        EXPECT_TRUE (device.waitForId ("c" + juce::String (round), Milliseconds (3000)).has_value()) << round;
    }

    EXPECT_TRUE (askOverUdp (R"({"cmd":"ping","id":"still"})", "still").has_value());
    // "ping" is answered by the UDP thread and "commit" by the queue thread, so both ways of
    // replying are tried after the failed sends.
    EXPECT_TRUE (askOverUdp (R"({"cmd":"commit","id":"still-queued"})", "still-queued").has_value());
}

TEST_F (BridgeTransportTest, ATakenPortIsReportedAndNotShared)
{
    startTransport();

    // A second transport on the same port gets neither socket.
    std::mutex secondLock;
    juce::StringArray secondErrors;
    BridgeTransport::Handlers handlers;
    handlers.notifyError = [&] (const juce::String& text)
    {
        const std::lock_guard<std::mutex> lock (secondLock);
        secondErrors.add (text);
    };

    BridgeTransport::Options options;
    options.requestPort = requestPort();
    options.replyPort = live.port();
    BridgeTransport second (handlers, options);
    second.start();

    EXPECT_TRUE (waitUntil (
        [&]
        {
            const std::lock_guard<std::mutex> lock (secondLock);
            // UDP and TCP bind separately and report separately, so two errors are due. Their
            // order is not fixed, which is why the texts are looked up with contains.
            return secondErrors.size() == 2;
        }));
    EXPECT_TRUE (second.hasBindFailed());
    EXPECT_FALSE (second.isListening());

    {
        const std::lock_guard<std::mutex> lock (secondLock);
        const auto port = juce::String (requestPort());
        EXPECT_TRUE (secondErrors.contains ("UDP bridge could not bind port " + port + "."));
        EXPECT_TRUE (secondErrors.contains ("TCP bridge could not listen on port " + port + "."));
    }

    second.stop();
    // The failed attempt and the stop of the second transport must leave the first one's sockets
    // working.
    EXPECT_TRUE (askOverUdp (R"({"cmd":"ping","id":"first-still"})", "first-still").has_value());
}

TEST_F (BridgeTransportTest, ASecondTransportTakesBothSocketsOnceTheFirstQuits)
{
    startTransport();

    std::atomic<int> listeningAgain{ 0 };
    // The local variable hides the member function of the same name, even in its own initialiser,
    // so this-> is needed. With the fixture's handlers the second transport records and answers
    // just as the first does.
    auto handlers = this->handlers();
    handlers.notifyListeningAgain = [&listeningAgain] { ++listeningAgain; };
    BridgeTransport::Options options;
    options.requestPort = requestPort();
    options.replyPort = live.port();
    BridgeTransport second (handlers, options);
    second.start();
    // The second transport must have failed while the first still holds the ports. Otherwise it
    // could bind on its first try, and there would be nothing to announce as listening again.
    ASSERT_TRUE (waitUntil ([&] { return second.hasBindFailed(); }));

    transport->stop();

    // The long limit leaves time for the second transport to try the ports again by itself;
    // nothing here tells it that the first has stopped.
    EXPECT_TRUE (waitUntil ([&] { return listeningAgain.load() == 1; }, Milliseconds (20000)));
    EXPECT_TRUE (second.isUdpBound());
    EXPECT_TRUE (second.isTcpListening());
    EXPECT_FALSE (second.hasBindFailed());
    EXPECT_TRUE (askOverUdp (R"({"cmd":"ping","id":"to-second"})", "to-second").has_value());
    EXPECT_TRUE (
        orvsim::tcpRequest (requestPort(), R"({"cmd":"ping","id":"to-second-tcp"})", Milliseconds (3000))
            .has_value());
    second.stop();
}

TEST_F (BridgeTransportTest, StopDropsQueuedRequestsAndCanStartAgain)
{
    startTransport();

    // The sleep is the window for this test: "dropped" has to be queued and stop() called before
    // the 300 ms are over, or the queue thread would take it up.
    live.send (requestPort(), orvsim::request::plain (R"({"cmd":"commit","id":"serving","sleepMs":300})"));
    ASSERT_TRUE (waitUntil ([this] { return servedTexts().size() == 1; }));
    live.send (requestPort(), orvsim::request::plain (R"({"cmd":"align","id":"dropped"})"));
    // The UDP thread answers a fast command sent after it itself: once that reply is here, the
    // thread has read "dropped" and put it in the queue.
    ASSERT_TRUE (askOverUdp (R"({"cmd":"ping","id":"after-dropped"})", "after-dropped").has_value());

    transport->stop();
    EXPECT_FALSE (transport->isListening());
    const auto served = servedTexts();
    // "serving" was recorded before its sleep and "after-dropped" by the UDP thread during it.
    // "dropped" would have been a third entry.
    ASSERT_EQ (served.size(), 2u) << "the queued request never reached the handler";
    EXPECT_TRUE (served[0].contains ("\"serving\""));
    EXPECT_TRUE (served[1].contains ("\"after-dropped\""));

    transport->start();
    ASSERT_TRUE (waitUntil ([this] { return bothBound(); }));
    EXPECT_TRUE (askOverUdp (R"({"cmd":"ping","id":"again"})", "again").has_value());
    // A reply sent before the stop would have come before this one.
    EXPECT_FALSE (live.waitForId ("dropped", Milliseconds (0)).has_value());
}

TEST_F (BridgeTransportTest, PushesGoToTheReplyPortWhole)
{
    startTransport();

    transport->sendBridgeDatagram (R"({"v": 1, "ok": true, "cmd": "updateState", "push": true})");
    // A push answers no request and carries no id, so it is found by its command.
    const auto push = live.waitFor ([] (const juce::var& m) { return m["cmd"].toString() == "updateState"; },
                                    Milliseconds (3000));
    ASSERT_TRUE (push.has_value());
    EXPECT_TRUE ((bool) push->getProperty ("push", false));

    const auto big = R"({"cmd": "editTransport", "push": true, "blob": ")"
                     + juce::String::repeatedString ("b", 40000) + "\"}";
    // This is the free function, which takes the target port as an argument instead of using the
    // transport's own reply port. At 40000 characters the text needs several parts, and Live's
    // side has to join them.
    sendBridgeDatagram (big, live.port());
    const auto bigPush = live.waitFor (
        [] (const juce::var& m) { return m["cmd"].toString() == "editTransport"; }, Milliseconds (3000));
    ASSERT_TRUE (bigPush.has_value());
    EXPECT_EQ (bigPush->getProperty ("blob", {}).toString().length(), 40000);

    const auto count = live.datagrams().size();
    // Empty text must send nothing at all, not even an empty datagram, which UDP would allow.
    sendBridgeDatagram ("", live.port());
    EXPECT_TRUE (live.staysQuiet (Milliseconds (200)));
    EXPECT_EQ (live.datagrams().size(), count);
}

TEST_F (BridgeTransportTest, PushesGoOutFromTheOneSocketKeptForThem)
{
    // The panels push at every ping: a socket for each would be opened hundreds of times a second.
    struct Senders
    {
        std::mutex lock;
        std::vector<int> ports;
    };
    // The hook shares ownership of the record, because the endpoint belongs to the fixture and can
    // still call the hook after this function's locals are gone.
    auto senders = std::make_shared<Senders>();
    live.setDatagramHook (
        [senders] (const orvsim::Bytes&, int senderPort)
        {
            const std::lock_guard<std::mutex> guard (senders->lock);
            senders->ports.push_back (senderPort);
        });

    // The hook is in place before the transport starts, so the first datagram is recorded too.
    startTransport();

    for (int i = 0; i < 3; ++i)
        transport->sendBridgeDatagram (R"({"v": 1, "ok": true, "cmd": "panelHost", "push": true, "n": )"
                                       + juce::String (i) + "}");

    // A long push goes out in parts, from the same socket as the others.
    transport->sendBridgeDatagram (R"({"cmd": "editTransport", "push": true, "blob": ")"
                                   + juce::String::repeatedString ("b", 30000) + "\"}");

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (live.waitFor ([i] (const juce::var& m)
                                   { return m["cmd"].toString() == "panelHost" && (int) m["n"] == i; },
                                   Milliseconds (3000))
                         .has_value())
            << i;

    // The long push is complete only when all its parts have arrived, so after this wait the list
    // of sender ports is complete as well.
    ASSERT_TRUE (live.waitFor ([] (const juce::var& m) { return m["cmd"].toString() == "editTransport"; },
                               Milliseconds (3000))
                     .has_value());

    const std::lock_guard<std::mutex> guard (senders->lock);
    ASSERT_EQ (senders->ports.size(), 6u) << "three pushes and one in three parts";
    EXPECT_NE (senders->ports.front(), 0);

    for (const auto port : senders->ports)
        EXPECT_EQ (port, senders->ports.front());
}

// The side that closes a TCP connection first keeps its port in TIME_WAIT for a while. Here the
// client closes first, so the state stays with the client's port and the default 5 s are ample for
// binding again.
TEST_F (BridgeTransportTest, AfterTcpRequestsARestartCanListenOnTheSamePortAtOnce)
{
    // A peer that reads its line and closes first leaves no TIME_WAIT on the bridge's port, so a
    // program restarted right after serving TCP requests can listen on it again.
    startTransport();

    for (int i = 0; i < 3; ++i)
    {
        const auto id = "tcp-" + std::to_string (i);
        const auto reply =
            orvsim::tcpRequest (requestPort(), R"({"cmd":"ping","id":")" + id + "\"}", Milliseconds (3000));
        ASSERT_TRUE (reply.has_value()) << id;
    }

    transport->stop();
    clearErrors();
    transport->start();

    ASSERT_TRUE (waitUntil ([this] { return bothBound(); }));
    EXPECT_TRUE (orvsim::tcpRequest (requestPort(), R"({"cmd":"ping","id":"after"})", Milliseconds (3000))
                     .has_value());
}

TEST_F (BridgeTransportTest, AfterAClientThatReadsToTheEndARestartListensAgain)
{
    // A client that waits for the server to close (as netcat does) leaves the closing, and with
    // it the connection's TIME_WAIT, to the bridge's side of the port.
    startTransport();

    for (int i = 0; i < 2; ++i)
    {
        const auto id = "end-" + std::to_string (i);
        const auto exchange = orvsim::tcpExchange (
            requestPort(), R"({"cmd":"ping","id":")" + id + "\"}\n", Milliseconds (3000));
        // tcpExchange reads until the server closes, unlike tcpRequest, which leaves after one
        // line. That makes the bridge the side that closes first.
        EXPECT_TRUE (exchange.closedByServer);
        EXPECT_NE (exchange.received.find (id), std::string::npos);
    }

    transport->stop();
    clearErrors();
    transport->start();

    // The limit is longer than the default 5 s, because the listening port may not be free at the
    // first try.
    ASSERT_TRUE (waitUntil ([this] { return bothBound(); }, Milliseconds (8000)))
        << "the TCP bridge listens again";
    EXPECT_TRUE (orvsim::tcpRequest (requestPort(), R"({"cmd":"ping","id":"after"})", Milliseconds (3000))
                     .has_value());
}

// The clients at the end wait 3 s, far less than the 10 s a silent peer may take. Waiting out the
// 12 silent peers one after another would need about 120 s, so an answer shows that they do not
// hold the line.
TEST_F (BridgeTransportTest, SilentAndReconnectingPeersCannotShutOutTheNextClient)
{
    startTransport(); // the request deadline stays at its 10 s

    // Keeping the connections here holds them open until the test ends.
    std::vector<std::unique_ptr<orvantide::platform::LoopbackTcpConnection>> silent;

    for (int i = 0; i < 12; ++i)
        if (auto connection = orvantide::platform::LoopbackTcpConnection::connectTo (requestPort(), 3000))
            silent.push_back (std::move (connection));

    ASSERT_EQ (silent.size(), 12u);

    // A peer that keeps connecting and going again without a word ...
    for (int i = 0; i < 30; ++i)
        orvantide::platform::LoopbackTcpConnection::connectTo (requestPort(), 3000);

    // ... and one that sends half a line and stops: none of them holds up a client that asks.
    auto halfLine = orvantide::platform::LoopbackTcpConnection::connectTo (requestPort(), 3000);
    ASSERT_NE (halfLine, nullptr);
    // Without a newline this is never a whole request, although bytes have arrived.
    const std::string half = R"({"cmd":"ping","id":"ha)";
    ASSERT_TRUE (halfLine->writeAll (half.data(), half.size(), 1000));

    for (int i = 0; i < 3; ++i)
    {
        const auto id = "asks-" + std::to_string (i);
        const auto reply =
            orvsim::tcpRequest (requestPort(), R"({"cmd":"ping","id":")" + id + "\"}", Milliseconds (3000));
        ASSERT_TRUE (reply.has_value()) << id;
        EXPECT_NE (reply->find (id), std::string::npos);
    }
}

TEST_F (BridgeTransportTest, AMessageInPartsThatNeverFinishesIsDroppedOnTimeWithoutALaterPart)
{
    BridgeLimits limits;
    limits.parts.maxAgeMs = 300;
    startTransport (limits);

    // The message is 937 characters long, so cutting it at 400 gives three parts.
    const auto parts = orvsim::request::inParts (
        R"({"cmd":"setDubs","id":"stale","x":")" + std::string (900, 'a') + "\"}", "setDubs", "stale-1", 400);
    // With a single part the message would be complete on arrival and could never go stale.
    ASSERT_GE (parts.size(), 2u);
    live.send (requestPort(), parts[0]);

    // Nothing more is sent, so the age limit of 300 ms has to be noticed by the transport itself
    // and not only when the next part comes in.
    EXPECT_TRUE (waitForError ("A message from Live did not arrive whole: setDubs (incomplete).",
                               Milliseconds (3000)));
}
