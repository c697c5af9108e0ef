/*
 * Checks the lane source that plays clips from audio files by calling its render directly and
 * comparing single frames. The tests write their files to a temporary folder, as a ramp that tells
 * which file frame was played or as a constant that tells which file was. Clips place those files
 * on the project's timeline, setClips takes a whole set or refuses it, and replaceClipFile adds an
 * edited file that plays only while play edits is on. The last test makes these changes while
 * another thread renders, so a block must come from one state alone.
 */
#include "edit/renderer/FileLaneSource.h"

#include "support/HostileWav.h"
#include "support/MessageLoop.h"
#include "tests/ara/TestEditorModule.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using orvantide::edit::FileLaneSource;

namespace
{
using LaneClip = FileLaneSource::LaneClip;

/** A distinct value for every frame of a file, exact in float; channel 1 is negated. */
float fileSample (int channel, int frame) { return orvtest::rampSample (channel, frame); }

// Tests the condition before the deadline, so one that already holds costs no sleep. The sleep is
// short because the last test waits here once in each of its 200 rounds.
bool waitFor (const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    return true;
}

/** Output channels of a test block, filled with a value the render must clear first. */
struct Block
{
    // Renders go through pointers into the inner vectors, so data must not be resized once they
    // are taken, and a copied Block would still point at the buffers of the one it came from. The
    // fill of 7.0 makes a frame the render skipped stand out from silence.
    explicit Block (int channelCount, int frameCount = 512)
        : frames (frameCount)
        , data (std::size_t (channelCount), std::vector<float> (std::size_t (frameCount), 7.0f))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    void render (FileLaneSource& source, std::int64_t start)
    {
        source.render (pointers.data(), int (pointers.size()), start, frames);
    }

    float at (int channel, int frame) const { return data[std::size_t (channel)][std::size_t (frame)]; }

    // Compares with exactly zero, so even a faint remainder of a fade counts as sound.
    bool isSilent() const
    {
        for (const auto& channel : data)
            for (auto sample : channel)
                if (sample != 0.0f)
                    return false;

        return true;
    }

    int frames;
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

struct FileLaneSourceTest : public ::testing::Test
{
    juce::File file (const char* name) const { return juce::File (temporary.path()).getChildFile (name); }

    /** A WAV file of the ramp, at the rate, with the channels and frames. */
    juce::String
    wav (const char* name, double rate = 48000.0, int channels = 2, int frames = 48000, int bits = 32)
    {
        // At the default 32 bits the ramp survives the file exactly, so tests can compare with it
        // directly; at 16 bits they need a tolerance.
        orvtest::writeFloatWav (file (name), rate, channels, frames, fileSample, bits);
        return file (name).getFullPathName();
    }

    /** A WAV file whose every sample is the value. */
    juce::String constant (const char* name, float value, int frames = 48000)
    {
        orvtest::writeFloatWav (file (name), 48000.0, 2, frames, [value] (int, int) { return value; });
        return file (name).getFullPathName();
    }

    // Builds a clip at full gain with no edited file, whose file begins where the clip does:
    // firstFrame is the project position of the file's frame 0, so project position start + n
    // plays file frame n. A test that wants the file offset changes original.firstFrame
    // afterwards.
    static LaneClip
    clip (const juce::String& id, std::int64_t start, std::int64_t length, const juce::String& path)
    {
        return { id, start, length, 1.0f, { path, start }, {} };
    }

    // The ASSERT returns only from this helper. A test goes on after a refusal here, though it is
    // marked as failed.
    void setClips (FileLaneSource& source, std::vector<LaneClip> clips)
    {
        juce::String error;
        ASSERT_TRUE (source.setClips (std::move (clips), 48000.0, error)) << error;
    }

