/*
 * Tests the way from chosen clips to aligned files. checkAlignRequest turns a Guide track and its
 * Dub tracks into a plan, or gives a message and a plan without Dubs. writeTrackWorkingFile mixes
 * a track's clips into one file over the plan's span. EditAlignRun::run writes such files for the
 * Guide and the Dubs, has an engine align them and reports on every Dub. Clip starts and lengths
 * count samples at Live's rate.
 */
#include "edit/align/AlignRequestCheck.h"
#include "edit/align/EditAlignRun.h"
#include "edit/align/TrackWorkingFile.h"

#include "support/HostileWav.h"
#include "support/MessageLoop.h"
#include "tests/align/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace orvantide::edit;
namespace engine = orvantide::align::engine;

namespace
{
/** Writes the channels as a 32-bit float WAV file. */
juce::String writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream opens an existing file at its end, so without this a second write to the
    // same path would add to the old file.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto* stream = new juce::FileOutputStream (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream, rate, (unsigned int) channels.size(), 32, {}, 0));
    // createWriterFor owns the stream only when it succeeds; on a null writer the stream is still
    // ours to delete.
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }
    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back (channel.data());
    // The first channel sets the frame count for all, so there must be at least one channel and
    // none shorter than the first.
    writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels.front().size());
    return file.getFullPathName();
}

/** The whole file, one vector per channel. */
std::vector<std::vector<float>> readWav (const juce::File& file, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    std::vector<std::vector<float>> channels;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    return channels;
}

std::vector<float> constant (float value, std::size_t frames) { return std::vector<float> (frames, value); }

AlignClip clipOf (const juce::String& name, const juce::String& path, std::int64_t start, std::int64_t length)
{
    return { "id-" + name, name, path, start, length };
}

AlignTrack trackOf (int index, const juce::String& name, std::vector<AlignClip> clips)
{
    return { index, name, std::move (clips) };
}

struct EditAlignRunTest : public ::testing::Test
{
    // Must stay above folder: members are initialised in the order of declaration, and folder
    // reads this path.
    orvtest::TemporaryFolder temporary;
    juce::File folder{ juce::String (temporary.path()) };

    /** A short existing file for the checks, which only look whether the clip's file is there. */
    juce::String anyFile()
    {
        const auto file = folder.getChildFile ("any.wav");
        // Sixteen frames are enough even for clips said to be millions of samples long, because
        // the check takes the length from the clip, not from the file.
        if (! file.existsAsFile())
            writeWav (file, { constant (0.0f, 16) }, 48000.0);
        return file.getFullPathName();
    }
};
} // namespace

