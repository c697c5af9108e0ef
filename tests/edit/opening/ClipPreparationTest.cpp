/*
 * Checks the two steps that make a clip editable: reading an audio file's header, and preparing
 * the clip at Live's sample rate. The header test builds WAV and AIFC files byte by byte, so that
 * each field can be set to a supported or a refused value. The preparation tests write ramp WAVs
 * into a temporary folder, describe them as a Clip and look at the Result: which files are used or
 * created, and where the clip lies in samples. They use 120 beats per minute and 48000 Hz, which
 * makes a beat 24000 samples.
 */
#include "edit/recording/AudioFileHeader.h"
#include "edit/opening/ClipPreparation.h"

#include "tests/ara/TestEditorModule.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

using orvantide::edit::AudioFileHeader;
using orvantide::edit::ClipPreparation;

namespace
{
// The stream's writeShort and writeInt are little-endian, as WAV needs. The cast keeps the low 16
// bits, so the tag 0xFFFE is written unchanged.
void put16le (juce::MemoryOutputStream& out, int v) { out.writeShort (static_cast<short> (v)); }
void put32le (juce::MemoryOutputStream& out, std::uint32_t v) { out.writeInt (static_cast<int> (v)); }

/** A WAV file written byte by byte: a "fmt " chunk of the given tag (an extensible one carries
    the sub-format), then a data chunk of dataBytes, with or without its pad byte. */
juce::MemoryBlock
wavBytes (int tag, int channels, int bits, std::uint32_t dataBytes, bool padByte, int subFormat = 0)
{
    // The body is built first because the RIFF size in front of it counts everything that follows
    // that size field.
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    body.write ("fmt ", 4);
    const bool extensible = tag == 0xFFFE;
    // An extensible chunk has the 16 basic bytes, a 2-byte extension size and the 22 bytes of the
    // extension: 40.
    put32le (body, extensible ? 40u : 16u);
    put16le (body, tag);
    put16le (body, channels);
    put32le (body, 48000);
    put32le (body, 48000u * static_cast<std::uint32_t> (channels * bits / 8));
    put16le (body, channels * bits / 8);
    put16le (body, bits);

    if (extensible)
    {
        // The 22 bytes are the valid bits (2), the speaker mask (4) and the sub-format (16). The
        // mask 3 means front left and front right.
        put16le (body, 22);
        put16le (body, bits);
        put32le (body, 3);
        // The format code fills the first two bytes of the 16-byte sub-format; the other 14 are
        // left at zero. A reader that accepts these files therefore goes by the code alone.
        put16le (body, subFormat);
        body.writeRepeatedByte (0, 14);
    }

    body.write ("data", 4);
    // The size leaves the pad byte out: with 303 bytes of data it says 303, whether or not a 304th
    // byte follows.
    put32le (body, dataBytes);
    body.writeRepeatedByte (0, dataBytes);

    // RIFF chunks start at even offsets, so only odd data gets a pad byte; asking for one after
    // even data changes nothing.
    if (padByte && dataBytes % 2 == 1)
        body.writeByte (0);

    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    put32le (file, static_cast<std::uint32_t> (body.getDataSize()));
    file.write (body.getData(), body.getDataSize());
    return file.getMemoryBlock();
}

/** An AIFC file of one frame per channel with the compression type. */
juce::MemoryBlock aifcBytes (const char* compression)
{
    juce::MemoryOutputStream body;
    body.write ("AIFC", 4);
    body.write ("COMM", 4);
    // 22 bytes: channels (2), frames (4), bits (2), rate (10) and compression type (4). AIFF
    // numbers are big-endian, hence the other write calls.
    body.writeIntBigEndian (22);
    body.writeShortBigEndian (2);
    body.writeIntBigEndian (10);
    body.writeShortBigEndian (16);
    // 48,000 as an 80-bit extended: exponent 16383 + 15, mantissa 0xBB80 << 48.
    const std::uint8_t rate[10] = { 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 };
    body.write (rate, 10);
    body.write (compression, 4);
    body.write ("SSND", 4);
    // The chunk holds two 4-byte fields, offset and block size, and then the sound: 10 frames x 2
    // channels x 2 bytes = 40.
    body.writeIntBigEndian (8 + 40);
    body.writeIntBigEndian (0);
    body.writeIntBigEndian (0);
    body.writeRepeatedByte (0, 40);

    juce::MemoryOutputStream file;
    file.write ("FORM", 4);
    file.writeIntBigEndian (static_cast<int> (body.getDataSize()));
    file.write (body.getData(), body.getDataSize());
    return file.getMemoryBlock();
}

struct ClipPreparationTest : public ::testing::Test
{
    juce::File folder() const { return juce::File (temporary.path()); }

    // Replaces what the file held, so the header cases can all use one name.
    juce::File file (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        const auto target = folder().getChildFile (name);
        target.replaceWithData (bytes.getData(), bytes.getSize());
        return target;
    }

