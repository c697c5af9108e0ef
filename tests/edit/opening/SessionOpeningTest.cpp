/*
 * Opens, changes and closes editing sessions in an engine that loads a test editor, and reads the
 * result back. The fixture writes audio files, builds a request and runs it through the opening
 * steps. The tests then look at the engine's own state, at its status sentences and at the lanes'
 * shared memory, which is what a Bridge reads. Engaged lanes and changed clip ranges are awaited
 * with the message loop running. Two tests use file lanes, which play files without an editor, up
 * to a group apply that writes one file per clip.
 */
#include "edit/opening/ClipsOpening.h"
#include "edit/EditModule.h"
#include "edit/groupcommit/GroupCommitTypes.h"
#include "records/AudioFileHelpers.h"

#include "tests/ara/TestEditorModule.h"
#include "edit/EditEngine.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "support/SelectionSession.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace orvantide::edit;
using namespace orvantide::records;

namespace lanes = orvantide::shared;
using namespace std::chrono_literals;

namespace
{
// Shared memory names can be seen by other processes, so a random part keeps two test runs on one
// machine from opening the same lanes. Twelve characters of a UUID's text are enough for that.
std::string uniqueBase (const char* stem)
{
    return std::string (stem) + juce::Uuid().toString().substring (0, 12).toStdString();
}

/** One engine with lanes of its own names and the test editor; the status sentences in order.
    Every test ends with the test editor holding nothing. */
struct EditModuleSessionsTest : public ::testing::Test
{
    void SetUp() override
    {
        // The control outlives a single test, so failures left by an earlier one would otherwise
        // show up in this test's TearDown.
        orvtest::testEditorControl().clearFailures();
        engine.pieces().lanes.setBaseName (base);
        engine.pieces().sessionLanes.setPreviewObjectName ("Local\\" + uniqueBase ("ovedit.stest.as2."));
        engine->setBridgeStatusCallback (
            [this] (const juce::String& text)
            {
                const std::lock_guard<std::mutex> guard (textsLock);
                texts.add (text);
            });
        engine->setCommitFolder (folder());
    }

    void TearDown() override
    {
        // The engine goes first: the counts below tell what the editor still holds after
        // everything has been closed, and the status callback uses texts, which must still exist.
        engine.reset();
        EXPECT_EQ (orvtest::testEditorFailures(), "");
        EXPECT_EQ (orvtest::testEditorControl().boundInstanceCount(), 0);
        EXPECT_EQ (orvtest::testEditorControl().documentControllerCount(), 0);
    }

    juce::File folder() const { return juce::File (temporary.path()); }

    bool said (const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (textsLock);
        return texts.contains (text);
    }

    /** A one-second stereo clip on the track, 4 beats after the track's last one. */
    EditModule::ClipSpec clip (const juce::String& id, int trackIndex, double startBeats)
    {
        // The id names the file, so asking twice for one id writes the same file again. One second
        // of audio matches the lengthBeats of 2 at the request's 120 bpm.
        const auto file = folder().getChildFile (id + ".wav");
        orvtest::writeFloatWav (file, 48000.0, 2, 48000, orvtest::rampSample, 24);
        EditModule::ClipSpec spec;
        spec.clipId = id;
        spec.trackIndex = trackIndex;
        spec.trackName = "Track " + juce::String (trackIndex + 1);
        spec.clipName = "Take " + id;
        spec.preparedFile = file;
        spec.startBeats = startBeats;
        spec.lengthBeats = 2.0;
        spec.channelCount = 2;
        return spec;
    }

    EditModule::MultiSessionSpec request (std::vector<EditModule::ClipSpec> clips)
    {
        EditModule::MultiSessionSpec spec;
        spec.sessionId = "set";
        spec.requestId = "open-1";
        spec.editorFile = orvtest::testEditorBundle();
        // The id and the file are independent: the test bundle is what gets loaded, while this id
        // decides what the engine allows the editor, here several clips at once.
        spec.editorId = "integration.synchroarts.repitch.vst3";
        spec.tempo = 120.0;
        spec.sampleRate = 48000.0;
        spec.liveSampleRate = 48000.0;
        spec.signatureNumerator = 4;
        spec.signatureDenominator = 4;
        spec.clips = std::move (clips);
        return spec;
    }