//==============================================================================
TEST_F (EditAlignRunTest, TheRequestCheckGivesTheFirstProblemInTheUsersWords)
{
    const auto file = anyFile();
    const auto missing = folder.getChildFile ("missing.wav").getFullPathName();
    const auto guide = trackOf (0, "Lead", { clipOf ("Lead 1", file, 0, 48000) });
    // With its defaults this is a good Dub of one second at 48,000 Hz. An empty path means the
    // existing file. dub (0) has the Guide's index but another name, so it is the index that marks
    // it as the Guide's own track.
    const auto dub =
        [&] (int index, std::int64_t start = 0, std::int64_t length = 48000, juce::String path = {})
    {
        return trackOf (
            index,
            "Dub " + juce::String (index),
            { clipOf ("Take " + juce::String (index), path.isEmpty() ? file : path, start, length) });
    };

    std::vector<AlignTrack> nine;
    for (int i = 1; i <= 9; ++i)
        nine.push_back (dub (i, 0, 48000, missing)); // refused before any clip is looked at

    struct Case
    {
        const char* what;
        AlignTrack guide;
        std::vector<AlignTrack> dubs;
        double rate;
        juce::String expected;
    };

    // The limit at 48,000 Hz is 8 x 60 x 48,000 = 23,040,000 samples. One sample more is refused
    // though it still reads 8:00, and 545.2 s reads 9:05. In the span cases no clip is too long by
    // itself: the single Dub starts at 22,992,001 and ends at 23,040,001, one sample past the
    // limit counted from the Guide's start at 0.
    const std::vector<Case> cases{
        { "no Guide clip",
          trackOf (0, "Lead", {}),
          { dub (1) },
          48000.0,
          "Click a clip on the track that should be the Guide." },
        { "no Dub", guide, {}, 48000.0, "Tick at least one Dub" },
        { "nine Dubs",
          guide,
          nine,
          48000.0,
          "TELVA lines up to 8 Dubs at once. Untick some, then align the rest in a second go." },
        { "no rate", guide, { dub (1) }, 0.5, "Live's sample rate isn't known yet. Press Align again." },
        { "missing file",
          guide,
          { dub (1, 0, 48000, missing) },
          48000.0,
          "Take 1 couldn't be read. Your audio is safe. Add it again, then press Align." },
        { "empty clip",
          guide,
          { dub (1, 0, 0) },
          48000.0,
          "Take 1 couldn't be read. Your audio is safe. Add it again, then press Align." },
        { "a sample over 8 minutes",
          guide,
          { dub (1, 0, 23040001) },
          48000.0,
          "TELVA lines up at most 8 minutes at a time. Take 1 is 8:00 long. Split it in Live, or align it in "
          "two parts." },
        { "9:05",
          guide,
          { dub (1, 0, (std::int64_t) (545.2 * 48000)) },
          48000.0,
          "TELVA lines up at most 8 minutes at a time. Take 1 is 9:05 long. Split it in Live, or align it in "
          "two parts." },
        { "Dub track without clips", guide, { trackOf (3, "Empty", {}) }, 48000.0, "Tick at least one Dub" },
        { "the Guide's own track",
          guide,
          { dub (0) },
          48000.0,
          "The Guide's own track can't be a Dub. Untick it." },
        { "span of one Dub",
          guide,
          { dub (1, 23040000 - 47999, 48000) },
          48000.0,
          "TELVA lines up at most 8 minutes at once, and the Guide and the Dub span more than that. Your "
          "audio is "
          "safe. Choose clips closer together." },
        { "span of two Dubs",
          guide,
          { dub (1), dub (2, 23040000, 48000) },
          48000.0,
          "TELVA lines up at most 8 minutes at once, and the Guide and the Dubs span more than that. Your "
          "audio is "
          "safe. Choose clips closer together." },
    };

    for (const auto& c : cases)
    {
        juce::String message;
        AlignPlan plan;
        checkAlignRequest (message, c.guide, c.dubs, c.rate, plan);
        EXPECT_EQ (message, c.expected) << c.what;
        EXPECT_TRUE (plan.dubs.empty()) << c.what;
    }
}

// The Guide covers 1,000 to 23,041,000 and Take 2 ends at the same sample (20,000 + 23,021,000),
// so the span is exactly 23,040,000 and the limit itself still passes. Counted from 0 instead of
// the earliest clip, it would be 1,000 samples too long.
TEST_F (EditAlignRunTest, APlanSpansEveryClipAndExactlyEightMinutesPass)
{
    const auto file = anyFile();
    const auto guide = trackOf (0, "Lead", { clipOf ("Lead 1", file, 1000, 23040000) });
    const std::vector<AlignTrack> dubs{ trackOf (2, "Double", { clipOf ("Take 1", file, 1000, 500) }),
                                        trackOf (
                                            3, "Harmony", { clipOf ("Take 2", file, 20000, 23021000) }) };
    juce::String message;
    AlignPlan plan;
    checkAlignRequest (message, guide, dubs, 48000.0, plan);

    EXPECT_TRUE (message.isEmpty()) << message;
    EXPECT_EQ (plan.start, 1000);
    EXPECT_EQ (plan.length, 23040000);
    EXPECT_EQ (plan.sampleRate, 48000.0);
    EXPECT_EQ (plan.guide.trackName, "Lead");
    ASSERT_EQ (plan.dubs.size(), 2u);
    EXPECT_EQ (plan.dubs[1].trackName, "Harmony");
}

