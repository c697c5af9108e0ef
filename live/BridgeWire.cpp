/*
 * Turns received datagrams into request text and reply text into OSC datagrams. Incoming bytes
 * become text in extractPacketJson; text that isPartMessage recognises goes on to reassembleParts,
 * which returns the joined message once its last missing piece arrives. Outgoing text leaves
 * buildReplyPackets as one datagram, or as numbered parts under a shared id. Unfinished messages
 * live in a PartialMessages that the caller owns and passes in; nothing here locks it, so calls on
 * the same one must not overlap.
 */
#include "live/BridgeWire.h"

#include "records/RecordJson.h"

#include <algorithm>
#include <atomic>
#include <optional>

namespace orvantide::live
{
namespace
{
    // Atomic because replies may be built on several threads at once, and each long reply needs a
    // part id of its own.
    std::atomic<std::uint64_t> replyPartCounter{ 0 };

    juce::String readOscStringArgument (const std::uint8_t* data, int length, int position)
    {
        auto end = position;

        // The length check also ends the text at the datagram's end when the terminating zero is
        // missing.
        while (end < length && data[end] != 0)
            ++end;

        return shared::decodeUtf8Text (data + position, (std::size_t) (end - position)).trim();
    }

    // Each big-endian 32-bit argument is one character code, so the bytes 0 0 0 123 give "{". A
    // datagram cut short yields the characters whose four bytes are all there.
    juce::String readOscIntegerArguments (const std::uint8_t* data, int length, int position, int count)
    {
        juce::String text;

        for (int i = 0; i < count && position + 4 <= length; ++i, position += 4)
        {
            // The bytes are widened to unsigned first, because a byte of 128 or more shifted by 24
            // would not fit a signed int.
            const auto value = (std::int32_t) (
                ((std::uint32_t) data[position] << 24) | ((std::uint32_t) data[position + 1] << 16)
                | ((std::uint32_t) data[position + 2] << 8) | (std::uint32_t) data[position + 3]);

            if (value <= 0)
                continue;

            // Codes beyond the last Unicode code point are clamped to it.
            text += juce::String::charToString (value >= 0x110000 ? (juce::juce_wchar) 0x10ffff
                                                                  : (juce::juce_wchar) value);
        }

        return text;
    }

    /** The text of an OSC message whose first argument is a string or whose arguments are all
        integers; nothing when the datagram is not such a message. */
    std::optional<juce::String> readOscMessage (const std::uint8_t* data, int length)
    {
        if (length <= 7 || data[0] != '/')
            return std::nullopt;

        const auto tagsStart = skipOscString (data, length, 0);

        // skipOscString can return a position past the end, so the bound is tested before the byte
        // is read.
        if (tagsStart >= length || data[tagsStart] != ',')
            return std::nullopt;

        auto tagsEnd = tagsStart + 1;

        while (tagsEnd < length && data[tagsEnd] != 0)
            ++tagsEnd;

        const auto tagCount = tagsEnd - (tagsStart + 1);
        const auto* tags = data + tagsStart + 1;
        const auto arguments = skipOscString (data, length, tagsStart);

        // Only the first tag decides here; arguments after the leading string are ignored.
        if (tagCount > 0 && tags[0] == 's' && arguments < length)
            return readOscStringArgument (data, length, arguments);

        // The count is tested because all_of is true for an empty tag list.
        if (tagCount > 0 && std::all_of (tags, tags + tagCount, [] (std::uint8_t tag) { return tag == 'i'; }))
            return readOscIntegerArguments (data, length, arguments, tagCount);

        return std::nullopt;
    }

    // Takes everything from the first "{" to the last "}", so stray bytes around an object fall
    // away: x{"a":1}y gives {"a":1}. Without such a pair the whole datagram is returned, trimmed.
    juce::String readPlainText (const std::uint8_t* data, int length)
    {
        int open = 0;
        int close = length - 1;

        while (open < length && data[open] != '{')
            ++open;

        while (close >= 0 && data[close] != '}')
            --close;

        if (open < close)
            return shared::decodeUtf8Text (data + open, (std::size_t) (close - open + 1));

        return shared::decodeUtf8Text (data, (std::size_t) length).trim();
    }

    // Address "/r" and type tags ",s", each padded to four bytes, so the string argument appended
    // next starts on a four-byte boundary.
    Datagram oscReplyHeader() { return { '/', 'r', 0, 0, ',', 's', 0, 0 }; }

    Datagram replyDatagram (const juce::String& json)
    {
        auto datagram = oscReplyHeader();
        const auto text = "j:" + json;
        appendOscString (datagram, text.toRawUTF8(), text.getNumBytesAsUTF8());
        return datagram;
    }

