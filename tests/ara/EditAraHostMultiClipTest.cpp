/*
 * Opens, changes and closes sessions of several tracks and clips in EditAraHost, and checks the
 * regions, plug-in instances, audio and texts that result. A test loads the editor, builds a
 * request from clip() and request(), opens it and receives the ids in trackIds and clipIds; it
 * then renders blocks or asks the control what the editor holds. Refused requests, refused
 * bindings, warp segments and the fades around their edges are covered as well. The control is
 * shared by the tests and its refusals outlast a session, so the fixture resets them on both sides
 * of a test.
 */
#include "ara/EditAraHost.h"
#include "plugins/Vst3AraFactorySource.h"

#include "TestEditorModule.h"
#include "support/HostileWav.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

using orvantide::ara::EditAraHost;

namespace
{
constexpr double sessionRate = 48000.0;

/** The KIVO host with the test editor, for multi-clip sessions; every test ends with the
    editor having noticed no breach and holding nothing. */
class EditAraHostMultiClipTest : public ::testing::Test
{
protected:
    // The plug-in is not loaded here, unlike the rest of the setup: one test needs a host without
    // it, so each test calls loadEditor itself.
    void SetUp() override
    {
        formats.registerBasicFormats();
        control.clearFailures();
        control.setOfferedRoles (orvantide::araport::instanceRole::all);
        control.refuseBindings (0, 0, 0);
    }

    // Refusals still pending are dropped and the host is destroyed before the counts are read,
    // since an open session holds model objects and bound instances.
    void TearDown() override
    {
        control.refuseBindings (0, 0, 0);
        host.reset();
        EXPECT_EQ (orvtest::testEditorFailures(), "");
        EXPECT_EQ (control.documentControllerCount(), 0);
        EXPECT_EQ (control.modelObjectCount(), 0);
        EXPECT_EQ (control.boundInstanceCount(), 0);
    }

    /** A mono clip whose source holds frames of a ramp scaled by the level. */
    EditAraHost::ClipSpec clip (const juce::String& name,
                                std::int64_t projectStart,
                                int frames,
                                float level = 1.0f,
                                int channels = 1)
    {
        const auto file = juce::File (folder.path()).getChildFile (name + ".wav");
        // The level tells clips apart in rendered audio, as all of them hold the same ramp. The
        // levels whose audio is checked are powers of two, which scale a float exactly, so
        // rendered samples can be compared without a tolerance.
        orvtest::writeFloatWav (file,
                                sessionRate,
                                channels,
                                frames,
                                [level] (int c, int i) { return level * orvtest::rampSample (c, i); });
        EditAraHost::ClipSpec spec;
        spec.source = file;
        spec.name = name;
        spec.projectStart = projectStart;
        // The clip plays the whole source. Tests change the length, source or segments of the
        // returned spec to build the cases that do not fit.
        spec.length = frames;
        return spec;
    }

    EditAraHost::MultiClipRequest request (std::vector<EditAraHost::TrackSpec> tracks)
    {
        EditAraHost::MultiClipRequest r;
        r.tracks = std::move (tracks);
        r.sampleRate = sessionRate;
        r.tempo = 120.0;
        r.numerator = 4;
        r.denominator = 4;
        return r;
    }

    /** Two tracks: A and B on the first, C on the second. */
    EditAraHost::MultiClipRequest twoTracks()
    {
        // In seconds, A lies at 0 to 0.1, B at 0.2 to 0.3 and C at 0 to 0.1. A and C sound
        // together on different tracks, and the gap after A gives the first track a place to be
        // silent.
        return request ({ { "Lead", { clip ("A", 0, 4800, 1.0f), clip ("B", 9600, 4800, 0.5f) } },
                          { "Harmony", { clip ("C", 0, 4800, 0.25f) } } });
    }

    bool loadEditor() { return host->loadPlugin (orvtest::testEditorBundle(), sessionRate, {}); }

