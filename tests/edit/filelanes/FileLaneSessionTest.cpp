/*
 * Runs sessions in which clips play from audio files through shared-memory lanes, one lane for
 * each track, with no editor loaded. The fixture owns an engine and opens every lane's region a
 * second time, so the tests read what a Bridge would read: the session values and the newest frame
 * in the ring. Separate processes stand in for the Bridges where audio has to flow. Each test file
 * holds one constant value, so a single sample tells which file a lane is playing. Lane changes
 * arrive over time, so most playback checks run the message loop until the value appears or a
 * limit passes.
 */
#include "edit/EditModule.h"
#include "platform/ChildProcess.h"

#include "tests/ara/TestEditorModule.h"
#include "edit/EditEngine.h"
#include "tests/edit/TestBridgeSide.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace orvantide::edit;
using namespace std::chrono_literals;

namespace lanes = orvantide::shared;

namespace
{
/** A lane's Bridge side in a process of its own, playing at 48 kHz until it is killed. */
class PlayingBridge
{
public:
    // Starts the process at once. A constructor has no return value, so the result is kept in
    // started, which the test has to check before it waits for audio.
    explicit PlayingBridge (const std::string& regionName)
    {
        started = child.start (
            { orvtest::buildTreePath (ORV_TEST_BRIDGE_SIDE), regionName, "self", "48000", "1", "60" });
    }

    // Stops the process on every way out of the test, including an assertion that returns early.
    ~PlayingBridge()
    {
        if (child.isRunning())
            child.kill();
    }

    bool started = false;

private:
    orvantide::platform::ChildProcess child;
};

/** One engine with lanes of its own, the status sentences it gave, and a folder for the clips'
    files. Each lane is read as its Bridge reads it. */
struct EditModuleFileLanesTest : public ::testing::Test
{
    // The base name has to be set before a session makes its lanes, because lane() builds the
    // region names from the same base.
    void SetUp() override
    {
        engine.pieces().lanes.setBaseName (base);
        engine->setBridgeStatusCallback (
            [this] (const juce::String& text)
            {
                // The lock lets the callback add a sentence on one thread while a test looks for
                // one on another.
                const std::lock_guard<std::mutex> guard (textsLock);
                texts.add (text);
            });
    }

    // Matches a whole sentence given at any time since the fixture was made. The list is not
    // cleared, so a sentence that was given earlier in the test still counts.
    bool said (const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (textsLock);
        return texts.contains (text);
    }

    /** A stereo (or mono) WAV file whose every sample is the value. */
    juce::File
    constant (const char* name, float value, int channels = 2, int frames = 48000, double rate = 48000.0)
    {
        // The default is one second at 48 kHz. A file that has to last through a test's waits
        // needs a larger frame count.
        const auto file = juce::File (temporary.path()).getChildFile (name);
        orvtest::writeFloatWav (file, rate, channels, frames, [value] (int, int) { return value; });
        return file;
    }

    // The id also makes the clip's name, so "a1" becomes "Take a1". Start and length are in
    // samples, and the track index is what the session groups clips by.
    static EditModule::FileLaneClip clip (const char* id,
                                          std::int32_t track,
                                          const char* trackName,
                                          std::int64_t start,
                                          std::int64_t length,
                                          const juce::File& audio)
    {
        EditModule::FileLaneClip made;
        made.clip.clipId = id;
        made.clip.clipName = juce::String ("Take ") + id;
        made.clip.trackName = trackName;
        made.clip.trackIndex = track;
        made.clipAudio = audio;
        made.start = start;
        made.length = length;
        return made;
    }

    // Opens the region on first use and keeps it mapped, so later reads are cheap and still work
    // after the session closes. The index has to be below 8, the size of views, and the session
    // has to have made the lane already.
    SharedRegion& lane (int index)
    {
        auto& region = views[std::size_t (index)];

        if (! region.isOpen())
        {
            EXPECT_TRUE (region.open (lanes::laneRegionName (base, index)));
        }

        return region;
    }

    // Gives one snapshot. Values that have to agree with each other should be taken from a single
    // call, and a wait has to call again for each look.
    lanes::LaneSessionValues session (int index)
    {
        lanes::LaneSessionValues values;
        EXPECT_TRUE (lanes::readLaneSession (lane (index).view(), values, 64));
        return values;
    }

