#include "live/BridgeWire.h"

#include "sim/SimOsc.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvantide::live;

namespace
{
juce::String extract (const orvsim::Bytes& datagram)
{
    return extractPacketJson (datagram.data(), (int) datagram.size());
}

juce::String extract (const std::string& text) { return extractPacketJson (text.data(), (int) text.size()); }

/** The JSON object a reply datagram carries, decoded with the simulator's own OSC reader. */
juce::var replyObject (const Datagram& datagram)
{
    const auto message = orvsim::osc::decode (datagram);
    EXPECT_TRUE (message.has_value());

    if (! message)
        return {};

    EXPECT_EQ (message->address, "/r");
    EXPECT_EQ (message->typeTags, "s");
    EXPECT_EQ (message->strings[0].substr (0, 2), "j:");
    return juce::JSON::fromString (juce::String::fromUTF8 (message->strings[0].c_str() + 2));
}

juce::String
partText (const juce::String& id, int index, int count, const juce::String& data, const char* of = "setDubs")
{
    auto* object = new juce::DynamicObject();
    juce::var holder (object);
    object->setProperty ("cmd", "part");
    object->setProperty ("part", id);
    object->setProperty ("index", index);
    object->setProperty ("count", count);
    object->setProperty ("of", of);
    object->setProperty ("data", data);
    return juce::JSON::toString (holder, true);
}

juce::String replyOfLength (int length)
{
    const juce::String start = R"({"id": "q7", "cmd": "getSession", "pad": ")";
    const juce::String end = R"("})";
    return start + juce::String::repeatedString ("x", length - start.length() - end.length()) + end;
}
} // namespace

TEST (PacketJson, ReadsTheThreeDatagramForms)
{
    const std::string ping = R"({"cmd":"ping"})";

    // An OSC string: address "/x" and tags ",s", each padded to 4 bytes.
    const auto osc = orvsim::osc::stringMessage ("/x", ping);
    ASSERT_EQ (osc.size(), 4u + 4u + 16u);
    EXPECT_EQ (extract (osc), juce::String (ping));
    EXPECT_EQ (extract (orvsim::osc::stringMessage ("/some/longer/address", "  " + ping + " \n")),
               juce::String (ping));

    // Plain text, with anything around the outermost braces dropped.
    EXPECT_EQ (extract (ping), juce::String (ping));
    EXPECT_EQ (extract (std::string ("abc{ \"v\":1 }xyz")), "{ \"v\":1 }");
    EXPECT_EQ (extract (std::string ("  no braces here \n")), "no braces here");
    EXPECT_EQ (extract (std::string ("} backwards {")), "} backwards {");
    EXPECT_EQ (extract (std::string (" \t\n ")), "");

    // OSC integers: one character per argument, nothing for zero or negative values.
    EXPECT_EQ (extract (orvsim::osc::integerMessage ("/x", std::vector<std::int32_t>{ 123, 34, 125 })),
               "{\"}");
    EXPECT_EQ (extract (orvsim::osc::integerMessage ("/x", std::vector<std::int32_t>{ 123, -5, 0, 125 })),
               "{}");
    EXPECT_EQ (extract (orvsim::osc::integerMessage ("/x", std::vector<std::int32_t>{ 0x7fffffff })),
               juce::String::charToString ((juce::juce_wchar) 0x10ffff));
    EXPECT_EQ (extract (orvsim::osc::integerMessage ("/x", std::string ("{\"cmd\":\"ping\"}"))),
               juce::String (ping));

    // Integers that the datagram does not hold whole are not read.
    auto cut = orvsim::osc::integerMessage ("/x", std::vector<std::int32_t>{ 65, 66 });
    cut.resize (cut.size() - 2);
    EXPECT_EQ (extract (cut), "A");
}