    orvtest::ITestAraEditorControl& control = orvtest::testEditorControl();
    orvtest::TemporaryFolder folder;
    SharedTempoMap tempoMap;
    juce::AudioFormatManager formats;
    orvantide::plugins::Vst3AraFactorySource factorySource;
    std::unique_ptr<EditAraHost> host = std::make_unique<EditAraHost> (tempoMap, formats, factorySource);
    // Filled by openMultiClipSession, one list of clip ids per track in the order of the request,
    // and emptied when it refuses.
    std::vector<int> trackIds;
    std::vector<std::vector<int>> clipIds;
};
} // namespace

// A track takes its number before its clips do: Lead is 1 with clips 2 and 3, then Harmony is 4
// with clip 5. The counter belongs to the host and not to the session, so the same request opened
// again starts at 6 and gives tracks 6 and 9.
TEST_F (EditAraHostMultiClipTest, AFreshHostNumbersTracksAndClipsFromOneCounter)
{
    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openMultiClipSession (twoTracks(), trackIds, clipIds)) << host->statusText();

    EXPECT_EQ (trackIds, (std::vector<int>{ 1, 4 }));
    EXPECT_EQ (clipIds, (std::vector<std::vector<int>>{ { 2, 3 }, { 5 } }));
    EXPECT_EQ (host->trackIds(), trackIds);
    EXPECT_EQ (host->statusText(), "ARA session open: Vovious  |  3 clip(s) on 2 track(s) @ 48000 Hz");
    EXPECT_TRUE (host->hasSession());
    EXPECT_EQ (control.boundInstanceCount(), 2) << "the main instance and the second track's";
    EXPECT_EQ (control.playbackRegionCount(), 3);
    EXPECT_EQ (control.selectedRegionCount(), 3);
    EXPECT_EQ (host->sessionAudioSources().size(), 3u);

    // The primary track's instance plays A and B, the second track's plays C.
    orvtest::TestEditorRegion a, b, c;
    // The editor lists regions in the order they were made, so indices 0, 1 and 2 are A, B and C.
    ASSERT_TRUE (control.playbackRegion (0, &a) && control.playbackRegion (1, &b)
                 && control.playbackRegion (2, &c));
    EXPECT_EQ (a.playbackInstance, b.playbackInstance);
    EXPECT_NE (a.playbackInstance, c.playbackInstance);
    EXPECT_NE (c.playbackInstance, 0);
    // B starts at frame 9600, and 9600 / 48000 is 0.2 s.
    EXPECT_DOUBLE_EQ (b.startInPlaybackTime, 0.2);
    EXPECT_EQ (a.inEditorRenderer + b.inEditorRenderer + c.inEditorRenderer, 3);

    // The ids go on counting after a close and a new open.
    host->closeSession();
    EXPECT_FALSE (host->hasSession());
    ASSERT_TRUE (host->openMultiClipSession (twoTracks(), trackIds, clipIds)) << host->statusText();
    EXPECT_EQ (trackIds, (std::vector<int>{ 6, 9 }));
}

TEST_F (EditAraHostMultiClipTest, AClipWithAHostileHeaderNeverReachesAReader)
{
    ASSERT_TRUE (loadEditor());
    const auto hostile = juce::File (folder.path()).getChildFile ("hostile.wav");

    for (const auto& format : orvtest::hostileWavFormats())
    {
        SCOPED_TRACE (format.what);
        ASSERT_TRUE (orvtest::writeHostileWav (hostile, format));
        auto bad = clip ("A", 0, 4800);
        // The rest of the spec stays valid, so the header of the source is the only reason left
        // for the refusal.
        bad.source = hostile;
        EXPECT_FALSE (host->openMultiClipSession (request ({ { "Lead", { bad } } }), trackIds, clipIds));
        EXPECT_TRUE (host->statusText().contains ("Could not read " + hostile.getFullPathName()))
            << host->statusText();
        EXPECT_FALSE (host->hasSession());
    }
}

