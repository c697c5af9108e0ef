/*
 * Exercises the making of working copies and the in-place edits of audio files, always on real
 * files in a temporary folder. Most tests write a source with known samples, call
 * SessionStore::makeWorkingCopy through the copy helper and read the target back to compare rate,
 * bit depth, length and samples. The failure tests also compare the error text word for word. The
 * later tests call the resampling, writing, padding, trimming and gain functions directly.
 */
#include "records/WorkingCopy.h"

#include "records/AudioFileHelpers.h"
#include "records/SessionStore.h"

#include "WavFixtures.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvantide::records;

namespace
{
juce::File fileIn (const orvtest::TemporaryFolder& folder, const char* name)
{
    return juce::File (folder.path()).getChildFile (name);
}

// Used to compare files byte for byte. A file that cannot be loaded gives an empty block.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Looks at channel 0 only. The strict comparison keeps the earliest of equal peaks, and an empty
// buffer gives 0.
int loudestFrame (const juce::AudioBuffer<float>& buffer)
{
    int best = 0;

    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, best)))
            best = i;

    return best;
}

// Always passes an error text to makeWorkingCopy. A count of -1 asks for everything up to the end,
// and a rate of 0 keeps the source's own rate.
bool copy (const juce::File& source,
           const juce::File& target,
           int64_t start,
           int64_t count,
           double rate,
           juce::String& error)
{
    return SessionStore::makeWorkingCopy (source, target, start, count, rate, &error);
}
} // namespace

TEST (WorkingCopyTest, ConvertsToTheTargetRateWithExactLengthAndAlignment)
{
    orvtest::TemporaryFolder folder;
    const auto source = fileIn (folder, "clip.wav");
    const auto target = fileIn (folder, "work/guide.wav");

    // An impulse one hundredth of a second in.
    orvtest::writeWav (source, 44100, 2, 32, 44100, [] (int, int i) { return i == 441 ? 0.9f : 0.0f; });

    juce::String error;
    ASSERT_TRUE (copy (source, target, 0, -1, 48000, error)) << error;

    double rate = 0;
    int bits = 0;
    const auto result = orvtest::readAll (target, &rate, &bits);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (bits, 32) << "32-bit floating sources stay 32-bit";
    EXPECT_EQ (result.getNumChannels(), 2);
    EXPECT_EQ (result.getNumSamples(), 48000);
    // Frame 441 at 44100 is 0.01 s, which is frame 480 at 48000. A delay left in by the
    // interpolator would move the peak to a later frame.
    EXPECT_EQ (loudestFrame (result), 480) << "the interpolator's delay is removed";
    // Channel 1 is checked here because loudestFrame reads channel 0 only. The bound is below 0.9
    // since interpolation can lower a single-frame impulse.
    EXPECT_GT (result.getSample (1, 480), 0.8f);
}

TEST (WorkingCopyTest, CutsTheRangeAtTheSourceRate)
{
    orvtest::TemporaryFolder folder;
    const auto source = fileIn (folder, "clip.wav");
    const auto target = fileIn (folder, "cut.wav");
    orvtest::writeRampWav (source, 44100, 2, 1000);
    const auto original = orvtest::readAll (source);

    juce::String error;
    // 44100.3 is close enough to the file's 44100 to count as the same rate. A real conversion
    // would alter the samples, and the exact comparison below would fail.
    ASSERT_TRUE (copy (source, target, 100, 50, 44100.3, error)) << error;
    const auto cut = orvtest::readAll (target);
    ASSERT_EQ (cut.getNumSamples(), 50);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ (cut.getSample (c, i), original.getSample (c, 100 + i));

    // Only frames 990 to 999 exist, so 10 of the 500 asked for remain.
    ASSERT_TRUE (copy (source, target, 990, 500, 0, error)) << error;
    EXPECT_EQ (orvtest::readAll (target).getNumSamples(), 10) << "the count is cut to the end of the file";

    ASSERT_TRUE (copy (source, target, -20, 30, 0, error)) << error;
    EXPECT_EQ (orvtest::readAll (target).getSample (0, 0), original.getSample (0, 0))
        << "a negative start is 0";

    // A start of 5000 in a file of 1000 frames is not an error: the range is dropped and the whole
    // file is copied, byte for byte.
    ASSERT_TRUE (copy (source, target, 5000, 10, 0, error)) << error;
    EXPECT_EQ (bytesOf (target), bytesOf (source)) << "a start past the end copies the whole file";
}

