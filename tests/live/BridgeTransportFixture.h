#pragma once

#include "live/BridgeTransport.h"

#include "sim/SimBridge.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

/** A transport on free ports whose handler echoes each request: the reply carries the request's
    "id" and "cmd", the name of the thread that served it and the request text itself. A request
    may ask the handler to take "sleepMs" first and to pad its reply to "replyChars" characters.
    The simulated Live side listens on the transport's reply port. */
class BridgeTransportTest : public testing::Test
{
protected:
    using Milliseconds = orvsim::Milliseconds;

    /** Starts the transport; retries on other ports when another program took one meanwhile. */
    void startTransport (orvantide::live::BridgeLimits limits = {})
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            orvantide::live::BridgeTransport::Options options;
            options.requestPort = orvsim::findFreePort();
            options.replyPort = live.port();
            options.limits = limits;

            transport = std::make_unique<orvantide::live::BridgeTransport> (handlers(), options);
            transport->start();

            if (waitUntil ([this] { return bothBound() || transport->hasBindFailed(); }) && bothBound())
            {
                clearErrors();
                return;
            }
        }

        FAIL() << "the transport could not bind a free port";
    }

    bool bothBound() const { return transport->isUdpBound() && transport->isTcpListening(); }

    int requestPort() const { return transport->requestPort(); }

    orvantide::live::BridgeTransport::Handlers handlers()
    {
        orvantide::live::BridgeTransport::Handlers result;
        result.handleDatagram = [this] (const juce::String& text) { return serve (text); };
        result.notifyError = [this] (const juce::String& text) { takeError (text); };
        return result;
    }

    orvantide::live::BridgeReply serve (const juce::String& text)
    {
        const auto request = juce::JSON::parse (text);
        const auto* thread = juce::Thread::getCurrentThread();
        const auto threadName = thread != nullptr ? thread->getThreadName() : juce::String ("?");

        {
            const std::lock_guard<std::mutex> lock (mutex);
            served.push_back (text);
            servedOn.push_back (threadName);
        }

        if (const int sleepMs = request.getProperty ("sleepMs", 0); sleepMs > 0)
            juce::Thread::sleep (sleepMs);

        auto* reply = new juce::DynamicObject();
        juce::var holder (reply);
        reply->setProperty ("id", request.getProperty ("id", {}));
        reply->setProperty ("cmd", request.getProperty ("cmd", {}));
        reply->setProperty ("ok", true);
        reply->setProperty ("thread", threadName);
        reply->setProperty ("text", text);

        auto json = juce::JSON::toString (holder, true);

        if (const int replyChars = request.getProperty ("replyChars", 0); replyChars > json.length())
        {
            reply->setProperty ("pad", juce::String::repeatedString ("p", replyChars - json.length() - 10));
            json = juce::JSON::toString (holder, true);
        }

        return { json, (int) request.getProperty ("replyPort", 0) };
    }

    void takeError (const juce::String& text)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        errors.push_back (text);
        changed.notify_all();
    }

    void clearErrors()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        errors.clear();
    }

    /** Waits for a reported error that starts with the text. */
    bool waitForError (const juce::String& start, Milliseconds timeLimit = Milliseconds (3000))
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock,
                                 timeLimit,
                                 [&]
                                 {
                                     return std::any_of (errors.begin(),
                                                         errors.end(),
                                                         [&] (const juce::String& e)
                                                         { return e.startsWith (start); });
                                 });
    }

    std::vector<juce::String> reportedErrors()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return errors;
    }

    std::vector<juce::String> servedTexts()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return served;
    }

    static bool waitUntil (const std::function<bool()>& condition,
                           Milliseconds timeLimit = Milliseconds (5000))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeLimit;

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (Milliseconds (5));
        }

        return true;
    }

    /** Sends a plain UDP request from Live's reply endpoint and waits for the reply of its id. */
    std::optional<juce::var> askOverUdp (const std::string& json, const juce::String& id)
    {
        live.send (requestPort(), orvsim::request::plain (json));
        return live.waitForId (id, Milliseconds (3000));
    }

    // Declared before the transport, so that its threads never outlive what they record into.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<juce::String> errors;
    std::vector<juce::String> served;
    std::vector<juce::String> servedOn;

    orvsim::UdpEndpoint live;
    std::unique_ptr<orvantide::live::BridgeTransport> transport;
};
