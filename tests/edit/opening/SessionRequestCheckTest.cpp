// The engine's check of a selection of clips, before the clips themselves are prepared.

#include "edit/EditModule.h"

#include "tests/ara/TestEditorModule.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvantide::edit;
using orvantide::records::SharedTempoMap;

namespace
{
// The track number fills both trackIndex and the track's name, so clipOn (0, "c0") sits on "Track
// 0". The id is passed on unchanged, and an empty one stays empty.
EditModule::ClipSpec clipOn (int trackIndex, const juce::String& clipId, double startBeats = 0.0)
{
    EditModule::ClipSpec clip;
    clip.clipId = clipId;
    clip.clipName = "Take " + clipId;
    clip.trackName = "Track " + juce::String (trackIndex);
    clip.trackIndex = trackIndex;
    clip.startBeats = startBeats;
    clip.lengthBeats = 4.0;
    return clip;
}

/** count clips spread over the tracks 0 .. tracks-1, each with its own id. */
std::vector<EditModule::ClipSpec> clipsOver (int count, int tracks)
{
    // Clips go round the tracks in turn, clip i on track i % tracks. Each is 4 beats long and
    // starts at 4 * i, so they follow one another without overlapping: clipsOver (2, 2) gives c0
    // on track 0 at beat 0 and c1 on track 1 at beat 4.
    std::vector<EditModule::ClipSpec> clips;

    for (int i = 0; i < count; ++i)
        clips.push_back (clipOn (i % tracks, "c" + juce::String (i), 4.0 * i));

    return clips;
}

// The order of the fields matters: pieces is built from the tempo map and the folder's path, and
// engine from pieces. They are destroyed in reverse, so nothing outlives what it was built from.
struct SessionRequestCheck : public ::testing::Test
{
    orvtest::TemporaryFolder temporary;
    SharedTempoMap tempoMap;
    EditEngineCore pieces{ tempoMap, juce::File (temporary.path()) };
    EditModule engine{ pieces };

    SessionRequestCheck()
    {
        // Each test gets its own random lane name before any check can map lanes, so tests running
        // side by side do not meet on one name.
        pieces.lanes.setBaseName ("/ovedit.rtest." + juce::Uuid().toString().substring (0, 12).toStdString());
    }

    // Builds a request that passes the check as long as the clips do, so a test can spoil a single
    // thing. sameMajorMinorAccepted, fileLanes and guideClips keep their defaults.
    EditModule::MultiSessionSpec selection (std::vector<EditModule::ClipSpec> clips) const
    {
        EditModule::MultiSessionSpec request;
        request.sessionId = "s1";
        request.requestId = "open-7";
        request.editorFile = orvtest::testEditorBundle();
        request.editorId = "vovious";
        request.lifecycleId = "life-1";
        request.tempo = 120.0;
        // The two rates differ on purpose: a stored live rate of 48000 can then come from
        // liveSampleRate alone.
        request.sampleRate = 44100.0;
        request.liveSampleRate = 48000.0;
        request.signatureNumerator = 3;
        request.signatureDenominator = 4;
        request.clips = std::move (clips);
        return request;
    }
};
} // namespace

