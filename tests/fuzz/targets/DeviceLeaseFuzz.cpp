// The TELVA device lease's port: each piece of the input is one datagram from 127.0.0.1, from one
// of two local devices, handled as the lease thread handles it, with the lease's clock moving on
// between them (now and then past the lapse). Every answer is one OSC "/align-lease-response"
// message holding one JSON object, and the bridge's check of the owner it names holds up.

#include "FuzzInput.h"

#include "live/BridgeWire.h"
#include "live/DeviceLease.h"

#include <array>

namespace orvantide::live
{
/** The lease's packet handling, as its own thread calls it. */
class DeviceLeaseTestAccess
{
public:
    static std::optional<Datagram> handle (DeviceLease& lease, std::string_view packet, int senderPort)
    {
        if (const auto reply = lease.handlePacket (packet.data(), (int) packet.size(), senderPort))
        {
            fuzz::require (reply->port >= 1024 && reply->port <= 65535,
                           "a lease reply goes to a port in 1024..65535");
            return reply->datagram;
        }

        return std::nullopt;
    }
};
} // namespace orvantide::live

using namespace orvantide;

namespace
{
constexpr std::int64_t second = 1000000000;
/** The pause before each packet, in turn: heartbeats on time, then one after the lapse. */
constexpr std::array<std::int64_t, 4> pauses{ second, second / 2, 2 * second, 7 * second };
constexpr std::array<int, 2> devicePorts{ 50100, 50200 };
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::silenceLog();
    auto clock = std::make_shared<std::int64_t> (1000 * second);
    live::DeviceLease::Options options;
    options.clock = [clock] { return *clock; };
    live::DeviceLease lease (options);
    std::size_t index = 0;

    for (const auto packet : fuzz::splitPieces (fuzz::bytesOf (data, size)))
    {
        *clock += pauses[index % pauses.size()];
        const auto port = devicePorts[index++ % devicePorts.size()];

        if (packet.empty())
            continue;

        const auto reply = live::DeviceLeaseTestAccess::handle (lease, packet, port);

        if (! reply)
            continue;

        const auto text = live::extractPacketJson (reply->data(), (int) reply->size());
        const auto answer = juce::JSON::parse (text);
        fuzz::require (reply->size() > 24
                           && std::string_view ((const char*) reply->data()) == "/align-lease-response",
                       "a lease reply is an \"/align-lease-response\" message");
        fuzz::require (answer.getDynamicObject() != nullptr && answer["type"].toString() == "lease",
                       "a lease reply holds one JSON object of type \"lease\"");

        juce::String error;
        const auto owner = answer["owner"].toString();
        const bool allowed = lease.validate (owner, error);
        fuzz::require (allowed || error.isNotEmpty(), "a refused owner is told why");
    }

    return 0;
}
