/*
 * Opens, extends and refuses KIVO sessions of several clips through the real window, and checks
 * the replies, the lanes and the working copies on disk. Requests take two ways: sim runs Live's
 * side as its own process, while send passes fields built here by hand, for clips with warp
 * markers, a missing file or an odd role. Refusals are checked twice, in the words of the reply
 * and in what the session holds afterwards. Steps within a test build on each other, so their
 * order matters.
 */
#include "KivoLinkedWindowFixture.h"

#include "records/AudioFileHelpers.h"
#include "support/MessageLoop.h"
#include "tests/ara/TestEditorModule.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
/** The real window and its KIVO engine with the multi-clip test editor chosen, a simulated
    device holding the lease, and a test Bridge on each of two lanes; Live's side is the
    orv-live-sim tool, run as its own process for each command. */
struct ClipsOpeningLinkTest : public orvtest::KivoLinkedWindowFixture
{
    ClipsOpeningLinkTest()
        : KivoLinkedWindowFixture ("clips-device", "c", 20s, 2, "/ovedit.ctest.")
    {
    }

    // The editor is chosen before the window opens, and the lanes start once it is open. A failed
    // assertion inside a helper only leaves that helper, so each call is wrapped to stop the setup
    // there.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (chooseTestEditor ("integration.synchroarts.repitch.vst3"));
        ASSERT_NO_FATAL_FAILURE (openLinkedWindow());
        ASSERT_NO_FATAL_FAILURE (startLanes());

        // 96000 frames at 48000 Hz are 2 seconds, or 4 beats at the tempo of 120 used below. The 2
        // beat clips and the warp marker at 2 seconds therefore lie within the file.
        orvtest::writeFloatWav (wav, 48000.0, 2, 96000, orvtest::rampSample, 24);
    }

    /** Runs "orv-live-sim edit-clips" with the arguments and the vocal file; its reply. */
    juce::var sim (std::vector<std::string> arguments) { return editClips (std::move (arguments), wav); }

    // Must stay above wav, whose path is built from this folder.
    orvtest::TemporaryFolder audio;
    juce::File wav = juce::File (audio.path()).getChildFile ("vocal.wav");
};
} // namespace

TEST_F (ClipsOpeningLinkTest, ThreeClipsOnTwoTracksOpenEngagedAndClipsComeAndGoWithoutLiveChanging)
{
    // One track index per clip: clips 1 and 2 are on track 0 and clip 3 is on track 1. Hence two
    // tracks, a clipCount of 2 for the first, and lane 1 for the last clip.
    const auto opened = sim ({ "--tracks", "0,0,1" });
    ASSERT_TRUE ((bool) opened["ok"]) << juce::JSON::toString (opened);
    EXPECT_EQ (opened["message"].toString(), "Ready to edit in Test Editor.");
    EXPECT_EQ (opened["state"].toString(), "engaged");
    ASSERT_EQ (opened["editTracks"].size(), 2);
    ASSERT_EQ (opened["editClips"].size(), 3);
    EXPECT_EQ (opened["editTracks"][0]["clipCount"], juce::var (2));
    EXPECT_EQ (opened["editTracks"][1]["trackIndex"], juce::var (1));
    EXPECT_EQ (opened["editClips"][2]["clipId"].toString(), "sim-clip-3");
    EXPECT_EQ (opened["editClips"][2]["lane"], juce::var (1));

    EXPECT_TRUE ((bool) kivoSessionStatus()["ok"]) << "several clips are open";
    EXPECT_TRUE (laneEngaged (0));
    EXPECT_TRUE (laneEngaged (1));

    const auto sessions = dataRoot.editSessionsFolder();
    const auto copies = sessions.findChildFiles (juce::File::findFiles, true, "prepared.wav");
    EXPECT_EQ (copies.size(), 3) << "one working copy per clip, each in its own folder";

    // Clips are numbered from 1 here, so this names one that is already open. The refusal still
    // carries the list of open clips.
    const auto again = sim ({ "--cmd", "editAddClip", "--clip", "1" });
    EXPECT_FALSE ((bool) again["ok"]);
    EXPECT_EQ (again["error"].toString(), "This clip is already in KIVO.");
    EXPECT_EQ (again["editClips"].size(), 3) << "the session as it was";

    // Clip 2 shares track 0 with clip 1, so three clips become two while both tracks remain.
    const auto removed = sim ({ "--cmd", "editRemoveClip", "--clip", "2" });
    EXPECT_TRUE ((bool) removed["ok"]) << juce::JSON::toString (removed);
    EXPECT_EQ (removed["message"].toString(), "Clip removed. Nothing in Live changed.");
    EXPECT_EQ (removed["editClips"].size(), 2);
    EXPECT_EQ (removed["editTracks"].size(), 2) << "the track keeps its lane";

    // Asks the window directly, so the count does not rest on the reply to the removal alone.
    const auto status = send ("editSessionStatus");
    EXPECT_TRUE ((bool) status["ok"]);
    EXPECT_EQ (status["editClips"].size(), 2);

    // Nine different tracks are one more than the limit of 8. The refusal must come without
    // closing the open session, which still has its two clips.
    const auto nine = sim ({ "--tracks", "0,1,2,3,4,5,6,7,8" });
    EXPECT_FALSE ((bool) nine["ok"]);
    EXPECT_EQ (nine["error"].toString(), "KIVO opens up to 8 tracks at once.");
    const auto kept = kivoSessionStatus();
    EXPECT_TRUE ((bool) kept["ok"]) << "the open session stays as it was";
    EXPECT_EQ (kept["editClips"].size(), 2);

    // A clip added after the refusal goes into the open session's folder, not the refused one's.
    const auto added = sim ({ "--tracks", "0,0,1,0", "--cmd", "editAddClip", "--clip", "4" });
    EXPECT_TRUE ((bool) added["ok"]) << juce::JSON::toString (added);
    EXPECT_EQ (added["message"].toString(), "Clip added. The editor is reading it.");
    EXPECT_EQ (added["editClips"].size(), 3);
    // Each copy lies in its clip's folder, so two levels up is the folder that holds them all. It
    // has 4 copies while the session lists 3 clips, because removing clip 2 did not delete its
    // copy.
    const auto firstCopy = copies[0].getParentDirectory().getParentDirectory();
    const auto addedCopies = firstCopy.findChildFiles (juce::File::findFiles, true, "prepared.wav");
    EXPECT_EQ (addedCopies.size(), 4) << "three clips and the added one";
}

