/*
 * Feeds small JSON texts to readRequestKeys and checks the CommandRequest that comes out, then how
 * a request copies and moves and how dubsOf lists a session's Dubs. The request cases go through
 * parse and readRequest and compare fields with the values the text should give. Much of the
 * weight lies on absent, oddly typed and out-of-range keys, because a default request, one read
 * without a key and one read with an empty object do not all end alike.
 */
#include "live/BridgeRecords.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
juce::var parse (const char* json)
{
    auto value = juce::JSON::fromString (json);
    EXPECT_FALSE (value.isVoid()) << json;
    return value;
}

// Reading starts from a default request, yet an absent key does not always keep its default:
// editBridgeCount is -1 before reading and 0 after reading text that lacks it, while
// editBridgesInSet stays -1.
orvantide::bridge::CommandRequest readRequest (const char* json)
{
    orvantide::bridge::CommandRequest request;
    orvantide::bridge::readRequestKeys (parse (json), request);
    return request;
}
} // namespace

TEST (CommandRequest, ReadsTheKeyTableWithItsConversions)
{
    // The values are picked to need converting: -3 becomes 0, 1000.9 loses its fraction, the
    // number 17 becomes the text "17", and 2 and 1 read as true. 5000000000 does not fit in 32
    // bits, so the clip length must stay 64 bits wide on its way. "Length" does not count as
    // "length".
    const auto request = readRequest (R"({"runtimeId": "orvantide.runtime", "dubNumber": -3, "changedDub": 0,
        "stoppedReason": "Length", "on": 2, "answerBy": 1000.9, "expectedRuntimeRevision": 42,
        "tempoNow": 120.5, "tempoAutomated": true, "tempoMapId": 7, "clipLengthSamples": 5000000000,
        "sessionId": 17, "makeDefault": 1, "panel": {"a": [1]}, "stopped": [1, 2]})");

    EXPECT_EQ (request.runtimeId, "orvantide.runtime");
    EXPECT_EQ (request.dubNumber, 0);
    EXPECT_EQ (request.changedDub, 0);
    EXPECT_FALSE (request.stoppedForLength);
    EXPECT_TRUE (request.onGiven);
    EXPECT_TRUE (request.on);
    EXPECT_EQ (request.answerBy, 1000);
    EXPECT_TRUE (request.expectedRuntimeRevisionGiven);
    EXPECT_EQ (request.expectedRuntimeRevision, 42u);
    EXPECT_TRUE (request.tempoNowGiven);
    EXPECT_TRUE (request.tempoAutomated);
    EXPECT_DOUBLE_EQ (request.tempoNow, 120.5);
    EXPECT_TRUE (request.tempoMapIdGiven);
    EXPECT_EQ (request.tempoMapId, 7);
    EXPECT_EQ (request.clipLengthSamples, 5000000000LL);
    EXPECT_EQ (request.sessionId, "17");
    EXPECT_TRUE (request.makeDefault);
    EXPECT_EQ ((int) request.panel["a"][0], 1);
    EXPECT_TRUE (request.stopped.isArray());
    EXPECT_FALSE (request.warpedGenerationGiven);

    // -1e30 lies far below the 64-bit range and must come out as its lowest value; a bare cast of
    // such a double is undefined in C++.
    const auto other = readRequest (R"({"stoppedReason": "length", "dubNumber": 2, "tempoAutomated": true,
        "answerBy": -1e30})");
    EXPECT_TRUE (other.stoppedForLength);
    EXPECT_EQ (other.dubNumber, 2);
    EXPECT_FALSE (other.onGiven);
    EXPECT_FALSE (other.on);
    EXPECT_FALSE (other.tempoNowGiven);
    EXPECT_FALSE (other.tempoAutomated); // read only together with "tempoNow"
    EXPECT_EQ (other.answerBy, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ (other.editBridgesInSet, -1);
    EXPECT_EQ (other.editBridgeCount, 0);
    EXPECT_TRUE (other.panel.isVoid());
}

TEST (CommandRequest, DefaultsBeforeAnyKeyIsRead)
{
    const orvantide::bridge::CommandRequest request;
    EXPECT_EQ (request.compatibilityVersion, 1);
    EXPECT_EQ (request.editBridgesInSet, -1);
    EXPECT_EQ (request.editBridgeCount, -1);
    EXPECT_EQ (request.clip.trackIndex, -1);
    EXPECT_DOUBLE_EQ (request.clip.gain, 0.4);
    EXPECT_TRUE (request.panel.isVoid());

    const auto withoutClip = readRequest (R"({"cmd": "ping"})");
    EXPECT_EQ (withoutClip.clip.trackIndex, -1);
    EXPECT_EQ (withoutClip.clip.color, -1);
    EXPECT_DOUBLE_EQ (withoutClip.clip.gain, 0.4);

    // An empty "clip" differs from no clip: trackIndex, color and gain become 0, where the request
    // without the key kept -1, -1 and 0.4. editBridgeCount and emptyLeadBeats still read as -1, so
    // an absent value can be told from a given 0.
    const auto emptyClip = readRequest (R"({"clip": {}})");
    EXPECT_EQ (emptyClip.clip.trackIndex, 0);
    EXPECT_EQ (emptyClip.clip.color, 0);
    EXPECT_DOUBLE_EQ (emptyClip.clip.gain, 0.0);
    EXPECT_EQ (emptyClip.clip.editBridgeCount, -1);
    EXPECT_DOUBLE_EQ (emptyClip.clip.emptyLeadBeats, -1.0);
}