    orvtest::TemporaryFolder temporary;
};
} // namespace

TEST_F (FileLaneSourceTest, PlaysEachClipFromItsFileAtItsPlaceWithEdgeFadesAndGain)
{
    FileLaneSource source;
    auto take = clip ("c1", 1000, 2000, wav ("take.wav"));
    take.gain = 0.5f;
    setClips (source, { take });

    Block before (2);
    before.render (source, 0);
    EXPECT_TRUE (before.isSilent()) << "a block that ends before the clip starts is cleared and silent";

    // At 48 kHz a fade of 144 frames is 3 ms, well under half of this clip's 2000 frames.
    const auto fade = FileLaneSource::fadeFrames (2000, 48000.0);
    ASSERT_EQ (fade, 144);

    // Six blocks cover positions 512 to 3583, so the clip, from 1000 to 2999, begins and ends
    // inside a block and its edges are checked frame by frame.
    for (std::int64_t start = 512; start < 3584; start += 512)
    {
        Block block (2);
        block.render (source, start);

        for (int i = 0; i < block.frames; ++i)
        {
            const auto d = start + i - 1000;
            const auto gain = FileLaneSource::edgeGain (d, 2000, fade) * 0.5f;
            // Outside the clip the edge gain is 0, so the clamp only keeps the lookup inside the
            // clip's frames and the expected sample is still silence.
            const auto frame = static_cast<int> (std::clamp<std::int64_t> (d, 0, 1999));

            for (int c = 0; c < 2; ++c)
                ASSERT_FLOAT_EQ (block.at (c, i), gain * fileSample (c, frame)) << "position " << start + i;
        }
    }
}

TEST_F (FileLaneSourceTest, EdgeFadesFollowTheRateAndTheClipsLength)
{
    struct Case
    {
        double rate;
        std::int64_t length, fade;
    };

    // The values fit a fade of 3 ms rounded down, 132.3 giving 132 at 44.1 kHz, that is at least
    // one frame, as at rate 0, and at most half the clip, also rounded down. That gives 50 for 100
    // frames, 1 for 3 and none for a single frame.
    for (const auto& c : { Case{ 48000.0, 48000, 144 },
                           Case{ 44100.0, 48000, 132 },
                           Case{ 48000.0, 100, 50 },
                           Case{ 48000.0, 3, 1 },
                           Case{ 48000.0, 1, 0 },
                           Case{ 0.0, 100, 1 } })
        EXPECT_EQ (FileLaneSource::fadeFrames (c.length, c.rate), c.fade) << c.rate << " " << c.length;

    // The first and last 144 frames of a long clip at 48 kHz are faded, the rest is whole.
    EXPECT_FLOAT_EQ (FileLaneSource::edgeGain (0, 48000, 144), 0.5f / 144.0f);
    // The fade is taken at the middle of each frame: frame 143 gets 143.5 / 144, just under full
    // gain, and frame 144 is the first at full gain.
    EXPECT_LT (FileLaneSource::edgeGain (143, 48000, 144), 1.0f);
    EXPECT_FLOAT_EQ (FileLaneSource::edgeGain (144, 48000, 144), 1.0f);
    // The fade-out mirrors the fade-in. Frame 47856 is the counterpart of frame 143 and the last
    // frame, 47999, that of frame 0; 48000 is already outside the clip.
    EXPECT_LT (FileLaneSource::edgeGain (48000 - 144, 48000, 144), 1.0f);
    EXPECT_FLOAT_EQ (FileLaneSource::edgeGain (48000 - 145, 48000, 144), 1.0f);
    EXPECT_FLOAT_EQ (FileLaneSource::edgeGain (48000, 48000, 144), 0.0f);
    EXPECT_FLOAT_EQ (FileLaneSource::edgeGain (-1, 48000, 144), 0.0f);

    // A clip of 100 frames fades over 50 at each end; a clip of one frame plays at full gain.
    FileLaneSource source;
    const auto path = constant ("one.wav", 0.5f);
    // Both clips fall into one block with a gap between them, so the block also shows that frames
    // between clips are cleared.
    setClips (source, { clip ("short", 0, 100, path), clip ("single", 300, 1, path) });

    Block block (1);
    block.render (source, 0);
    EXPECT_FLOAT_EQ (block.at (0, 0), 0.5f * (0.5f / 50.0f));
    // Frame 49 is the last of the fade-in at 49.5 / 50, and frame 99 mirrors frame 0. With 50
    // frames at each end, no frame of this clip reaches full gain.
    EXPECT_FLOAT_EQ (block.at (0, 49), 0.5f * (49.5f / 50.0f));
    EXPECT_FLOAT_EQ (block.at (0, 99), 0.5f * (0.5f / 50.0f));
    EXPECT_FLOAT_EQ (block.at (0, 100), 0.0f);
    EXPECT_FLOAT_EQ (block.at (0, 300), 0.5f);
    EXPECT_FLOAT_EQ (block.at (0, 301), 0.0f);
}

TEST_F (FileLaneSourceTest, AFileThatBeginsLaterOrEndsEarlierLeavesThoseFramesSilent)
{
    FileLaneSource source;
    auto late = clip ("late", 0, 2000, wav ("short.wav", 48000.0, 2, 600));
    // The file's 600 frames now cover positions 10 to 609 of a clip that runs from 0 to 1999, so
    // the clip has no audio before or after them.
    late.original.firstFrame = 10;
    setClips (source, { late });

    Block block (2, 1024);
    block.render (source, 0);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (block.at (0, i), 0.0f) << i;

    const auto fade = FileLaneSource::fadeFrames (2000, 48000.0);

    // The gain follows the clip's edges and not the file's: the file's first frame, at position
    // 10, already has 10.5 / 144, and its last ones play at full gain right up to the silence.
    for (int i = 10; i < 610; ++i)
        ASSERT_FLOAT_EQ (block.at (0, i), FileLaneSource::edgeGain (i, 2000, fade) * fileSample (0, i - 10))
            << i;

    for (int i = 610; i < 1024; ++i)
        ASSERT_EQ (block.at (0, i), 0.0f) << "after the file's end, frame " << i;
}

TEST_F (FileLaneSourceTest, AMonoFileFeedsEveryChannelAndExtraFileChannelsAreLeftOut)
{
    FileLaneSource source;
    setClips (source,
              { clip ("mono", 0, 48000, wav ("mono.wav", 48000.0, 1)),
                clip ("wide", 100000, 48000, wav ("wide.wav", 48000.0, 3)) });
    // The count is that of the widest file in the lane, whatever number of channels a render asks
    // for.
    EXPECT_EQ (source.channelCount(), 3);

    Block mono (2);
    mono.render (source, 1000);
    EXPECT_FLOAT_EQ (mono.at (0, 5), fileSample (0, 1005));
    EXPECT_FLOAT_EQ (mono.at (1, 5), fileSample (0, 1005)) << "the mono channel feeds the right side too";

    Block wide (2);
    // Position 101000 is frame 1000 of the wide clip, far enough from its start that no fade
    // changes the compared value.
    wide.render (source, 101000);
    EXPECT_FLOAT_EQ (wide.at (0, 5), fileSample (0, 1005));
    EXPECT_FLOAT_EQ (wide.at (1, 5), fileSample (1, 1005));
}

TEST_F (FileLaneSourceTest, FilesTheMappingCannotTakeAreDecodedAndShortenedFilesPlayWhatTheyHold)
{
    // 16-bit WAV through the mapping, AIFF decoded through the basic formats.
    const auto sixteen = wav ("sixteen.wav", 48000.0, 2, 48000, 16);

    juce::AudioBuffer<float> ramp (2, 4000);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4000; ++i)
            ramp.setSample (c, i, fileSample (c, i));