    /** Check, prepare, begin, settle and finish, as the KIVO workflow runs them. */
    void open (const EditModule::MultiSessionSpec& wanted)
    {
        orvtest::openSelection (engine.pieces(), wanted);
    }

    /** A lane's session block as its Bridge reads it. */
    lanes::LaneSessionValues laneSession (int lane)
    {
        // A lane that cannot be opened fails the test but still returns default values, so a
        // polling caller such as laneEngaged goes on instead of reading an unmapped view.
        orvantide::edit::SharedRegion view;
        lanes::LaneSessionValues values;
        EXPECT_TRUE (view.open (lanes::laneRegionName (base, lane)));

        if (view.isOpen())
        {
            EXPECT_TRUE (lanes::readLaneSession (view.view(), values, 64));
        }

        return values;
    }

    // A lane may engage some time after the open, so its block is read again for up to 3 seconds
    // while messages run. The flag and the playback state must both be there in the same reading.
    bool laneEngaged (int lane)
    {
        return orvtest::runMessageLoopUntil (
            [this, lane]
            {
                const auto values = laneSession (lane);
                return values.engaged == 1
                       && values.sessionState
                              == static_cast<std::uint32_t> (lanes::EditSessionState::realtimePlayback);
            },
            3s);
    }

    orvtest::TemporaryFolder temporary;
    std::string base = uniqueBase ("/ovedit.stest.");
    SharedTempoMap tempoMap;
    // Needs tempoMap and folder() at construction, so tempoMap and temporary are declared above
    // it. textsLock and texts are declared below it and are destroyed before it, so the engine has
    // to be reset in TearDown, while its callback can still use them.
    orvantide::edit::EditEngine engine{ tempoMap, folder() };
    std::mutex textsLock;
    juce::StringArray texts;
};
} // namespace

TEST_F (EditModuleSessionsTest, ASelectionIsRefusedBeforeAnythingChangesWhenItCannotOpen)
{
    // Holds 181 empty clips for a limit of 180. Their ids are all empty and so equal, yet the
    // count must be reported, which fixes the order of the two checks.
    auto tooMany = request ({});

    for (int i = 0; i < EditModule::maxSessionClips + 1; ++i)
        tooMany.clips.push_back ({});

    auto nineTracks = request ({});

    for (int t = 0; t < 9; ++t)
    {
        EditModule::ClipSpec one;
        one.clipId = "c" + juce::String (t);
        one.trackIndex = t;
        nineTracks.clips.push_back (one);
    }

    auto nineDubs = nineTracks;
    // The same nine tracks now count as Dubs and get their own wording. The Guide on track 20 is a
    // tenth track, but it takes no lane.
    nineDubs.fileLanes = true;
    nineDubs.guideClips.push_back ({});
    nineDubs.guideClips.back().trackIndex = 20;

    auto twice = request ({ clip ("a", 0, 8.0), clip ("a", 1, 8.0) });
    auto noEditor = request ({ clip ("d", 0, 8.0) });
    noEditor.editorFile = folder().getChildFile ("missing.vst3");

    const std::pair<EditModule::MultiSessionSpec, const char*> cases[] = {
        { request ({}), "No clips were given to KIVO." },
        { tooMany, "KIVO opens up to 180 clips at once." },
        { noEditor, "The selected KIVO editor was not found." },
        { nineTracks, "KIVO opens up to 8 tracks at once." },
        { nineDubs, "TELVA lines up to 8 Dubs at once. Untick some, then align the rest in a second go." },
        { twice, "The same clip was given to KIVO twice." },
    };

    for (const auto& [wanted, text] : cases)
    {
        juce::String error;
        EXPECT_FALSE (engine.pieces().openings.checkSessionRequest (wanted, error)) << text;
        EXPECT_EQ (error, text);
        EXPECT_EQ (engine.pieces().lanes.laneCount(), 0) << text << ": no lane was mapped";
    }
}