TEST (WorkingCopyTest, WholeFileAtItsOwnRateIsAByteCopyOnlyForWav)
{
    orvtest::TemporaryFolder folder;
    const auto wav = fileIn (folder, "Take.WAV");
    const auto aiff = fileIn (folder, "Take.aif");
    const auto target = fileIn (folder, "copy.wav");
    orvtest::writeRampWav (wav, 44100, 1, 300);

    juce::String error;
    ASSERT_TRUE (copy (wav, target, 0, -1, 44100.3, error)) << error;
    EXPECT_EQ (bytesOf (target), bytesOf (wav));

    {
        // The block ends the writer's life before the copy below runs, so the AIFF is complete and
        // closed when it is read.
        juce::AiffAudioFormat format;
        auto stream = std::make_unique<juce::FileOutputStream> (aiff);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), 44100, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (orvtest::readAll (wav), 0, 300));
    }

    ASSERT_TRUE (copy (aiff, target, 0, -1, 0, error)) << error;
    const juce::File copied (target);
    // The WAV format alone is used to open the target, which proves that the bytes are WAV and not
    // AIFF under a .wav name. The reader takes over the released stream.
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (copied.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr) << "rewritten as WAV";
    EXPECT_EQ (reader->lengthInSamples, 300);
}

TEST (WorkingCopyTest, BitDepthsAreClamped)
{
    orvtest::TemporaryFolder folder;
    const auto source = fileIn (folder, "eight.wav");
    const auto target = fileIn (folder, "out.wav");
    orvtest::writeWav (source, 22050, 1, 8, 2205, [] (int, int i) { return (float) (i % 50) / 100.0f; });

    // One rate is the file's own and the other needs resampling, so both ways of writing are
    // covered. The range 10 to 109 rules out a plain byte copy, which would keep the 8 bits.
    for (const auto rate : { 22050.0, 44100.0 })
    {
        juce::String error;
        ASSERT_TRUE (copy (source, target, 10, 100, rate, error)) << error;
        int bits = 0;
        orvtest::readAll (target, nullptr, &bits);
        EXPECT_EQ (bits, 16) << rate;
    }
}

TEST (WorkingCopyTest, FailuresNameTheirCause)
{
    orvtest::TemporaryFolder folder;
    const auto source = fileIn (folder, "clip.wav");
    const auto target = fileIn (folder, "target.wav");
    orvtest::writeRampWav (source, 44100, 1, 1000);

    // Runs one copy with a fresh error text and demands an exact match. All calls share one
    // target, so a single check at the end of the test covers every failure.
    const auto expectFailure =
        [&] (const juce::File& from, int64_t start, int64_t count, const juce::String& expected)
    {
        juce::String error;
        EXPECT_FALSE (copy (from, target, start, count, 0, error));
        EXPECT_EQ (error, expected);
    };

    expectFailure (source, 0, 0, "the clip range is 0 samples of 1000 (asked for 0 from 0)");
    // The message repeats the start as it was asked for, -7, even though a negative start is
    // treated as 0 when cutting.
    expectFailure (source, -7, 0, "the clip range is 0 samples of 1000 (asked for 0 from -7)");
    expectFailure (fileIn (folder, "gone.wav"), 0, -1, "the source file is gone");

    // The name ends in .wav, so it is the content and not the extension that no reader accepts.
    const auto text = fileIn (folder, "notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio at all"));
    expectFailure (text, 0, -1, "no reader for this audio format");

    const auto empty = fileIn (folder, "empty.wav");
    orvtest::writeWav (empty, 44100, 1, 16, 0, [] (int, int) { return 0.0f; });
    // A data chunk of size 0 is what a writer that never finished leaves, and nothing can be recovered.
    expectFailure (
        empty, 0, -1, "this file's RIFF chunks are malformed and could not be repaired for reading");

    const auto aiff = fileIn (folder, "empty.aif");
    {
        // The writer is closed without a single frame. Unlike the empty WAV above, this file still
        // opens, so the failure comes from the range check: 0 samples of 0, with -1 and 3 shown as
        // asked.
        juce::AiffAudioFormat format;
        auto stream = std::make_unique<juce::FileOutputStream> (aiff);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), 44100, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
    }
    expectFailure (aiff, 3, -1, "the clip range is 0 samples of 0 (asked for -1 from 3)");

    EXPECT_FALSE (target.exists()) << "no failure leaves a target behind";
    // The error argument may be left out, and the failure is then reported by the result alone.
    EXPECT_FALSE (SessionStore::makeWorkingCopy (fileIn (folder, "gone.wav"), target, 0, -1, 0))
        << "no text asked for";
}