    const auto aiff = file ("take.aiff");
    {
        juce::AiffAudioFormat format;
        // Once made, the writer owns the stream. The scope ends it here, which completes the file
        // before the source opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (aiff), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (ramp, 0, 4000);
    }

    // A WAV cut short after it was written: its header still claims all 4000 frames.
    const auto cut = wav ("cut.wav", 48000.0, 2, 4000);
    {
        const auto bytes = file ("cut.wav").getSize();
        // JUCE opens an existing file for writing without emptying it, so the stream can be moved
        // back and cut off there.
        juce::FileOutputStream stream (file ("cut.wav"));
        ASSERT_TRUE (stream.openedOk());
        // A frame is two channels of 4 bytes, so 2000 * 8 bytes take away the last 2000 of the
        // 4000 frames.
        ASSERT_TRUE (stream.setPosition (bytes - 2000 * 8));
        ASSERT_TRUE (stream.truncate().wasOk());
    }

    FileLaneSource source;
    setClips (source,
              { clip ("a", 0, 4000, sixteen),
                clip ("b", 10000, 4000, aiff.getFullPathName()),
                clip ("c", 20000, 4000, cut) });
    EXPECT_EQ (source.openFileCount(), 3);

    Block a (2), b (2), c (2), cutEnd (2);
    a.render (source, 1000);
    b.render (source, 11000);
    c.render (source, 21000);
    // Position 22500 is file frame 2500, which the header claims but the cut file no longer has.
    // The render at 21000 reads from frame 1000, which it still has.
    cutEnd.render (source, 22500);

