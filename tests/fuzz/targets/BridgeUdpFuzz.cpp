// The bridge's UDP requests as its "Live bridge UDP" thread reads them: each piece of the input
// is one datagram (plain JSON text or an OSC message), a second apart, from one of three local
// senders; messages in parts are put together again under the transport's limits, and every
// whole request is served. What the parts make the receiver hold stays within those limits.

#include "BridgeServing.h"
#include "FuzzInput.h"

#include "live/BridgeTransport.h"

#include <map>

using namespace orvantide;

namespace
{
constexpr int firstSenderPort = 50000;
constexpr int senderCount = 3;
constexpr std::int64_t millisecondsBetweenDatagrams = 1000;

void checkHeldParts (const live::PartialMessages& partials, const live::PartLimits& limits)
{
    std::uint64_t chars = 0;
    std::map<int, std::size_t> perSender;

    for (const auto& [key, message] : partials)
    {
        chars += message.totalLength;
        ++perSender[message.sender];
        fuzz::require (message.pieces.size() <= (std::size_t) limits.maxParts,
                       "a message has at most maxParts parts");
    }

    fuzz::require (partials.size() <= limits.maxMessagesInFlight,
                   "at most maxMessagesInFlight messages in parts");
    fuzz::require (chars <= limits.maxCharsInFlight, "at most maxCharsInFlight characters in parts");

    for (const auto& [sender, count] : perSender)
        fuzz::require (count <= limits.maxMessagesPerSender,
                       "at most maxMessagesPerSender messages of one sender");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const live::BridgeLimits limits;
    live::PartialMessages partials;
    std::int64_t nowMs = 0;
    int index = 0;

    for (const auto datagram : fuzz::splitPieces (fuzz::bytesOf (data, size)))
    {
        const auto sender = firstSenderPort + index++ % senderCount;
        nowMs += millisecondsBetweenDatagrams;

        juce::String error;
        live::dropExpiredParts (partials, nowMs, limits.parts.maxAgeMs, error);
        auto text = live::extractPacketJson (datagram.data(), (int) datagram.size());

        if (text.isEmpty())
            continue;

        if (live::isPartMessage (text))
        {
            text = live::reassembleParts (partials, text, nowMs, error, limits.parts, sender);
            checkHeldParts (partials, limits.parts);

            if (text.isEmpty())
                continue;
        }

        fuzz::serveRequestText (text);
    }

    return 0;
}
