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

    bridge::CommandRequest readRequest (const char* json)
    {
        bridge::CommandRequest request;
        bridge::readRequestKeys (parse (json), request);
        return request;
    }

    juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;

        for (const auto& property : object.getDynamicObject()->getProperties())
            keys.add (property.name.toString());

        return keys;
    }
}

TEST (LiveClip, DefaultsAndTheValuesOfMissingKeysDiffer)
{
    const bridge::LiveClip fresh;
    EXPECT_EQ (fresh.trackIndex, -1);
    EXPECT_EQ (fresh.slotIndex, -1);
    EXPECT_EQ (fresh.color, -1);
    EXPECT_DOUBLE_EQ (fresh.gain, 0.4);
    EXPECT_DOUBLE_EQ (fresh.emptyLeadBeats, -1.0);
    EXPECT_EQ (fresh.editBridgeCount, -1);

    const auto fromEmpty = bridge::parseLiveClip (parse ("{}"));
    EXPECT_EQ (fromEmpty.trackIndex, 0);
    EXPECT_EQ (fromEmpty.slotIndex, 0);
    EXPECT_EQ (fromEmpty.color, 0);
    EXPECT_DOUBLE_EQ (fromEmpty.gain, 0.0);
    EXPECT_EQ (fromEmpty.editBridgeCount, -1);
    EXPECT_DOUBLE_EQ (fromEmpty.emptyLeadBeats, -1.0);

    for (const auto* notAnObject : { "[1, 2]", "\"clip\"", "5" })
    {
        const auto clip = bridge::parseLiveClip (parse (notAnObject));
        EXPECT_EQ (clip.trackIndex, -1) << notAnObject;
        EXPECT_DOUBLE_EQ (clip.gain, 0.4) << notAnObject;
    }

    EXPECT_EQ (bridge::parseLiveClip ({}).color, -1);
}

TEST (LiveClip, ReadsTrackNameRoleAndTheFrameworkConversions)
{
    EXPECT_EQ (bridge::parseLiveClip (parse (R"({"track": "", "trackName": "Vox"})")).track, "Vox");
    EXPECT_EQ (bridge::parseLiveClip (parse (R"({"track": "Lead", "trackName": "Vox"})")).track, "Lead");
    EXPECT_EQ (bridge::parseLiveClip (parse (R"({"role": "abcdefghijklmnopqrst"})")).role, "abcdefghijklmnop");

    const auto clip = bridge::parseLiveClip (parse (R"({"name": 12, "trackIndex": 3.9, "slotIndex": -2.7,
        "confirmed": 2, "muted": 0, "startBeats": "4.5", "emptyLeadBeats": 0, "editBridgeCount": 2,
        "waveformPeaks": [0.25, 2, "x"], "bitDepth": 24})"));
    EXPECT_EQ (clip.name, "12");
    EXPECT_EQ (clip.trackIndex, 3);
    EXPECT_EQ (clip.slotIndex, -2);
    EXPECT_TRUE (clip.confirmed);
    EXPECT_FALSE (clip.muted);
    EXPECT_DOUBLE_EQ (clip.startBeats, 4.5);
    EXPECT_DOUBLE_EQ (clip.emptyLeadBeats, 0.0);
    EXPECT_EQ (clip.editBridgeCount, 2);
    EXPECT_EQ (clip.bitDepth, 24);
    EXPECT_EQ (clip.waveformPeaks, (std::vector<float> { 0.25f, 2.0f, 0.0f }));

    // Out-of-range numbers give the range's end, never an undefined conversion.
    EXPECT_EQ (bridge::parseLiveClip (parse (R"({"trackIndex": 1e300})")).trackIndex,
               std::numeric_limits<int>::max());
}