TEST_F (EditAraHostMultiClipTest, EachTrackRendersItsOwnClipsWithTheirEdits)
{
    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openMultiClipSession (twoTracks(), trackIds, clipIds)) << host->statusText();
    // B shares its instance with A, so an edit that leaked to the whole track would show in A's
    // case below.
    ASSERT_TRUE (control.setRegionGain (control.playbackRegionRef (1), -1.0f)) << "B inverted";

    juce::AudioBuffer<float> out (2, 512);

    struct Case
    {
        int track;
        std::int64_t position;
        float level; // of the clip heard there, 0 for silence
        int clipFrame;
    };

    // Positions are session frames: 9600 + 300 is frame 300 of B, at level 0.5 times the gain of
    // -1. The block at 6000 ends at 6511, well before B starts at 9600, so it is silent from end
    // to end.
    const Case cases[] = {
        { 0, 1000, 1.0f, 1000 },       // A
        { 0, 9600 + 300, -0.5f, 300 }, // B, inverted
        { 0, 6000, 0.0f, 0 },          // between A and B
        { 1, 1000, 0.25f, 1000 },      // C
        { 1, 9600 + 300, 0.0f, 0 },    // nothing on the second track there
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("track " + juce::String (c.track + 1) + " at " + juce::String (c.position));
        // Cleared so that audio left by the previous case cannot pass for this one's.
        out.clear();
        ASSERT_TRUE (host->renderTrackBlockAt (
            trackIds[static_cast<std::size_t> (c.track)], out.getArrayOfWritePointers(), 2, c.position, 512));

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (out.getSample (channel, i), c.level * orvtest::rampSample (0, c.clipFrame + i))
                    << "channel " << channel << ", frame " << i;
    }

    EXPECT_FALSE (host->renderTrackBlockAt (99, out.getArrayOfWritePointers(), 2, 0, 512));

    // Free-running preview: per track, only while Live is stopped.
    host->followLiveTransport (1000, false, false, 0, 0, 120.0, 4, 4);
    ASSERT_TRUE (host->renderTrackNextBlock (trackIds[1], out.getArrayOfWritePointers(), 1, 512));
    EXPECT_EQ (out.getSample (0, 0), 0.25f * orvtest::rampSample (0, 1000));
    host->followLiveTransport (1000, true, false, 0, 0, 120.0, 4, 4);
    EXPECT_FALSE (host->renderTrackNextBlock (trackIds[1], out.getArrayOfWritePointers(), 1, 512));
}