TEST_F (EditModuleSessionsTest, ThreeClipsOnTwoTracksOpenOneEngagedLanePerTrack)
{
    // Lanes are numbered in the order of the tracks used, not by track index: tracks 0 and 3 get
    // lanes 0 and 1.
    ASSERT_NO_FATAL_FAILURE (
        open (request ({ clip ("1", 0, 8.0), clip ("2", 0, 12.0), clip ("3", 3, 8.0) })));

    EXPECT_TRUE (engine->isSessionOpen());
    EXPECT_TRUE (engine->isMultiClipSession());
    EXPECT_TRUE (said ("KIVO session ready: 3 clip(s) on 2 track(s). Bridges engaged."));

    const auto summaries = engine->trackSummaries();
    ASSERT_EQ (summaries.size(), 2u);
    EXPECT_EQ (summaries[0].trackIndex, 0);
    EXPECT_EQ (summaries[0].clipCount, 2);
    EXPECT_EQ (summaries[1].lane, 1);
    EXPECT_EQ (summaries[1].trackIndex, 3);
    EXPECT_EQ (summaries[1].trackName, "Track 4");
    EXPECT_EQ (engine->sessionClips().size(), 3u);
    EXPECT_TRUE (engine->allClipsAnalysed());

    for (int lane = 0; lane < 2; ++lane)
    {
        EXPECT_TRUE (laneEngaged (lane)) << lane;
        const auto values = laneSession (lane);
        EXPECT_EQ (values.laneIndex, static_cast<std::uint32_t> (lane));
        EXPECT_EQ (values.laneCount, 2u);
        EXPECT_EQ (values.editorLoaded, 1u);
        EXPECT_EQ (values.araReady, 1u);
    }

    // Track 1's two clips at beats 8 and 12 of a 120 bpm Set, two beats long.
    const auto first = laneSession (0);
    ASSERT_EQ (first.clipRangeCount, 2u);
    EXPECT_EQ (first.clipRanges[0].start, 192000);
    EXPECT_EQ (first.clipRanges[0].length, 48000);
    EXPECT_EQ (first.clipRanges[1].start, 288000);

    const auto bar = engine.pieces().editor.transportBarState();
    EXPECT_EQ (bar.label, juce::String (juce::CharPointer_UTF8 ("Track 1, Track 4 \xc2\xb7 3 clips")));

    // The times in this line differ from run to run, so the fixed words around them are checked,
    // and the log must hold the very same line.
    const auto line = engine.pieces().openings.openTimingLine();
    EXPECT_TRUE (line.startsWith ("3 clip(s) on 2 track(s): clips prepared ")) << line;
    EXPECT_TRUE (line.contains (", lanes started ")) << line;
    EXPECT_TRUE (folder()
                     .getChildFile ("diagnostics")
                     .getChildFile ("edit-open.log")
                     .loadFileAsString()
                     .contains (line));
    EXPECT_EQ (engine.pieces().sessionLanes.renderBlockHint(), 2048)
        << "the test editor renders in real time";
}

TEST_F (EditModuleSessionsTest, AOneClipApplyOrRevertWhileSeveralClipsAreOpenIsRefusedWithItsText)
{
    ASSERT_NO_FATAL_FAILURE (open (request ({ clip ("1", 0, 8.0), clip ("2", 1, 8.0) })));

    EditCommitController::RenderRequest out;
    juce::String message;
    EXPECT_FALSE (engine.pieces().oneClip.startApply ("apply-1", out, message));
    EXPECT_EQ (message, "Applying several clips is not available yet.");
    EXPECT_FALSE (engine.pieces().oneClip.startRevert ("revert-1", out, message));
    EXPECT_EQ (message, "Revert of several clips is not available yet.");

    // With two clips open, both commands must fail before they touch the disk: out keeps its empty
    // file, and a search through the folder and its subfolders finds nothing whose name starts
    // with "edited-".
    EXPECT_EQ (out.outputFile, juce::File()) << "no file was made";
    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, true, "edited-*").size(), 0);
    EXPECT_TRUE (engine->isSessionOpen());
}

