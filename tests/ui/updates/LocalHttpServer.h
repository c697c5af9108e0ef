/*
 * Accepts connections on its own thread, one after another, reads the request's headers and
 * replies in the chosen manner. The constructor binds the port before the thread starts, so port()
 * and address() can be used at once. The request text is shared under a lock and stored before the
 * atomic count goes up, so a test that sees the count rise can read that request.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace orvtest
{
/** A tiny HTTP server on 127.0.0.1 (a free port) for the update-check tests. It answers every
    request with the same reply: a status and a body, sent at once, trickled in small pieces
    or held back. It counts the requests and keeps the last one's header block. */
class LocalHttpServer : private juce::Thread
{
public:
    enum class Sending
    {
        atOnce,
        trickle, ///< 16 bytes every 20 ms
        drip,    ///< 1 byte a second
        never    ///< read the request, then say nothing
    };

    LocalHttpServer (int statusCode, juce::String body, Sending sending = Sending::atOnce)
        : juce::Thread ("test http server")
        , status (statusCode)
        , reply (std::move (body))
        , mode (sending)
    {
        // Port 0 lets the system choose a free port. The socket must exist before run() starts to
        // wait on it.
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LocalHttpServer() override
    {
        // The exit flag goes up first, so the loop ends when closing the listener wakes it. The
        // thread must have stopped before the members it uses are destroyed.
        signalThreadShouldExit();
        listener.close();
        stopThread (4000);
    }

    int port() const { return listener.getBoundPort(); }
    juce::String address (const juce::String& path = "/manifest.json") const
    {
        return "http://127.0.0.1:" + juce::String (port()) + path;
    }

    int requests() const { return requestCount; }
    juce::String lastRequest() const
    {
        const juce::ScopedLock guard (lock);
        return requestText;
    }

private:
    void run() override
    {
        // Silent connections are kept here until the thread ends. Dropping one would close it, and
        // the client would see an end instead of silence.
        std::vector<std::unique_ptr<juce::StreamingSocket>> held;

        while (! threadShouldExit())
        {
            // The short wait lets the loop look at the exit flag about every 50 ms.
            if (listener.waitUntilReady (true, 50) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;

            readRequest (*client);
            ++requestCount;

            if (mode == Sending::never)
                held.push_back (std::move (client));
            else
                answer (*client);
        }
    }

    void readRequest (juce::StreamingSocket& client)
    {
        juce::MemoryOutputStream request;
        char buffer[1024];

        // Reading stops at the blank line that ends the headers, or after 100 turns of at most 20
        // ms, so a stalled client holds the server for about 2 s.
        for (int waited = 0; waited < 2000 && ! request.toString().contains ("\r\n\r\n"); waited += 20)
        {
            if (client.waitUntilReady (true, 20) != 1)
                continue;
            const auto count = client.read (buffer, (int) sizeof (buffer), false);
            if (count <= 0)
                break;
            request.write (buffer, (size_t) count);
        }

        const juce::ScopedLock guard (lock);
        requestText = request.toString();
    }

    void answer (juce::StreamingSocket& client)
    {
        // Content-Length counts bytes, so the size is taken from the UTF-8 text and not from its
        // characters.
        const auto body = reply.toStdString();
        const auto head = "HTTP/1.1 " + juce::String (status) + " Test\r\nContent-Type: application/json\r\n"
                          + "Content-Length: " + juce::String ((int) body.size())
                          + "\r\nConnection: close\r\n\r\n";
        client.write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());

        // Trickling a 40-byte body sends 16, 16 and 8 bytes. An empty body makes the step 0, but
        // then the loop does not run.
        const size_t piece = mode == Sending::trickle ? 16 : mode == Sending::drip ? 1 : body.size();
        for (size_t sent = 0; sent < body.size() && ! threadShouldExit(); sent += piece)
        {
            if (client.write (body.data() + sent, (int) std::min (piece, body.size() - sent)) < 0)
                break;
            // The one-second wait ends early when stopThread notifies the thread, so a dripping
            // server can still shut down quickly.
            if (mode == Sending::trickle)
                juce::Thread::sleep (20);
            else if (mode == Sending::drip)
                wait (1000);
        }
    }

    juce::StreamingSocket listener;
    const int status;
    const juce::String reply;
    const Sending mode;
    std::atomic<int> requestCount{ 0 };
    juce::CriticalSection lock;
    juce::String requestText;
};
} // namespace orvtest