TEST_F (EditAraHostMultiClipTest, RequestsItCannotOpenAreRefusedBeforeTheOpenSessionCloses)
{
    // Asked before the plug-in is loaded, while there is no session to protect either.
    EXPECT_FALSE (host->openMultiClipSession (twoTracks(), trackIds, clipIds));
    EXPECT_EQ (host->statusText(), "Load a plug-in before opening a session.");

    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openMultiClipSession (twoTracks(), trackIds, clipIds)) << host->statusText();

    const auto one = clip ("one", 0, 4800);
    const auto three = clip ("three", 0, 4800, 1.0f, 3);
    auto late = clip ("late", 0, 48000);
    // At 48000 Hz the tolerance of 2400 samples is 50 ms. A clip ending 2880 samples past its
    // source is refused, and one ending 1920 past it opens.
    late.length = 48000 + 2880; // ends 60 ms after its source
    auto nearEnd = late;
    nearEnd.length = 48000 + 1920; // 40 ms: within the tolerance of 2,400 samples

    // One track and one clip above the limits of 8 and 180. They repeat the same valid clip, so
    // nothing but the number can be at fault.
    std::vector<EditAraHost::TrackSpec> nine (9, EditAraHost::TrackSpec{ "T", { one } });
    EditAraHost::TrackSpec crowded{ "Crowded", std::vector<EditAraHost::ClipSpec> (181, one) };
    const auto threePath = three.source.getFullPathName();
    const auto latePath = late.source.getFullPathName();

    struct Case
    {
        const char* name;
        EditAraHost::MultiClipRequest request;
        juce::String status;
        // What pendingUnsuitablePluginText must give: the path of the source when it is too short
        // for the clip, and empty text for the other refusals.
        juce::String shortSource;
    };

    // request() fills in the session rate, so the rate is taken out afterwards.
    auto noRate = request ({ { "Lead", { one } } });
    noRate.sampleRate = 0.0;

    const Case cases[] = {
        { "nine tracks", request (nine), "KIVO opens up to 8 tracks and 180 clips at once.", "" },
        { "181 clips", request ({ crowded }), "KIVO opens up to 8 tracks and 180 clips at once.", "" },
        { "no clip", request ({}), "A multi-clip session needs at least one clip and a sample rate.", "" },
        { "no rate", noRate, "A multi-clip session needs at least one clip and a sample rate.", "" },
        { "an empty track",
          request ({ { "Lead", { one } }, { "Empty", {} } }),
          "Track Empty has no clips.",
          "" },
        { "three channels",
          request ({ { "Lead", { three } } }),
          threePath + " has 3 channels; KIVO supports mono and stereo only.",
          "" },
        { "a clip past its source",
          request ({ { "Lead", { late } } }),
          "prepared source " + latePath + " does not hold the clip's range",
          latePath },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The requests are checked before anything is closed. The ids are emptied all the same, so
        // a caller that needs those of the session still open must keep its own copy or ask the
        // host.
        EXPECT_FALSE (host->openMultiClipSession (c.request, trackIds, clipIds));
        EXPECT_EQ (host->statusText(), c.status);
        EXPECT_EQ (host->pendingUnsuitablePluginText(), c.shortSource);
        EXPECT_TRUE (trackIds.empty() && clipIds.empty());
        EXPECT_TRUE (host->hasSession()) << "the open session stays";
        EXPECT_EQ (control.playbackRegionCount(), 3);
    }

    // Replaces the session that outlasted the refusals, and shows that a clip within the tolerance
    // opens.
    EXPECT_TRUE (host->openMultiClipSession (request ({ { "Lead", { nearEnd } } }), trackIds, clipIds))
        << host->statusText();
}

TEST_F (EditAraHostMultiClipTest, TracksAndClipsComeAndGo)
{
    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openMultiClipSession (twoTracks(), trackIds, clipIds)) << host->statusText();

    // A clip on a new track gets the track's own instance.
    const auto third = host->addTrack ("Third");
    EXPECT_EQ (third, 6);
    EXPECT_EQ (host->addClip (third, clip ("D", 0, 4800, 0.125f, 2)), 7);
    EXPECT_EQ (control.boundInstanceCount(), 3);
    EXPECT_EQ (control.selectedRegionCount(), 4);

    juce::AudioBuffer<float> out (2, 512);
    ASSERT_TRUE (host->renderTrackBlockAt (third, out.getArrayOfWritePointers(), 2, 100, 512));
    EXPECT_EQ (out.getSample (1, 0), 0.125f * orvtest::rampSample (1, 100)) << "prepared for the stereo clip";

    EXPECT_EQ (host->addClip (99, clip ("E", 0, 4800)), -1);
    EXPECT_FALSE (host->removeClip (99));

    // The second track goes with its only clip; the primary track stays, even empty.
    ASSERT_TRUE (host->removeClip (clipIds[1][0]));
    EXPECT_EQ (host->trackIds(), (std::vector<int>{ trackIds[0], third }));
    EXPECT_EQ (control.boundInstanceCount(), 2);
    ASSERT_TRUE (host->removeClip (clipIds[0][0]));
    ASSERT_TRUE (host->removeClip (clipIds[0][1]));
    EXPECT_EQ (host->trackIds(), (std::vector<int>{ trackIds[0], third }));
    EXPECT_EQ (control.playbackRegionCount(), 1);

    // Up to eight tracks.
    for (int added = 2; added < EditAraHost::maxTracks; ++added)
        EXPECT_GT (host->addTrack ("More"), 0);

    EXPECT_EQ (host->addTrack ("Ninth"), -1);
    host->closeSession();
    EXPECT_EQ (host->addTrack ("After"), -1);
}