TEST (WorkingCopyTest, NeverWritesOverItsSource)
{
    orvtest::TemporaryFolder folder;
    const auto source = fileIn (folder, "clip.wav");
    orvtest::writeRampWav (source, 44100, 1, 1000);
    const auto before = bytesOf (source);

    juce::String error;
    // Rate and range both differ from the file's own, so going ahead would have to rewrite it. The
    // bytes are compared afterwards because a refusal that came after opening the target would
    // already have destroyed the source.
    EXPECT_FALSE (copy (source, source, 10, 100, 48000, error));
    EXPECT_EQ (error, "the working copy would replace its own source file");
    EXPECT_EQ (bytesOf (source), before);
}

TEST (WorkingCopyTest, ReadsADamagedSourceThroughARepairedCopy)
{
    orvtest::TemporaryFolder folder;
    const auto source = fileIn (folder, "unfinished.wav");
    const auto target = fileIn (folder, "work.wav");

    // 2000 bytes are 1000 mono frames of 16 bits, while the header declares a data size of 0.
    // Getting 1000 frames back shows that the length was taken from the bytes present.
    juce::MemoryBlock audio (2000, true);
    // One sample that is not zero, at frame 10, shows that the repaired data begins at the right
    // byte. It reads back as 12000 / 32768, about 0.366.
    static_cast<int16_t*> (audio.getData())[10] = 12000;
    const auto damaged = orvtest::rawWav (1, 44100, audio, 0);
    ASSERT_TRUE (source.replaceWithData (damaged.getData(), damaged.getSize()));

    juce::String error;
    ASSERT_TRUE (copy (source, target, 0, -1, 0, error)) << error;
    const auto result = orvtest::readAll (target);
    EXPECT_EQ (result.getNumSamples(), 1000);
    EXPECT_NEAR (result.getSample (0, 10), 12000.0f / 32768.0f, 1.0e-6);
    EXPECT_EQ (bytesOf (source), damaged) << "the damaged original is left as it was";
}

TEST (WorkingCopyTest, ResampleBufferLengthsAndRefusals)
{
    struct Case
    {
        int frames;
        double from, to;
        int expected;
    };

    // Rounded to the nearest whole number, ties to even, at least 1.
    const Case cases[] = {
        { 1, 2, 3, 2 }, { 3, 2, 3, 4 }, { 5, 2, 3, 8 }, { 1, 48000, 8000, 1 }, { 44100, 44100, 48000, 48000 }
    };

    for (const auto& c : cases)
    {
        // The target starts without channels or frames, so resampleBuffer must size it. The source
        // is cleared because a new JUCE buffer holds undefined samples.
        juce::AudioBuffer<float> source (2, c.frames), target;
        source.clear();
        ASSERT_TRUE (resampleBuffer (source, c.from, target, c.to));
        EXPECT_EQ (target.getNumSamples(), c.expected) << c.frames << " at " << c.from << " -> " << c.to;
        EXPECT_EQ (target.getNumChannels(), 2);
    }

    juce::AudioBuffer<float> source (1, 10), empty, target;
    EXPECT_FALSE (resampleBuffer (source, 0, target, 48000));
    EXPECT_FALSE (resampleBuffer (source, 48000, target, -1));
    // Both rates are valid here, so only the empty source can be the reason for the refusal.
    EXPECT_FALSE (resampleBuffer (empty, 48000, target, 44100));
}

