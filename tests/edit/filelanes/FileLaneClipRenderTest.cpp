// A file-lane clip's Apply render: the refusals, and the clip's span of its aligned file copied
// sample by sample into the output.
#include "edit/EditModule.h"
#include "edit/filelanes/FileLaneClipRender.h"

#include "tests/ara/TestEditorModule.h"
#include "support/ExpectedWav.h"
#include "support/LinkPlanting.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace orvantide::edit;

namespace
{
using Request = EditCommitController::RenderRequest;

/** A value of its own for every frame of a few seconds, exact in 32-bit float. */
float frameSample (int channel, int frame)
{
    // The + 1 keeps frame 0 away from zero, so no frame can pass for silence. Dividing by a power
    // of two loses nothing in a float, and the largest value used is 144000 / 262144, about 0.55.
    // The sign tells a second channel from the first.
    return static_cast<float> (frame + 1) / 262144.0f * (channel == 0 ? 1.0f : -1.0f);
}

struct FileLaneRenderTest : public ::testing::Test
{
    juce::File folder() const { return juce::File (temporary.path()); }

    /** A mono 48 kHz aligned file of 3 s whose first frame lies at project sample 96,000. */
    EditModule::SessionClip clipOfMonoDub()
    {
        // The file is written on the first call in a test and reused after that, so the loop over
        // the refusals does not write three seconds of audio for each case.
        const auto aligned = folder().getChildFile ("aligned.wav");

        if (! aligned.existsAsFile())
            orvtest::writeFloatWav (aligned, 48000.0, 1, 144000, frameSample);

        // The clip starts 120,000 - 96,000 = 24,000 frames into the file and ends at frame 72,000,
        // well inside its 144,000 frames.
        EditModule::SessionClip clip;
        clip.clip.clipId = "d1";
        clip.start = 120000;
        clip.length = 48000;
        clip.alignedFile = aligned.getFullPathName();
        clip.alignedFileStart = 96000;
        return clip;
    }

    // Asks for the same span as the clip, on two channels although the file has one. The "out"
    // folder is not made here, so a render may have to make it.
    Request request() const
    {
        return {
            folder().getChildFile ("out").getChildFile ("applied.wav"), 120000, 48000, 48000.0, 2, false
        };
    }

    orvtest::TemporaryFolder temporary;
};
} // namespace

TEST_F (FileLaneRenderTest, AClipWithNoUsableAlignedFileRendersNothing)
{
    struct Case
    {
        const char* name;
        // Spoils one thing in a clip and a request that are otherwise good, so a refusal can be
        // put down to that one change.
        std::function<void (EditModule::SessionClip&, Request&)> change;
    };

    const std::vector<Case> cases = {
        { "no aligned file", [] (auto& clip, auto&) { clip.alignedFile.clear(); } },
        { "aligned file missing",
          [this] (auto& clip, auto&)
          { clip.alignedFile = folder().getChildFile ("gone.wav").getFullPathName(); } },
        { "not audio",
          [this] (auto& clip, auto&)
          {
              const auto text = folder().getChildFile ("notes.wav");
              text.replaceWithText ("not audio");
              clip.alignedFile = text.getFullPathName();
          } },
        { "other rate", [] (auto&, auto& request) { request.sampleRate = 44100.0; } },
        { "rate 1 Hz off", [] (auto&, auto& request) { request.sampleRate = 48001.0; } },
        { "file begins after the clip", [] (auto& clip, auto&) { clip.alignedFileStart = clip.start + 1; } },
        { "no length at all",
          [] (auto& clip, auto& request)
          {
              // Both lengths have to be zero: a request without a length falls back to the clip's
              // own, which would still render.
              request.length = 0;
              clip.length = 0;
          } },
        { "output is a folder", [] (auto&, auto& request) { request.outputFile.createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        // Made afresh for each case, so that one case's change does not reach the next.
        auto clip = clipOfMonoDub();
        auto wanted = request();
        c.change (clip, wanted);
        EXPECT_FALSE (renderGroupClipFromFileLane (clip, wanted)) << c.name;
        // Asks for a file and not for mere existence, because in the last case a folder stands at
        // this path by design.
        EXPECT_FALSE (wanted.outputFile.existsAsFile()) << c.name;
        EXPECT_FALSE (wanted.outputFile.getSiblingFile ("applied.wav.partial").exists()) << c.name;
        // Clears away the folder which that case puts at the output path.
        wanted.outputFile.deleteRecursively();
    }
}

TEST_F (FileLaneRenderTest, TheClipsSpanOfItsAlignedFileIsWrittenOnEveryOutputChannel)
{
    auto clip = clipOfMonoDub();
    auto wanted = request();

    // The Apply claims the output empty before the render; a rate within 0.5 Hz still matches.
    wanted.outputFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (wanted.outputFile.create().wasOk());
    wanted.sampleRate = 48000.4;
    ASSERT_TRUE (renderGroupClipFromFileLane (clip, wanted));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wanted.outputFile));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    // Samples stored in 32 bits are what lets the loop below compare for equality instead of
    // within a tolerance.
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_EQ (reader->lengthInSamples, 48000);
    EXPECT_NEAR (reader->sampleRate, 48000.0, 0.5);

    juce::AudioBuffer<float> audio (2, 48000);
    ASSERT_TRUE (reader->read (&audio, 0, 48000, 0, true, true));
    // Mismatches are counted and checked once, so a wrong offset gives one failure and not up to
    // 96,000 of them.
    int wrong = 0;

    // The clip starts 24,000 frames into the file; both channels carry the mono file's channel.
    for (int frame = 0; frame < 48000; ++frame)
        for (int channel = 0; channel < 2; ++channel)
            if (audio.getSample (channel, frame) != frameSample (0, frame + 24000))
                ++wrong;

    EXPECT_EQ (wrong, 0);
    EXPECT_FALSE (wanted.outputFile.getSiblingFile ("applied.wav.partial").exists());

    // With no length in the request the clip's own length counts; past the file's end is silence.
    clip.start = 96000 + 140000;
    // The request still says 120,000 while the clip now starts at 236,000. The samples checked
    // below fit the clip's start, so that is the one the render goes by.
    auto open = request();
    open.outputFile = folder().getChildFile ("late.wav");
    open.length = 0;
    open.channels = 0;
    ASSERT_TRUE (renderGroupClipFromFileLane (clip, open));
    const std::unique_ptr<juce::AudioFormatReader> lateReader (formats.createReaderFor (open.outputFile));
    ASSERT_NE (lateReader, nullptr);
    EXPECT_EQ (lateReader->numChannels, 1u) << "at least one channel";
    EXPECT_EQ (lateReader->lengthInSamples, 48000);
    juce::AudioBuffer<float> tail (1, 48000);
    ASSERT_TRUE (lateReader->read (&tail, 0, 48000, 0, true, true));
    // Reading starts at file frame 140,000, so output frame 3,999 is 143,999, the file's last. The
    // remaining 44,000 of the 48,000 frames have to be silent.
    EXPECT_EQ (tail.getSample (0, 3999), frameSample (0, 143999));
    EXPECT_EQ (tail.getSample (0, 4000), 0.0f);
    EXPECT_EQ (tail.getMagnitude (4000, 44000), 0.0f);
}

