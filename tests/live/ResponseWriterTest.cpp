/*
 * Checks the JSON text that writeCommandResponse makes of a CommandResponse. Most tests start from
 * withRuntimeBlock, set the fields of interest, pass the response through written and look at the
 * parsed result, with keysOf showing which keys came out and in what order. listWithGuideAndDub
 * supplies the list for tests that need the "session" object. The tests share no state; where one
 * test writes several times, later steps build on fields set earlier unless the response is made
 * anew. The last test covers the functions that turn the state enums into the words used in such
 * texts.
 */
#include "live/ResponseWriter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orvantide::live;

namespace
{
// JUCE keeps properties in the order they were added, so after parsing this is the order of the
// text. A value that is no object gives an empty list instead of a failure.
juce::StringArray keysOf (const juce::var& value)
{
    juce::StringArray keys;

    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            keys.add (property.name.toString());

    return keys;
}

juce::var written (const orvantide::bridge::CommandResponse& response)
{
    // The line break check comes before parsing, because the parser skips white space and would
    // hide a break. It is an EXPECT since an ASSERT cannot be used in a function that returns a
    // value.
    const auto text = writeCommandResponse (response);
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << text;
    return juce::JSON::parse (text);
}

orvantide::bridge::CommandResponse withRuntimeBlock()
{
    orvantide::bridge::CommandResponse response;
    response.runtimeFilled = true;
    response.runtimeId = "orvantide.runtime";
    response.runtimeLifecycleId = "helper-0123";
    response.launcherId = "orvantide.m4l.launcher";
    response.runtimeConnection = "ready";
    // The three module states differ on purpose: a writer that mixed up two of them would show in
    // the value checks.
    response.alignModuleState = "starting";
    response.editModuleState = "unavailable";
    response.recordModuleState = "hidden";
    return response;
}

orvantide::bridge::LiveSession listWithGuideAndDub()
{
    orvantide::bridge::LiveSession list;
    list.sessionId = "session-1";
    list.hasGuide = true;
    list.hasDub = true;
    list.sampleRate = 48000;
    list.guide.name = "Lead";
    // One peak below the range, one inside it, one above it and one that is no number. Written
    // out, -0.5 becomes 0, 1.7 becomes 1 and NaN becomes 0.
    list.guide.waveformPeaks = { -0.5f, 0.25f, 1.7f, std::numeric_limits<float>::quiet_NaN() };
    list.dub.name = "Double";
    // The copy is taken after the name is set, so the extra Dub is called "Double" too.
    list.extraDubs.push_back (list.dub);
    return list;
}
} // namespace

TEST (WriteCommandResponse, DefaultResponseWithTheRuntimeBlockInKeyOrder)
{
    const auto text = writeCommandResponse (withRuntimeBlock());
    // Compared as raw text, since parsing would lose the spacing. An empty id, an empty cmd and a
    // false ok are still written.
    EXPECT_TRUE (text.startsWith (
        "{\"v\": 1, \"compatibilityVersion\": 1, \"id\": \"\", \"ok\": false, \"cmd\": \"\", "))
        << text;

    const auto value = juce::JSON::parse (text);
    // Comparing the whole list fixes the order and also shows that no further key slips in for
    // fields left at their defaults.
    EXPECT_EQ (keysOf (value),
               juce::StringArray ({ "v",
                                    "compatibilityVersion",
                                    "id",
                                    "ok",
                                    "cmd",
                                    "updateAvailable",
                                    "alignNextStep",
                                    "editNextStep",
                                    "runtimeId",
                                    "runtimeLifecycleId",
                                    "launcherId",
                                    "runtimeProtocolVersion",
                                    "runtimeCompatibilityVersion",
                                    "runtimeRevision",
                                    "runtimeConnection",
                                    "alignModuleState",
                                    "editModuleState",
                                    "recordModuleState",
                                    "editSessionActive",
                                    "editBridgeConnected",
                                    "editBridgeMissing" }));
    EXPECT_EQ (value["recordModuleState"].toString(), "hidden");
    EXPECT_EQ ((int) value["runtimeProtocolVersion"], 1);

    // Without the runtime block, the three texts are left out.
    EXPECT_FALSE (keysOf (written (orvantide::bridge::CommandResponse())).contains ("updateAvailable"));
}