    /** The reply's slices of at most `sliceChars` characters, cut in one pass over the text. */
    std::vector<juce::String> sliceText (const juce::String& text, int sliceChars)
    {
        std::vector<juce::String> slices;
        auto start = text.getCharPointer();

        // sliceChars must be at least 1, or start would not advance and the loop would not end.
        // Stepping by character rather than by byte keeps a multi-byte UTF-8 character whole. Ten
        // characters in slices of four give 4, 4 and 2.
        while (! start.isEmpty())
        {
            auto end = start;

            for (int i = 0; i < sliceChars && ! end.isEmpty(); ++i)
                ++end;

            slices.emplace_back (start, end);
            start = end;
        }

        return slices;
    }

    juce::String partMessage (const juce::String& replyId,
                              const juce::String& replyCommand,
                              const juce::String& partId,
                              int index,
                              int count,
                              const juce::String& slice)
    {
        auto* object = new juce::DynamicObject();
        // The var takes a counted reference to the object, which frees it when the function
        // returns.
        juce::var message (object);
        object->setProperty ("cmd", "part");
        object->setProperty ("id", echoedText (replyId, maxEchoedIdChars));
        object->setProperty ("of", echoedText (replyCommand, maxEchoedIdChars));
        object->setProperty ("part", partId);
        object->setProperty ("index", index);
        object->setProperty ("count", count);
        object->setProperty ("data", slice);
        return juce::JSON::toString (message, true);
    }

    // Age runs from a message's first part and later parts do not renew it. When several messages
    // expire in one sweep, error names the last of them; when none does, it is left as it was.
    void
    sweepExpired (PartialMessages& partials, std::int64_t nowMs, std::int64_t maxAgeMs, juce::String& error)
    {
        for (auto entry = partials.begin(); entry != partials.end();)
        {
            if (nowMs - entry->second.firstSeenMs > maxAgeMs)
            {
                error = entry->second.of + " (incomplete)";
                entry = partials.erase (entry);
            }
            else
                ++entry;
        }
    }

    /** Before a new message is taken in: a sender that has its most messages in parts gives up
        its oldest, and when all places are taken the oldest of all gives way, so that first
        parts that never finish cannot keep a device's message out. */
    void
    makeRoomForMessage (PartialMessages& partials, int sender, const PartLimits& limits, juce::String& error)
    {
        // Gives the end iterator when no message qualifies.
        const auto oldestOf = [&partials] (auto&& counts)
        {
            auto oldest = partials.end();

            for (auto entry = partials.begin(); entry != partials.end(); ++entry)
                if (counts (entry->second)
                    && (oldest == partials.end() || entry->second.firstSeenMs < oldest->second.firstSeenMs))
                    oldest = entry;

            return oldest;
        };

        const auto fromSender = (std::size_t) std::count_if (partials.begin(),
                                                             partials.end(),
                                                             [sender] (const auto& entry)
                                                             { return entry.second.sender == sender; });

        auto victim = partials.end();

        // Sender 0 is exempt from the per-sender limit and counts only towards the total. One
        // removal is enough in either case, since giving up a sender's own message frees a place
        // overall too.
        if (fromSender >= limits.maxMessagesPerSender && sender != 0)
            victim = oldestOf ([sender] (const PartialMessage& message) { return message.sender == sender; });
        else if (partials.size() >= limits.maxMessagesInFlight)
            victim = oldestOf ([] (const PartialMessage&) { return true; });

        if (victim != partials.end())
        {
            // The name is copied into error before the erase destroys the entry it comes from.
            error = victim->second.of + " (too many at once)";
            partials.erase (victim);
        }
    }

    std::uint64_t charsInFlight (const PartialMessages& partials)
    {
        std::uint64_t total = 0;

        for (const auto& entry : partials)
            total += entry.second.totalLength;

        return total;
    }