TEST (PacketJson, FallsBackToPlainTextForOtherOscAndNeverReadsPastTheEnd)
{
    // Tags that are neither a first string nor all integers: the braces rule applies.
    auto floatMessage = orvsim::osc::stringMessage ("/x", "{\"a\":1}");
    floatMessage[5] = 'f';
    EXPECT_EQ (extract (floatMessage), "{\"a\":1}");

    // A string tag with no argument bytes.
    const orvsim::Bytes tagsOnly{ '/', 'x', 0, 0, ',', 's', 0, 0 };
    EXPECT_EQ (extract (tagsOnly), "/x");

    EXPECT_EQ (extractPacketJson (nullptr, 5), "");
    EXPECT_EQ (extractPacketJson ("{}", 0), "");
    EXPECT_EQ (extractPacketJson ("{}", -1), "");

    // An address with no NUL and a string argument without its NUL stay inside the datagram.
    EXPECT_EQ (extract (std::string ("/abcdefgh{\"k\":2}")), "{\"k\":2}");
    orvsim::Bytes unterminated{ '/', 'x', 0, 0, ',', 's', 0, 0, '{', '}' };
    EXPECT_EQ (extract (unterminated), "{}");

    // Bytes that are not UTF-8 arrive as replacement characters, not as broken text.
    const std::string invalid = "{\"name\":\"\xff\xc3\"}";
    EXPECT_EQ (extract (invalid), juce::String::fromUTF8 ("{\"name\":\"\xef\xbf\xbd\xef\xbf\xbd\"}"));
    EXPECT_TRUE (extract (invalid).getCharPointer().isValidString (extract (invalid).toRawUTF8(), 100));
    EXPECT_EQ (extract (std::string ("{\"n\":\"\xc3\xa9\"}")),
               juce::String::fromUTF8 ("{\"n\":\"\xc3\xa9\"}"));
}

TEST (OscStrings, SkipAndAppendKeepFourByteAlignment)
{
    const std::uint8_t datagram[] = { '/', 'r', 0, 0, ',', 's', 0, 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0 };
    EXPECT_EQ (skipOscString (datagram, 16, 0), 4);
    EXPECT_EQ (skipOscString (datagram, 16, 4), 8);
    EXPECT_EQ (skipOscString (datagram, 16, 8), 16);
    EXPECT_EQ (skipOscString (datagram, 3, 0), 4); // no NUL inside: past the end, aligned

    for (std::size_t length = 0; length < 9; ++length)
    {
        Datagram out{ 1, 2, 3, 4 };
        const std::string text (length, 'a');
        appendOscString (out, text.data(), text.size());
        EXPECT_EQ (out.size() % 4, 0u) << length;
        EXPECT_GT (out.size(), 4 + length) << length;
        EXPECT_LE (out.size(), 4 + length + 4) << length;
        EXPECT_EQ (out[4 + length], 0) << length;
    }
}

TEST (ReplyPackets, SplitAbove12000Characters)
{
    EXPECT_TRUE (buildReplyPackets ("").empty());

    const auto whole = replyOfLength (12000);
    const auto one = buildReplyPackets (whole);
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0][0], '/');
    EXPECT_EQ (Datagram (one[0].begin(), one[0].begin() + 8),
               (Datagram{ 0x2f, 0x72, 0, 0, 0x2c, 0x73, 0, 0 }));
    EXPECT_EQ (juce::JSON::toString (replyObject (one[0]), true), whole);

    const auto longer = replyOfLength (12001);
    const auto two = buildReplyPackets (longer);
    ASSERT_EQ (two.size(), 2u);

    const auto first = replyObject (two[0]);
    const auto second = replyObject (two[1]);
    juce::StringArray keys;

    for (const auto& property : first.getDynamicObject()->getProperties())
        keys.add (property.name.toString());

    EXPECT_EQ (keys.joinIntoString (","), "cmd,id,of,part,index,count,data");
    EXPECT_EQ (first["cmd"].toString(), "part");
    EXPECT_EQ (first["id"].toString(), "q7");
    EXPECT_EQ (first["of"].toString(), "getSession");
    EXPECT_EQ ((int) first["index"], 0);
    EXPECT_EQ ((int) first["count"], 2);
    EXPECT_EQ (first["data"].toString().length(), 12000);
    EXPECT_EQ ((int) second["index"], 1);
    EXPECT_EQ ((int) second["count"], 2);
    EXPECT_EQ (second["data"].toString().length(), 1);
    EXPECT_EQ (first["data"].toString() + second["data"].toString(), longer);
    EXPECT_EQ (first["part"], second["part"]);
    EXPECT_TRUE (first["part"].toString().startsWith ("r"));

    // Every reply that needs parts takes the next part id.
    const auto next = replyObject (buildReplyPackets (longer)[0]);
    EXPECT_EQ (next["part"].toString().substring (1).getLargeIntValue(),
               first["part"].toString().substring (1).getLargeIntValue() + 1);
}

