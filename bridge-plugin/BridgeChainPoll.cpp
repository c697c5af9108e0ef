/*
 * Keeps a device chain current by exchanging JSON datagrams with a script on the same machine.
 * Each poll with an open socket first takes the waiting answers, then drops a chain whose last
 * answer is too old, then sends a request if one is due, so the reply to a request is normally
 * read on a later poll. A datagram counts only after a sender check, a size and nesting check and
 * the JSON parse; chainOf then turns it into a model or an empty one.
 */
#include "bridge-plugin/BridgeChainPoll.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace orvantide::bridge
{
namespace
{
    constexpr int productScriptPort = 47155;

    /** A chain answer nests four deep (answer, "bridges", the track, "devices"); anything deeper
        is no answer of the script and is not handed to the recursive parser. */
    constexpr int maxAnswerDepth = 6;

    // Counts open brackets without parsing: with a limit of 6, six nested openings pass and the
    // seventh ends the scan. Brackets inside strings are ignored, so a device named "[[x" adds no
    // depth.
    bool nestsWithin (std::string_view text, int limit)
    {
        int depth = 0;
        bool inString = false, escaped = false;

        for (const char c : text)
        {
            if (inString)
            {
                // The character after a backslash is passed over unjudged, so an escaped quote
                // does not end the string.
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
            }
            else if (c == '"')
                inString = true;
            else if (c == '{' || c == '[')
            {
                if (++depth > limit)
                    return false;
            }
            else if (c == '}' || c == ']')
                --depth;
        }

        return true;
    }

    /** The answer as JSON when it is a "bridge_chains" answer at all. */
    std::optional<juce::var> chainsAnswer (std::string_view text)
    {
        // These checks must come before the parse, which recurses once per nesting level. The size
        // limit also keeps the cast to int below in range.
        if (text.empty() || text.size() > static_cast<std::size_t> (BridgeChainPoll::maxAnswerBytes)
            || ! nestsWithin (text, maxAnswerDepth))
            return std::nullopt;

        juce::var parsed;

        if (juce::JSON::parse (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())), parsed)
                .failed()
            || ! parsed.isObject() || parsed.getProperty ("cmd", {}).toString() != "bridge_chains")
            return std::nullopt;

        return parsed;
    }

    // A failed check gives an empty model, never a half-filled one.
    BridgeChainModel chainOf (const juce::var& answer)
    {
        // getProperty returns a var by value, but copies share one reference-counted array, so the
        // pointer stays valid as long as the answer lives.
        const auto* bridges = answer.getProperty ("bridges", {}).getArray();

        // A missing "ok" counts as false, and a number such as 1 is refused because only a real
        // boolean passes.
        const auto ok = answer.getProperty ("ok", false);

        if (! ok.isBool() || ! static_cast<bool> (ok) || bridges == nullptr || bridges->size() != 1)
            return {};

        const auto& track = bridges->getReference (0);
        const auto rack = track.getProperty ("rack", false);
        const auto* devices = track.getProperty ("devices", {}).getArray();

        if ((rack.isBool() && static_cast<bool> (rack)) || devices == nullptr
            || devices->size() > BridgeChainPoll::maxDeviceNames)
            return {};

        BridgeChainModel chain;

        // Each device adds one entry, even with an empty name, so that positions still match the
        // script's index.
        for (const auto& device : *devices)
            chain.deviceNames.push_back (
                device.toString().substring (0, BridgeChainPoll::maxDeviceNameLength).toStdString());

        const auto index = track.getProperty ("index", {});

        // JSON numbers may arrive as integers or doubles: 2.0 is taken as 2, while 2.5, -1 and a
        // missing index are refused. With no devices, no index is in range. The cast to int comes
        // only after this check.
        if (! (index.isInt() || index.isInt64() || index.isDouble())
            || static_cast<double> (index) != std::floor (static_cast<double> (index))
            || static_cast<double> (index) < 0.0
            || static_cast<double> (index) >= static_cast<double> (chain.deviceNames.size()))
            return {};

        chain.bridgeIndex = static_cast<int> (index);
        return chain;
    }
} // namespace

BridgeChainModel parseBridgeChains (std::string_view answer)
{
    const auto parsed = chainsAnswer (answer);
    return parsed ? chainOf (*parsed) : BridgeChainModel{};
}

BridgeChainPoll::BridgeChainPoll (int port)
    : scriptPort (port)
{
}

int BridgeChainPoll::scriptPortFromEnvironment()
{
    const char* value = std::getenv ("ORVANTIDE_TEST_PORT_BASE");

    if (value == nullptr)
        return productScriptPort;

    // Text that is not a number reads as 0 and falls back to the product port; 50000 gives 50005.
    const auto base = juce::String (value).getIntValue();
    return base >= 1024 && base <= 65000 ? base + 5 : productScriptPort;
}

bool BridgeChainPoll::openSocket()
{
    // Bound to 127.0.0.1 on a port the system picks, exclusive and not inherited; a failure
    // is tried again on the next tick.
    if (socket.isOpen())
        return true;

    if (socket.bindTo (0))
        return true;

    socket.close();
    return false;
}

void BridgeChainPoll::poll (double nowMs)
{
    if (! openSocket())
        return;

    takeAnswers (nowMs);

    // After a reply at 10000 ms the chain is still kept at 13000 ms and dropped on the first poll
    // after that.
    if (nowMs - lastChainReply > answerLifetimeMs)
        chainModel = {};

    if (nowMs - lastChainSend >= requestIntervalMs)
    {
        // Set before sending and whatever the result, so a failed send waits a full interval too.
        lastChainSend = nowMs;
        socket.sendTo (scriptPort, request.data(), request.size());
    }
}

void BridgeChainPoll::takeAnswers (double nowMs)
{
    char buffer[maxAnswerBytes];

    // Bounded, so that a flood of datagrams cannot hold the message thread.
    for (int read = 0; read < 64 && socket.waitUntilReadable (0) == platform::SocketWait::ready; ++read)
    {
        const auto received = socket.receive (buffer, sizeof (buffer));

        // A failed receive uses up one of the 64 reads but does not end the loop, so datagrams
        // queued behind it are still reached.
        if (received.failed)
            continue;

        if (received.size <= 0)
            return;

        // Counted before the sender is judged, so refused datagrams are included.
        ++taken;

        // Only Live's script may speak for the track: 127.0.0.1, from the script's port.
        if (! received.senderIsLocalHost || received.senderPort != scriptPort)
            continue;

        const auto answer = chainsAnswer ({ buffer, static_cast<std::size_t> (received.size) });

        if (! answer)
            continue;

        // An answer that chainOf refuses clears the chain at once, while a datagram that is no
        // such answer leaves it alone. When several wait, the last one wins.
        chainModel = chainOf (*answer);
        lastChainReply = nowMs;
    }
}
} // namespace orvantide::bridge