//==============================================================================
TEST_F (EditAlignRunTest, AWorkingFilePlacesEachClipInTheSpanAndSumsOverlaps)
{
    constexpr double rate = 8000.0;
    const std::int64_t twoMinutes = (std::int64_t) (120 * rate);
    // A stereo clip after two minutes of silence, and a mono clip that overlaps it by 100 frames.
    const auto stereo =
        writeWav (folder.getChildFile ("stereo.wav"), { constant (0.25f, 400), constant (-0.5f, 400) }, rate);
    const auto mono = writeWav (folder.getChildFile ("mono.wav"), { constant (0.125f, 300) }, rate);
    // Counted from two minutes (frame 960,000), Take 1 fills frames 0 to 399 and Take 2 frames 300
    // to 599.
    const auto track = trackOf (
        4,
        "Double",
        { clipOf ("Take 1", stereo, twoMinutes, 400), clipOf ("Take 2", mono, twoMinutes + 300, 300) });
    // Neither work nor sub exists yet; the writer has to make the folders itself.
    const auto output = folder.getChildFile ("work/sub/dub.wav");
    juce::String error;

    ASSERT_TRUE (writeTrackWorkingFile (track, 0, twoMinutes + 1000, rate, output, error)) << error;

    double fileRate = 0.0;
    const auto channels = readWav (output, fileRate);
    EXPECT_EQ (fileRate, rate);
    ASSERT_EQ (channels.size(), 2u);
    ASSERT_EQ ((std::int64_t) channels[0].size(), twoMinutes + 1000);

    struct Expect
    {
        std::int64_t frame;
        float left, right;
    };
    // Frames on both sides of the clip edges catch a clip placed one frame off. In the overlap the
    // samples add up: 0.25 + 0.125 = 0.375 on the left and -0.5 + 0.125 = -0.375 on the right.
    for (const auto& e : std::vector<Expect>{ { 0, 0.0f, 0.0f },
                                              { twoMinutes - 1, 0.0f, 0.0f },
                                              { twoMinutes, 0.25f, -0.5f },
                                              { twoMinutes + 299, 0.25f, -0.5f },
                                              { twoMinutes + 300, 0.375f, -0.375f }, // both clips
                                              { twoMinutes + 399, 0.375f, -0.375f },
                                              { twoMinutes + 400, 0.125f, 0.125f }, // mono on both channels
                                              { twoMinutes + 599, 0.125f, 0.125f },
                                              { twoMinutes + 600, 0.0f, 0.0f },
                                              { twoMinutes + 999, 0.0f, 0.0f } })
    {
        EXPECT_FLOAT_EQ (channels[0][(std::size_t) e.frame], e.left) << e.frame;
        EXPECT_FLOAT_EQ (channels[1][(std::size_t) e.frame], e.right) << e.frame;
    }
}

// One file is real audio at 44,100 Hz in a 48,000 Hz Set, the other exists but holds only text.
// Clips are not resampled, so a wrong rate is refused with the same message as an unreadable file,
// and no output file may be left.
TEST_F (EditAlignRunTest, AWorkingFileRefusesAClipItCannotReadAtLivesRate)
{
    const auto at44 = writeWav (folder.getChildFile ("at44.wav"), { constant (0.1f, 100) }, 44100.0);
    const auto text = folder.getChildFile ("text.wav");
    text.replaceWithText ("not audio");
    const auto output = folder.getChildFile ("out.wav");

    for (const auto& path : { at44, text.getFullPathName() })
    {
        juce::String error;
        EXPECT_FALSE (writeTrackWorkingFile (
            trackOf (1, "Dub", { clipOf ("Take 9", path, 0, 100) }), 0, 100, 48000.0, output, error));
        EXPECT_EQ (error, "Take 9 couldn't be read. Your audio is safe. Add it again, then press Align.");
        EXPECT_FALSE (output.exists());
    }
}

TEST_F (EditAlignRunTest, AWorkingFileNeverHandsAHostileHeaderToAReader)
{
    const auto hostile = folder.getChildFile ("hostile.wav");
    const auto output = folder.getChildFile ("out.wav");

    for (const auto& format : orvtest::hostileWavFormats())
    {
        SCOPED_TRACE (format.what);
        ASSERT_TRUE (orvtest::writeHostileWav (hostile, format));

        // At the rate the file claims, so that only its header can refuse it.
        juce::String error;
        EXPECT_FALSE (writeTrackWorkingFile (
            trackOf (1, "Dub", { clipOf ("Take 9", hostile.getFullPathName(), 0, 100) }),
            0,
            100,
            (double) format.rate,
            output,
            error));
        EXPECT_EQ (error, "Take 9 couldn't be read. Your audio is safe. Add it again, then press Align.");
        EXPECT_FALSE (output.exists());
    }
}

//==============================================================================
namespace
{
struct EditAlignRunEngineTest : public EditAlignRunTest
{
    // Voices, clip files and plans all use this rate, because a clip file at another rate is
    // refused when its working file is written.
    static constexpr double rate = 22050.0;

