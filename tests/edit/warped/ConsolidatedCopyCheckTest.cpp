/*
 * Checks the step that copies a consolidated WAV file into the session folder, applies the clip's
 * volume to the copy and refuses files that are too short or unreadable. The fixture writes a real
 * tone to a temporary folder and collects the logged steps as strings, so tests can check both the
 * resulting file and the path taken to it. Two further tests cover the silence padding calculation
 * and the level change across a point in a file.
 */
#include "edit/warped/ConsolidatedCopyCheck.h"
#include "records/AudioFileHelpers.h"
#include "records/WorkingCopy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace orvantide::records;

using namespace orvantide::edit;

namespace
{
struct ConsolidatedCopy : ::testing::Test
{
    // Supplies a unique path, at which SetUp creates a folder. The folder gets contents, so
    // TearDown deletes it recursively.
    juce::TemporaryFile root;
    juce::File sessions;
    juce::File consolidated;
    juce::StringArray steps;
    // Joins step and detail with one space; the expected log strings below depend on that.
    std::function<void (const juce::String&, const juce::String&)> logStep =
        [this] (const juce::String& step, const juce::String& detail) { steps.add (step + " " + detail); };

    void SetUp() override
    {
        root.getFile().createDirectory();
        sessions = root.getFile().getChildFile ("sessions").getChildFile ("edit");
        consolidated = root.getFile().getChildFile ("Set").getChildFile ("Vox [consolidated].wav");
        consolidated.getParentDirectory().createDirectory();
        writeTone (consolidated, 4800, 0.5f);
    }

    void TearDown() override { root.getFile().deleteRecursively(); }

    // The assertion returns from this helper alone, so a failed write is reported but the calling
    // test carries on.
    static void writeTone (const juce::File& file, int frames, float level)
    {
        juce::AudioBuffer<float> audio (2, frames);
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, level * std::sin (0.01f * (float) i));
        ASSERT_TRUE (writeWavFile (file, audio, 48000.0, 24));
    }

    // The id holds a slash, a space and a non-ASCII letter, all of which must vanish from the file
    // name: "ses/1 ä" with 5 becomes "ses1-5".
    static ConsolidatedCopyRequest request (const juce::String& gain = "0 dB")
    {
        return { "ses/1 ä", 5, gain };
    }
};
} // namespace

TEST_F (ConsolidatedCopy, TheCopyGetsItsNameAndTheClipsVolume)
{
    // Starts with a stale error to show that success clears it.
    juce::String error = "old", code;
    const auto same =
        checkConsolidatedCopy (request ("0.004 dB"), consolidated, sessions, error, code, 4800, logStep);
    ASSERT_TRUE (same.existsAsFile()) << error;
    EXPECT_EQ (same.getFileName(), "edit-prep-ses1-5.wav");
    EXPECT_TRUE (error.isEmpty());
    EXPECT_TRUE (code.isEmpty());
    // A gain of 0.004 dB would move a peak near 0.5 by about 0.0002, far beyond this tolerance, so
    // such a tiny gain must leave the level alone.
    EXPECT_NEAR (audioFilePeak (same), audioFilePeak (consolidated), 1e-6);

    const auto quieter =
        checkConsolidatedCopy (request ("-6 dB"), consolidated, sessions, error, code, 0, logStep);
    ASSERT_TRUE (quieter.existsAsFile()) << error;
    // The first copy still exists, so the same request gets a numbered name instead of overwriting
    // it.
    EXPECT_EQ (quieter.getFileName(), "edit-prep-ses1-5_2.wav");
    EXPECT_NEAR (audioFilePeak (quieter), audioFilePeak (consolidated) * std::pow (10.0, -6.0 / 20.0), 1e-4);
    // The factor is 10^(-6/20) = 0.501187, the same one the peak is checked against above.
    EXPECT_TRUE (steps[steps.size() - 1].startsWith ("copy-level gainDisplay=\"-6 dB\" gain=0.501187 peak="));
    EXPECT_EQ (readAudioFileInfo (consolidated).lengthInSamples, 4800); // never changed
}

TEST_F (ConsolidatedCopy, RefusedCopiesAreDeletedAndSayWhy)
{
    struct Case
    {
        const char* what;
        juce::String gain;
        // Zero means no length is demanded; otherwise a copy with fewer frames is refused.
        int64_t expected;
        const char* error;
        const char* code;
    };
    const Case cases[] = {
        { "no dB suffix",
          "-6",
          0,
          "KIVO could not read the volume Live gave the consolidated clip, so it cannot keep the clip's "
          "level.",
          "consolidate-level" },
        { "one frame short",
          "0 dB",
          4801,
          "the consolidated copy holds 4800 of 4801 frames",
          "consolidate-file-unreadable" },
    };

    for (const auto& c : cases)
    {
        juce::String error, code;
        // Cleared on each turn, so the log checked after the loop belongs to the last row. The
        // short-file case must stay last.
        steps.clear();
        EXPECT_EQ (checkConsolidatedCopy (
                       request (c.gain), consolidated, sessions, error, code, c.expected, logStep),
                   juce::File())
            << c.what;
        EXPECT_EQ (error, c.error) << c.what;
        EXPECT_EQ (code, c.code) << c.what;
        // The refused copy must be gone, not left in the session folder.
        EXPECT_EQ (sessions.getNumberOfChildFiles (juce::File::findFiles), 0) << c.what;
        if (c.expected == 0)
        {
            EXPECT_EQ (steps, juce::StringArray ({ "copy-level-refused gainDisplay=\"-6\"" })) << c.what;
        }
    }

    EXPECT_EQ (steps[steps.size() - 1], "copy-short frames=4800 expected=4801");
}