    /** The newest frame the lane's renderer wrote into its ring, in one channel. */
    float newestFrame (int index, int channel)
    {
        const auto render = lanes::readLaneRenderBlock (lane (index).view());

        // With no frame complete there is no newest one, and the index below would start from -1.
        // The answer 99 matches none of the values the tests wait for, so a wait goes on.
        if (render.framesComplete == 0)
            return 99.0f;

        const auto& layout = *static_cast<const lanes::EditLaneRegionLayout*> (lane (index).view());
        // The count keeps growing while the ring is reused, so the newest frame is at the count
        // less one, wrapped. One frame more than the ring holds puts the newest back at index 0.
        return layout.rings[channel][(render.framesComplete - 1) % lanes::laneRingFrames];
    }

    bool newestBecomes (int index, float value)
    {
        // Equality is enough here, because values such as 0.25, 0.5 and -0.25 are exact in binary.
        // Channel 0 is there for mono and stereo lanes alike.
        return orvtest::runMessageLoopUntil ([&] { return newestFrame (index, 0) == value; }, 5s);
    }

    orvtest::TemporaryFolder temporary;
    // Shared memory names are seen by the whole system, so a random part keeps tests that run at
    // the same time off each other's lanes.
    std::string base = "/ovedit.ftest." + juce::Uuid().toString().substring (0, 12).toStdString();
    // Declared above the engine, which is built with it.
    orvantide::records::SharedTempoMap tempoMap;
    orvantide::edit::EditEngine engine{ tempoMap, juce::File (temporary.path()).getChildFile ("data") };
    std::array<SharedRegion, 8> views;
    std::mutex textsLock;
    juce::StringArray texts;
};
} // namespace