TEST (CommandRequest, ClipListUsesTheWarpTablesAndFillsTheSingleClip)
{
    const auto request = readRequest (R"({
        "clip": {"name": "single"},
        "warpTables": [[{"beat": 1}]],
        "clips": [{"name": "a", "filePath": "/a.wav", "warpRoute": {"table": 0}}, {"name": "b"}],
        "notInLive": [{"trackIndex": 4, "startBeats": 2.5}, {"startBeats": 1}, 7]})");

    ASSERT_EQ (request.clips.size(), 2u);
    // The route's table number is an index into warpTables and is replaced by that table's
    // markers, so the stored text can be used without the request's tables.
    EXPECT_EQ (request.clips[0].warpRoute, R"({"markers": [{"beat": 1}]})");
    EXPECT_EQ (request.clips[1].name, "b");

    // "single" had no file path, so the first element of the list takes its place.
    EXPECT_EQ (request.clip.name, "a");
    EXPECT_EQ (request.clip.warpRoute, request.clips[0].warpRoute);

    // Elements keep their places, even the 7 that is no object. A missing trackIndex reads as -1
    // here, not as 0 the way it does in an empty "clip".
    ASSERT_EQ (request.notInLive.size(), 3u);
    EXPECT_EQ (request.notInLive[0].trackIndex, 4);
    EXPECT_DOUBLE_EQ (request.notInLive[0].startBeats, 2.5);
    EXPECT_EQ (request.notInLive[1].trackIndex, -1);
    EXPECT_DOUBLE_EQ (request.notInLive[1].startBeats, 1.0);
    EXPECT_EQ (request.notInLive[2].trackIndex, -1);

    const auto kept =
        readRequest (R"({"clip": {"name": "single", "filePath": "/s.wav"}, "clips": [{"name": "a"}]})");
    EXPECT_EQ (kept.clip.name, "single");

    // A single "clip" never takes markers from the request's tables.
    const auto single = readRequest (R"({"clip": {"filePath": "/s.wav", "warpRoute": {"table": 0}},
        "warpTables": [[{"beat": 1}]]})");
    EXPECT_EQ (single.clip.warpRoute, "{}");
}

TEST (CommandRequest, CopiesShareNoJsonValueAndMovesLeaveTheSourceEmpty)
{
    auto original =
        readRequest (R"({"sessionId": "s1", "panel": {"a": 1}, "tempoCheck": [1], "bridgesAdd": {"b": 2}})");

    // juce::var shares objects and arrays by reference count, so a plain memberwise copy would let
    // the 99 set through copy.panel appear in original.panel too.
    orvantide::bridge::CommandRequest copy (original);
    copy.panel.getDynamicObject()->setProperty ("a", 99);
    copy.tempoCheck.append (2);
    EXPECT_EQ ((int) original.panel["a"], 1);
    EXPECT_EQ (original.tempoCheck.size(), 1);

    orvantide::bridge::CommandRequest assigned;
    assigned = original;
    assigned.bridgesAdd.getDynamicObject()->setProperty ("b", 3);
    EXPECT_EQ ((int) original.bridgesAdd["b"], 2);
    EXPECT_EQ (assigned.sessionId, "s1");

    // The move comes last because it empties original, which the checks above still read.
    orvantide::bridge::CommandRequest moved (std::move (original));
    EXPECT_EQ (moved.sessionId, "s1");
    EXPECT_TRUE (original.sessionId.isEmpty()); // NOLINT: the moved-from state is what is checked
    EXPECT_TRUE (original.panel.isVoid());
}

TEST (LiveSession, DubsOfListsDubOneThenTheExtraDubsAsTheListHoldsThem)
{
    orvantide::bridge::LiveSession list;
    list.dub.name = "One";
    list.extraDubs.resize (2);
    list.extraDubs[0].name = "Two";
    list.extraDubs[1].name = "Three";

    struct Case
    {
        bool hasDub;
        juce::StringArray names;
    };

    // Without Dub 1 the extra Dubs are still listed.
    for (const auto& row : { Case{ true, { "One", "Two", "Three" } }, Case{ false, { "Two", "Three" } } })
    {
        // list.dub keeps the name "One" in both rows, so the flag alone decides whether it is
        // listed.
        list.hasDub = row.hasDub;
        juce::StringArray names;

        for (const auto* dub : orvantide::bridge::dubsOf (list))
            names.add (dub->name);

        EXPECT_EQ (names, row.names) << row.hasDub;
    }

    // The last row left hasDub false. The result points into list, so it must not be used after
    // list is gone or extraDubs has been resized.
    list.hasDub = true;
    const auto dubs = orvantide::bridge::dubsOf (list);
    ASSERT_EQ (dubs.size(), 3u);
    EXPECT_EQ (dubs[0], &list.dub) << "the pointers are into the list, not copies";
    EXPECT_EQ (dubs[2], &list.extraDubs[1]);
}