TEST_F (SessionRequestCheck, ASelectionWithinTheLimitsMapsOneLanePerTrack)
{
    // Both limits are met exactly: 180 clips on 8 tracks.
    auto request = selection (clipsOver (180, 8));
    request.sameMajorMinorAccepted = true;

    juce::String error;
    ASSERT_TRUE (pieces.openings.checkSessionRequest (request, error)) << error;
    // Lanes follow tracks, not clips: 180 clips need 8 lanes.
    EXPECT_EQ (pieces.lanes.laneCount(), 8);
    EXPECT_TRUE (pieces.openings.isChangeTrackingOn());
    EXPECT_FALSE (pieces.openings.isWindowRenderOn());
    EXPECT_EQ (pieces.openings.sessionRequestTag(), "open-7");
    EXPECT_FALSE (engine.isSessionOpen()) << "the clips are not prepared yet";

    const auto stored = pieces.openings.storedMultiRequest();
    EXPECT_EQ (stored.spec.clips.size(), 180u);
    // Each track is listed once, in ascending order, however many clips it carries.
    EXPECT_EQ (stored.trackIndices, (std::vector<std::int32_t>{ 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_DOUBLE_EQ (stored.liveRate, 48000.0);
    // The opening has a start time from the check on, while the prepared time stays 0 because no
    // clip has been prepared.
    EXPECT_GT (stored.openBeganMs, 0.0);
    EXPECT_DOUBLE_EQ (stored.preparedMs, 0.0);

    // The session request names the first clip and the selection's editor and signature.
    const auto session = engine.sessionSpec();
    EXPECT_EQ (session.clipId, "c0");
    EXPECT_EQ (session.trackName, "Track 0");
    EXPECT_EQ (session.editorId, "vovious");
    EXPECT_EQ (session.signatureNumerator, 3);
    EXPECT_EQ (session.lifecycleId, "life-1");

    engine.closeSession();
    // Closing gives back the lanes that the check mapped, even though no session was opened.
    EXPECT_EQ (pieces.lanes.laneCount(), 0);
}

TEST_F (SessionRequestCheck, ASelectionBeyondItsLimitsIsRefusedAndChangesNothing)
{
    // An earlier check holds its lanes; each refusal below leaves them.
    juce::String error;
    ASSERT_TRUE (pieces.openings.checkSessionRequest (selection (clipsOver (2, 2)), error)) << error;

    struct Case
    {
        const char* label;
        // Applied to a fresh valid request, so the message that comes back belongs to this one
        // change.
        std::function<void (EditModule::MultiSessionSpec&)> change;
        juce::String error;
    };

    const Case cases[] = {
        { "no clips", [] (auto& r) { r.clips.clear(); }, "No clips were given to KIVO." },
        { "181 clips",
          [] (auto& r) { r.clips = clipsOver (181, 8); },
          "KIVO opens up to 180 clips at once." },
        { "no editor",
          [this] (auto& r) { r.editorFile = juce::File (temporary.path()).getChildFile ("gone.vst3"); },
          "The selected KIVO editor was not found." },
        { "9 tracks", [] (auto& r) { r.clips = clipsOver (9, 9); }, "KIVO opens up to 8 tracks at once." },
        { "one clip twice, on two tracks",
          [] (auto& r) {
              // The tracks and start beats differ and just the id is shared, so the id alone makes
              // the two clips one.
              r.clips = { clipOn (1, "same"), clipOn (4, "same", 8.0) };
          },
          "The same clip was given to KIVO twice." },
        { "file lanes without a Guide",
          [] (auto& r) { r.fileLanes = true; },
          "Click a clip on the track that should be the Guide." },
        { "file lanes over 9 tracks",
          [] (auto& r)
          {
              // The Dubs fill tracks 0 to 8 and the Guide sits on track 12, clear of them all.
              // What remains wrong is the number of tracks, which has its own wording when file
              // lanes are on.
              r.fileLanes = true;
              r.clips = clipsOver (9, 9);
              r.guideClips = { clipOn (12, "g") };
          },
          "TELVA lines up to 8 Dubs at once. Untick some, then align the rest in a second go." },
        { "a Guide on a Dub's track",
          [] (auto& r)
          {
              // The Dubs are c0 on track 0 and c1 on track 1. The Guide has an id of its own and
              // clashes by its track.
              r.fileLanes = true;
              r.guideClips = { clipOn (1, "g") };
          },
          "The Guide's own track can't be a Dub. Untick it." },
        { "a Guide that is one of the Dubs",
          [] (auto& r)
          {
              // Here track 6 is free of Dubs, and the Guide clashes by its id, c0.
              r.fileLanes = true;
              r.guideClips = { clipOn (6, "c0") };
          },
          "The Guide's own track can't be a Dub. Untick it." },
    };

    for (const auto& item : cases)
    {
        auto request = selection (clipsOver (2, 2));
        item.change (request);
        // The text is shared by all rounds. Without clearing it, a message left by the round
        // before could pass for this one's.
        error = {};
        EXPECT_FALSE (pieces.openings.checkSessionRequest (request, error)) << item.label;
        EXPECT_EQ (error, item.error) << item.label;
        // The two lanes are those of the check made before the loop.
        EXPECT_EQ (pieces.lanes.laneCount(), 2) << item.label;
        EXPECT_EQ (pieces.openings.sessionRequestTag(), "open-7") << item.label;
    }
}

TEST_F (SessionRequestCheck, ClipsWithoutIdsAreNotOneClipGivenTwice)
{
    // Two empty ids are equal as text but must not count as a duplicate.
    auto request = selection ({ clipOn (0, {}), clipOn (1, {}, 8.0) });
    request.requestId = {};

    juce::String error;
    EXPECT_TRUE (pieces.openings.checkSessionRequest (request, error)) << error;
    // An empty request id is replaced by the tag "multi".
    EXPECT_EQ (pieces.openings.sessionRequestTag(), "multi");
    EXPECT_FALSE (pieces.openings.isChangeTrackingOn());
}

TEST_F (SessionRequestCheck, WithoutLivesRateTheCheckClosesWhatItOpened)
{
    auto request = selection (clipsOver (3, 3));
    // With both rates at 0 there is no rate to fall back on, so the check fails.
    request.liveSampleRate = 0.0;
    request.sampleRate = 0.0;

    juce::String error;
    EXPECT_FALSE (pieces.openings.checkSessionRequest (request, error));
    EXPECT_EQ (error,
               "KIVO could not read Live's sample rate from the KIVO Bridge. Leave the Bridge on the track, "
               "then try again.");
    // Unlike the refusals above, which leave earlier lanes alone, this failure ends with no lanes
    // and an empty session request.
    EXPECT_EQ (pieces.lanes.laneCount(), 0);
    EXPECT_EQ (engine.sessionSpec().clipId, "");
}

TEST_F (SessionRequestCheck, AClipCountsAsUnchangedOnlyWhenTheEditorCanTell)
{
    // The clip stays applied throughout, so the answers below depend on change tracking, the ARA
    // id and the change count.
    EditModule::SessionClip clip;
    clip.clip = clipOn (0, "c0");
    clip.applied = true;

    // Change tracking off: every clip counts as changed.
    EXPECT_FALSE (pieces.unapplied.isClipUnchanged (clip));

    auto request = selection (clipsOver (2, 2));
    request.sameMajorMinorAccepted = true;
    juce::String error;
    ASSERT_TRUE (pieces.openings.checkSessionRequest (request, error)) << error;

    // Without an ARA clip the editor has nothing to say.
    EXPECT_FALSE (pieces.unapplied.isClipUnchanged (clip));

    // A clip the editor does not hold reports no change since an Apply that saw none either.
    clip.araClipId = 3;
    EXPECT_TRUE (pieces.unapplied.isClipUnchanged (clip));
    // The count noted at the Apply no longer matches what the editor reports, so the clip counts
    // as changed.
    clip.changeCountAtApply = 2;
    EXPECT_FALSE (pieces.unapplied.isClipUnchanged (clip));
}