    /** A Guide and two Dub tracks, each one clip of the given voices starting at the same place. */
    AlignPlan
    planOf (const std::vector<float>& guide, const std::vector<float>& dub1, const std::vector<float>& dub2)
    {
        const auto start = (std::int64_t) rate; // one second into the Set
        const auto g = writeWav (folder.getChildFile ("clips/guide.wav"), { guide }, rate);
        const auto d1 = writeWav (folder.getChildFile ("clips/dub1.wav"), { dub1 }, rate);
        const auto d2 = writeWav (folder.getChildFile ("clips/dub2.wav"), { dub2 }, rate);
        juce::String message;
        AlignPlan plan;
        checkAlignRequest (
            message,
            trackOf (0, "Lead", { clipOf ("Lead 1", g, start, (std::int64_t) guide.size()) }),
            { trackOf (1, "Double", { clipOf ("Take 1", d1, start, (std::int64_t) dub1.size()) }),
              trackOf (2, "Other", { clipOf ("Take 2", d2, start, (std::int64_t) dub2.size()) }) },
            rate,
            plan);
        // ASSERT works only in functions that return void, so a refused request is recorded here
        // and the test carries on with a plan without Dubs.
        EXPECT_TRUE (message.isEmpty()) << message;
        return plan;
    }

    AlignPlan shortPlan()
    {
        const auto voice = orvtest::makeVoice ({ rate, 1.0, 3, 0.3, 1e-4 });
        return planOf (voice, voice, voice);
    }

    juce::File work{ folder.getChildFile ("session/align") };
    // Guards progress, which one test reads while its run is still going on another thread.
    std::mutex progressLock;
    std::vector<std::pair<int, int>> progress;

    void listen (EditAlignRun& run)
    {
        // Set before run(), so the first state is not missed. index is the Dub's place in the plan
        // from 0, not its track index: the Dub on track 1 reports as 0.
        run.setProgressCallback (
            [this] (int index, int state)
            {
                const std::lock_guard<std::mutex> guard (progressLock);
                progress.emplace_back (index, state);
            });
    }
};

/** An engine that waits until its run is cancelled, as a long alignment would. */
engine::AlignOutcome waitForCancel (const engine::AlignRequest&, const engine::CancelToken* cancel)
{
    while (cancel != nullptr && ! cancel->isCancelled())
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    // A cancelled alignment comes back as failed with the code cancelled, yet the run has to
    // report its Dubs as stopped.
    engine::AlignOutcome outcome;
    outcome.state = engine::OutcomeState::failed;
    outcome.code = engine::OutcomeCode::cancelled;
    return outcome;
}
} // namespace

TEST_F (EditAlignRunEngineTest, LinesUpTwoDubTracksWithTheBuiltInEngine)
{
    const auto voice = orvtest::makeVoice ({ rate, 6.0, 11, 0.3, 1e-4 });
    orvtest::Performance performance;
    performance.changeStart = 2.5;
    performance.changeEnd = 4.0;
    const auto plan = planOf (voice,
                              orvtest::performed (voice, rate, performance),
                              orvtest::makeVoice ({ rate, 6.0, 12, 0.3, 1e-4 }));

    EditAlignRun run;
    listen (run);
    AlignResult result;
    juce::String error;
    ASSERT_TRUE (run.run (plan, work, "77", result, error)) << error;
    EXPECT_FALSE (run.isRunning());

    // The run's name, 77, is part of each path checked here, which keeps runs that share a folder
    // apart.
    EXPECT_EQ (result.guideFile, work.getChildFile ("align-guide-77.wav").getFullPathName());
    EXPECT_EQ (result.start, (std::int64_t) rate);
    EXPECT_EQ (result.mode, "align");
    EXPECT_EQ (result.tightness, "tight");
    EXPECT_FALSE (result.stopped);
    ASSERT_EQ (result.dubs.size(), 2u);

    const auto& moved = result.dubs[0];
    EXPECT_EQ (moved.status, AlignDubResult::aligned) << moved.message;
    EXPECT_EQ (moved.trackIndex, 1);
    EXPECT_EQ (moved.trackName, "Double");
    EXPECT_EQ (moved.workingFile, work.getChildFile ("align-dub-77-1/dub.wav").getFullPathName());
    EXPECT_EQ (moved.alignedFile, work.getChildFile ("align-result-1-77.wav").getFullPathName());
    EXPECT_EQ (moved.spanStart, (std::int64_t) rate);
    EXPECT_NEAR (moved.maxShiftMs, 155.0f, 15.0f);
    EXPECT_FALSE (moved.marks.empty());
    double alignedRate = 0.0;
    // Alignment moves sound inside the span without changing its length: the file has as many
    // frames as the Guide.
    EXPECT_EQ (readWav (juce::File (moved.alignedFile), alignedRate).front().size(), voice.size());

    const auto& kept = result.dubs[1];
    EXPECT_EQ (kept.status, AlignDubResult::leftAsItWas) << kept.message;
    EXPECT_TRUE (kept.alignedFile.isEmpty());
    EXPECT_FALSE (kept.message.isEmpty());

    // Nothing here waits for late callbacks, so run() must have delivered all of them before it
    // returned.
    const std::lock_guard<std::mutex> guard (progressLock);
    for (int dub = 0; dub < 2; ++dub)
    {
        // Reports of the two Dubs may be mixed, so each one's states are picked out first. Both go
        // through 0 and 1, then end on 2 when aligned or 3 when left as it was, with no state
        // repeated.
        std::vector<int> states;
        for (const auto& [index, state] : progress)
            if (index == dub)
                states.push_back (state);
        EXPECT_EQ (states, (std::vector<int>{ 0, 1, dub == 0 ? 2 : 3 })) << dub;
    }
}