    // The tolerances follow the sample size: a 16-bit step is about 3.1e-5, a 24-bit step about
    // 1.2e-7. The cut file holds floats and has to match exactly.
    EXPECT_NEAR (a.at (0, 3), fileSample (0, 1003), 1.0e-4);
    EXPECT_NEAR (b.at (1, 3), fileSample (1, 1003), 1.0e-5);
    EXPECT_FLOAT_EQ (c.at (0, 3), fileSample (0, 1003));
    EXPECT_TRUE (cutEnd.isSilent()) << "frames the file no longer holds play as silence";
}

TEST_F (FileLaneSourceTest, WithPlayEditsOnAClipPlaysItsEditedFileAndOneWithoutPlaysItsOriginal)
{
    FileLaneSource source;
    const auto original = constant ("original.wav", 0.25f);
    const auto aligned = constant ("aligned.wav", -0.5f, 96000);
    setClips (source, { clip ("a", 0, 20000, original), clip ("b", 30000, 20000, original) });

    juce::String error;
    // With firstFrame at -1000 the edited file begins before the project's start, so position 5000
    // plays its frame 6000. It is set while play edits is off, so the clip still plays its
    // original.
    ASSERT_TRUE (source.replaceClipFile ("a", { aligned, -1000 }, error)) << error;
    EXPECT_EQ (source.clips()[0].edited, (FileLaneSource::FileRef{ aligned, -1000 }));

    // Reads one frame from deep inside each clip, past the 144 frames of fade, so the level is the
    // constant of the file that was played.
    const auto levels = [&source]
    {
        Block a (2), b (2);
        a.render (source, 5000);
        b.render (source, 35000);
        return std::pair (a.at (0, 0), b.at (0, 0));
    };

    EXPECT_EQ (levels(), std::pair (0.25f, 0.25f)) << "play edits starts off";
    source.setPlayEdits (true);
    // Clip b has no edited file yet, so it stays on its original with play edits on.
    EXPECT_EQ (levels(), std::pair (-0.5f, 0.25f));

    EXPECT_FALSE (source.replaceClipFile ("nope", { aligned, 0 }, error));
    EXPECT_EQ (error, "That clip isn't in this lane.");

    // The rate is checked against the one given to setClips, as files are not converted. The error
    // text names both rates.
    EXPECT_FALSE (source.replaceClipFile ("a", { wav ("slow.wav", 44100.0), 0 }, error));
    EXPECT_EQ (error, "slow.wav is at 44100 Hz, Live at 48000 Hz.");
    EXPECT_EQ (levels(), std::pair (-0.5f, 0.25f)) << "a refused file leaves the edited file as it was";

    ASSERT_TRUE (source.replaceClipFile ("a", { "", 0 }, error));
    EXPECT_EQ (source.clips()[0].edited, FileLaneSource::FileRef{});
    EXPECT_EQ (levels(), std::pair (0.25f, 0.25f)) << "an empty path clears the clip's edited file";

    ASSERT_TRUE (source.replaceClipFile ("b", { aligned, 0 }, error));
    // Both clips share the original, which counts once; the edited file now on b is the second.
    // The refused file is not kept open.
    EXPECT_EQ (source.openFileCount(), 2);
    source.clearEditedFiles();
    EXPECT_EQ (levels(), std::pair (0.25f, 0.25f));
    EXPECT_EQ (source.openFileCount(), 1) << "a file no clip names any more is closed";

    for (const auto& each : source.clips())
        EXPECT_EQ (each.edited, FileLaneSource::FileRef{});
}