    juce::File wav (const juce::String& name, double rate, int frames) const
    {
        const auto target = folder().getChildFile (name);
        orvtest::writeFloatWav (target, rate, 2, frames, orvtest::rampSample, 24);
        return target;
    }

    // The id holds a slash, which can't stand in a file name; the files made from it say "clip1".
    // An offset of 441 samples is 10 ms at 44100 Hz, which gives a whole number, 480, at 48000 Hz.
    ClipPreparation::Clip clip (const juce::File& prepared) const
    {
        ClipPreparation::Clip c;
        c.clipId = "clip/1";
        c.clipName = "Vocal";
        c.preparedFile = prepared;
        c.startBeats = 8.0;
        c.lengthBeats = 2.0;
        c.offsetSamples = 441;
        return c;
    }

    orvtest::TemporaryFolder temporary;
};
} // namespace

TEST_F (ClipPreparationTest, TheHeaderReaderTakesOnlyTheFormatsKivoWrites)
{
    struct Case
    {
        const char* label;
        juce::MemoryBlock bytes;
        bool ok;
        bool isFloat;
        bool padMissing;
        // Left at 0 by the refused cases, whose frames are not compared.
        std::int64_t frames = 0;
    };

    // Frames are the data bytes divided by channels times bytes per sample: 400 / (2 x 2) = 100,
    // 303 / (1 x 3) = 101, 600 / (2 x 3) = 100 and 800 / (2 x 4) = 100. A missing pad byte is
    // noted but does not make the file unreadable.
    const Case cases[] = {
        { "16-bit PCM", wavBytes (1, 2, 16, 400, true), true, false, false, 100 },
        { "odd data at the end, no pad", wavBytes (1, 1, 24, 303, false), true, false, true, 101 },
        { "odd data with its pad", wavBytes (1, 1, 24, 303, true), true, false, false, 101 },
        { "extensible PCM", wavBytes (0xFFFE, 2, 24, 600, true, 1), true, false, false, 100 },
        { "extensible float", wavBytes (0xFFFE, 2, 32, 800, true, 3), true, true, false, 100 },
        { "24-bit float", wavBytes (3, 2, 24, 600, true), false, false, false },
        { "8-bit", wavBytes (1, 2, 8, 200, true), false, false, false },
        { "another tag", wavBytes (2, 2, 16, 200, true), false, false, false },
    };

    for (const auto& item : cases)
    {
        const auto header = AudioFileHeader::read (file ("case.wav", item.bytes));
        EXPECT_EQ (header.ok, item.ok) << item.label << ": " << header.error;

        if (! item.ok)
        {
            // A refused header fills in nothing else that is checked, so the loop goes on to the
            // next case.
            EXPECT_EQ (header.error, "a sample format KIVO doesn't write") << item.label;
            continue;
        }

        EXPECT_EQ (header.isFloat, item.isFloat) << item.label;
        EXPECT_EQ (header.padByteMissing, item.padMissing) << item.label;
        EXPECT_EQ (header.sampleRate, 48000.0) << item.label;
        EXPECT_FALSE (header.bigEndian) << item.label;
        EXPECT_EQ (header.frames, item.frames) << item.label;
    }

    const auto sowt = AudioFileHeader::read (file ("a.aif", aifcBytes ("sowt")));
    ASSERT_TRUE (sowt.ok) << sowt.error;
    // "sowt" marks little-endian samples inside a big-endian container, while "twos" below marks
    // big-endian ones. The byte order thus follows from the compression type and not from the
    // container.
    EXPECT_FALSE (sowt.bigEndian);
    EXPECT_EQ (sowt.frames, 10);
    EXPECT_EQ (sowt.channels, 2);
    EXPECT_EQ (sowt.sampleRate, 48000.0);
    // The FORM header (12), the COMM chunk with its header (8 + 22), the SSND header (8) and its
    // offset and block size (8) put the first sample at byte 58.
    EXPECT_EQ (sowt.dataOffset, 12 + 8 + 22 + 8 + 8);
    EXPECT_TRUE (AudioFileHeader::read (file ("b.aif", aifcBytes ("twos"))).bigEndian);
    // The helper writes 16 bits for any compression type, which doesn't fit 32-bit float samples.
    EXPECT_TRUE (AudioFileHeader::read (file ("c.aif", aifcBytes ("fl32"))).ok == false)
        << "fl32 needs 32 bits";
    EXPECT_EQ (AudioFileHeader::read (file ("d.aif", aifcBytes ("ulaw"))).error,
               "a sample format KIVO doesn't write");

    // Content that is neither format and a file that can't be opened give texts of their own,
    // apart from that of an unsupported sample format.
    EXPECT_EQ (AudioFileHeader::read (file ("e.txt", juce::MemoryBlock ("hello there", 11))).error,
               "not a WAV or AIFF file");
    EXPECT_EQ (AudioFileHeader::read (folder().getChildFile ("missing.wav")).error, "can't open the file");
}