TEST_F (ConsolidatedCopy, AFileLiveIsStillWritingIsRetriedAndCopiedOnTheLastAttempt)
{
    // A header whose data chunk claims more than the file holds, and a size that stays put.
    juce::MemoryBlock bytes;
    consolidated.loadFileAsData (bytes);
    auto* data = static_cast<uint8_t*> (bytes.getData());
    // Walks the WAV chunks, starting after the 12-byte RIFF header. Each chunk is an 8-byte header
    // plus its body, padded to an even size: a 16-byte chunk at 12 leads to 36, and a 5-byte body
    // would advance by 14.
    for (int i = 12; i + 8 < (int) bytes.getSize();)
    {
        // Sizes are little-endian. The top byte is cast first, since shifting it as a signed int
        // could overflow.
        const uint32_t size =
            data[i + 4] | (data[i + 5] << 8) | (data[i + 6] << 16) | ((uint32_t) data[i + 7] << 24);
        if (std::memcmp (data + i, "data", 4) == 0)
        {
            // At 6 bytes per stereo 24-bit frame, this claims 1,000 frames that are not in the
            // file.
            const uint32_t claimed = size + 6000;
            for (int b = 0; b < 4; ++b)
                data[i + 4 + b] = (uint8_t) (claimed >> (8 * b));
            break;
        }
        i += 8 + (int) size + (int) (size & 1);
    }
    consolidated.replaceWithData (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (wavDataRunsPastFileEnd (consolidated));

    juce::String error, code;
    const auto copy = checkConsolidatedCopy (request(), consolidated, sessions, error, code, 0, logStep);
    EXPECT_TRUE (copy.existsAsFile()) << error;
    // The file never changes between attempts, so the second one accepts it, and the wait is
    // logged before any other step.
    EXPECT_TRUE (steps[0].startsWith ("copy-waited attempts=2 src="));
}

TEST_F (ConsolidatedCopy, AMissingFileFailsAfterSixteenAttempts)
{
    // The code goes in already set and must hold this value after the failure.
    juce::String error, code = "consolidate-copy-failed";
    const auto copy = checkConsolidatedCopy (
        request(), consolidated.getSiblingFile ("gone.wav"), sessions, error, code, 0, logStep);
    EXPECT_EQ (copy, juce::File());
    EXPECT_TRUE (error.startsWith ("KIVO could not copy the consolidated audio: ")) << error;
    EXPECT_TRUE (error.endsWith ("."));
    EXPECT_EQ (code, "consolidate-copy-failed");
}

TEST (SilencePaddingForClip, OnlyAWarpedUnstretchedClipMissingMoreThanFivePercentOfABeatIsPadded)
{
    struct Case
    {
        double length, offset;
        bool warped, stretched;
        int64_t frames, lead, tail;
    };
    // At 120 BPM and 48 kHz a beat is 24,000 frames, so 4 beats need 96,000 and the 5% threshold
    // is 1,200. With 90,000 frames 6,000 are missing: an offset of -0.1 beats puts 2,400 in front
    // and the other 3,600 behind. A positive offset needs no lead, so all of it goes to the tail.
    const Case cases[] = {
        { 4.0, 0.0, true, false, 95000, 0, 0 }, // 1,000 missing, under 1,200
        { 4.0, -0.1, true, false, 90000, 2400, 3600 }, { 4.0, 0.5, true, false, 90000, 0, 6000 },
        { 4.0, -1.0, true, false, 90000, 6000, 0 }, // lead limited to what is missing
        { 4.0, -0.1, false, false, 90000, 0, 0 },      { 4.0, -0.1, true, true, 90000, 0, 0 },
        { 0.0, -0.1, true, false, 90000, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto padding =
            silencePaddingForClip (c.length, c.offset, c.warped, c.stretched, 120.0, 48000.0, c.frames);
        EXPECT_EQ (padding.leadFrames, c.lead) << c.frames << " " << c.offset;
        EXPECT_EQ (padding.tailFrames, c.tail) << c.frames << " " << c.offset;
    }
}

TEST_F (ConsolidatedCopy, LevelStepMeasuresTheChangeAcrossAPoint)
{
    const auto file = root.getFile().getChildFile ("step.wav");
    juce::AudioBuffer<float> audio (1, 48000);
    // Halving the level at frame 24,000 is a step of 20 * log10(0.5) = -6.02 dB. The file lasts
    // one second, so 0.5 points exactly there.
    for (int i = 0; i < 48000; ++i)
        audio.setSample (0, i, (i < 24000 ? 0.5f : 0.25f) * std::sin (0.05f * (float) i));
    ASSERT_TRUE (writeWavFile (file, audio, 48000.0, 32));

    // The format manager hands over ownership of the reader. It is released when the test body
    // ends, before TearDown deletes the file.
    std::unique_ptr<juce::AudioFormatReader> reader (sharedAudioFormatManager().createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    EXPECT_NEAR (levelStepDb (reader.get(), 0.5), -6.02, 0.1);
    // The value 1000.0 marks a step that could not be measured, here because the point is too near
    // an end of the file, and below because there is no reader.
    EXPECT_EQ (levelStepDb (reader.get(), 0.01), 1000.0);
    EXPECT_EQ (levelStepDb (reader.get(), 0.99), 1000.0);
    EXPECT_EQ (levelStepDb (nullptr, 0.5), 1000.0);
}