TEST_F (EditAraHostMultiClipTest, WarpSegmentsBecomeRegionsMarkedWhereStretched)
{
    ASSERT_TRUE (loadEditor());
    auto warped = clip ("Vox", 0, 48000);
    // A segment gives the source start and length, then the playback start and length, in seconds.
    // The first plays 0.5 s in 0.5 s and stays unmarked. The second squeezes 0.5 s into 0.25 s, so
    // its region carries the timestretch flag.
    warped.warpSegments = { { 0.0, 0.5, 1.0, 0.5 }, { 0.5, 0.5, 1.5, 0.25 } };
    auto beyond = clip ("Far", 0, 48000);
    // The source lasts 1 s, and this segment would need it up to 0.5 + 0.6 = 1.1 s.
    beyond.warpSegments = { { 0.5, 0.6, 0.0, 0.6 } };

    EXPECT_FALSE (host->openMultiClipSession (request ({ { "Lead", { beyond } } }), trackIds, clipIds));
    EXPECT_EQ (host->statusText(),
               beyond.source.getFullPathName() + " does not hold the clip's warp segments.");

    ASSERT_TRUE (host->openMultiClipSession (request ({ { "Lead", { warped } } }), trackIds, clipIds))
        << host->statusText();
    ASSERT_EQ (control.playbackRegionCount(), 2);
    orvtest::TestEditorRegion first, second;
    ASSERT_TRUE (control.playbackRegion (0, &first) && control.playbackRegion (1, &second));
    EXPECT_EQ (first.transformationFlags, 0u);
    EXPECT_EQ (second.transformationFlags, orvantide::araport::playbackTransformation::timestretch);
    EXPECT_DOUBLE_EQ (second.startInPlaybackTime, 1.5);
    EXPECT_DOUBLE_EQ (second.durationInPlaybackTime, 0.25);
    EXPECT_DOUBLE_EQ (second.startInModificationTime, 0.5);
    EXPECT_DOUBLE_EQ (second.durationInModificationTime, 0.5) << "ends at the source's end: not lengthened";

    // A last segment with source to spare plays one sample longer in a realtime session.
    auto spare = clip ("Spare", 0, 48000);
    // The last segment ends at 0.8 s of a 1 s source, so there is room for one more sample. It
    // reads 0.4 s of source in 0.2 s, twice the speed, so one extra sample of playback takes two
    // samples of source, and both lengths must grow together to keep the speed.
    spare.warpSegments = { { 0.0, 0.4, 1.0, 0.4 }, { 0.4, 0.4, 1.4, 0.2 } };
    ASSERT_TRUE (host->openMultiClipSession (request ({ { "Lead", { spare } } }), trackIds, clipIds))
        << host->statusText();
    orvtest::TestEditorRegion last;
    ASSERT_TRUE (control.playbackRegion (1, &last));
    EXPECT_DOUBLE_EQ (last.durationInPlaybackTime, 0.2 + 1.0 / sessionRate);
    EXPECT_DOUBLE_EQ (last.durationInModificationTime, 0.4 + 0.4 / sessionRate / 0.2);
    EXPECT_EQ (last.transformationFlags, orvantide::araport::playbackTransformation::timestretch);
}