// A cancel made before run() has to last into it: were it cleared at the start, waitForCancel
// would wait with nobody left to cancel. Stopping is no error, so run() still returns true and
// lists both Dubs with their message.
TEST_F (EditAlignRunEngineTest, ACancelBeforeTheEngineStartsStopsEveryDub)
{
    EditAlignRun run (waitForCancel);
    run.cancel();
    AlignResult result;
    juce::String error;

    ASSERT_TRUE (run.run (shortPlan(), work, "5", result, error)) << error;
    EXPECT_TRUE (result.stopped);
    ASSERT_EQ (result.dubs.size(), 2u);
    for (const auto& dub : result.dubs)
    {
        EXPECT_EQ (dub.status, AlignDubResult::stopped);
        EXPECT_EQ (dub.message, "Aligning stopped.");
    }
}

TEST_F (EditAlignRunEngineTest, ACancelDuringTheAlignmentEndsTheRunStopped)
{
    auto run = std::make_shared<EditAlignRun> (waitForCancel);
    listen (*run);
    AlignResult result;
    juce::String error;
    bool ok = false;
    // run() blocks until the alignment ends, so it needs its own thread while this one runs the
    // message loop and cancels. ok, result and error belong to the worker until the join.
    std::thread worker ([&] { ok = run->run (shortPlan(), work, "6", result, error); });

    // State 1 for the first Dub comes before its final state, and waitForCancel cannot finish by
    // itself, so the run is sure to be still going when it is cancelled.
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [this]
        {
            const std::lock_guard<std::mutex> guard (progressLock);
            return std::find (progress.begin(), progress.end(), std::make_pair (0, 1)) != progress.end();
        }));
    EXPECT_TRUE (run->isRunning());
    run->cancel();
    worker.join();

    EXPECT_TRUE (ok) << error;
    EXPECT_TRUE (result.stopped);
    ASSERT_EQ (result.dubs.size(), 2u);
    EXPECT_EQ (result.dubs[0].status, AlignDubResult::stopped);
    EXPECT_EQ (result.dubs[1].status, AlignDubResult::stopped);
    EXPECT_TRUE (juce::File (result.dubs[0].workingFile).existsAsFile());
}

TEST_F (EditAlignRunEngineTest, AFailureBeforeTheEngineSaysWhyAndKeepsWhatWasWritten)
{
    auto plan = shortPlan();
    // Changed after the check has passed, so the run itself has to find the missing clip.
    plan.dubs[1].clips[0].filePath = folder.getChildFile ("gone.wav").getFullPathName();
    EditAlignRun run (waitForCancel);
    AlignResult result;
    juce::String error;

    // The Guide and Dub 1 are written before Take 2 fails, and their files stay. Nobody cancels
    // here, so the run must give up before it waits on the engine.
    EXPECT_FALSE (run.run (plan, work, "8", result, error));
    EXPECT_EQ (error, "Take 2 couldn't be read. Your audio is safe. Add it again, then press Align.");
    EXPECT_TRUE (work.getChildFile ("align-guide-8.wav").existsAsFile());
    EXPECT_TRUE (work.getChildFile ("align-dub-8-1/dub.wav").existsAsFile());
    EXPECT_FALSE (run.isRunning());

    // The same object can run again after a failure, and each run replaces the error of the last.
    // An empty plan has no Dubs.
    EXPECT_FALSE (run.run ({}, work, "9", result, error));
    EXPECT_EQ (error, "Tick at least one Dub");

    // The plan is good this time; what fails is saving the working files, as an empty File names
    // no folder.
    EXPECT_FALSE (run.run (shortPlan(), juce::File(), "10", result, error));
    EXPECT_EQ (error, workingFilesNotSavedText);
}