TEST_F (ClipsOpeningLinkTest, EveryClipNeedsExactlyOneBridgeOnItsTrackBeforeAnyFileIsWritten)
{
    // The number of Bridges and the words expected for it. Track index 0 is shown to the user as
    // Track 1.
    const std::pair<const char*, const char*> cases[] = {
        { "0", "Add Orvantide KIVO Bridge to Track 1, then try again." },
        { "2", "Remove duplicate KIVO Bridges. Keep exactly one Bridge on Track 1." },
    };

    for (const auto& [count, text] : cases)
    {
        const auto reply = sim ({ "--tracks", "0,1", "--bridges", count });
        EXPECT_FALSE ((bool) reply["ok"]) << count;
        EXPECT_EQ (reply["error"].toString(), text) << count;
    }

    // Both requests above were refused, so no session is open, and adding or removing a clip has
    // nothing to work on.
    const auto add = sim ({ "--cmd", "editAddClip" });
    EXPECT_EQ (add["error"].toString(), "Choose clips on the KIVO panel first, then add a clip.");
    const auto remove = sim ({ "--cmd", "editRemoveClip" });
    EXPECT_EQ (remove["error"].toString(), "Choose clips on the KIVO panel first.");

    // Counts folders as well as files, so even an empty session folder left by a refused request
    // would fail the test.
    const auto sessions = dataRoot.editSessionsFolder();
    EXPECT_EQ (sessions.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "no session folder";
    EXPECT_TRUE (kivoHoldsNoClip());
}

namespace
{
/** A clip object as the device sends it, warped when it has warp markers (beat, seconds pairs). */
juce::var deviceClip (const juce::String& id,
                      int trackIndex,
                      double startBeats,
                      const juce::File& file,
                      std::vector<double> markers = {})
{
    // The var takes shared ownership of the object, so the plain pointer stays valid for as long
    // as clip lives in this function.
    auto* object = new juce::DynamicObject();
    juce::var clip (object);
    object->setProperty ("name", "Take " + id);
    object->setProperty ("trackName", "Track " + juce::String (trackIndex + 1));
    object->setProperty ("filePath", file.getFullPathName());
    object->setProperty ("trackIndex", trackIndex);
    object->setProperty ("startBeats", startBeats);
    object->setProperty ("lengthBeats", 2.0);
    object->setProperty ("sampleRate", 48000.0);
    object->setProperty ("clipId", id);
    object->setProperty ("isArrangement", true);
    // One Bridge is what a clip needs to be accepted. Tests that want a refusal overwrite this
    // field.
    object->setProperty ("editBridgeCount", 1);

    // The list is flat: 0, 0, 4, 2 puts beat 0 at 0 seconds and beat 4 at 2 seconds, which is 120
    // beats per minute. Without markers neither warpRoute nor warping is set.
    if (! markers.empty())
    {
        juce::Array<juce::var> list;

        for (const auto value : markers)
            list.add (value);

        auto* route = new juce::DynamicObject();
        route->setProperty ("markers", list);
        route->setProperty ("windowStart", 0.0);
        object->setProperty ("warpRoute", juce::var (route));
        object->setProperty ("warping", true);
    }

    return clip;
}

juce::var selectFields (juce::Array<juce::var> clips)
{
    auto* object = new juce::DynamicObject();
    juce::var fields (object);
    object->setProperty ("sessionId", "sim-set");
    object->setProperty ("sampleRate", 48000.0);
    object->setProperty ("liveSampleRate", 48000.0);
    object->setProperty ("tempo", 120.0);
    object->setProperty ("clips", clips);
    return fields;
}
} // namespace

TEST_F (ClipsOpeningLinkTest, AWarpedClipOpensWithItsTimeMapAndWarpedClipsThatCannotAreRefusedTogether)
{
    const auto missing = juce::File (audio.path()).getChildFile ("gone.wav");
    // The plain clip p1 has a readable file and could open, but one request opens all its clips or
    // none. Only the two warped clips, whose file does not exist, are counted in the error.
    const auto refused = send ("editSelectClips",
                               selectFields ({ deviceClip ("w1", 0, 8.0, missing, { 0.0, 0.0, 4.0, 2.0 }),
                                               deviceClip ("p1", 1, 8.0, wav),
                                               deviceClip ("w2", 1, 16.0, missing, { 0.0, 0.0, 4.0, 2.0 }) }),
                               60s);
    EXPECT_FALSE ((bool) refused["ok"]);
    EXPECT_EQ (refused["error"].toString(), "2 clips can't open as they are warped.");
    EXPECT_TRUE ((bool) refused["warpRouteRefused"]);
    // The ids come in the order of the request, without p1. The reasons follow the same order, so
    // index 1 below is the reason for w2.
    EXPECT_EQ (refused["warpRouteRefusedClips"], juce::var (juce::Array<juce::var>{ "w1", "w2" }));
    EXPECT_EQ (refused["warpRouteRefusedWhy"][1].toString(), "its file can't be read");
    EXPECT_TRUE (kivoHoldsNoClip()) << "nothing was opened";
    // Checked before the second request, so that the change to true further down can only come
    // from the warped clip that opens.
    EXPECT_FALSE (panelHost()->getPrefs().splitNotesExplained);

    const auto opened = send ("editSelectClips",
                              selectFields ({ deviceClip ("w3", 0, 8.0, wav, { 0.0, 0.0, 4.0, 2.0 }),
                                              deviceClip ("p2", 1, 8.0, wav) }),
                              60s);
    ASSERT_TRUE ((bool) opened["ok"]) << juce::JSON::toString (opened);
    EXPECT_EQ (opened["editClips"].size(), 2);
    EXPECT_TRUE (panelHost()->getPrefs().splitNotesExplained)
        << "the KIVO panel explains the split once, when a warped clip is open";
}

TEST_F (ClipsOpeningLinkTest, AGuideAmongTheClipsOrATrackWithoutANameIsRefusedInItsOwnWords)
{
    // A var holding an object shares it when copied, so the cases below use this clip with these
    // changed fields. With no track name to show, the message speaks of the clip's track.
    auto unnamed = deviceClip ("u1", 0, 8.0, wav);
    unnamed.getDynamicObject()->setProperty ("trackName", "");
    unnamed.getDynamicObject()->setProperty ("editBridgeCount", 0);
    auto guide = deviceClip ("g1", 1, 8.0, wav);
    guide.getDynamicObject()->setProperty ("role", "guide");

    // The last case breaks two rules at once: unnamed has no Bridge and guide has the wrong role.
    // The answer about the role shows that it is checked before the Bridges.
    const std::pair<juce::Array<juce::var>, const char*> cases[] = {
        { {}, "Select Arrangement audio clips, then try again." },
        { { unnamed }, "Add Orvantide KIVO Bridge to the clip's track, then try again." },
        { { unnamed, guide }, "Choose the clips again: the editor changed." },
    };

    for (const auto& [clips, text] : cases)
    {
        const auto reply = send ("editSelectClips", selectFields (clips));
        EXPECT_FALSE ((bool) reply["ok"]) << text;
        EXPECT_EQ (reply["error"].toString(), text);
    }

    EXPECT_TRUE (kivoHoldsNoClip());
}
