#include "live/BridgeTransportFixture.h"

using namespace orvantide::live;

// The reply datagrams decoded by an OSC implementation that is not ours: liblo's oscdump prints
// each message it receives as `<time tag> /r s "<string>"` on one line.

namespace
{
/** oscdump listening on a UDP port; a reader thread collects what it prints. */
class OscDump
{
public:
    ~OscDump()
    {
        if (process.isRunning())
        {
            process.kill();
            process.waitForProcessToFinish (2000); // reaps it
        }

        if (reader.joinable())
            reader.join();
    }

    bool start (int port)
    {
        if (! process.start (juce::StringArray{ "oscdump", "-L", juce::String (port) },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return false;

        // readProcessOutput waits until it has filled the whole buffer, so read one byte at a
        // time (the stream below buffers the pipe, so this stays cheap).
        reader = std::thread (
            [this]
            {
                char byte = 0;

                while (process.readProcessOutput (&byte, 1) == 1)
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    output.push_back (byte);
                }
            });

        return true;
    }

    bool isRunning() { return process.isRunning(); }

    /** The string argument of every "/r" message printed so far, on complete lines. */
    juce::StringArray replyStrings()
    {
        std::string text;
        {
            const std::lock_guard<std::mutex> guard (lock);
            text = output.substr (0, output.rfind ('\n') + 1);
        }

        juce::StringArray lines, strings;
        lines.addLines (juce::String::fromUTF8 (text.c_str(), (int) text.size()));

        for (const auto& line : lines)
        {
            const auto start = line.indexOf (" /r s \"");

            if (start >= 0 && line.endsWithChar ('"'))
                strings.add (line.substring (start + 7, line.length() - 1));
        }

        return strings;
    }

    /** Waits until at least `count` "/r" messages were printed. */
    bool waitForReplies (int count, orvsim::Milliseconds timeLimit)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeLimit;

        while (replyStrings().size() < count)
        {
            if (std::chrono::steady_clock::now() > deadline || ! process.isRunning())
                return false;

            std::this_thread::sleep_for (orvsim::Milliseconds (10));
        }

        return true;
    }

private:
    juce::ChildProcess process;
    std::thread reader;
    std::mutex lock;
    std::string output;
};

juce::var jsonOf (const juce::String& replyString)
{
    EXPECT_TRUE (replyString.startsWith ("j:")) << replyString.substring (0, 40);
    return juce::JSON::fromString (replyString.substring (2));
}
} // namespace

TEST_F (BridgeTransportTest, OscDumpDecodesTheReplyDatagrams)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "oscdump (liblo-tools) is a Linux program; the Windows build is checked by the tests "
                    "that decode the datagrams themselves";
#endif
    startTransport();

    // oscdump binds its port itself; probe pushes show when it listens.
    OscDump dump;
    int dumpPort = 0;

    for (int attempt = 0; attempt < 5 && dumpPort == 0; ++attempt)
    {
        const auto port = orvsim::findFreePort();
        ASSERT_TRUE (dump.start (port)) << "oscdump (liblo-tools) is needed";

        for (int probe = 0; probe < 100 && dump.isRunning() && dumpPort == 0; ++probe)
        {
            sendBridgeDatagram (R"({"cmd": "probe"})", port);

            if (dump.waitForReplies (1, Milliseconds (50)))
                dumpPort = port;
        }
    }

    ASSERT_NE (dumpPort, 0) << "oscdump did not start listening";
    const auto probes = dump.replyStrings().size();
    EXPECT_EQ (jsonOf (dump.replyStrings()[0])["cmd"].toString(), "probe");

    // A short reply: one message whose string is "j:" and the reply itself.
    const auto shortRequest = R"({"cmd":"ping","id":"d1","replyPort":)" + std::to_string (dumpPort) + "}";
    live.send (requestPort(), orvsim::request::plain (shortRequest));
    ASSERT_TRUE (live.waitForId ("d1", Milliseconds (3000)).has_value());
    ASSERT_TRUE (dump.waitForReplies (probes + 1, Milliseconds (3000)));

    const auto shortReply = jsonOf (dump.replyStrings()[probes]);
    EXPECT_EQ (shortReply["id"].toString(), "d1");
    EXPECT_EQ (shortReply["text"].toString(), juce::String (shortRequest));

    // A long reply: three part messages that join into the reply our own side put together.
    const auto longRequest =
        R"({"cmd":"getSession","id":"d2","replyChars":30000,"replyPort":)" + std::to_string (dumpPort) + "}";
    live.send (requestPort(), orvsim::request::plain (longRequest));
    const auto reassembled = live.waitForId ("d2", Milliseconds (3000));
    ASSERT_TRUE (reassembled.has_value());
    ASSERT_TRUE (dump.waitForReplies (probes + 4, Milliseconds (3000)));

    const auto strings = dump.replyStrings();
    juce::String joined;

    for (int i = 0; i < 3; ++i)
    {
        const auto part = jsonOf (strings[probes + 1 + i]);
        EXPECT_EQ (part["cmd"].toString(), "part");
        EXPECT_EQ (part["id"].toString(), "d2");
        EXPECT_EQ (part["of"].toString(), "getSession");
        EXPECT_EQ ((int) part["index"], i);
        EXPECT_EQ ((int) part["count"], 3);
        if (i < 2)
        {
            EXPECT_EQ (part["data"].toString().length(), 12000);
        }

        joined += part["data"].toString();
    }

    EXPECT_EQ (juce::JSON::toString (juce::JSON::fromString (joined), true),
               juce::JSON::toString (*reassembled, true));
}