TEST_F (EditAraHostMultiClipTest, ATrackInstanceBindsInTheFirstOrderThatWorks)
{
    ASSERT_TRUE (loadEditor());

    // Past the main instance, binding with every role is refused twice: the second track
    // takes the playback role only, and its regions go to the main instance's editor renderer.
    control.refuseBindings (orvantide::araport::instanceRole::editorView, 1, 2);
    ASSERT_TRUE (host->openMultiClipSession (twoTracks(), trackIds, clipIds)) << host->statusText();
    const auto refused = juce::String ("the plug-in did not bind to the ARA document");
    EXPECT_EQ (
        host->logLines(),
        juce::StringArray ("track 2 (Harmony) bound with: playback role only (the default failed: all roles: "
                           + refused + "; all roles, prepared before binding: " + refused
                           + "); its note preview plays on the first track"));
    orvtest::TestEditorRegion c;
    ASSERT_TRUE (control.playbackRegion (2, &c));
    // The track's own instance took no editor role, so being in an editor renderer at all means
    // that the region went to the main instance's.
    EXPECT_EQ (c.inEditorRenderer, 1);
    host->closeSession();

    // All three orders refused after the model: the session is built again with the track
    // bound before it.
    control.refuseBindings (orvantide::araport::instanceRole::playbackRenderer, 1, 3);
    ASSERT_TRUE (host->openMultiClipSession (twoTracks(), trackIds, clipIds)) << host->statusText();
    // The log holds this open alone: the line from the session before is gone.
    ASSERT_EQ (host->logLines().size(), 1);
    EXPECT_TRUE (host->logLines()[0].startsWith ("every instance was bound before the ARA model was built "
                                                 "(binding them after it failed: Plug-in did not bind "
                                                 "to the ARA document for track Harmony. Tried: all roles: "))
        << host->logLines()[0];
    EXPECT_TRUE (host->logLines()[0].endsWith (
        " (while creating and binding the plug-in instance for track 2 (Harmony), 2 track(s), 3 clip(s)))"))
        << host->logLines()[0];
}

// A border is as wide as its surroundings allow, up to a half width of 12 ms. In the third case
// the later segment starts 5 ms into its source, so no more than 5 ms exists before the edge and
// the half width is 0.005. Beside a 2 ms segment it falls to 0.
TEST (EditAraHostBorders, BorderSpecsAndWeightsAroundAnEdge)
{
    using Segment = EditAraHost::WarpSegment;

    struct SpecCase
    {
        const char* name;
        std::vector<Segment> segments;
        double halfWidth;
        double fade;
    };

    const SpecCase specs[] = {
        { "segments of 0.5 s and 2 s", { { 0.0, 0.5, 0.0, 0.5 }, { 0.5, 2.0, 0.5, 2.0 } }, 0.012, 0.00025 },
        { "a 2 ms segment has no border",
          { { 0.0, 0.002, 0.0, 0.002 }, { 0.002, 1.0, 0.002, 1.0 } },
          0.0,
          0.0 },
        { "a later segment 5 ms into its source",
          { { 1.0, 0.5, 0.0, 0.5 }, { 0.005, 1.0, 0.5, 1.0 } },
          0.005,
          0.00025 },
    };

    for (const auto& c : specs)
    {
        SCOPED_TRACE (c.name);
        const auto borders = EditAraHost::borderSpecsFor (
            c.segments, 10.0, EditAraHost::borderHalfWidthLimit, EditAraHost::borderFadeLimit);
        // An edge without room for a border still gets its entry, with half width 0, so there is
        // one per edge. Its fade is then not checked.
        ASSERT_EQ (borders.size(), 1u);
        EXPECT_DOUBLE_EQ (borders[0].at, c.segments[1].playbackStart);
        EXPECT_NEAR (borders[0].halfWidth, c.halfWidth, 1e-12);

        if (c.halfWidth > 0.0)
        {
            EXPECT_NEAR (borders[0].fade, c.fade, 1e-12);
        }
    }

    // The weight is 1 up to 0.25 ms from the edge and 0 from 12 - 0.25 = 11.75 ms on. At 6 ms,
    // halfway between the two, it is (11.75 - 6) / (11.75 - 0.25) = 0.5, and the same on either
    // side.
    const std::vector<EditAraHost::BorderSpec> edge{ { 2.0, 0.012, 0.00025 } };

    struct WeightCase
    {
        double t;
        float weight;
    };

    for (const auto& c : { WeightCase{ 1.99975, 1.0f },
                           WeightCase{ 2.0, 1.0f },
                           WeightCase{ 2.00025, 1.0f },
                           WeightCase{ 2.006, 0.5f },
                           WeightCase{ 1.994, 0.5f },
                           WeightCase{ 2.01175, 0.0f },
                           WeightCase{ 2.5, 0.0f },
                           WeightCase{ 1.0, 0.0f } })
        EXPECT_NEAR (EditAraHost::borderWeight (edge, c.t), c.weight, 1e-5) << "at " << c.t;
}