TEST (ReplyPackets, PartsRepeatOnlyTheStartOfALongIdAndCommand)
{
    // Every part names the reply it belongs to: with the whole id in each, the parts of a reply
    // would grow with the square of the id's length.
    auto* object = new juce::DynamicObject();
    juce::var reply (object);
    object->setProperty ("id", juce::String::repeatedString ("i", 200000));
    object->setProperty ("cmd", juce::String::repeatedString ("c", 100000));
    const auto json = juce::JSON::toString (reply, true);

    std::size_t bytes = 0;
    const auto packets = buildReplyPackets (json);

    for (const auto& packet : packets)
    {
        bytes += packet.size();
        const auto part = replyObject (packet);
        EXPECT_EQ (part["id"].toString(), juce::String::repeatedString ("i", 256));
        EXPECT_EQ (part["of"].toString().length(), 256);
    }

    EXPECT_LT (bytes, (std::size_t) json.length() * 2);
}

TEST (ReplyPackets, SlicesCountCharactersNotBytes)
{
    // 12,001 two-byte characters: the reply is ASCII-escaped JSON from our writer, but pushes may
    // carry any text, and a slice boundary must never fall inside a character.
    const auto text = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 12001);
    const auto datagrams = buildReplyPackets (text);
    ASSERT_EQ (datagrams.size(), 2u);
    EXPECT_EQ (replyObject (datagrams[0])["data"].toString().length(), 12000);
    EXPECT_EQ (replyObject (datagrams[0])["data"].toString() + replyObject (datagrams[1])["data"].toString(),
               text);
    EXPECT_TRUE (replyObject (datagrams[0])["id"].toString().isEmpty());
}

TEST (Reassembly, JoinsPartsInIndexOrderAndIgnoresBadParts)
{
    PartialMessages partials;
    juce::String error;

    EXPECT_EQ (reassembleParts (partials, partText ("m1", 2, 3, "C"), 1000, error), "");
    EXPECT_EQ (reassembleParts (partials, partText ("m1", 0, 3, "A"), 1001, error), "");
    EXPECT_EQ (reassembleParts (partials, partText ("m1", 0, 3, "X"), 1002, error), ""); // repeat: ignored
    EXPECT_EQ (reassembleParts (partials, partText ("m1", 1, 4, "X"), 1003, error),
               ""); // other count: ignored
    EXPECT_EQ (reassembleParts (partials, partText ("m1", 1, 3, "B"), 1004, error), "ABC");
    EXPECT_TRUE (partials.empty());
    EXPECT_TRUE (error.isEmpty());

    const juce::String badParts[] = {
        partText ("m2", 0, 4097, "x"), partText ("m2", 0, 0, "x"), partText ("m2", -1, 2, "x"),
        partText ("m2", 2, 2, "x"),    partText ("", 0, 1, "x"),   "[1, 2]",
        "{\"cmd\":\"part\", broken",
    };

    for (const auto& bad : badParts)
        EXPECT_EQ (reassembleParts (partials, bad, 2000, error), "") << bad;

    EXPECT_TRUE (partials.empty());
    EXPECT_TRUE (error.isEmpty());

    EXPECT_EQ (reassembleParts (partials, partText ("m3", 0, 1, "{\"cmd\":\"ping\"}"), 3000, error),
               "{\"cmd\":\"ping\"}");
}

TEST (Reassembly, DropsMessagesOlderThanTheWindowWhenTheNextPartArrives)
{
    PartialMessages partials;
    juce::String error;

    reassembleParts (partials, partText ("old", 0, 2, "a", "setGuide"), 1000, error);
    reassembleParts (partials, partText ("young", 0, 2, "a", "addDubs"), 2000, error);

    // 30,000 ms is still inside the window.
    EXPECT_EQ (reassembleParts (partials, partText ("other", 0, 2, "a"), 31000, error), "");
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (partials.size(), 3u);

    // 30,001 ms is not: the message is dropped and named, whatever id the new part has.
    EXPECT_EQ (reassembleParts (partials, partText ("other", 1, 2, "b"), 31001, error), "ab");
    EXPECT_EQ (error, "setGuide (incomplete)");
    EXPECT_EQ (partials.count ("old"), 0u);
    EXPECT_EQ (partials.count ("young"), 1u);

    // Its late part starts a new message rather than completing the dropped one.
    error.clear();
    EXPECT_EQ (reassembleParts (partials, partText ("old", 1, 2, "b", "setGuide"), 31002, error), "");
    EXPECT_EQ (partials.count ("old"), 1u);
}