TEST_F (ClipPreparationTest, AClipAtLivesRateIsUsedAsItIsAndAnotherRateIsConverted)
{
    const auto same = wav ("same.wav", 48000.0, 96000);
    ClipPreparation::Result result;
    juce::String error;
    ASSERT_TRUE (ClipPreparation::prepareClipAtLiveRate (
        clip (same), { {}, "open-1" }, 48000.0, 120.0, nullptr, result, error))
        << error;
    // The rates agree, so no converted copy is made and the offset stays in the file's own
    // samples.
    EXPECT_EQ (result.editableFile, same);
    EXPECT_EQ (result.offset, 441);
    // 8 beats at 120 beats per minute are 4 s, or 192000 samples at 48000 Hz; the length of 2
    // beats is 1 s, or 48000.
    EXPECT_EQ (result.start, 192000);
    EXPECT_EQ (result.length, 48000);
    EXPECT_EQ (result.channels, 2);
    EXPECT_EQ (result.clipAudio.getFileName(), "session-original-open-1-clip1.wav")
        << "without a recording the clip's span is cut from the editable file";
    EXPECT_EQ (readAudioFileInfo (result.clipAudio).lengthInSamples, 48000);

    // Two seconds at 44100 Hz. This clip has to be converted, and its offset moves to the new rate
    // along with the audio.
    const auto other = wav ("other.wav", 44100.0, 88200);
    const auto session = folder().getChildFile ("session");
    ASSERT_TRUE (ClipPreparation::prepareClipAtLiveRate (
        clip (other), { session, "open-1" }, 48000.0, 120.0, nullptr, result, error))
        << error;
    // The converted copy becomes the editable file and lies in the session folder, under a name
    // made from the token and the clip's id.
    EXPECT_EQ (result.editableFile, session.getChildFile ("session-host-rate-open-1-clip1.wav"));
    EXPECT_EQ (readAudioFileInfo (result.editableFile).sampleRate, 48000.0);
    EXPECT_EQ (result.offset, 480) << "441 x 48000 / 44100";
    EXPECT_EQ (other.getSize(), folder().getChildFile ("other.wav").getSize()) << "the original is untouched";

    // A second preparation takes the next free names.
    ASSERT_TRUE (ClipPreparation::prepareClipAtLiveRate (
        clip (other), { session, "open-1" }, 48000.0, 120.0, nullptr, result, error));
    EXPECT_EQ (result.editableFile.getFileName(), "session-host-rate-open-1-clip1-2.wav");
    EXPECT_EQ (result.clipAudio.getFileName(), "session-original-open-1-clip1-2.wav");
}

TEST_F (ClipPreparationTest, ARecordingKeepsItsPlaceUnlessItMustBeConvertedAndTheRangeMustBeKnown)
{
    const auto prepared = wav ("prepared.wav", 48000.0, 96000);
    auto c = clip (prepared);
    // The recording runs at 44100 Hz while Live runs at 48000 Hz, so both outcomes below come from
    // the same file and differ only by the warp flag.
    c.recordingFile = wav ("recording.wav", 44100.0, 44100);
    ClipPreparation::Result result;
    juce::String error;

    c.warped = true;
    ASSERT_TRUE (
        ClipPreparation::prepareClipAtLiveRate (c, { {}, "t" }, 48000.0, 120.0, nullptr, result, error));
    EXPECT_EQ (result.clipAudio, c.recordingFile) << "a warped clip keeps its recording";

    c.warped = false;
    ASSERT_TRUE (
        ClipPreparation::prepareClipAtLiveRate (c, { {}, "t" }, 48000.0, 120.0, nullptr, result, error));
    // The suffix keeps the converted recording's name apart from that of a converted editable
    // file, which ends in the clip's id.
    EXPECT_EQ (result.clipAudio.getFileName(), "session-host-rate-t-clip1-original.wav");
    EXPECT_EQ (readAudioFileInfo (result.clipAudio).sampleRate, 48000.0);

    // Each pair sets one of the two to 0. Without a tempo beats can't be turned into samples, and
    // without a length there is no span to cut, so both end in the same error.
    for (const auto& [tempo, beats] : { std::pair{ 0.0, 2.0 }, std::pair{ 120.0, 0.0 } })
    {
        c.lengthBeats = beats;
        EXPECT_FALSE (
            ClipPreparation::prepareClipAtLiveRate (c, { {}, "t" }, 48000.0, tempo, nullptr, result, error));
        EXPECT_EQ (error, "KIVO could not establish the Arrangement range of Vocal.");
    }

    // The length is still 0 from the last pass above, which alone would be refused. The error
    // names the missing file, so its existence is checked before the range.
    c.preparedFile = folder().getChildFile ("gone.wav");
    EXPECT_FALSE (
        ClipPreparation::prepareClipAtLiveRate (c, { {}, "t" }, 48000.0, 120.0, nullptr, result, error));
    EXPECT_EQ (error, "The prepared KIVO clip Vocal is missing.");
}