TEST_F (FileLaneSourceTest, RefusedClipsLeaveTheLaneAsItWas)
{
    const auto good = wav ("good.wav");
    // Named differently from the good file, so the error text shows which of the two was refused.
    const auto slow = wav ("take.wav", 44100.0);
    // The name ends in .wav, so it has to be the content that gets the file refused.
    const auto notAudio = file ("notes.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("not audio"));

    struct Case
    {
        const char* name;
        std::vector<LaneClip> clips;
        double rate;
        juce::String text;
    };

    // The original alone would be accepted, so this case shows that an edited file handed to
    // setClips is checked as well.
    auto edited = clip ("e", 0, 1000, good);
    edited.edited = { slow, 0 };

    const std::vector<Case> cases{
        { "unknown rate", { clip ("a", 0, 1000, good) }, 0.0, "Live's sample rate isn't known yet." },
        { "no length",
          { clip ("a", 0, 1000, good), clip ("b", 5000, 0, good) },
          48000.0,
          "A clip has no length." },
        { "missing file",
          { clip ("a", 0, 1000, file ("missing.wav").getFullPathName()) },
          48000.0,
          "missing.wav can't be read." },
        { "not audio",
          { clip ("a", 0, 1000, notAudio.getFullPathName()) },
          48000.0,
          "notes.wav can't be read." },
        { "another rate",
          { clip ("a", 0, 1000, slow) },
          48000.0,
          "take.wav is at 44100 Hz, Live at 48000 Hz." },
        { "edited at another rate", { edited }, 48000.0, "take.wav is at 44100 Hz, Live at 48000 Hz." },
    };

    for (const auto& c : cases)
    {
        FileLaneSource source;
        // Each case starts from a new source that already plays a clip, so a refusal that dropped
        // or half replaced the old state would show.
        setClips (source, { clip ("kept", 2000, 1000, good) });

        juce::String error;
        EXPECT_FALSE (source.setClips (c.clips, c.rate, error)) << c.name;
        EXPECT_EQ (error, c.text) << c.name;

        ASSERT_EQ (source.clips().size(), 1u) << c.name;
        EXPECT_EQ (source.clips()[0].clipId, "kept") << c.name;
        EXPECT_EQ (source.sampleRate(), 48000.0) << c.name;

        Block block (2);
        // Position 2400 is frame 400 of the kept clip, clear of its fades, so the plain ramp value
        // is expected.
        block.render (source, 2400);
        EXPECT_FLOAT_EQ (block.at (0, 0), fileSample (0, 400)) << c.name << ": the old clips still play";
    }

    // A lane never given clips plays silence.
    FileLaneSource empty;
    Block block (2);
    block.render (empty, 0);
    EXPECT_TRUE (block.isSilent());
}

TEST_F (FileLaneSourceTest, AHostileHeaderIsNeverHandedToAReaderNorMapped)
{
    const auto good = wav ("good.wav");
    const auto hostile = file ("hostile.wav");

    for (const auto& format : orvtest::hostileWavFormats())
    {
        SCOPED_TRACE (format.what);
        // Each format overwrites the same path. The source made for the one before has ended with
        // its pass of the loop.
        ASSERT_TRUE (orvtest::writeHostileWav (hostile, format));
        FileLaneSource source;
        setClips (source, { clip ("kept", 2000, 1000, good) });

        // Live at the rate the file claims where it is one Live could run at.
        const auto liveRate = format.rate >= 8000 && format.rate <= 384000 ? (double) format.rate : 48000.0;
        juce::String error;
        // With the rate matched wherever it can be, a rate difference cannot be the cause of the
        // refusal, and the message has to be the one for an unreadable file.
        EXPECT_FALSE (source.setClips ({ clip ("a", 0, 1000, hostile.getFullPathName()) }, liveRate, error));
        EXPECT_EQ (error, "hostile.wav can't be read.");
        ASSERT_EQ (source.clips().size(), 1u);
        EXPECT_EQ (source.clips()[0].clipId, "kept");
    }
}

TEST_F (FileLaneSourceTest, ChangesWhileTheRendererPlaysNeverMixTwoStatesInOneBlock)
{
    // Every file is one constant, and the clip covers the block whole: a block is all one value,
    // which names the state it was rendered from.
    const auto original = constant ("original.wav", 0.25f, 200000);
    const auto aligned = constant ("aligned.wav", -0.5f, 200000);
    const auto other = constant ("other.wav", 0.125f, 200000);

    auto source = std::make_shared<FileLaneSource>();
    setClips (*source, { clip ("a", 0, 200000, original) });
    source->setPlayEdits (true);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };
    std::atomic<int> torn{ 0 };
    std::array<std::atomic<int>, 3> seen{};

    // The thread takes its own shared reference to the source, which keeps the source alive after
    // the test lets go of its own. The flags and counters are captured by reference, so they must
    // outlive the join.
    std::thread renderer (
        [source, &stop, &blocks, &torn, &seen]
        {
            Block block (2);

            while (! stop.load())
            {
                block.render (*source, 50000);
                const auto first = block.at (0, 0);

                // A sample that differs from the block's first one means that two states met in
                // one block. Position 50000 is far from the clip's fades, so gain cannot cause a
                // difference.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block.frames; ++i)
                        if (block.at (c, i) != first)
                            ++torn;

                // Slot 0 counts blocks of the original, slot 1 those of the edited file and slot 2
                // the rest, which is the other file at 0.125.
                seen[first == 0.25f ? 0 : first == -0.5f ? 1 : 2]++;
                ++blocks;
            }
        });

    juce::String error;

    // Eight rounds make a full cycle. Round 0 adds the edited file with play edits on, giving
    // -0.5; round 1 turns play edits off, back to 0.25; round 3 sets the other file, giving 0.125;
    // round 5 turns play edits on again; round 7 brings the original back.
    for (int round = 0; round < 200; ++round)
    {
        switch (round % 4)
        {
            case 0:
                EXPECT_TRUE (source->replaceClipFile ("a", { aligned, 0 }, error)) << error;
                break;
            case 1:
                source->setPlayEdits (round % 8 != 1);
                break;
            case 2:
                source->clearEditedFiles();
                break;
            default:
                EXPECT_TRUE (source->setClips (
                    { clip ("a", 0, 200000, round % 8 == 3 ? other : original) }, 48000.0, error))
                    << error;
                break;
        }

        // Two blocks: the second began after the change.
        const auto before = blocks.load();
        // Waiting in each round also makes sure that the renderer plays every state in between,
        // and that changes do not run past it unheard.
        ASSERT_TRUE (waitFor ([&] { return blocks.load() > before + 1; }));
    }

    // The owner lets go while the renderer still holds the source.
    std::weak_ptr<FileLaneSource> watch = source;
    // From here the thread's reference is the only one left; watch does not keep the source alive.
    source.reset();
    const auto released = blocks.load();
    ASSERT_TRUE (waitFor ([&] { return blocks.load() > released + 1; }));
    stop = true;
    // The join comes before the checks, so the counters are final and the thread's reference to
    // the source is gone.
    renderer.join();

    EXPECT_EQ (torn.load(), 0);
    // Shows that all three files were heard. Without this, a count of no torn blocks could also
    // come from a renderer that never saw a change.
    EXPECT_GT (seen[0].load(), 0);
    EXPECT_GT (seen[1].load(), 0);
    EXPECT_GT (seen[2].load(), 0);
    EXPECT_TRUE (watch.expired()) << "the source goes with the renderer's last reference";
}
