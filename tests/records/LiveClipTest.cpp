/*
 * Checks both directions between LiveClip and JSON: parseLiveClip fills a clip from a request
 * object, and writeLiveClip gives an object whose keys depend on the LiveClipForm. A key that is
 * missing from an object does not always give the same value as a clip built in code, so both are
 * tested. Two tests send written objects through text and back, which also covers value types and
 * escaping. The warp mapping goes out as parsed JSON in a replyDub and as plain text in a
 * recordSnapshot.
 */
#include "records/LiveClip.h"

#include "support/LiveClipBuilder.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// A void value stands for text that did not parse. The failure is reported, but the value is still
// returned and the test goes on with it.
juce::var parse (const char* json)
{
    auto value = juce::JSON::fromString (json);
    EXPECT_FALSE (value.isVoid()) << json;
    return value;
}

// Joins the property names in their stored order, so one string comparison covers which keys were
// written and in what order. The value must hold an object, because the pointer is used without a
// check.
juce::String keysOf (const juce::var& object)
{
    juce::StringArray keys;

    for (const auto& property : object.getDynamicObject()->getProperties())
        keys.add (property.name.toString());

    return keys.joinIntoString (",");
}
} // namespace

TEST (LiveClip, DefaultsAndTheValuesOfMissingKeysDiffer)
{
    const orvantide::bridge::LiveClip fresh;
    EXPECT_EQ (fresh.trackIndex, -1);
    EXPECT_EQ (fresh.slotIndex, -1);
    EXPECT_EQ (fresh.color, -1);
    EXPECT_DOUBLE_EQ (fresh.gain, 0.4);
    EXPECT_DOUBLE_EQ (fresh.emptyLeadBeats, -1.0);
    EXPECT_EQ (fresh.editBridgeCount, -1);

    // An empty object counts as a clip with all keys missing: the indices, the colour and the gain
    // become 0. editBridgeCount and emptyLeadBeats stay at -1, which keeps "not sent" apart from a
    // sent 0.
    const auto fromEmpty = orvantide::bridge::parseLiveClip (parse ("{}"));
    EXPECT_EQ (fromEmpty.trackIndex, 0);
    EXPECT_EQ (fromEmpty.slotIndex, 0);
    EXPECT_EQ (fromEmpty.color, 0);
    EXPECT_DOUBLE_EQ (fromEmpty.gain, 0.0);
    EXPECT_EQ (fromEmpty.editBridgeCount, -1);
    EXPECT_DOUBLE_EQ (fromEmpty.emptyLeadBeats, -1.0);

    // A value that is not an object leaves the clip as built, so -1 and 0.4 here mean that nothing
    // was read into it.
    for (const auto* notAnObject : { "[1, 2]", "\"clip\"", "5" })
    {
        const auto clip = orvantide::bridge::parseLiveClip (parse (notAnObject));
        EXPECT_EQ (clip.trackIndex, -1) << notAnObject;
        EXPECT_DOUBLE_EQ (clip.gain, 0.4) << notAnObject;
    }

    EXPECT_EQ (orvantide::bridge::parseLiveClip ({}).color, -1);
}