TEST_F (EditModuleSessionsTest, AVoiceAssistSessionGivesTheHostItsEightSeconds)
{
    auto wanted = request ({ clip ("a", 0, 0.0), clip ("b", 1, 0.0) });
    // The test bundle stays the same, so the 8 seconds follow from the editor id alone.
    wanted.editorId = "integration.noiseworks.voiceassist.vst3";
    ASSERT_NO_FATAL_FAILURE (open (wanted));
    EXPECT_EQ (engine.pieces().host.editorSeconds(), 8.0);
    engine->closeSession();

    ASSERT_NO_FATAL_FAILURE (open (request ({ clip ("c", 0, 0.0) })));
    EXPECT_EQ (engine.pieces().host.editorSeconds(), 0.0) << "another kind of editor";
}

TEST_F (EditModuleSessionsTest, ClipsComeAndGoWhileTheEditorIsOpenAndTheirTracksKeepTheirLanes)
{
    juce::String error;
    EXPECT_FALSE (engine.pieces().openings.addTracks (clip ("x", 0, 8.0), error));
    EXPECT_EQ (error, "Choose clips on the KIVO panel first.");
    EXPECT_FALSE (engine.pieces().openings.removeClip (clip ("x", 0, 8.0), error));
    EXPECT_EQ (error, "Choose clips on the KIVO panel first.");

    ASSERT_NO_FATAL_FAILURE (open (request ({ clip ("1", 0, 8.0), clip ("2", 1, 8.0) })));

    // Another track and another start do not make it a new clip: the id decides, and the refusal
    // comes before a lane is taken for track 5.
    auto again = clip ("2", 5, 20.0);
    again.clipName = "Take 2";
    EXPECT_FALSE (engine.pieces().openings.addTracks (again, error)) << "the same id, even on another track";
    EXPECT_EQ (error, "Take 2 is already in this edit.");
    EXPECT_EQ (engine.pieces().lanes.laneCount(), 2);

    ASSERT_TRUE (engine.pieces().openings.addTracks (clip ("3", 0, 16.0), error)) << error;
    EXPECT_TRUE (said ("Take 3 added. The editor is reading it."));
    EXPECT_EQ (engine.pieces().lanes.laneCount(), 2) << "its track is open";

    ASSERT_TRUE (engine.pieces().openings.addTracks (clip ("4", 6, 8.0), error)) << error;
    ASSERT_EQ (engine.pieces().lanes.laneCount(), 3) << "a new track, a new lane";
    EXPECT_TRUE (laneEngaged (2));
    EXPECT_EQ (engine->trackSummaries().at (2).trackIndex, 6);

    // Clip 2 is the sole clip of track 1. Removing it leaves the track in place with a count of 0,
    // so track 6 stays on lane 2 and its lane keeps its name.
    ASSERT_TRUE (engine.pieces().openings.removeClip (clip ("2", 1, 8.0), error)) << error;
    EXPECT_TRUE (said ("Take 2 was removed. Nothing in Live changed."));
    const auto summaries = engine->trackSummaries();
    ASSERT_EQ (summaries.size(), 3u) << "the track stays, with its lane";
    EXPECT_EQ (summaries[1].clipCount, 0);
    EXPECT_EQ (engine->sessionClips().size(), 3u);
    // The lane's block may be updated later than the engine's own lists, so it is awaited here.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([this] { return laneSession (1).clipRangeCount == 0; }, 2s));

    EXPECT_FALSE (engine.pieces().openings.removeClip (clip ("2", 1, 8.0), error));
    EXPECT_EQ (error, "That clip is not in this edit.");

    // The editor dropped the emptied track; a clip for it gives the editor the track again.
    ASSERT_TRUE (engine.pieces().openings.addTracks (clip ("5", 1, 24.0), error)) << error;
    EXPECT_EQ (engine->trackSummaries().at (1).clipCount, 1);
    EXPECT_EQ (engine.pieces().lanes.laneCount(), 3);
    EXPECT_TRUE (engine->holdsClip (0, "3", 16.0));
    EXPECT_FALSE (engine->holdsClip (1, "2", 8.0));
}