TEST_F (FileLaneRenderTest, ALinkPutAtThePartialNameOnceItIsMadeIsNeverWrittenThroughNorMovedIntoPlace)
{
    const auto clip = clipOfMonoDub();
    const auto wanted = request();
    const auto victim = folder().getChildFile ("the user's file.wav");
    ASSERT_TRUE (victim.replaceWithText ("the user's own audio"));
    bool rendered = false;
    int planted = 0;
    {
        // Planting is limited to this block, so the second render below runs without it. The count
        // is read before the block ends, because it decides which checks apply.
        const orvtest::ScopedLinkPlanting planting (".partial", victim.getFullPathName().toStdString());
        rendered = renderGroupClipFromFileLane (clip, wanted);
        planted = planting.planted();
    }

    // With no link planted there is nothing to check about one, so the test says so and goes on to
    // the plain render.
    if (planted == 0)
    {
        std::printf (
            "[ skipped  ] the link: this system keeps a file that is being written from being replaced\n");
    }
    else
    {
        EXPECT_FALSE (rendered);
        EXPECT_TRUE (orvtest::fileHolds (victim, "the user's own audio"));
        // Existence is asked of what a link points to, so a link is asked for separately;
        // otherwise one with a missing target would go unseen.
        EXPECT_FALSE (wanted.outputFile.exists() || wanted.outputFile.isSymbolicLink());
        const auto partial = wanted.outputFile.getSiblingFile ("applied.wav.partial");
        EXPECT_FALSE (partial.exists() || partial.isSymbolicLink());
    }

    // Left alone, the render's bytes are the WAV writer's own for the clip's span.
    ASSERT_TRUE (renderGroupClipFromFileLane (clip, wanted));
    // Both channels take channel 0's values, since the source is mono, and start at frame 24,000,
    // the clip's offset in its file.
    juce::AudioBuffer<float> span (2, 48000);
    for (int channel = 0; channel < 2; ++channel)
        for (int frame = 0; frame < 48000; ++frame)
            span.setSample (channel, frame, frameSample (0, frame + 24000));
    juce::MemoryBlock written;
    ASSERT_TRUE (wanted.outputFile.loadFileAsData (written));
    // Compares whole files, so the header has to match as well as the samples.
    EXPECT_TRUE (written == orvtest::expectedWavBytes (span, 48000.0, 32));
}
