#include "live/BridgePushChannel.h"

#include "platform/LoopbackSocket.h"

namespace orvantide::live
{
BridgePushChannel::BridgePushChannel()
    : socket (std::make_unique<orvantide::platform::LoopbackUdpSocket>())
{
}

BridgePushChannel::~BridgePushChannel() = default;

void BridgePushChannel::push (const juce::String& json, int port)
{
    if (json.isEmpty())
        return;

    const std::lock_guard<std::mutex> guard (lock);

    for (const auto& datagram : buildReplyPackets (json))
        send (port, datagram);
}

void BridgePushChannel::send (int port, const Datagram& datagram)
{
    if (socket->isOpen() && socket->sendTo (port, datagram.data(), datagram.size()))
        return;

    // Port 0: bound to 127.0.0.1 on a port the system picks; bindTo closes the old socket first.
    if (socket->bindTo (0))
        socket->sendTo (port, datagram.data(), datagram.size());
}
} // namespace orvantide::live