TEST_F (EditModuleSessionsTest, ANinthTrackIsRefusedByTheLaneBankWithItsText)
{
    std::vector<EditModule::ClipSpec> eight;

    for (int t = 0; t < 8; ++t)
        eight.push_back (clip (juce::String (t + 1), t, 8.0));

    // Track indexes 0 to 7 fill the eight lanes, so index 8 is the first one without a lane. Here
    // the refusal comes from adding to an open session, not from the check of a request.
    ASSERT_NO_FATAL_FAILURE (open (request (eight)));
    EXPECT_EQ (engine.pieces().lanes.laneCount(), 8);

    juce::String error;
    EXPECT_FALSE (engine.pieces().openings.addTracks (clip ("9", 8, 8.0), error));
    EXPECT_EQ (error, "KIVO opens up to 8 tracks at once.");
    EXPECT_EQ (engine->trackSummaries().size(), 8u);
}

TEST (ClipsOpeningNote, OnlyAnEditorWhoseCatalogueRowEditsSeveralClipsTakesMoreThanOne)
{
    struct Case
    {
        const char* id;
        const char* name;
        int clips;
        // With adding set, clips counts what comes on top of an edit that is already open, so even
        // a count of 1 needs an editor for several clips.
        bool adding;
        const char* note;
    };

    // An id that is not known to edit several clips counts as a one-clip editor. The note uses the
    // name given, and an empty name becomes "This editor".
    const Case cases[] = {
        { "integration.synchroarts.repitch.vst3", "RePitch", 3, false, "" },
        { "integration.synchroarts.repitch.vst3", "RePitch", 1, true, "" },
        { "integration.synchroarts.vocalign-pro.vst3",
          "VocAlign Pro",
          2,
          false,
          "VocAlign Pro edits one clip at a time." },
        { "integration.someone.editor.vst3", "Other", 1, true, "Other edits one clip at a time." },
        { "integration.someone.editor.vst3", "Other", 1, false, "" },
        { "integration.someone.editor.vst3", "", 3, false, "This editor edits one clip at a time." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ClipsOpening::editorOneClipNote (c.id, c.name, c.clips, c.adding), c.note)
            << c.id << " " << c.clips;
}

TEST_F (EditModuleSessionsTest, AFileLaneRequestPlaysItsDubsFromFilesAndTakesAlignedFiles)
{
    auto wanted = request ({ clip ("d1", 1, 8.0), clip ("d2", 1, 12.0), clip ("d3", 2, 8.0) });
    wanted.fileLanes = true;
    // File lanes load no editor, so an empty editor file must pass here, although an ordinary
    // request is refused when its editor file is missing.
    wanted.editorFile = juce::File();
    wanted.guideClips = { clip ("g", 0, 8.0) };

    // Before the session is open TELVA finds nothing to line up.
    AlignTrack guide;
    std::vector<AlignTrack> dubs;
    double liveRate = 0.0;
    juce::String error;
    EXPECT_FALSE (engine.pieces().fileLanes.describeSessionClips (guide, dubs, liveRate, error));
    EXPECT_EQ (error, "Choose clips on the KIVO panel first.");

    ASSERT_NO_FATAL_FAILURE (open (wanted));
    EXPECT_TRUE (engine->isFileLaneSession());
    EXPECT_FALSE (engine.pieces().host.hasSession()) << "file lanes load no editor";
    EXPECT_TRUE (engine.pieces().openings.openTimingLine().startsWith (
        "3 Dub clip(s) on 2 track(s), Guide 1 clip(s), file lanes: clips prepared "))
        << engine.pieces().openings.openTimingLine();
    EXPECT_TRUE (said ("KIVO session ready: 3 clip(s) on 2 track(s). Bridges engaged."));
    EXPECT_TRUE (laneEngaged (0));
    EXPECT_TRUE (laneEngaged (1));

    ASSERT_TRUE (engine.pieces().fileLanes.describeSessionClips (guide, dubs, liveRate, error)) << error;
    EXPECT_EQ (liveRate, 48000.0);
    EXPECT_EQ (guide.trackIndex, 0);
    ASSERT_EQ (guide.clips.size(), 1u);
    EXPECT_EQ (guide.clips[0].clipName, "Take g");
    EXPECT_EQ (guide.clips[0].start, 192000); // beat 8 at 120 bpm
    EXPECT_TRUE (juce::File (guide.clips[0].filePath).existsAsFile());
    // The three Dub clips come back grouped by track: d1 and d2 on track 1, d3 on track 2. Their
    // start is in samples, so beat 12 is 288000.
    ASSERT_EQ (dubs.size(), 2u);
    EXPECT_EQ (dubs[0].trackIndex, 1);
    EXPECT_EQ (dubs[0].trackName, "Track 2");
    ASSERT_EQ (dubs[0].clips.size(), 2u);
    EXPECT_EQ (dubs[0].clips[1].start, 288000);
    EXPECT_EQ (dubs[1].clips.size(), 1u);
    ASSERT_EQ (engine.pieces().fileLanes.alignClips().size(), 1u);

    // The clip set is fixed while TELVA works on it.
    EXPECT_FALSE (engine.pieces().openings.addTracks (clip ("d4", 1, 20.0), error));
    EXPECT_EQ (error, "Stop aligning first, then choose the clips again.");

    // An aligned Dub reaches every clip of its track; other tracks keep their own audio.
    const auto aligned = folder().getChildFile ("aligned.wav");
    orvtest::writeFloatWav (aligned, 48000.0, 2, 192000, orvtest::rampSample, 24);
    // 192000 is the project sample at which the file's first frame plays. It is one value for the
    // whole file, so d2, which starts at 288000, still reports a firstFrame of 192000.
    ASSERT_TRUE (engine.pieces().fileLanes.useAlignedDub (1, aligned, 192000, error)) << error;
    EXPECT_EQ (engine.pieces().fileLanes.alignedFileOf (1, "d1").path, aligned.getFullPathName());
    EXPECT_EQ (engine.pieces().fileLanes.alignedFileOf (1, "d2").firstFrame, 192000);
    EXPECT_TRUE (engine.pieces().fileLanes.alignedFileOf (2, "d3").path.isEmpty());
    EXPECT_FALSE (engine.pieces().fileLanes.useAlignedDub (0, aligned, 192000, error))
        << "the Guide plays on no lane";
    EXPECT_EQ (error, "That track isn't a Dub in this session.");

    engine.pieces().fileLanes.forgetClipResults();
    EXPECT_TRUE (engine.pieces().fileLanes.alignedFileOf (1, "d1").path.isEmpty());

    // Closing the session ends the file lanes with it.
    engine->closeSession();
    EXPECT_FALSE (engine->isFileLaneSession());
    EXPECT_FALSE (engine.pieces().fileLanes.describeSessionClips (guide, dubs, liveRate, error));
}

TEST_F (EditModuleSessionsTest, AGroupApplyOfFileLanesHandsLiveEachClipsSpanOfItsAlignedDub)
{
    auto wanted = request ({ clip ("d1", 1, 8.0), clip ("d2", 1, 12.0), clip ("d3", 2, 8.0) });
    wanted.fileLanes = true;
    wanted.editorFile = juce::File();
    wanted.guideClips = { clip ("g", 0, 8.0) };
    ASSERT_NO_FATAL_FAILURE (open (wanted));

    juce::String text;
    EXPECT_FALSE (engine.pieces().group.startGroupApply ("apply-0", text));
    EXPECT_EQ (text, "Press Align for these clips before Apply.");

    // A value of its own for every frame, so that a span read from the wrong place shows.
    const auto frameSample = [] (int channel, int frame)
    { return static_cast<float> (frame + 1) / 1048576.0f * (channel == 0 ? 1.0f : -1.0f); };
    const auto stereo = folder().getChildFile ("aligned-2.wav");
    const auto mono = folder().getChildFile ("aligned-3.wav");
    // Frame 0 has the value 1/1048576 and not silence, and the second channel is the first one
    // negated, so a shift by one frame or swapped channels would show. The divisor is a power of
    // two, which keeps these values exact in a float.
    orvtest::writeFloatWav (stereo, 48000.0, 2, 384000, frameSample);
    orvtest::writeFloatWav (mono, 48000.0, 1, 192000, frameSample);
    // This file starts at project sample 144000, so d1 at 192000 must read from frame 48000 and d2
    // at 288000 from frame 144000. The mono file starts at 96000, so d3 at 192000 reads from frame
    // 96000.
    ASSERT_TRUE (engine.pieces().fileLanes.useAlignedDub (1, stereo, 144000, text)) << text;
    ASSERT_TRUE (engine.pieces().fileLanes.useAlignedDub (2, mono, 96000, text)) << text;

    ASSERT_TRUE (engine.pieces().group.startGroupApply ("apply-1", text)) << text;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    // The apply goes forward in steps: a true result means there is more to do, and the message
    // loop runs for a moment between them. The deadline of 60 seconds keeps an apply that makes no
    // progress from holding up the test run.
    while (engine.pieces().group.continueGroupApply (text) && juce::Time::getMillisecondCounter() < deadline)
        orvtest::runMessageLoopFor (std::chrono::milliseconds (1));

    ASSERT_TRUE (text.isEmpty()) << text;
    GroupHandOver handOver;
    ASSERT_TRUE (engine.pieces().group.prepareApply (handOver, text)) << text;
    ASSERT_EQ (handOver.entries.size(), 3u);

    // Each clip starts at beat 8 or 12 (192,000 or 288,000 samples) and lasts 48,000 samples.
    const std::map<juce::String, int> firstFrameOf = { { "d1", 48000 }, { "d2", 144000 }, { "d3", 96000 } };
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& entry : handOver.entries)
    {
        ASSERT_EQ (firstFrameOf.count (entry.clipId), 1u) << entry.clipId;
        const auto first = firstFrameOf.at (entry.clipId);
        const std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (juce::File (entry.outputFile)));
        ASSERT_NE (reader, nullptr) << entry.clipId;
        // The mono Dub must come out with two channels as well, since its clip has a channelCount
        // of 2.
        ASSERT_EQ (reader->numChannels, 2u);
        ASSERT_EQ (reader->lengthInSamples, 48000);
        juce::AudioBuffer<float> audio (2, 48000);
        ASSERT_TRUE (reader->read (&audio, 0, 48000, 0, true, true));
        // Wrong samples are counted and checked once, because a shifted span would otherwise
        // report up to 96000 failures for one clip. For d3 both channels are compared with channel
        // 0, the mono source.
        int wrong = 0;

        for (int frame = 0; frame < 48000; ++frame)
            for (int channel = 0; channel < 2; ++channel)
                if (audio.getSample (channel, frame)
                    != frameSample (entry.clipId == "d3" ? 0 : channel, first + frame))
                    ++wrong;

        EXPECT_EQ (wrong, 0) << entry.clipId;
        EXPECT_EQ (entry.length, 48000) << entry.clipId;
    }

    // The hand-over was prepared but not passed on to Live, so the group commit is ended here,
    // before TearDown closes the engine.
    engine.pieces().group.cancelGroupCommit ("the test ends");
}
