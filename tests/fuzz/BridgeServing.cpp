#include "BridgeServing.h"

#include "FuzzInput.h"

#include "live/BridgeWire.h"
#include "live/LiveBridgeServer.h"

namespace orvantide::fuzz
{
namespace
{
    /** A reply repeats at most a few ids and texts of the request, each cut to its limit (and
        escaped, up to six characters each): far below this, whatever came in. */
    constexpr int maxReplyChars = 65536;

    live::LiveBridgeServer& bridgeServer()
    {
        static live::LiveBridgeServer server;
        return server;
    }
} // namespace

void serveRequestText (const juce::String& text)
{
    silenceLog();
    const live::BridgeLimits limits;

    if (live::inspectJson (text, limits.maxJsonDepth).tooDeep)
        return;

    const auto reply = bridgeServer().handleDatagram (text);
    require (reply.json.length() <= maxReplyChars, "a reply is bounded by the program, not by the request");
    require (reply.replyPort == 0 || (reply.replyPort >= 1024 && reply.replyPort <= 65535),
             "a reply port lies in 1024..65535");

    for (const auto& datagram : live::buildReplyPackets (reply.json))
        require (datagram.size() <= 65507, "every reply datagram fits one UDP datagram");
}
} // namespace orvantide::fuzz
