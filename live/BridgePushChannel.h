#pragma once

#include "live/BridgeWire.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

namespace orvantide::platform
{
class LoopbackUdpSocket;
}

namespace orvantide::live
{
/** The push path to Live's side: one JSON text framed as "/r" datagrams and sent, without
    pauses, to 127.0.0.1 and the port, from one socket kept for every push (the panels push at
    every ping). The socket is bound to 127.0.0.1 on a port the system picks and is never
    inherited by a child process; it is opened at the first push and opened anew when a send
    fails, and that datagram is tried once more. A push that still fails is not reported.
    Pushes may come from any thread; each goes out whole before the next. */
class BridgePushChannel
{
public:
    BridgePushChannel();
    ~BridgePushChannel();

    BridgePushChannel (const BridgePushChannel&) = delete;
    BridgePushChannel& operator= (const BridgePushChannel&) = delete;

    /** Nothing for an empty text. [any thread] */
    void push (const juce::String& json, int port);

private:
    void send (int port, const Datagram& datagram);

    std::mutex lock;
    std::unique_ptr<orvantide::platform::LoopbackUdpSocket> socket;
};
} // namespace orvantide::live