TEST (LiveClip, WarpRouteTakesItsMarkersFromTheSharedTables)
{
    const auto tables = parse (R"([[{"beat": 9}], [{"beat": 0}]])");

    struct Case
    {
        const char* clip;
        const char* stored;
    };

    const Case cases[] = {
        { R"({"warpRoute": {"table": 1, "mode": "beats"}})", R"({"mode": "beats", "markers": [{"beat": 0}]})" },
        { R"({"warpRoute": {"table": 5, "mode": "beats"}})", R"({"mode": "beats"})" },
        { R"({"warpRoute": {"table": -1, "mode": "beats"}})", R"({"mode": "beats"})" },
        { R"({"warpRoute": {"mode": "own", "markers": [1, 2]}})", R"({"mode": "own", "markers": [1, 2]})" },
        { R"({"warpRoute": "text"})", "" },
        { R"({"warpRoute": [1, 2]})", "" },
        { R"({})", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bridge::parseLiveClip (parse (c.clip), tables).warpRoute, juce::String (c.stored)) << c.clip;

    // Without tables a "table" number is only dropped; the parsed request itself stays untouched.
    const auto clipObject = parse (R"({"warpRoute": {"table": 0, "mode": "beats"}})");
    EXPECT_EQ (bridge::parseLiveClip (clipObject).warpRoute, R"({"mode": "beats"})");
    EXPECT_EQ (bridge::parseLiveClip (clipObject, tables).warpRoute, R"({"mode": "beats", "markers": [{"beat": 9}]})");
    EXPECT_TRUE (clipObject["warpRoute"].hasProperty ("table"));
}

TEST (LiveClip, WarpMappingKeepsTextAndWritesOtherValuesAsCompactJson)
{
    EXPECT_EQ (bridge::parseLiveClip (parse (R"({"warpMapping": "a b"})")).warpMapping, "a b");
    EXPECT_EQ (bridge::parseLiveClip (parse (R"({"warpMapping": {"k": [1, 2]}})")).warpMapping, R"({"k": [1, 2]})");
    EXPECT_EQ (bridge::parseLiveClip (parse (R"({"warpMapping": 3})")).warpMapping, "3");
    EXPECT_EQ (bridge::parseLiveClip (parse (R"({})")).warpMapping, "");
}

TEST (LiveClip, WriteGivesTheKeysInOrderAndClampsPeaks)
{
    bridge::LiveClip clip;
    clip.name = "Take 1";
    clip.track = "Vox";
    clip.trackIndex = 2;
    clip.waveformPeaks = { -0.5f, 0.5f, 1.7f, std::numeric_limits<float>::quiet_NaN() };
    clip.spanSeconds = 3.0;
    clip.warpMapping = R"({"k": 1})";

    const auto written = bridge::writeLiveClip (clip);
    EXPECT_EQ (keysOf (written).joinIntoString (","),
               "name,track,startBeats,lengthBeats,isArrangement,lifecycleId,confirmed,durationSeconds,"
               "clipId,trackIndex,slotIndex,stateCaptured,startMarker,endMarker,gain,color,warping,"
               "looping,muted,pitchCoarse,pitchFine,waveformPeaks");
    EXPECT_TRUE (written["trackIndex"].isInt());
    EXPECT_TRUE (written["gain"].isDouble());
    EXPECT_TRUE (written["muted"].isBool());

    const auto& peaks = *written["waveformPeaks"].getArray();
    ASSERT_EQ (peaks.size(), 4);
    EXPECT_DOUBLE_EQ ((double) peaks[0], 0.0);
    EXPECT_DOUBLE_EQ ((double) peaks[1], 0.5);
    EXPECT_DOUBLE_EQ ((double) peaks[2], 1.0);
    EXPECT_DOUBLE_EQ ((double) peaks[3], 0.0);

    clip.stretched = true;
    const auto stretched = bridge::writeLiveClip (clip);
    EXPECT_TRUE (keysOf (stretched).joinIntoString (",").endsWith ("pitchFine,stretched,spanSeconds,warpMapping,waveformPeaks"));
    EXPECT_EQ ((int) stretched["warpMapping"]["k"], 1);

    clip.warpMapping = "not json";
    EXPECT_TRUE (bridge::writeLiveClip (clip)["warpMapping"].isVoid());

    // The mapping's text comes from Live's side: nesting past the limit is never parsed.
    clip.warpMapping = juce::String (std::string (65000, '[').c_str());
    EXPECT_TRUE (bridge::writeLiveClip (clip)["warpMapping"].isVoid());
}

TEST (LiveClip, RoundTripKeepsEveryWrittenField)
{
    bridge::LiveClip clip;
    clip.name = "Take \"2\"";
    clip.track = "Dub";
    clip.startBeats = 16.25;
    clip.lengthBeats = 8.0;
    clip.isArrangement = true;
    clip.confirmed = true;
    clip.durationSeconds = 4.125;
    clip.waveformPeaks = { 0.0f, 0.25f, 1.0f };
    clip.lifecycleId = "life-1";
    clip.clipId = "clip-7";
    clip.trackIndex = 3;
    clip.slotIndex = 0;
    clip.stateCaptured = true;
    clip.startMarker = 1.5;
    clip.endMarker = 9.5;
    clip.gain = 0.7;
    clip.color = 0x123456;
    clip.warping = true;
    clip.looping = true;
    clip.muted = true;
    clip.pitchCoarse = -3;
    clip.pitchFine = 12;
    clip.stretched = true;
    clip.spanSeconds = 4.0;
    clip.warpMapping = R"({"markers": [{"beat": 0, "sec": 0}]})";

    const auto text = juce::JSON::toString (bridge::writeLiveClip (clip), true);
    const auto back = bridge::parseLiveClip (juce::JSON::fromString (text));

    EXPECT_EQ (back.name, clip.name);
    EXPECT_EQ (back.track, clip.track);
    EXPECT_DOUBLE_EQ (back.startBeats, clip.startBeats);
    EXPECT_DOUBLE_EQ (back.lengthBeats, clip.lengthBeats);
    EXPECT_EQ (back.isArrangement, clip.isArrangement);
    EXPECT_EQ (back.confirmed, clip.confirmed);
    EXPECT_DOUBLE_EQ (back.durationSeconds, clip.durationSeconds);
    EXPECT_EQ (back.waveformPeaks, clip.waveformPeaks);
    EXPECT_EQ (back.lifecycleId, clip.lifecycleId);
    EXPECT_EQ (back.clipId, clip.clipId);
    EXPECT_EQ (back.trackIndex, clip.trackIndex);
    EXPECT_EQ (back.slotIndex, clip.slotIndex);
    EXPECT_EQ (back.stateCaptured, clip.stateCaptured);
    EXPECT_DOUBLE_EQ (back.startMarker, clip.startMarker);
    EXPECT_DOUBLE_EQ (back.endMarker, clip.endMarker);
    EXPECT_DOUBLE_EQ (back.gain, clip.gain);
    EXPECT_EQ (back.color, clip.color);
    EXPECT_EQ (back.warping, clip.warping);
    EXPECT_EQ (back.looping, clip.looping);
    EXPECT_EQ (back.muted, clip.muted);
    EXPECT_EQ (back.pitchCoarse, clip.pitchCoarse);
    EXPECT_EQ (back.pitchFine, clip.pitchFine);
    EXPECT_EQ (back.stretched, clip.stretched);
    EXPECT_DOUBLE_EQ (back.spanSeconds, clip.spanSeconds);
    EXPECT_EQ (back.warpMapping, R"({"markers": [{"beat": 0, "sec": 0}]})");

    // Fields the writer leaves out come back with the values of missing keys.
    EXPECT_EQ (back.editBridgeCount, -1);
    EXPECT_DOUBLE_EQ (back.emptyLeadBeats, -1.0);
    EXPECT_TRUE (back.filePath.isEmpty());
}

TEST (CommandRequest, ReadsTheKeyTableWithItsConversions)
{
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
    const bridge::CommandRequest request;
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
    EXPECT_EQ (request.clips[0].warpRoute, R"({"markers": [{"beat": 1}]})");
    EXPECT_EQ (request.clips[1].name, "b");

    // "single" had no file path, so the first element of the list takes its place.
    EXPECT_EQ (request.clip.name, "a");
    EXPECT_EQ (request.clip.warpRoute, request.clips[0].warpRoute);

    ASSERT_EQ (request.notInLive.size(), 3u);
    EXPECT_EQ (request.notInLive[0].trackIndex, 4);
    EXPECT_DOUBLE_EQ (request.notInLive[0].startBeats, 2.5);
    EXPECT_EQ (request.notInLive[1].trackIndex, -1);
    EXPECT_DOUBLE_EQ (request.notInLive[1].startBeats, 1.0);
    EXPECT_EQ (request.notInLive[2].trackIndex, -1);

    const auto kept = readRequest (R"({"clip": {"name": "single", "filePath": "/s.wav"}, "clips": [{"name": "a"}]})");
    EXPECT_EQ (kept.clip.name, "single");

    // A single "clip" never takes markers from the request's tables.
    const auto single = readRequest (R"({"clip": {"filePath": "/s.wav", "warpRoute": {"table": 0}},
        "warpTables": [[{"beat": 1}]]})");
    EXPECT_EQ (single.clip.warpRoute, "{}");
}

TEST (CommandRequest, CopiesShareNoJsonValueAndMovesLeaveTheSourceEmpty)
{
    auto original = readRequest (R"({"sessionId": "s1", "panel": {"a": 1}, "tempoCheck": [1], "bridgesAdd": {"b": 2}})");

    bridge::CommandRequest copy (original);
    copy.panel.getDynamicObject()->setProperty ("a", 99);
    copy.tempoCheck.append (2);
    EXPECT_EQ ((int) original.panel["a"], 1);
    EXPECT_EQ (original.tempoCheck.size(), 1);

    bridge::CommandRequest assigned;
    assigned = original;
    assigned.bridgesAdd.getDynamicObject()->setProperty ("b", 3);
    EXPECT_EQ ((int) original.bridgesAdd["b"], 2);
    EXPECT_EQ (assigned.sessionId, "s1");

    bridge::CommandRequest moved (std::move (original));
    EXPECT_EQ (moved.sessionId, "s1");
    EXPECT_TRUE (original.sessionId.isEmpty()); // NOLINT: the moved-from state is what is checked
    EXPECT_TRUE (original.panel.isVoid());
}