TEST (WriteCommandResponse, KeysWrittenOnlyWhenTheyCarrySomething)
{
    auto response = withRuntimeBlock();
    // A track index of -1 stands for no track, and startBeats goes out only along with a track.
    // Index 0 is a real track, so the 4.0 set here appears once the index is 0.
    response.trackIndex = -1;
    response.startBeats = 4.0;
    EXPECT_FALSE (keysOf (written (response)).contains ("startBeats"));

    response.trackIndex = 0;
    auto value = written (response);
    EXPECT_EQ ((int) value["trackIndex"], 0);
    EXPECT_EQ ((double) value["startBeats"], 4.0);

    // Starts afresh so that the track index and start of the steps above do not carry over.
    response = withRuntimeBlock();
    response.ok = true;
    // An empty text counts as nothing to say: the "error" key must be missing, not present and
    // empty.
    response.error = "";
    response.message = "Applied.";
    response.state = "ready";
    response.warpedGeneration = 5;
    response.warpedUncertain = true;
    response.dubNumber = 2;
    value = written (response);
    const auto keys = keysOf (value);
    EXPECT_FALSE (keys.contains ("error"));
    EXPECT_EQ (value["message"].toString(), "Applied.");
    EXPECT_EQ ((juce::int64) value["warpedGeneration"], 5);
    EXPECT_TRUE ((bool) value["warpedUncertain"]);
    EXPECT_FALSE (keys.contains ("warpedNothingPosted"));
    // Optional keys have fixed places too: the state before the warp facts, and the Dub's number
    // before the runtime block.
    EXPECT_LT (keys.indexOf ("state"), keys.indexOf ("warpedGeneration"));
    EXPECT_LT (keys.indexOf ("dubNumber"), keys.indexOf ("updateAvailable"));

    // The dub options only for "dubOptions"; the editor list only for the editor commands.
    response.cmd = "dubOptions";
    // The test sets no maximum, so the 1 expected for maxDubs is what comes out without one.
    response.rememberedTracks = { "Vox 2" };
    value = written (response);
    EXPECT_EQ ((int) value["maxDubs"], 1);
    EXPECT_EQ (value["rememberedTracks"][0].toString(), "Vox 2");

    response.cmd = "editEditors";
    // A value of the wrong kind must come out as an empty array, so a reader can go through
    // "editors" without checking its type.
    response.editors = "not an array";
    value = written (response);
    EXPECT_TRUE (value["editors"].isArray());
    EXPECT_EQ (value["editors"].size(), 0);
    EXPECT_EQ (keysOf (value).strings.getLast(), "editorChangeAllowed");

    // A revision beyond the signed 64-bit range is written as the largest one, not as a negative.
    response.runtimeRevision = std::numeric_limits<std::uint64_t>::max();
    // A plain cast of 2^64 - 1 to a signed number would give -1; the expected value is 2^63 - 1.
    EXPECT_EQ ((juce::int64) written (response)["runtimeRevision"], std::numeric_limits<juce::int64>::max());
}