TEST (Reassembly, FirstPartsThatNeverFinishCannotShutOutAMessageOfAnotherSender)
{
    PartialMessages partials;
    juce::String error;

    // Eight senders, and one sender five times, leave first parts that never finish.
    for (int sender = 1; sender <= 8; ++sender)
        reassembleParts (partials, partText ("junk", 0, 2, "x"), 1000, error, {}, sender);

    for (int i = 0; i < 5; ++i)
        reassembleParts (partials, partText ("more-" + juce::String (i), 0, 2, "x"), 1000, error, {}, 9);

    EXPECT_LE (partials.size(), PartLimits{}.maxMessagesInFlight);
    const auto fromNine = std::count_if (
        partials.begin(), partials.end(), [] (const auto& entry) { return entry.second.sender == 9; });
    EXPECT_LE ((std::size_t) fromNine, PartLimits{}.maxMessagesPerSender);

    // The device's own message still comes through whole, even under an id another sender used.
    error.clear();
    EXPECT_EQ (reassembleParts (partials, partText ("junk", 0, 2, "{\"cmd\":"), 1001, error, {}, 47000), "");
    EXPECT_EQ (reassembleParts (partials, partText ("junk", 1, 2, "\"ping\"}"), 1002, error, {}, 47000),
               "{\"cmd\":\"ping\"}");

    // Without any later part, a sweep drops what waited too long.
    error.clear();
    dropExpiredParts (partials, 1000 + PartLimits{}.maxAgeMs + 1, PartLimits{}.maxAgeMs, error);
    EXPECT_TRUE (partials.empty());
    EXPECT_EQ (error, "setDubs (incomplete)");
}

TEST (Reassembly, CapsTheSizeOfOneMessageAndOfAllInFlight)
{
    PartLimits limits;
    limits.maxMessageChars = 10;
    limits.maxCharsInFlight = 15;
    limits.maxMessagesInFlight = 2;

    PartialMessages partials;
    juce::String error;

    EXPECT_EQ (reassembleParts (partials, partText ("a", 0, 3, "123456"), 0, error, limits), "");
    EXPECT_EQ (reassembleParts (partials, partText ("a", 1, 3, "12345"), 0, error, limits), "");
    EXPECT_EQ (error, "setDubs (too large)");
    EXPECT_TRUE (partials.empty());

    error.clear();
    reassembleParts (partials, partText ("b", 0, 2, "12345678", "setGuide"), 0, error, limits);
    reassembleParts (partials, partText ("c", 0, 2, "12345678", "addDub"), 0, error, limits);
    EXPECT_EQ (error, "addDub (too large)"); // 16 characters in flight
    EXPECT_EQ (partials.size(), 1u);

    error.clear();
    reassembleParts (partials, partText ("d", 0, 2, "1", "clearDub"), 0, error, limits);
    EXPECT_TRUE (error.isEmpty());
    reassembleParts (partials, partText ("e", 0, 2, "1", "setDub"), 0, error, limits);
    EXPECT_EQ (error, "setGuide (too many at once)") << "the oldest gives way to the newest";
    EXPECT_EQ (partials.size(), 2u);
    EXPECT_EQ (partials.count ("e"), 1u);

    // The default cap on one message is 0x2000000 characters.
    PartialMessages big;
    error.clear();
    const auto half = juce::String::repeatedString ("x", 0x1000000);
    reassembleParts (big, partText ("big", 0, 3, half), 0, error);
    reassembleParts (big, partText ("big", 1, 3, half), 0, error);
    EXPECT_TRUE (error.isEmpty());
    reassembleParts (big, partText ("big", 2, 3, "x"), 0, error);
    EXPECT_EQ (error, "setDubs (too large)");
}

TEST (Reassembly, RefusesDeeplyNestedPartsWithoutParsingThem)
{
    PartialMessages partials;
    juce::String error;
    const auto deep = "{\"cmd\":\"part\",\"x\":" + juce::String::repeatedString ("[", 100000) + "}";
    EXPECT_EQ (reassembleParts (partials, deep, 0, error), "");
    EXPECT_TRUE (partials.empty());
}

TEST (PartMessage, IsRecognisedByTheTwoSpellingsOnly)
{
    EXPECT_TRUE (isPartMessage (R"({"cmd":"part","part":"a"})"));
    EXPECT_TRUE (isPartMessage (R"(  {"cmd": "part", "part":"a"})"));
    EXPECT_FALSE (isPartMessage (R"({ "cmd": "part"})"));
    EXPECT_FALSE (isPartMessage (R"({"cmd":  "part"})"));
    EXPECT_FALSE (isPartMessage (R"({"id":"1","cmd":"part"})"));
}