TEST_F (EditModuleFileLanesTest, EachTracksClipsPlayFromTheirFilesThroughItsOwnLaneAndBridge)
{
    // 960,000 frames are 20 seconds at 48 kHz, long enough to outlast many of the waits below. The
    // values differ between the files, and Dub B is mono to show that its lane keeps one channel.
    const auto dubA = constant ("dub-a.wav", 0.25f, 2, 960000);
    const auto dubA2 = constant ("dub-a2.wav", 0.125f, 2, 24000);
    const auto dubB = constant ("dub-b.wav", -0.25f, 1, 960000);

    juce::String error;
    // The clips come in the order of tracks 3, 5, 3. Track 3 therefore gets lane 0 with two clips,
    // and track 5 gets lane 1 with one.
    ASSERT_TRUE (
        engine.pieces().fileLanes.beginFileLaneSession ({ clip ("a1", 3, "Dub A", 0, 960000, dubA),
                                                          clip ("b1", 5, "Dub B", 0, 960000, dubB),
                                                          clip ("a2", 3, "Dub A", 1000000, 24000, dubA2) },
                                                        48000.0,
                                                        error))
        << error;

    EXPECT_TRUE (said ("KIVO session ready: 3 clip(s) on 2 track(s). Bridges engaged."));
    EXPECT_TRUE (engine->isSessionOpen());
    EXPECT_TRUE (engine->isFileLaneSession());
    EXPECT_TRUE (engine->isMultiClipSession());
    EXPECT_FALSE (engine.pieces().host.hasSession()) << "no editor is loaded";

    const auto summaries = engine->trackSummaries();
    ASSERT_EQ (summaries.size(), 2u);
    EXPECT_EQ (summaries[0].trackIndex, 3);
    EXPECT_EQ (summaries[0].trackName, "Dub A");
    EXPECT_EQ (summaries[0].clipCount, 2);
    EXPECT_EQ (summaries[1].lane, 1);
    EXPECT_EQ (summaries[1].trackIndex, 5);

    // The processes start once the session has made the regions they are told to open.
    PlayingBridge first (lanes::laneRegionName (base, 0));
    PlayingBridge second (lanes::laneRegionName (base, 1));
    ASSERT_TRUE (first.started && second.started);
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([this] { return said ("Dub B: KIVO Bridge restored."); }, 10s));

    // Both lanes engaged, with their clips published, and the files' audio in the rings.
    for (int index : { 0, 1 })
    {
        ASSERT_TRUE (orvtest::runMessageLoopUntil (
            [&]
            {
                // Both conditions are tested on the same snapshot, so they have to hold together
                // and not one after the other.
                const auto values = session (index);
                return values.engaged == 1u
                       && values.sessionState == std::uint32_t (lanes::EditSessionState::realtimePlayback);
            },
            5s))
            << "lane " << index;

        const auto values = session (index);
        EXPECT_EQ (values.editorLoaded, 1u);
        EXPECT_EQ (values.araReady, 1u);
        EXPECT_EQ (values.clipRangeCount, index == 0 ? 2u : 1u);
    }

    // Clip a2 was passed last but belongs to lane 0, where it is the second range.
    EXPECT_EQ (session (0).clipRanges[1].start, 1000000);
    EXPECT_TRUE (newestBecomes (0, 0.25f));
    EXPECT_TRUE (newestBecomes (1, -0.25f));
    EXPECT_EQ (lanes::readLaneRenderBlock (lane (0).view()).channels, 2u);
    EXPECT_EQ (lanes::readLaneRenderBlock (lane (1).view()).channels, 1u)
        << "a mono Dub plays on one channel";

    // An aligned Dub takes over Dub B's lane while it plays; the original comes back on request.
    const auto aligned = constant ("aligned.wav", 0.5f, 1, 960000);
    // The 5 is the track index, not the lane, and the 0 is the project sample where the aligned
    // file begins.
    ASSERT_TRUE (engine.pieces().fileLanes.useAlignedDub (5, aligned, 0, error)) << error;
    EXPECT_EQ (engine.pieces().fileLanes.alignedFileOf (5, "b1").path, aligned.getFullPathName());
    EXPECT_TRUE (newestBecomes (1, 0.5f));
    EXPECT_TRUE (engine.pieces().unapplied.hasUnappliedChanges());

    engine->setListenOriginal (true);
    EXPECT_TRUE (newestBecomes (1, -0.25f));
    // The lane reports listening to the original in its flags as well as playing it, and the flag
    // may arrive later than the audio, so it has a wait of its own.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([this] { return session (1).sessionFlags == 1u; }, 2s));
    engine->setListenOriginal (false);
    EXPECT_TRUE (newestBecomes (1, 0.5f));

    // Held compare plays the originals engaged; on release the edits come back, disengaged.
    engine->setCompareBefore (true);
    EXPECT_TRUE (newestBecomes (1, -0.25f));
    EXPECT_TRUE (engine->isEngaged());
    engine->setCompareBefore (false);
    EXPECT_TRUE (newestBecomes (1, 0.5f));
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([this] { return session (1).engaged == 0u; }, 2s));

    // Dropping the aligned files leaves the session open: the lane goes back to the clip's own
    // file, and there is nothing left to apply.
    engine.pieces().fileLanes.forgetAlignedDubs();
    EXPECT_TRUE (newestBecomes (1, -0.25f));
    EXPECT_FALSE (engine.pieces().unapplied.hasUnappliedChanges());
    EXPECT_EQ (engine.pieces().fileLanes.alignedFileOf (5, "b1").path, "");

    // Closed while the Bridges play: the lanes go idle at once.
    engine->closeSession();
    EXPECT_TRUE (said ("KIVO session closed."));
    EXPECT_FALSE (engine->isFileLaneSession());
    // Asking after the close gives an empty path and not a leftover one.
    EXPECT_EQ (engine.pieces().fileLanes.alignedFileOf (5, "b1").path, "");

    for (int index : { 0, 1 })
        EXPECT_EQ (session (index).sessionState, std::uint32_t (lanes::EditSessionState::idle));
}