TEST (WriteCommandResponse, EditStateOnlyWithTracks)
{
    auto response = withRuntimeBlock();
    // Clips alone are not enough. Once a track is added below, the clip pushed here appears as
    // well, so the tracks decide for the whole edit state.
    response.editClips.push_back ({ "c1", "Vox", 2, 0, true });
    EXPECT_FALSE (keysOf (written (response)).contains ("editClips"));

    response.editTracks.push_back ({ 0, 2, "Vox", 1, true, false, false, true });
    const auto value = written (response);
    EXPECT_EQ (keysOf (value["editTracks"][0]),
               juce::StringArray ({ "lane",
                                    "trackIndex",
                                    "trackName",
                                    "clipCount",
                                    "bridgeConnected",
                                    "bridgeNeedsUpdate",
                                    "bridgeUnheard",
                                    "engaged" }));
    // Mind the order: a clip has trackIndex before lane, while a track has lane first.
    EXPECT_EQ (keysOf (value["editClips"][0]),
               juce::StringArray ({ "clipId", "clipName", "trackIndex", "lane", "unchanged" }));
    EXPECT_FALSE (keysOf (value).contains ("editAnalysedClips"));
    EXPECT_TRUE ((bool) value["editAnalysisComplete"]);
}

TEST (WriteCommandResponse, TheListTravelsOnlyWithTheListAndTelvaCommands)
{
    // One command with its outcome, and whether "session" is expected in the text.
    struct Case
    {
        const char* cmd;
        bool ok;
        bool carries;
    };

    // commit carries the list only on success, setDub even when refused, and align and editCommit
    // not even on success.
    const Case cases[] = {
        { "getSession", true, true },   { "commit", true, true },      { "commit", false, false },
        { "setDub", false, true },      { "clearDubs", true, true },   { "align", true, false },
        { "revertResult", true, true }, { "editCommit", true, false },
    };

    for (const auto& c : cases)
    {
        // A new response for each case, always with a filled list, so a missing "session" can only
        // come from the command and its outcome.
        auto response = withRuntimeBlock();
        response.cmd = c.cmd;
        response.ok = c.ok;
        response.session = listWithGuideAndDub();
        EXPECT_EQ (keysOf (written (response)).contains ("session"), c.carries) << c.cmd << " ok=" << c.ok;
    }

    auto response = withRuntimeBlock();
    response.cmd = "getSession";
    response.ok = true;
    response.session = listWithGuideAndDub();
    auto value = written (response);
    const auto session = value["session"];
    EXPECT_EQ (keysOf (value).strings.getLast(), "session");
    EXPECT_EQ (
        keysOf (session),
        juce::StringArray ({ "sessionId", "hasGuide", "hasDub", "sampleRate", "guide", "dub", "extraDubs" }));
    EXPECT_EQ (keysOf (session["guide"]),
               juce::StringArray ({ "name",
                                    "track",
                                    "startBeats",
                                    "lengthBeats",
                                    "isArrangement",
                                    "lifecycleId",
                                    "confirmed",
                                    "durationSeconds",
                                    "waveformPeaks" }));
    EXPECT_EQ ((double) session["guide"]["waveformPeaks"][0], 0.0);
    EXPECT_EQ ((double) session["guide"]["waveformPeaks"][2], 1.0);
    // The type is checked first because a null also converts to 0.0, so the next check alone would
    // accept it. A bare 0 without a decimal point would parse as an integer and fail here.
    EXPECT_TRUE (session["guide"]["waveformPeaks"][3].isDouble())
        << "a NaN peak is written as silence, never null";
    EXPECT_EQ ((double) session["guide"]["waveformPeaks"][3], 0.0);
    EXPECT_EQ (session["extraDubs"].size(), 1);

    // An empty list id means no list at all.
    response.session.sessionId = "";
    EXPECT_FALSE (keysOf (written (response)).contains ("session"));
}

TEST (WriteCommandResponse, SampleRatesRoundHalfToEven)
{
    // 44100.5 lies midway between 44100 and 44101 and goes to the even 44100; rounding halves up
    // would give 44101. The last two are no ties and go to the nearest whole number.
    EXPECT_EQ (roundHalfToEven (44100.5), 44100);
    EXPECT_EQ (roundHalfToEven (44101.5), 44102);
    EXPECT_EQ (roundHalfToEven (44100.4), 44100);
    EXPECT_EQ (roundHalfToEven (44100.6), 44101);

    auto response = withRuntimeBlock();
    response.cmd = "getSession";
    response.ok = true;
    response.session = listWithGuideAndDub();
    response.session.sampleRate = 44100.5;
    EXPECT_EQ ((juce::int64) written (response)["session"]["sampleRate"], 44100);
    // A rate of 0 means that none is known, and the key is left out instead of being written as 0.
    response.session.sampleRate = 0;
    EXPECT_FALSE (keysOf (written (response)["session"]).contains ("sampleRate"));
}