TEST_F (EditAraHostMultiClipTest, ANonRealtimeSessionFadesAroundWarpEdgesWithAFadeInstance)
{
    ASSERT_TRUE (loadEditor());
    // Set before opening, as the fade instance and its border regions are made while the session
    // opens. The same kind of clip in a realtime session gets one region per segment and no more.
    host->setNonRealtime (true);
    auto warped = clip ("Vox", 0, 120000);
    warped.warpSegments = { { 0.0, 0.5, 0.0, 0.5 }, { 0.5, 2.0, 0.5, 2.0 } };
    ASSERT_TRUE (host->openMultiClipSession (request ({ { "Lead", { warped } } }), trackIds, clipIds))
        << host->statusText();

    EXPECT_EQ (control.boundInstanceCount(), 2) << "the main instance and the track's fade instance";
    ASSERT_EQ (control.playbackRegionCount(), 3);
    // The regions of the two segments come first and the border region last, at index 2. It spans
    // 12 ms to each side of the edge at 0.5 s, hence 0.488 s and a length of 0.024 s.
    orvtest::TestEditorRegion first, border;
    ASSERT_TRUE (control.playbackRegion (0, &first) && control.playbackRegion (2, &border));
    EXPECT_NEAR (border.startInPlaybackTime, 0.488, 1e-12);
    EXPECT_NEAR (border.durationInPlaybackTime, 0.024, 1e-12);
    EXPECT_NEAR (border.startInModificationTime, 0.488, 1e-12);
    EXPECT_NEAR (border.durationInModificationTime, 0.024, 1e-12);
    EXPECT_NE (border.playbackInstance, first.playbackInstance);
    EXPECT_EQ (border.inEditorRenderer, 0);
    EXPECT_EQ (control.selectedRegionCount(), 2) << "border regions are never selected";

    // With the border audio silenced the blend shows its weights: none of the track's audio
    // within 0.25 ms of the edge, half of it 6 ms away, all of it 11.75 ms away.
    ASSERT_TRUE (control.setRegionGain (control.playbackRegionRef (2), 0.0f));
    juce::AudioBuffer<float> out (1, 512);
    // Renders the block that begins at start and divides one sample by the source's own, which
    // leaves the track's share in the blend. The frame must lie within the 512 frames from start,
    // and its ramp sample must not be zero. The clip starts at 0 and is not stretched, so session
    // frames and source frames are the same.
    const auto heardAt = [&] (std::int64_t start, int frame)
    {
        EXPECT_TRUE (host->renderTrackBlockAt (trackIds[0], out.getArrayOfWritePointers(), 1, start, 512));
        return out.getSample (0, frame - static_cast<int> (start)) / orvtest::rampSample (0, frame);
    };

    // The edge at 0.5 s is frame 24000, and 1 ms is 48 frames: 24012 is 0.25 ms after it, 23712
    // and 24288 are 6 ms away, and 24564 is 11.75 ms after it.
    EXPECT_EQ (heardAt (23700, 24000), 0.0f);
    EXPECT_EQ (heardAt (23700, 24012), 0.0f);
    EXPECT_NEAR (heardAt (23700, 23712), 0.5f, 1e-4) << "6 ms before the edge";
    EXPECT_NEAR (heardAt (24000, 24288), 0.5f, 1e-4) << "6 ms after the edge";
    EXPECT_EQ (heardAt (23000, 23400), 1.0f) << "before the border region";
    EXPECT_EQ (heardAt (24564, 24564), 1.0f) << "11.75 ms after the edge";
    // Reads the block left by the last heardAt call, which began at frame 24564, so the full
    // sample is compared and not just its ratio. Another heardAt call in between would break this.
    EXPECT_EQ (out.getSample (0, 0), orvtest::rampSample (0, 24564));
}

