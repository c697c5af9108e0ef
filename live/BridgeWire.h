#pragma once

#include "shared/JsonShape.h"
#include "shared/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <vector>

namespace orvantide::live
{
/** The bridge's wire format: what an incoming datagram holds, how requests that arrive in parts
    are put together again, and how a reply or push is framed as OSC "/r" datagrams (split into
    parts above 12,000 characters). Pure functions; the threads that use them are in
    BridgeTransport. */

/** The most characters of a request's identifier ("id", "cmd", the lifecycle, session and
    operation ids) that a reply repeats, and of a text a reply or a report repeats: what a reply
    holds is bounded by the program, never by the request's sender. */
constexpr int maxEchoedIdChars = 256;
constexpr int maxEchoedTextChars = 4096;

/** The text cut to at most `maxChars` characters. */
juce::String echoedText (const juce::String& text, int maxChars);

/** One datagram as bytes. */
using Datagram = std::vector<std::uint8_t>;

/** The longest reply text that travels in one datagram; longer ones go in parts of this size. */
constexpr int maxReplyCharsPerDatagram = 12000;

/** The JSON text a datagram carries: the first string argument of an OSC message, the
    characters of an OSC message with integer arguments, or else the text from the first "{" to
    the last "}" (the whole text when there is none). Empty for no data. Bytes that are not
    UTF-8 become U+FFFD. */
juce::String extractPacketJson (const void* data, int length);

/** The bytes as text, up to the first NUL; ill-formed UTF-8 becomes U+FFFD, so what comes
    out is always valid text (shared with the other readers of outside bytes). */
using shared::decodeUtf8Text;

/** The position after the NUL-terminated OSC string at `position` (or after the end when it
    has no NUL), rounded up to the next multiple of 4 from the datagram's start. */
int skipOscString (const std::uint8_t* data, int length, int position);

/** Appends the bytes, one NUL and NULs up to a multiple of 4 bytes. */
void appendOscString (Datagram& datagram, const void* bytes, std::size_t count);

/** The datagrams of one reply or push: one "/r" message holding "j:" and the JSON text when it
    has at most 12,000 characters, else one part message per 12,000-character slice, under a
    part id "r1", "r2", ... numbered across the process. Nothing for an empty text. */
std::vector<Datagram> buildReplyPackets (const juce::String& json);

/** True when the text (after leading white space) is a part of a message sent in parts. */
bool isPartMessage (const juce::String& text);

/** The reassembly state of one message that arrives in parts. */
struct PartialMessage
{
    std::vector<juce::String> pieces;
    std::vector<bool> received;
    int receivedCount = 0;
    std::uint64_t totalLength = 0;
    std::int64_t firstSeenMs = 0;
    /** The name of the command the parts belong to. */
    juce::String of;
    /** The UDP port the parts come from. */
    int sender = 0;
};

/** The messages in parts not yet complete, by sender and part id (the part id alone for
    sender 0). */
using PartialMessages = std::map<juce::String, PartialMessage>;

/** Bounds on what messages in parts may make the receiver hold. */
struct PartLimits
{
    /** A message that waits longer than this for its parts is dropped as incomplete. */
    std::int64_t maxAgeMs = 30000;
    /** The most parts one message may have. */
    int maxParts = 4096;
    /** The most characters of one message. */
    std::uint64_t maxMessageChars = 0x2000000;
    /** The most messages that may be in parts at once, and from one sender. */
    std::size_t maxMessagesInFlight = 8;
    std::size_t maxMessagesPerSender = 2;
    /** The most characters of all messages in parts together. */
    std::uint64_t maxCharsInFlight = 0x4000000;
    /** The deepest nesting of a part's JSON text. */
    int maxJsonDepth = 64;
};

/** Takes one part datagram's text, from the sender's UDP port. Gives the whole message's text
    when this part completed it, else an empty text. Parts belong to a message of their own
    sender only. First drops the messages older than the age limit; a dropped message sets
    `error` to its command name and why ("setDubs (incomplete)", "(too large)", "(too many at
    once)": a new message takes the place of the oldest one, of its sender when that sender has
    its most, else of all). A bad part (no id, a count out of range, an index outside it, a count
    that differs from the first part's, a repeated index) is ignored without an error. */
juce::String reassembleParts (PartialMessages& partials,
                              const juce::String& text,
                              std::int64_t nowMs,
                              juce::String& error,
                              const PartLimits& limits = {},
                              int sender = 0);

/** Drops the messages older than the age limit, naming the last one dropped in `error` as
    reassembleParts does; the receiver calls it while no part arrives, too. */
void dropExpiredParts (PartialMessages& partials,
                       std::int64_t nowMs,
                       std::int64_t maxAgeMs,
                       juce::String& error);

/** The nesting and top-level command of a request's JSON text (shared with the plug-in
    discovery's readers of bundle files). */
using shared::inspectJson;
using shared::JsonShape;
} // namespace orvantide::live