TEST (WriteCommandResponse, IdenticalMarkerListsShareOneTable)
{
    // Both texts have the same mode, so only their marker lists can tell them apart.
    const juce::String markersA =
        R"({"mode": "beats", "markers": [{"beat": 0, "sec": 0.0}, {"beat": 4, "sec": 2.0}]})";
    const juce::String markersB = R"({"mode": "beats", "markers": [{"beat": 0, "sec": 0.5}]})";

    auto response = withRuntimeBlock();
    // The five cover a first marker list, the same list again, a second list, a route without
    // markers, and text that does not parse.
    response.replacements.resize (5);
    response.replacements[0].warpRoute = markersA;
    response.replacements[1].warpRoute = markersA;
    // Kept and route are the same text here, so a boolean is expected in place of a second copy.
    // Replacement 2 keeps something different, which is written out in full.
    response.replacements[1].warpKept = markersA;
    response.replacements[2].warpRoute = markersB;
    response.replacements[2].warpKept = R"({"kept": 1})";
    response.replacements[3].warpRoute = R"({"mode": "repitch"})";
    response.replacements[4].warpRoute = "not json";

    const auto value = written (response);
    const auto& replacements = value["replacements"];
    // Four of the texts above have markers, but there are only two different lists. Tables are
    // numbered by first appearance: markersA is 0, markersB is 1.
    EXPECT_EQ (value["warpTables"].size(), 2);
    EXPECT_EQ ((int) replacements[0]["warpRoute"]["table"], 0);
    EXPECT_EQ ((int) replacements[1]["warpRoute"]["table"], 0);
    EXPECT_EQ ((int) replacements[2]["warpRoute"]["table"], 1);
    // Only the markers move to the shared table; the rest of the route, such as its mode, stays in
    // place.
    EXPECT_FALSE (replacements[0]["warpRoute"].hasProperty ("markers"));
    EXPECT_EQ (replacements[0]["warpRoute"]["mode"].toString(), "beats");
    EXPECT_TRUE (replacements[1]["warpKept"].isBool());
    EXPECT_EQ ((int) replacements[2]["warpKept"]["kept"], 1);
    EXPECT_FALSE (replacements[3]["warpRoute"].hasProperty ("table"));
    // Reading a missing key also gives a void value, so the key's presence is checked first.
    // Together the two lines ask for an explicit null.
    EXPECT_TRUE (replacements[4].hasProperty ("warpRoute"));
    EXPECT_TRUE (replacements[4]["warpRoute"].isVoid());
    // Table 0, second marker: beat 4 of markersA at 2.0 seconds.
    EXPECT_EQ ((double) value["warpTables"][0][1]["sec"], 2.0);
    EXPECT_EQ (keysOf (replacements[0]),
               juce::StringArray ({ "dubNumber", "trackIndex", "startBeats", "warpRoute" }));
}

TEST (StateNames, ModuleAndConnectionNames)
{
    EXPECT_EQ (moduleStatusName (ModuleState::unavailable), "unavailable");
    EXPECT_EQ (moduleStatusName (ModuleState::hidden), "hidden");
    // 9 is cast in to stand for a value without a name; it must give "unknown" instead of failing.
    EXPECT_EQ (moduleStatusName ((ModuleState) 9), "unknown");
    EXPECT_EQ (runtimeConnectionName (RuntimeConnection::shuttingDown), "shuttingDown");
    EXPECT_EQ (runtimeConnectionName (RuntimeConnection::stopped), "stopped");
    EXPECT_EQ (runtimeConnectionName ((RuntimeConnection) 6), "unknown");
}