TEST_F (EditAraHostMultiClipTest, AFailedOpenSaysAtWhichStepAndLeavesNothing)
{
    ASSERT_TRUE (loadEditor());
    // Refuses the very first binding, that of the main instance. One refusal is enough to fail the
    // open, since the main instance is not tried in other orders as those of later tracks are.
    control.refuseBindings (orvantide::araport::instanceRole::all, 0, 1);
    EXPECT_FALSE (host->openMultiClipSession (twoTracks(), trackIds, clipIds));
    EXPECT_EQ (
        host->statusText(),
        "Plug-in did not bind to the ARA document. (while binding track 1 (Lead), 2 track(s), 3 clip(s))");
    EXPECT_FALSE (host->hasSession());
    EXPECT_TRUE (trackIds.empty() && clipIds.empty());
    // Counted while the host still exists, so it is the failed open itself that must have taken
    // the document down, not the host's destruction.
    EXPECT_EQ (control.documentControllerCount(), 0);
    EXPECT_EQ (control.modelObjectCount(), 0);
}

TEST_F (EditAraHostMultiClipTest, AWiderClipPreparesItsTrackForStereoAndTheClipLimitHolds)
{
    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openMultiClipSession (twoTracks(), trackIds, clipIds)) << host->statusText();
    const auto instances = control.boundInstanceCount();

    // The mono track takes a stereo clip: the same instance, prepared again for two channels.
    ASSERT_GT (host->addClip (trackIds[1], clip ("Wide", 48000, 4800, 1.0f, 2)), 0);
    EXPECT_EQ (control.boundInstanceCount(), instances);
    juce::AudioBuffer<float> out (2, 512);
    // Trying the second channel matters here: a track still prepared for mono could at best repeat
    // the first one.
    ASSERT_TRUE (host->renderTrackBlockAt (trackIds[1], out.getArrayOfWritePointers(), 2, 48000 + 10, 512));
    EXPECT_EQ (out.getSample (1, 0), orvtest::rampSample (1, 10));

    // Up to 180 clips; the next is refused without a word.
    host->closeSession();
    const auto one = clip ("One", 0, 480);
    // maxClips copies of one short clip fill the session exactly, and all may share a source and a
    // position. Opening also refills trackIds, which held the ids of the closed session.
    ASSERT_TRUE (host->openMultiClipSession (
        request ({ { "Many", std::vector<EditAraHost::ClipSpec> (EditAraHost::maxClips, one) } }),
        trackIds,
        clipIds))
        << host->statusText();
    // Kept for comparison, because the refused clip must give -1 and leave the text as it was.
    const auto status = host->statusText();
    EXPECT_EQ (host->addClip (trackIds[0], one), -1);
    EXPECT_EQ (host->statusText(), status);
}

TEST_F (EditAraHostMultiClipTest, AFadeInstanceThatCannotBindMarksThePlugInUnsuitable)
{
    ASSERT_TRUE (loadEditor());
    host->setNonRealtime (true);
    auto warped = clip ("Vox", 0, 120000);
    // The edge between the two segments is what calls for a fade instance, and without it the
    // refusals below would meet nothing to refuse.
    warped.warpSegments = { { 0.0, 0.5, 0.0, 0.5 }, { 0.5, 2.0, 0.5, 2.0 } };

    // The main instance binds; the fade instance is refused in all three orders.
    control.refuseBindings (orvantide::araport::instanceRole::playbackRenderer, 1, 3);
    EXPECT_FALSE (host->openMultiClipSession (request ({ { "Lead", { warped } } }), trackIds, clipIds));
    const juce::String refused = "the plug-in did not bind to the ARA document";
    EXPECT_EQ (
        host->statusText(),
        "The runtime could not bind a second Vovious instance for track Lead's host fades (playback role "
        "only: "
            + refused + "; all roles: " + refused + "; all roles, prepared before binding: " + refused
            + "); its clips take Consolidate. (while creating and binding the plug-in instance for track 1 "
              "(Lead), 1 track(s), 1 clip(s))");
    // There is no second build with early binding here, as there is for a track instance: the open
    // fails, and the host remembers the plug-in as incompatible.
    EXPECT_TRUE (host->isPluginIncompatible());
    EXPECT_FALSE (host->hasSession());
}