TEST_F (EditModuleFileLanesTest, ASessionThatCannotBeOpenedLeavesNothingOpen)
{
    const auto good = constant ("good.wav", 0.25f);
    const auto slow = constant ("slow.wav", 0.25f, 2, 48000, 44100.0);
    const auto gone = juce::File (temporary.path()).getChildFile ("gone.wav");

    std::vector<EditModule::FileLaneClip> nineTracks;

    // Tracks 0 to 8, one more than the limit, with one playable clip on each, so the number of
    // tracks is the only ground for refusal.
    for (int track = 0; track < 9; ++track)
        nineTracks.push_back (clip ("n", track, "Dub", 0, 1000, good));

    std::vector<EditModule::FileLaneClip> crowded;

    // 181 clips on two tracks, 91 on one and 90 on the other, so the clip limit is reached and the
    // track limit is not. Each starts 1,000 samples after the last and is as long, so none
    // overlap.
    for (int n = 0; n < 181; ++n)
        crowded.push_back (clip ("c", n % 2, "Dub", n * 1000, 1000, good));

    struct Case
    {
        const char* name;
        std::vector<EditModule::FileLaneClip> clips;
        double rate;
        juce::String text;
    };

    // In the missing file row a good clip comes before the bad one, so a refusal has to leave
    // nothing behind from the clip that passed.
    const std::vector<Case> cases{
        { "no clips", {}, 48000.0, "KIVO could not prepare the clips." },
        { "nine tracks",
          nineTracks,
          48000.0,
          "TELVA lines up to 8 Dubs at once. Untick some, then align the rest in a second go." },
        { "181 clips", crowded, 48000.0, "KIVO opens up to 180 clips at once." },
        { "a missing file",
          { clip ("a", 1, "Dub", 0, 1000, good), clip ("b", 2, "Dub", 0, 1000, gone) },
          48000.0,
          "gone.wav can't be read." },
        { "another rate",
          { clip ("a", 1, "Dub", 0, 1000, slow) },
          48000.0,
          "slow.wav is at 44100 Hz, Live at 48000 Hz." },
        { "no length", { clip ("a", 1, "Dub", 0, 0, good) }, 48000.0, "A clip has no length." },
        { "Live's rate unknown",
          { clip ("a", 1, "Dub", 0, 1000, good) },
          0.0,
          "Live's sample rate isn't known yet." },
    };

    for (const auto& c : cases)
    {
        // All cases use the same engine, so each one also shows that the refusal before it left
        // the engine ready for another try.
        juce::String error;
        EXPECT_FALSE (engine.pieces().fileLanes.beginFileLaneSession (c.clips, c.rate, error)) << c.name;
        EXPECT_EQ (error, c.text) << c.name;
        EXPECT_FALSE (engine->isSessionOpen()) << c.name;
        EXPECT_FALSE (engine->isFileLaneSession()) << c.name;
        // No lane may remain, or a Bridge could attach to a session that never opened.
        EXPECT_EQ (engine.pieces().lanes.laneCount(), 0) << c.name;
        EXPECT_TRUE (engine->trackSummaries().empty()) << c.name;
    }

    // Eight tracks are the most, and open.
    nineTracks.pop_back();
    juce::String error;
    // The last of the nine is gone, so tracks 0 to 7 remain, and the engine that has just refused
    // every case still opens them.
    ASSERT_TRUE (engine.pieces().fileLanes.beginFileLaneSession (nineTracks, 48000.0, error)) << error;
    EXPECT_EQ (engine.pieces().lanes.laneCount(), 8);
}

TEST_F (EditModuleFileLanesTest, AnAlignedDubIsRefusedOutsideAFileLaneSessionOrWhenItCannotPlay)
{
    const auto good = constant ("good.wav", 0.25f);
    juce::String error;

    // The file is playable, so the missing session is the only reason left for the refusal.
    EXPECT_FALSE (engine.pieces().fileLanes.useAlignedDub (1, good, 0, error));
    EXPECT_EQ (error, "Choose clips on the KIVO panel first.");

    ASSERT_TRUE (engine.pieces().fileLanes.beginFileLaneSession (
        { clip ("a", 1, "Dub", 0, 1000, good) }, 48000.0, error))
        << error;

    // The session has track 1 alone, so 7 is an unknown track although the file is good.
    EXPECT_FALSE (engine.pieces().fileLanes.useAlignedDub (7, good, 0, error));
    EXPECT_EQ (error, "That track isn't a Dub in this session.");

    EXPECT_FALSE (engine.pieces().fileLanes.useAlignedDub (
        1, constant ("aligned.wav", 0.5f, 2, 48000, 96000.0), 0, error));
    EXPECT_EQ (error, "aligned.wav is at 96000 Hz, Live at 48000 Hz.");
    // After a refusal the clip has no aligned file and nothing counts as changed, so a failed try
    // does not show up as an edit to apply.
    EXPECT_EQ (engine.pieces().fileLanes.alignedFileOf (1, "a").path, "");
    EXPECT_FALSE (engine.pieces().unapplied.hasUnappliedChanges());

    EXPECT_FALSE (engine.pieces().fileLanes.useAlignedDub (
        1, juce::File (temporary.path()).getChildFile ("none.wav"), 0, error));
    EXPECT_EQ (error, "none.wav can't be read.");

    // A negative start is allowed: the file begins 500 samples before the project's zero, and its
    // 48,000 frames still cover the clip from 0 to 1,000. The value has to come back unchanged.
    ASSERT_TRUE (engine.pieces().fileLanes.useAlignedDub (1, good, -500, error)) << error;
    EXPECT_EQ (engine.pieces().fileLanes.alignedFileOf (1, "a").firstFrame, -500);
}