    // Pieces are joined by index, so the order in which they arrived does not matter.
    juce::String joinPieces (const PartialMessage& message)
    {
        juce::MemoryOutputStream joined;

        for (const auto& piece : message.pieces)
            joined << piece;

        return joined.toUTF8();
    }
} // namespace

juce::String echoedText (const juce::String& text, int maxChars)
{
    return text.length() > maxChars ? text.substring (0, maxChars) : text;
}

// Gives the position after the string's terminator, rounded up to a multiple of four: for "/r" at
// 0 the zero is at 2, the next byte is 3, and the result is 4. The result can exceed length, so
// callers must check it before reading.
int skipOscString (const std::uint8_t* data, int length, int position)
{
    while (position < length && data[position] != 0)
        ++position;

    ++position;
    return (position + 3) & ~3;
}

// Padding is measured on the whole datagram, so the string must start at a multiple of four. After
// the 8-byte header, "j:{}" reaches 12 bytes, its terminator 13, and padding 16.
void appendOscString (Datagram& datagram, const void* bytes, std::size_t count)
{
    const auto* first = static_cast<const std::uint8_t*> (bytes);
    datagram.insert (datagram.end(), first, first + count);
    datagram.push_back (0);

    while (datagram.size() % 4 != 0)
        datagram.push_back (0);
}

juce::String extractPacketJson (const void* data, int length)
{
    if (data == nullptr || length <= 0)
        return {};

    const auto* bytes = static_cast<const std::uint8_t*> (data);

    // A readable OSC message is final even when its text is empty; plain text is tried only when
    // the bytes are not such a message.
    if (auto oscText = readOscMessage (bytes, length))
        return *oscText;

    return readPlainText (bytes, length);
}

std::vector<Datagram> buildReplyPackets (const juce::String& json)
{
    if (json.isEmpty())
        return {};

    if (json.length() <= maxReplyCharsPerDatagram)
        return { replyDatagram (json) };

    // Parsed only to repeat the reply's id and command in every part. Text that does not parse
    // leaves both empty and is still sent in slices.
    const auto reply = juce::JSON::fromString (json);
    const auto replyId = reply.getProperty ("id", {}).toString();
    const auto replyCommand = reply.getProperty ("cmd", {}).toString();
    const auto partId = "r" + juce::String (++replyPartCounter);
    // The limit counts characters of the slice itself; JSON escaping and the part's other fields
    // come on top of it.
    const auto slices = sliceText (json, maxReplyCharsPerDatagram);

    std::vector<Datagram> datagrams;
    datagrams.reserve (slices.size());

    for (size_t i = 0; i < slices.size(); ++i)
        datagrams.push_back (replyDatagram (
            partMessage (replyId, replyCommand, partId, (int) i, (int) slices.size(), slices[i])));

    return datagrams;
}

// A cheap prefix test without parsing: "cmd" must be the first key, with no space or one space
// after its colon. The closing quote is part of the match, so a command that merely begins with
// "part" does not pass.
bool isPartMessage (const juce::String& text)
{
    const auto start = text.trimStart();
    return start.startsWith (R"({"cmd":"part")") || start.startsWith (R"({"cmd": "part")");
}

// Lets the caller clear out stale messages while no further parts arrive; reassembleParts sweeps
// only when it is called.
void dropExpiredParts (PartialMessages& partials,
                       std::int64_t nowMs,
                       std::int64_t maxAgeMs,
                       juce::String& error)
{
    sweepExpired (partials, nowMs, maxAgeMs, error);
}

// An empty result means that the part was ignored, that its message still lacks pieces, or that
// the message was dropped. Error is set when some message is dropped, which can be a different one
// from the message this part belongs to.
juce::String reassembleParts (PartialMessages& partials,
                              const juce::String& text,
                              std::int64_t nowMs,
                              juce::String& error,
                              const PartLimits& limits,
                              int sender)
{
    // Sweeping before the lookup keeps a late part from completing an expired message; it starts a
    // new one instead.
    sweepExpired (partials, nowMs, limits.maxAgeMs, error);

    // Depth is checked before parsing because the parser recurses into nested values.
    if (inspectJson (text, limits.maxJsonDepth).tooDeep)
        return {};

    const auto part = juce::JSON::parse (text);
    const auto* object = part.getDynamicObject();

    if (object == nullptr)
        return {};

    const auto partId = object->getProperty ("part").toString();
    // Any number may stand there: one beyond an int reads as the range's end, out of range.
    const auto index = records::recordjson::truncatedInt (object->getProperty ("index"));
    const auto count = records::recordjson::truncatedInt (object->getProperty ("count"));

    // The upper bound on count also limits the vectors sized from it below.
    if (partId.isEmpty() || count < 1 || count > limits.maxParts || index < 0 || index >= count)
        return {};

    // The sender is part of the key, so two senders that both use "r1" stay apart: port 5000 gives
    // "5000:r1".
    const auto key = sender == 0 ? partId : juce::String (sender) + ":" + partId;
    auto entry = partials.find (key);

    if (entry == partials.end())
    {
        // Room is made before the insertion, so the new message cannot be the one evicted.
        makeRoomForMessage (partials, sender, limits, error);
        entry = partials.emplace (key, PartialMessage{}).first;
        entry->second.pieces.resize ((size_t) count);
        entry->second.received.assign ((size_t) count, false);
        entry->second.firstSeenMs = nowMs;
        entry->second.of = echoedText (object->getProperty ("of").toString(), maxEchoedIdChars);
        entry->second.sender = sender;
    }

    auto& message = entry->second;

    // A repeated index must not count twice: with a count of 3, receiving 0, 0 and 1 would
    // otherwise complete the message without piece 2.
    if ((size_t) count != message.pieces.size() || message.received[(size_t) index])
        return {};

    const auto data = object->getProperty ("data").toString();
    message.pieces[(size_t) index] = data;
    message.received[(size_t) index] = true;
    message.totalLength += (std::uint64_t) data.length();
    ++message.receivedCount;

    // Both limits are tested after this piece is added. Whichever is exceeded, the message that
    // just grew is the one dropped.
    if (message.totalLength > limits.maxMessageChars || charsInFlight (partials) > limits.maxCharsInFlight)
    {
        error = message.of + " (too large)";
        partials.erase (entry);
        return {};
    }

    if (message.receivedCount < count)
        return {};

    // Joined before the erase, because message refers into the entry.
    auto whole = joinPieces (message);
    partials.erase (entry);
    return whole;
}
} // namespace orvantide::live