TEST (LiveClip, ReadsTrackNameRoleAndTheFrameworkConversions)
{
    EXPECT_EQ (orvantide::bridge::parseLiveClip (parse (R"({"track": "", "trackName": "Vox"})")).track,
               "Vox");
    // trackName is only a fallback: a track that has text wins over it.
    EXPECT_EQ (orvantide::bridge::parseLiveClip (parse (R"({"track": "Lead", "trackName": "Vox"})")).track,
               "Lead");
    // The role is cut to 16 characters: of the 20 letters a to t, those up to p remain.
    EXPECT_EQ (orvantide::bridge::parseLiveClip (parse (R"({"role": "abcdefghijklmnopqrst"})")).role,
               "abcdefghijklmnop");

    // Values of another type are converted and not refused: 12 becomes text, 3.9 and -2.7 are cut
    // toward zero to 3 and -2, 2 counts as true and "4.5" is read as a number.
    const auto clip =
        orvantide::bridge::parseLiveClip (parse (R"({"name": 12, "trackIndex": 3.9, "slotIndex": -2.7,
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
    // Reading does not clamp peaks, so 2 stays 2; writeLiveClip does that. An entry that is no
    // number becomes 0 and keeps its place, so the later peaks do not shift.
    EXPECT_EQ (clip.waveformPeaks, (std::vector<float>{ 0.25f, 2.0f, 0.0f }));

    // Out-of-range numbers give the range's end, never an undefined conversion.
    EXPECT_EQ (orvantide::bridge::parseLiveClip (parse (R"({"trackIndex": 1e300})")).trackIndex,
               std::numeric_limits<int>::max());
}

TEST (LiveClip, WarpRouteTakesItsMarkersFromTheSharedTables)
{
    // The two tables hold different beats, so the result shows which one was used: table 1 must
    // give beat 0 and not beat 9.
    const auto tables = parse (R"([[{"beat": 9}], [{"beat": 0}]])");

    // clip is the request's JSON, and stored is the warpRoute text expected from it.
    struct Case
    {
        const char* clip;
        const char* stored;
    };

    // A valid index is swapped for that table's markers. With two tables, 5 and -1 are out of
    // range: the "table" key is dropped and no markers are added. A route without an index keeps
    // the markers it brought.
    const Case cases[] = {
        { R"({"warpRoute": {"table": 1, "mode": "beats"}})",
          R"({"mode": "beats", "markers": [{"beat": 0}]})" },
        { R"({"warpRoute": {"table": 5, "mode": "beats"}})", R"({"mode": "beats"})" },
        { R"({"warpRoute": {"table": -1, "mode": "beats"}})", R"({"mode": "beats"})" },
        { R"({"warpRoute": {"mode": "own", "markers": [1, 2]}})", R"({"mode": "own", "markers": [1, 2]})" },
        { R"({"warpRoute": "text"})", "" },
        { R"({"warpRoute": [1, 2]})", "" },
        { R"({})", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (orvantide::bridge::parseLiveClip (parse (c.clip), tables).warpRoute,
                   juce::String (c.stored))
            << c.clip;

    // Without tables a "table" number is only dropped; the parsed request itself stays untouched.
    const auto clipObject = parse (R"({"warpRoute": {"table": 0, "mode": "beats"}})");
    // The same object is parsed twice. Copies of a juce::var share their object, so if the first
    // call removed "table" in place, the second would find no index and add no markers.
    EXPECT_EQ (orvantide::bridge::parseLiveClip (clipObject).warpRoute, R"({"mode": "beats"})");
    EXPECT_EQ (orvantide::bridge::parseLiveClip (clipObject, tables).warpRoute,
               R"({"mode": "beats", "markers": [{"beat": 9}]})");
    EXPECT_TRUE (clipObject["warpRoute"].hasProperty ("table"));
}

TEST (LiveClip, WarpMappingKeepsTextAndWritesOtherValuesAsCompactJson)
{
    // Text is kept without JSON quotes, while objects and numbers are written out as JSON.
    EXPECT_EQ (orvantide::bridge::parseLiveClip (parse (R"({"warpMapping": "a b"})")).warpMapping, "a b");
    EXPECT_EQ (orvantide::bridge::parseLiveClip (parse (R"({"warpMapping": {"k": [1, 2]}})")).warpMapping,
               R"({"k": [1, 2]})");
    EXPECT_EQ (orvantide::bridge::parseLiveClip (parse (R"({"warpMapping": 3})")).warpMapping, "3");
    EXPECT_EQ (orvantide::bridge::parseLiveClip (parse (R"({})")).warpMapping, "");
}

TEST (LiveClip, WriteGivesTheKeysInOrderAndClampsPeaks)
{
    orvantide::bridge::LiveClip clip;
    clip.name = "Take 1";
    clip.track = "Vox";
    clip.trackIndex = 2;
    // One peak below the range, one inside it, one above it and a NaN; they are written as 0, 0.5,
    // 1 and 0. JSON has no form for NaN, and as every comparison with it is false, a plain range
    // check can let it through.
    clip.waveformPeaks = { -0.5f, 0.5f, 1.7f, std::numeric_limits<float>::quiet_NaN() };
    // The span and the mapping are set while stretched is still false, so neither key may be
    // written yet. Setting stretched further down brings them in.
    clip.spanSeconds = 3.0;
    clip.warpMapping = R"({"k": 1})";

    const auto written = orvantide::bridge::writeLiveClip (clip, orvantide::bridge::LiveClipForm::replyDub);
    EXPECT_EQ (keysOf (written),
               "name,track,startBeats,lengthBeats,isArrangement,lifecycleId,confirmed,durationSeconds,"
               "clipId,trackIndex,slotIndex,stateCaptured,startMarker,endMarker,gain,color,warping,"
               "looping,muted,pitchCoarse,pitchFine,waveformPeaks");
    // The types are checked on the values themselves, since they decide how each one looks once
    // written as text.
    EXPECT_TRUE (written["trackIndex"].isInt());
    EXPECT_TRUE (written["gain"].isDouble());
    EXPECT_TRUE (written["muted"].isBool());

    // This refers to the array inside written, which must stay alive as long as peaks is used.
    const auto& peaks = *written["waveformPeaks"].getArray();
    ASSERT_EQ (peaks.size(), 4);
    EXPECT_DOUBLE_EQ ((double) peaks[0], 0.0);
    EXPECT_DOUBLE_EQ ((double) peaks[1], 0.5);
    EXPECT_DOUBLE_EQ ((double) peaks[2], 1.0);
    EXPECT_DOUBLE_EQ ((double) peaks[3], 0.0);

    clip.stretched = true;
    const auto stretched = orvantide::bridge::writeLiveClip (clip, orvantide::bridge::LiveClipForm::replyDub);
    // The stretch keys go in after pitchFine, and waveformPeaks stays last.
    EXPECT_TRUE (keysOf (stretched).endsWith ("pitchFine,stretched,spanSeconds,warpMapping,waveformPeaks"));
    EXPECT_EQ ((int) stretched["warpMapping"]["k"], 1);

    clip.warpMapping = "not json";
    // isVoid is true for a missing key as well as for a void value, so this only fixes that the
    // unparsable text does not get out.
    EXPECT_TRUE (
        orvantide::bridge::writeLiveClip (clip, orvantide::bridge::LiveClipForm::replyDub)["warpMapping"]
            .isVoid());

    // The mapping's text comes from Live's side: nesting past the limit is never parsed.
    clip.warpMapping = juce::String (std::string (65000, '[').c_str());
    EXPECT_TRUE (
        orvantide::bridge::writeLiveClip (clip, orvantide::bridge::LiveClipForm::replyDub)["warpMapping"]
            .isVoid());
}

TEST (LiveClip, RoundTripKeepsEveryWrittenField)
{
    auto clip = orvtest::capturedLiveClip();
    // The quotes in the name must be escaped in the text and come back unchanged.
    clip.name = "Take \"2\"";

    const auto text = juce::JSON::toString (
        orvantide::bridge::writeLiveClip (clip, orvantide::bridge::LiveClipForm::replyDub), true);
    const auto back = orvantide::bridge::parseLiveClip (juce::JSON::fromString (text));

    EXPECT_EQ (back.name, clip.name);
    EXPECT_EQ (back.track, clip.track);
    EXPECT_DOUBLE_EQ (back.startBeats, clip.startBeats);
    EXPECT_DOUBLE_EQ (back.lengthBeats, clip.lengthBeats);
    EXPECT_EQ (back.isArrangement, clip.isArrangement);
    EXPECT_EQ (back.confirmed, clip.confirmed);
    EXPECT_DOUBLE_EQ (back.durationSeconds, clip.durationSeconds);
    // Exact equality needs peaks that lie within 0 to 1, as the writer clamps anything outside.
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
    // The reply carried the mapping as an object, so what comes back is the compact text
    // parseLiveClip writes for it, not a copy of the clip's own string.
    EXPECT_EQ (back.warpMapping, R"({"markers": [{"beat": 0, "sec": 0}]})");

    // Fields the writer leaves out come back with the values of missing keys.
    EXPECT_EQ (back.editBridgeCount, -1);
    EXPECT_DOUBLE_EQ (back.emptyLeadBeats, -1.0);
    // replyDub has no key for the file path, so it cannot survive this round trip; the snapshot
    // form does carry it.
    EXPECT_TRUE (back.filePath.isEmpty());
}

TEST (LiveClip, EachFormWritesItsOwnKeysInOneOrder)
{
    using orvantide::bridge::LiveClipForm;

    auto unknownPlace = orvtest::capturedLiveClip();
    // The empty id and the two -1 values make replyGuide leave out clipId, trackIndex and color,
    // while recordSnapshot writes these keys regardless. Clearing stretched removes the three
    // stretch keys from the snapshot.
    unknownPlace.clipId = {};
    unknownPlace.trackIndex = -1;
    unknownPlace.color = -1;
    unknownPlace.stretched = false;

    // what names the case in a failure message, and keys is the list that keysOf must give for it.
    struct Case
    {
        const char* what;
        orvantide::bridge::LiveClip clip;
        LiveClipForm form;
        const char* keys;
    };

    // The forms share one key order and differ in what they leave out. confirmed, durationSeconds
    // and waveformPeaks appear only in replies; the two paths, the sample rate and the bit depth
    // only in snapshots.
    const Case cases[] = {
        { "dub",
          orvtest::capturedLiveClip(),
          LiveClipForm::replyDub,
          "name,track,startBeats,lengthBeats,isArrangement,lifecycleId,confirmed,durationSeconds,clipId,"
          "trackIndex,"
          "slotIndex,stateCaptured,startMarker,endMarker,gain,color,warping,looping,muted,pitchCoarse,"
          "pitchFine,"
          "stretched,spanSeconds,warpMapping,waveformPeaks" },
        { "guide",
          orvtest::capturedLiveClip(),
          LiveClipForm::replyGuide,
          "name,track,startBeats,lengthBeats,isArrangement,lifecycleId,confirmed,durationSeconds,clipId,"
          "trackIndex,"
          "color,waveformPeaks" },
        { "guide of an unknown place",
          unknownPlace,
          LiveClipForm::replyGuide,
          "name,track,startBeats,lengthBeats,isArrangement,lifecycleId,confirmed,durationSeconds,"
          "waveformPeaks" },
        { "snapshot",
          orvtest::capturedLiveClip(),
          LiveClipForm::recordSnapshot,
          "name,track,filePath,liveClipPath,startBeats,lengthBeats,sampleRate,bitDepth,isArrangement,"
          "lifecycleId,"
          "clipId,trackIndex,slotIndex,stateCaptured,startMarker,endMarker,gain,color,warping,looping,muted,"
          "pitchCoarse,pitchFine,stretched,spanSeconds,warpMapping" },
        { "snapshot of an unknown place",
          unknownPlace,
          LiveClipForm::recordSnapshot,
          "name,track,filePath,liveClipPath,startBeats,lengthBeats,sampleRate,bitDepth,isArrangement,"
          "lifecycleId,"
          "clipId,trackIndex,slotIndex,stateCaptured,startMarker,endMarker,gain,color,warping,looping,muted,"
          "pitchCoarse,pitchFine" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (keysOf (orvantide::bridge::writeLiveClip (c.clip, c.form)), c.keys) << c.what;
}

TEST (LiveClip, TheSnapshotKeepsTheWarpMappingAsTextAndReadsBackWhatItWrote)
{
    auto clip = orvtest::capturedLiveClip();
    // The numbers are spelled with ".0", which parsing and writing again might change, so the
    // exact comparison below shows that the snapshot kept the text itself.
    clip.warpMapping = "[[0.0, 0.0], [8.0, 4.0625]]";

    const auto reply = orvantide::bridge::writeLiveClip (clip, orvantide::bridge::LiveClipForm::replyDub);
    const auto snapshot =
        orvantide::bridge::writeLiveClip (clip, orvantide::bridge::LiveClipForm::recordSnapshot);
    EXPECT_TRUE (reply["warpMapping"].isArray());
    EXPECT_EQ (snapshot["warpMapping"].toString(), clip.warpMapping);

    // Going through text shows that the mapping is still a string after being quoted and read
    // again: parseLiveClip then keeps it as it is and does not reformat it.
    const auto back =
        orvantide::bridge::parseLiveClip (juce::JSON::fromString (juce::JSON::toString (snapshot, true)));
    EXPECT_EQ (back.filePath, clip.filePath);
    EXPECT_EQ (back.liveClipPath, clip.liveClipPath);
    EXPECT_DOUBLE_EQ (back.sampleRate, clip.sampleRate);
    EXPECT_EQ (back.bitDepth, clip.bitDepth);
    EXPECT_DOUBLE_EQ (back.gain, clip.gain);
    EXPECT_EQ (back.warpMapping, clip.warpMapping);
    EXPECT_FALSE (back.confirmed) << "the snapshot carries no reply keys";
    EXPECT_TRUE (back.waveformPeaks.empty());
}