TEST (WorkingCopyTest, WriteWavFileReplacesTheFileWhole)
{
    orvtest::TemporaryFolder folder;
    const auto file = fileIn (folder, "out.wav");
    // The old content is not audio, so reading the file back proves that it was replaced and
    // neither appended to nor edited.
    ASSERT_TRUE (file.replaceWithText ("old"));

    juce::AudioBuffer<float> buffer (3, 64);
    buffer.clear();
    // The marked sample sits in the last channel, so a writer that stopped at stereo would be
    // caught.
    buffer.setSample (2, 5, -0.5f);
    ASSERT_TRUE (writeWavFile (file, buffer, 96000, 24));

    double rate = 0;
    int bits = 0;
    const auto back = orvtest::readAll (file, &rate, &bits);
    EXPECT_EQ (rate, 96000.0);
    EXPECT_EQ (bits, 24);
    EXPECT_EQ (back.getNumChannels(), 3);
    EXPECT_NEAR (back.getSample (2, 5), -0.5f, 1.0e-6);
    EXPECT_EQ (juce::File (folder.path()).getNumberOfChildFiles (juce::File::findFiles), 1)
        << "no temporary file left";

    juce::AudioBuffer<float> noChannels;
    EXPECT_FALSE (writeWavFile (file, noChannels, 48000, 16));
    EXPECT_EQ (orvtest::readAll (file).getNumChannels(), 3) << "a failed write leaves the old file";
}

TEST (WorkingCopyTest, TrimPadGainAndPeak)
{
    orvtest::TemporaryFolder folder;
    const auto file = fileIn (folder, "work.wav");
    // Frame i holds (i + 1) / 20, from 0.05 up to 0.5, and channel 1 is its negative. The steps
    // below all edit this one file, so each depends on the state the step before it left.
    orvtest::writeWav (file,
                       44100,
                       2,
                       16,
                       10,
                       [] (int c, int i) { return (float) (i + 1) / 20.0f * (c == 0 ? 1.0f : -1.0f); });
    const auto original = orvtest::readAll (file);

    EXPECT_FLOAT_EQ (audioFilePeak (file), original.getMagnitude (0, 10));

    // 5 + 10 + 3 frames make 18, with the old samples at 5 to 14 and exact zeros around them.
    ASSERT_TRUE (padAudioFileWithSilence (file, 5, 3));
    auto padded = orvtest::readAll (file);
    ASSERT_EQ (padded.getNumSamples(), 18);

    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (padded.getSample (1, i), (i >= 5 && i < 15) ? original.getSample (1, i - 5) : 0.0f) << i;

    EXPECT_TRUE (padAudioFileWithSilence (file, 0, 0));
    EXPECT_FALSE (padAudioFileWithSilence (file, -1, 0));

    // Cuts away exactly the silence added above, so the first frame must equal the first one
    // written.
    ASSERT_TRUE (trimAudioFileInPlace (file, 5, 10));
    const auto trimmed = orvtest::readAll (file);
    ASSERT_EQ (trimmed.getNumSamples(), 10);
    EXPECT_EQ (trimmed.getSample (0, 0), original.getSample (0, 0));
    EXPECT_FALSE (fileIn (folder, "work.slice.wav").exists());
    EXPECT_FALSE (trimAudioFileInPlace (file, 0, 0));
    EXPECT_EQ (orvtest::readAll (file).getNumSamples(), 10) << "a failed trim leaves the file";

    const auto before = bytesOf (file);
    EXPECT_TRUE (applyGainToAudioFile (file, 1.00005f));
    EXPECT_EQ (bytesOf (file), before) << "a gain of about 1 changes nothing";

    // NaN is in the list because every ordered comparison with it is false, so a bare test for
    // gain <= 0 would let it through.
    for (const auto bad : { 0.0f, -2.0f, std::nanf (""), INFINITY })
        EXPECT_FALSE (applyGainToAudioFile (file, bad));

    // The file peaks at 0.5: halved it keeps its 16 bits; then 4.8 times louder it would clip and goes to
    // floats.
    int bits = 0;
    ASSERT_TRUE (applyGainToAudioFile (file, 0.5f));
    orvtest::readAll (file, nullptr, &bits);
    EXPECT_EQ (bits, 16);
    EXPECT_NEAR (audioFilePeak (file), 0.25f, 1.0e-4);

    // The peak is now 0.25, and 0.25 * 4.8 = 1.2 is beyond what 16-bit samples can hold. Against
    // the samples first written the total gain is 0.5 * 4.8 = 2.4.
    ASSERT_TRUE (applyGainToAudioFile (file, 4.8f));
    const auto louder = orvtest::readAll (file, nullptr, &bits);
    EXPECT_EQ (bits, 32);
    EXPECT_NEAR (louder.getSample (0, 9), original.getSample (0, 9) * 2.4f, 1.0e-4);
    EXPECT_NEAR (audioFilePeak (file), 1.2f, 1.0e-4);

    EXPECT_EQ (audioFilePeak (fileIn (folder, "missing.wav")), 0.0f);
}
