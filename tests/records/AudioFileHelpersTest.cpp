/*
 * Checks the helpers that inspect, repair, compare and open audio files, mostly with WAV, RF64 and
 * AIFF bytes built by hand so that a header can contradict its contents. Each case is written to a
 * temporary folder and then passed to the helpers. The expected outcomes fall into three groups: a
 * sound file is read as it is, a WAV or RF64 file with wrong sizes is read through a corrected
 * header, and an unsupported format is refused with a reason. Expected samples come from a sound
 * or repaired file holding the same audio.
 */
#include "records/AudioFileHelpers.h"
#include "records/AudioAnalysisCache.h"
#include "records/SessionStore.h"
#include "records/WorkingCopy.h"

#include "support/HostileWav.h"
#include "support/ProcessWrites.h"
#include "support/ScopedEnvironment.h"
#include "WavFixtures.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace orvantide::records;

namespace
{
juce::File fileIn (const orvtest::TemporaryFolder& folder, const char* name)
{
    return juce::File (folder.path()).getChildFile (name);
}

// The ASSERT returns from this helper alone, so after a failed write the calling test is marked as
// failed but runs on.
void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

juce::MemoryBlock silence (size_t bytes)
{
    // The second argument fills the block with zeros, which are silence in 16-bit samples.
    juce::MemoryBlock block (bytes, true);
    return block;
}

// One channel of 32-bit samples, constant except at one frame. A comparison has to read as far as
// atFrame to find what sets two such files apart.
void writeFloatWav (const juce::File& file,
                    double rate,
                    int frames,
                    float value,
                    int atFrame,
                    float valueThere)
{
    orvtest::writeWav (
        file, rate, 1, 32, frames, [=] (int, int i) { return i == atFrame ? valueThere : value; });
}

juce::StringArray chunkIds (const juce::MemoryBlock& bytes)
{
    juce::StringArray ids;
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    // The first chunk follows the 12 bytes of "RIFF", the size and "WAVE".
    size_t position = 12;

    // A chunk header takes 8 bytes, so the walk stops when fewer remain. A size that reaches past
    // the end stops it too, after that chunk's name has been added.
    while (position + 8 <= bytes.getSize())
    {
        ids.add (juce::String ((const char*) data + position, 4));
        // Chunk sizes are little-endian, put together from single bytes so that neither alignment
        // nor the machine's byte order matters.
        const auto size = (size_t) data[position + 4] | ((size_t) data[position + 5] << 8)
                          | ((size_t) data[position + 6] << 16) | ((size_t) data[position + 7] << 24);
        // A chunk of odd size is followed by a pad byte that its size does not count: 3 bytes of
        // content advance the position by 8 + 3 + 1 = 12.
        position += 8 + size + (size & 1);
    }

    return ids;
}

// AIFF stores its numbers with the highest byte first, whereas the stream's own writeInt and
// writeShort put the lowest first. With two bytes the shift runs 8, 0, so 0x1234 is written as
// 0x12, 0x34.
void writeBigEndian (juce::MemoryOutputStream& out, std::uint32_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.writeByte ((char) ((value >> shift) & 0xff));
}

/** An AIFF file of 44.1 kHz with these "COMM" fields and a silent "SSND" chunk of 64 bytes. */
juce::MemoryBlock aiffBytes (std::uint16_t channels, std::uint16_t bits)
{
    constexpr std::uint32_t soundBytes = 64;
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // The FORM size counts what follows it: 4 for "AIFF", 26 for the "COMM" chunk with its header,
    // 16 for the "SSND" header and its two fields, and 64 bytes of sound, 110 in all.
    writeBigEndian (out, 4 + 26 + 16 + soundBytes, 4);
    out.write ("AIFFCOMM", 8);
    writeBigEndian (out, 18, 4);
    writeBigEndian (out, channels, 2);
    // The frame count stays 16 whatever the format. It fits the 64 sound bytes only for 4-byte
    // frames, such as two channels of 16 bits.
    writeBigEndian (out, 16, 4);
    writeBigEndian (out, bits, 2);
    // The rate is an 80-bit extended float: 0xAC44 is 44100, and the exponent 0x400E makes those
    // first 16 bits of the mantissa the whole number. The length is passed because the literal
    // contains zero bytes.
    out.write ("\x40\x0e\xac\x44\0\0\0\0\0\0", 10);
    out.write ("SSND", 4);
    // The chunk's size includes the two 4-byte fields, offset and block size, that stand before
    // the sound.
    writeBigEndian (out, 8 + soundBytes, 4);
    writeBigEndian (out, 0, 4);
    writeBigEndian (out, 0, 4);
    out.writeRepeatedByte (0, soundBytes);
    return out.getMemoryBlock();
}

/** The same file as RF64: "RF64", a "ds64" chunk giving the whole size and this audio size, then
    the RIFF file's own chunks, its "data" chunk's size left at 0xFFFFFFFF as RF64 writers do.
    The RIFF file's "data" chunk must follow a 16-byte "fmt " chunk. */
juce::MemoryBlock asRf64 (const juce::MemoryBlock& riff, juce::int64 dataSize)
{
    const auto* bytes = static_cast<const char*> (riff.getData());
    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    // This writes 0xFFFFFFFF, the mark that the 32-bit size is not in use and the real one is in
    // the "ds64" chunk.
    out.writeInt (-1);
    out.write ("WAVEds64", 8);
    // The chunk holds three 64-bit sizes and a 32-bit table length: 8 + 8 + 8 + 4 = 28.
    out.writeInt (28);
    // The new file is longer by the "ds64" chunk, 8 + 28 = 36 bytes. A RIFF file of 1068 bytes
    // therefore gives 1068 - 8 + 36 = 1096.
    out.writeInt64 ((juce::int64) riff.getSize() - 8 + 36);
    out.writeInt64 (dataSize);
    out.writeInt64 (0);
    out.writeInt (0);
    // From byte 12, 24 bytes are the "fmt " chunk and 4 the name "data". The size in bytes 40 to
    // 43 is replaced by the next write, and the audio follows from byte 44.
    out.write (bytes + 12, 28);
    out.writeInt (-1);
    out.write (bytes + 44, riff.getSize() - 44);
    return out.getMemoryBlock();
}

/** Reads every frame of a reader into a buffer of its channels. */
juce::AudioBuffer<float> readEveryFrame (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> frames ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&frames, 0, frames.getNumSamples(), 0, true, true);
    return frames;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Equal shapes have to be settled first, because the loops index both buffers by the size of
    // the first. The samples must then match exactly, without a tolerance.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (channel, i) != b.getSample (channel, i))
                return false;

    return true;
}
} // namespace

TEST (AudioFileHelpersTest, IdenticalFilesCompareSamplesWithinTolerance)
{
    orvtest::TemporaryFolder folder;
    const auto a = fileIn (folder, "a.wav");
    const auto b = fileIn (folder, "b.wav");
    // 2^-22 is a power of two that a float adds to 0.25 without rounding, so the next cases lie
    // exactly on the limit and at twice the limit.
    const auto tolerance = std::ldexp (1.0f, -22);

    writeFloatWav (a, 44100, 70000, 0.5f, 69000, 0.25f);
    writeFloatWav (b, 48000, 70000, 0.5f, 69000, 0.25f);
    EXPECT_TRUE (audioFilesIdentical (a, b)) << "the sample rates are not compared";

    writeFloatWav (b, 44100, 70000, 0.5f, 69000, 0.25f + tolerance);
    EXPECT_TRUE (audioFilesIdentical (a, b)) << "a difference of exactly 2^-22 is still identical";

    writeFloatWav (b, 44100, 70000, 0.5f, 69000, 0.25f + 2.0f * tolerance);
    EXPECT_FALSE (audioFilesIdentical (a, b)) << "a difference in the second block";

    writeFloatWav (b, 44100, 70001, 0.5f, 69000, 0.25f);
    EXPECT_FALSE (audioFilesIdentical (a, b)) << "one extra frame";

    orvtest::writeWav (b, 44100, 2, 32, 70000, [] (int, int i) { return i == 69000 ? 0.25f : 0.5f; });
    EXPECT_FALSE (audioFilesIdentical (a, b)) << "another channel count";

    EXPECT_FALSE (audioFilesIdentical (a, fileIn (folder, "missing.wav")));
}

TEST (AudioFileHelpersTest, InspectFindsTheSizesAReaderCanTrust)
{
    orvtest::TemporaryFolder folder;
    const auto file = fileIn (folder, "x.wav");

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The size expected after any correction, which need not be the one in the header. The
        // flags below say whether the size had to change and whether a pad byte is absent after an
        // odd chunk.
        int64_t dataSize;
        bool sizeFixed;
        bool missingPad;
    };

    // Three bytes of content make the chunk odd. No pad byte is added here, so the two cases that
    // use it decide themselves whether one follows.
    const auto list = orvtest::chunk ("LIST", orvtest::bytesOf ({ 'a', 'b', 'c' }));
    const auto cases = std::vector<Case>{
        { "healthy", orvtest::rawWav (2, 44100, silence (400), 400), 400, false, false },
        { "size 0 (never finished)", orvtest::rawWav (2, 44100, silence (400), 0), 400, true, false },
        { "size 0xFFFFFFFF", orvtest::rawWav (2, 44100, silence (400), 0xFFFFFFFFu), 400, true, false },
        { "size past the end", orvtest::rawWav (2, 44100, silence (400), 4000), 400, true, false },
        { "not whole frames", orvtest::rawWav (2, 44100, silence (1002), 1001), 1000, true, false },
        { "odd chunk with its pad byte",
          orvtest::rawWav (2,
                           44100,
                           silence (400),
                           400,
                           [&]
                           {
                               auto b = list;
                               // The first of the nine bytes is the pad byte, and an empty "JUNK"
                               // chunk comes after it. The length is explicit because the text
                               // contains zeros.
                               b.append ("\0JUNK\0\0\0\0", 9);
                               return b;
                           }()),
          400,
          false,
          false },
        { "odd chunk without its pad byte",
          orvtest::rawWav (2,
                           44100,
                           silence (400),
                           400,
                           [&]
                           {
                               auto b = list;
                               // Here "JUNK" begins right where the pad byte belongs, so a walk
                               // that skips one byte would land on "UNK" and lose its place.
                               b.append ("JUNK\0\0\0\0", 8);
                               return b;
                           }()),
          400,
          false,
          true },
    };

    for (const auto& c : cases)
    {
        writeBytes (file, c.bytes);
        const auto info = inspectWavHeader (file);
        EXPECT_TRUE (info.valid) << c.what;
        // 12 bytes of RIFF header, 24 of the "fmt " chunk and 8 of the "data" header put the audio
        // at byte 44. In the case of partial frames, the 1001 bytes claimed come down to 1000, the
        // last multiple of the 4-byte frame.
        EXPECT_EQ (info.dataOffset, 44) << c.what;
        EXPECT_EQ (info.dataSize, c.dataSize) << c.what;
        EXPECT_EQ (info.sizeFixed, c.sizeFixed) << c.what;
        EXPECT_EQ (info.missingPadByte, c.missingPad) << c.what;
        EXPECT_EQ (info.fmtChunk.getSize(), 16u) << c.what;
        EXPECT_EQ (info.needsRepair(), c.sizeFixed || c.missingPad) << c.what;
    }

    // A RIFF file of another kind: the form type is "AVI " instead of "WAVE", so the first four
    // bytes alone do not make a file valid.
    writeBytes (file, orvtest::bytesOf ({ 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V',
                                          'I', ' ', 0,   0,   0, 0, 0, 0, 0,   0 }));
    EXPECT_FALSE (inspectWavHeader (file).valid);
    EXPECT_FALSE (inspectWavHeader (fileIn (folder, "missing.wav")).valid);
}

TEST (AudioFileHelpersTest, RepairWritesACanonicalCopyAndLeavesTheSourceAlone)
{
    orvtest::TemporaryFolder folder;
    const auto source = fileIn (folder, "cut.wav");
    const auto repaired = fileIn (folder, "repaired.wav");

    // A recording cut short: the header still claims the size it was going to have.
    juce::MemoryBlock audio;

    // One byte of the counter is appended each time, so the audio is not uniform and has the odd
    // length of 1001 bytes.
    for (int i = 0; i < 1001; ++i)
        audio.append (&i, 1);

    // The header claims 1,048,576 bytes of audio where only 1001 follow.
    writeBytes (source, orvtest::rawWav (1, 48000, audio, 1u << 20));
    juce::MemoryBlock before;
    source.loadFileAsData (before);

    ASSERT_TRUE (inspectWavHeader (source).needsRepair());
    ASSERT_TRUE (repairWavHeader (source, repaired));

    juce::MemoryBlock sourceNow;
    source.loadFileAsData (sourceNow);
    EXPECT_EQ (sourceNow, before) << "the source is never written";

    juce::MemoryBlock copy;
    repaired.loadFileAsData (copy);
    EXPECT_EQ (chunkIds (copy), juce::StringArray ({ "fmt ", "data" }));
    EXPECT_EQ (copy.getSize() % 2, 0u) << "both chunks are padded to even sizes";

    const auto* bytes = static_cast<const uint8_t*> (copy.getData());
    // The RIFF size in bytes 4 to 7 must count everything after itself, so it is the file's size
    // less 8.
    const auto riffSize =
        (size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) | ((size_t) bytes[7] << 24);
    EXPECT_EQ (riffSize, copy.getSize() - 8);

    const auto info = readAudioFileInfo (repaired);
    EXPECT_EQ (info.lengthInSamples, 500) << "1000 whole bytes of 16-bit mono";
    EXPECT_FALSE (inspectWavHeader (repaired).needsRepair());

    EXPECT_FALSE (repairWavHeader (source, source)) << "a repaired copy never goes over its source";
    // The same file under another spelling of its path, so comparing the two path texts would not
    // be enough to recognise it.
    EXPECT_FALSE (
        repairWavHeader (source, juce::File (source.getParentDirectory().getFullPathName() + "/./cut.wav")));
    // The repaired copy has to go first, because its name is now used for a link that points at
    // the source. Writing through that link would overwrite the recording.
    ASSERT_TRUE (repaired.deleteFile());
    const bool linked = source.createSymbolicLink (repaired, true);
#if ! JUCE_WINDOWS
    ASSERT_TRUE (linked); // Windows makes links only with a privilege (wine not at all)
#endif
    if (linked)
    {
        EXPECT_FALSE (repairWavHeader (source, repaired)) << "nor over a link to it";
    }
    // Loading a file appends to what the block already holds, so it is emptied before it is used
    // again.
    sourceNow.reset();
    source.loadFileAsData (sourceNow);
    EXPECT_EQ (sourceNow, before);
}

TEST (AudioFileHelpersTest, ReadableAudioPathUsesTheSpareOnlyForDamagedFiles)
{
    orvtest::TemporaryFolder folder;
    const auto healthy = fileIn (folder, "healthy.wav");
    const auto damaged = fileIn (folder, "damaged.wav");
    const auto spare = fileIn (folder, "spare.wav");

    orvtest::writeRampWav (healthy, 44100, 1, 100);
    writeBytes (damaged, orvtest::rawWav (1, 44100, silence (200), 0));

    // The healthy file comes first: the spare must still be absent after it, and the damaged file
    // then creates it. The damaged header claims 0 bytes, but the 200 that are there make 100
    // frames of 16-bit mono.
    EXPECT_EQ (readableAudioPath (healthy, spare), healthy.getFullPathName());
    EXPECT_FALSE (spare.exists());
    EXPECT_EQ (readableAudioPath (damaged, spare), spare.getFullPathName());
    EXPECT_EQ (readAudioFileInfo (spare).lengthInSamples, 100);
}

TEST (AudioFileHelpersTest, ReadAudioFileInfo)
{
    orvtest::TemporaryFolder folder;
    orvtest::TemporaryFolder privateTemp;
    // TMPDIR points at an empty folder of the test's own, so that counting its entries at the end
    // shows whether a temporary file stayed.
    const orvtest::ScopedEnvironment temp ("TMPDIR", privateTemp.path());

    const auto wav = fileIn (folder, "a.wav");
    orvtest::writeWav (wav, 48000, 2, 24, 1234, [] (int, int) { return 0.0f; });
    const auto info = readAudioFileInfo (wav);
    EXPECT_EQ (info.sampleRate, 48000.0);
    EXPECT_EQ (info.bitDepth, 24);
    EXPECT_EQ (info.channels, 2);
    EXPECT_EQ (info.lengthInSamples, 1234);

    // A damaged file is read through a repaired temporary copy, which goes again.
    const auto damaged = fileIn (folder, "damaged.wav");
    writeBytes (damaged, orvtest::rawWav (2, 44100, silence (4000), 0xFFFFFFFFu));
    // 4000 bytes in 4-byte frames are 1000 frames, although the header claims 0xFFFFFFFF bytes.
    EXPECT_EQ (readAudioFileInfo (damaged).lengthInSamples, 1000);

    const auto text = fileIn (folder, "notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    // There is no error value: a file that cannot be read gives zero in every field, and a caller
    // has to look for that.
    const auto none = readAudioFileInfo (text);
    EXPECT_EQ (none.sampleRate, 0.0);
    EXPECT_EQ (none.bitDepth, 0);
    EXPECT_EQ (none.channels, 0);
    EXPECT_EQ (none.lengthInSamples, 0);
    EXPECT_EQ (readAudioFileInfo (fileIn (folder, "missing.wav")).channels, 0);

    EXPECT_EQ (juce::File (privateTemp.path()).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "no temporary file is left behind";
}

TEST (AudioFileHelpersTest, RateAndBitDepthRules)
{
    // Rates 0.4 Hz apart match and rates 0.6 Hz apart do not. A rate of zero or below does not
    // match even itself, so two unreadable files do not pass as having the same rate.
    EXPECT_TRUE (sampleRatesMatch (44100.4, 44100.0));
    EXPECT_FALSE (sampleRatesMatch (44100.6, 44100.0));
    EXPECT_FALSE (sampleRatesMatch (0.0, 0.0));
    EXPECT_FALSE (sampleRatesMatch (-48000.0, -48000.0));

    // A depth drops to the nearest of 16, 24 and 32 below it, so 31 gives 24 and 20 gives 16.
    // Anything under 16, negative values included, gives 16, and anything over 32 gives 32.
    const std::pair<int, int> depths[] = { { 8, 16 },  { 0, 16 },  { -3, 16 }, { 20, 16 },
                                           { 24, 24 }, { 31, 24 }, { 32, 32 }, { 64, 32 } };

    for (const auto& [given, expected] : depths)
        EXPECT_EQ (clampBitDepth (given), expected) << given;

    EXPECT_EQ (sampleRateMismatchText(),
               "Selected files have different sample rates. Please convert them before alignment.");
}

TEST (AudioFileHelpersTest, AHostileHeaderIsRefusedByEveryReaderAtOnce)
{
    orvtest::TemporaryFolder folder;
    const auto file = fileIn (folder, "hostile.wav");
    const auto copy = fileIn (folder, "copy.wav");

    for (const auto& c : orvtest::hostileWavFormats())
    {
        writeBytes (file, orvtest::hostileWavBytes (c));
        // A copy left from the round before would make the check that none exists fail for the
        // wrong case.
        copy.deleteFile();

        EXPECT_TRUE (unsupportedAudioReason (file).isNotEmpty()) << c.what;
        EXPECT_EQ (audioFilePeak (file), 0.0f) << c.what;
        // Identity needs two readable files, so a refused file is not even identical to itself.
        EXPECT_FALSE (audioFilesIdentical (file, file)) << c.what;
        EXPECT_EQ (readAudioFileInfo (file).channels, 0) << c.what;
        // A new cache for each case keeps a result for the same path from an earlier round out of
        // this one.
        EXPECT_FALSE (AudioAnalysisCache().get (file).valid) << c.what;
        EXPECT_FALSE (padAudioFileWithSilence (file, 10, 10)) << c.what;
        EXPECT_FALSE (applyGainToAudioFile (file, 0.5f)) << c.what;

        juce::String error;
        // A refused source must leave a reason and no file at the destination, not even a partly
        // written one.
        EXPECT_FALSE (SessionStore::makeWorkingCopy (file, copy, 0, -1, 0.0, &error)) << c.what;
        EXPECT_TRUE (error.contains ("not supported")) << c.what << ": " << error;
        EXPECT_FALSE (copy.exists()) << c.what;

        juce::WavAudioFormat wav;
        juce::String why;
        EXPECT_EQ (openCheckedReader (wav, file, &why), nullptr) << c.what;
        EXPECT_TRUE (why.contains ("not supported")) << c.what << ": " << why;
        EXPECT_EQ (openCheckedMappedWavReader (file), nullptr) << c.what;
        EXPECT_EQ (openRepairedWavReader (file), nullptr) << c.what;
    }
}

// The framework's AIFF reader steps through a file in blocks of a few kilobytes, so a frame wider
// than that block or of no whole byte never moves it on: the checked open refuses those readers.
TEST (AudioFileHelpersTest, AnAiffFileWhoseFramesTheReaderCannotStepThroughIsRefused)
{
    orvtest::TemporaryFolder folder;
    const auto file = fileIn (folder, "hostile.aif");

    struct Case
    {
        const char* what;
        std::uint16_t channels, bits;
        bool opens;
    };

    // An "INST" chunk that claims a gigabyte, which the reader would allocate.
    auto hugeInst = aiffBytes (2, 16);
    // The size bytes are big-endian, so 0x40 at the front stands for 1 GiB, while the file ends
    // right after this header.
    hugeInst.append ("INST\x40\0\0\0", 8);
    // Byte 7 is the lowest byte of the big-endian FORM size. 110 + 8 = 118 fits into it, so
    // nothing carries into the byte before.
    static_cast<std::uint8_t*> (hugeInst.getData())[7] += 8; // the FORM chunk holds it
    writeBytes (file, hugeInst);
    juce::String whyInst;
    EXPECT_EQ (openCheckedReader (sharedAudioFormatManager(), file, &whyInst), nullptr);
    EXPECT_TRUE (whyInst.contains ("ends past the file's end, which is not supported")) << whyInst;

    // The 255 channels make frames of 510 bytes, less than the 512 bytes of the 64-channel case
    // that opens, so the width of a frame is not the only limit. The 4-bit mono frame is half a
    // byte.
    for (const auto& c : { Case{ "255 channels", 255, 16, false },
                           Case{ "4-bit samples", 1, 4, false },
                           Case{ "64 channels of 64 bits", 64, 64, true },
                           Case{ "2 channels of 16 bits", 2, 16, true } })
    {
        writeBytes (file, aiffBytes (c.channels, c.bits));
        juce::String why;
        const auto reader = openCheckedReader (sharedAudioFormatManager(), file, &why);

        EXPECT_EQ (reader != nullptr, c.opens) << c.what;
        EXPECT_EQ (why.contains ("not supported"), ! c.opens) << c.what << ": " << why;

        // An accepted file has to deliver its frames as well: the read covers all 16 that the
        // header names.
        if (reader != nullptr && c.opens)
        {
            juce::AudioBuffer<float> block ((int) reader->numChannels, 16);
            EXPECT_TRUE (reader->read (&block, 0, 16, 0, true, true)) << c.what;
        }
    }
}

// The framework's WAV reader walks the chunks up to the RIFF chunk's end and reads 16 bytes of
// every "fmt " chunk whatever its size; the header check walks on to the file's end and takes
// only whole "fmt " chunks. Neither difference lets a format through that the reader would take.
TEST (AudioFileHelpersTest, AWavFileWhoseReaderTakesAFormatTheHeaderWalkPassedOverIsRefused)
{
    orvtest::TemporaryFolder folder;
    const auto file = fileIn (folder, "two-formats.wav");
    const auto plain = orvtest::hostileWavBytes ({ "plain", 1, 2, 44100, 4, 16, 64 });
    const auto* plainBytes = static_cast<const char*> (plain.getData());

    // A rate of 1 MHz, then a plain "fmt " chunk past the RIFF chunk's end.
    auto fmtPastTheEnd = orvtest::hostileWavBytes ({ "a rate of 1 MHz", 1, 2, 1000000, 4, 16, 64 });
    // The 24 bytes from byte 12 are the plain file's whole "fmt " chunk. The RIFF size is left as
    // it was, so a walk that ends there keeps the 1 MHz format, and one that goes on to the file's
    // end meets the plain one last.
    fmtPastTheEnd.append (plainBytes + 12, 24);

    // A "fmt " chunk of 14 bytes naming 100 channels before the plain file's own chunks.
    juce::MemoryOutputStream shortFmt;
    shortFmt.write ("RIFF", 4);
    // The inserted chunk adds an 8-byte header and 14 bytes of content, 22 in all, to the plain
    // file's RIFF size.
    shortFmt.writeInt ((int) plain.getSize() - 8 + 22);
    shortFmt.write ("WAVEfmt ", 8);
    // Fourteen bytes leave out the last field, the bits per sample, so a reader that takes 16
    // bytes runs on into the next chunk's name.
    shortFmt.writeInt (14);
    shortFmt.writeShort (1);
    shortFmt.writeShort (100);
    shortFmt.writeInt (44100);
    // 100 channels of two bytes make a frame of 200 bytes, which gives the byte rate here and the
    // frame size after it.
    shortFmt.writeInt (44100 * 200);
    shortFmt.writeShort (200);
    shortFmt.write (plainBytes + 12, plain.getSize() - 12);

    for (const auto& bytes : { fmtPastTheEnd, shortFmt.getMemoryBlock() })
    {
        writeBytes (file, bytes);
        juce::String why;
        EXPECT_EQ (openCheckedReader (sharedAudioFormatManager(), file, &why), nullptr);
        EXPECT_TRUE (why.contains ("which is not supported")) << why;
        EXPECT_EQ (openCheckedMappedWavReader (file), nullptr);
    }
}

// The framework's WAV reader allocates some metadata chunks at the size they claim (up to 4 GiB)
// and steps through a "LIST" chunk's entries up to the end it claims, for ever past the file's
// end. A file whose chunk beside the audio claims more than the file holds keeps its audio: every
// checked open but the mapped one reads it through its corrected header, and no reader sees the
// chunk.
TEST (AudioFileHelpersTest, AChunkBesideTheAudioThatClaimsMoreThanTheFileHoldsNeverReachesTheReader)
{
    orvtest::TemporaryFolder folder;
    const auto file = fileIn (folder, "metadata.wav");
    const auto sound = fileIn (folder, "sound.wav");

    juce::MemoryOutputStream frames;

    // The values run from -15000 to 16171, inside the 16-bit range and all different, so a sample
    // read from the wrong place shows. 512 values are 256 stereo frames.
    for (int i = 0; i < 512; ++i)
        frames.writeShort ((short) (i * 61 - 15000));

    const auto audio = frames.getMemoryBlock();
    writeBytes (sound, orvtest::rawWav (2, 48000, audio, (juce::uint32) audio.getSize()));
    const auto expected = orvtest::readAll (sound);
    ASSERT_EQ (expected.getNumSamples(), 256);

    for (const auto* id : { "bext", "smpl", "inst", "cue ", "LIST" })
    {
        SCOPED_TRACE (id);
        juce::MemoryOutputStream claimsNearly4GiB;
        claimsNearly4GiB.write (id, 4);
        // The claim is 16 bytes short of 4 GiB, whereas the chunk really holds 16 bytes: the 4 and
        // the 12 written below.
        claimsNearly4GiB.writeInt ((int) 0xFFFFFFF0u);
        // A "LIST" chunk opens with the type of its entries, so it gets one that a reader would go
        // on to parse.
        claimsNearly4GiB.write (std::strcmp (id, "LIST") == 0 ? "adtl" : "\0\0\0\0", 4);
        claimsNearly4GiB.writeRepeatedByte (0, 12);
        writeBytes (file,
                    orvtest::rawWav (
                        2, 48000, audio, (juce::uint32) audio.getSize(), claimsNearly4GiB.getMemoryBlock()));

        // An empty reason means the file is supported: the false claim concerns a chunk that the
        // audio does not depend on.
        EXPECT_EQ (unsupportedAudioReason (file), juce::String());
        juce::WavAudioFormat wav;
        const auto fromFormats = openCheckedReader (sharedAudioFormatManager(), file);
        const auto fromWav = openCheckedReader (wav, file);

        // The file is opened once through the format manager and once through a single WAV format,
        // since both ways have to hide the chunk.
        for (auto* reader : { fromFormats.get(), fromWav.get() })
        {
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->metadataValues.size(), 0) << "the chunk was read";
            EXPECT_TRUE (sameSamples (readEveryFrame (*reader), expected));
        }

        juce::String why;
        EXPECT_EQ (openCheckedMappedWavReader (file, &why), nullptr);
        EXPECT_TRUE (why.contains ("ends past the file's end, so it is not mapped")) << why;
        EXPECT_EQ (readAudioFileInfo (file).lengthInSamples, 256);
    }
}

// The framework's AIFF reader reads as many comments or markers as their chunk's count names
// (up to 65,535, several strings each) whatever the chunk holds.
TEST (AudioFileHelpersTest, AnAiffFileNamingMoreCommentsOrMarkersThanItHoldsIsRefused)
{
    orvtest::TemporaryFolder folder;
    const auto file = fileIn (folder, "notes.aif");

    const struct
    {
        const char* what;
        const char* id;
        // The count is what the chunk's header says, and entries is how many are really written; a
        // file opens only when they agree.
        std::uint32_t count, entries;
        bool opens;
    } cases[] = {
        { "17,999 comments in 64 bytes", "COMT", 17999, 8, false },
        { "65,535 markers in 80 bytes", "MARK", 65535, 10, false },
        { "one comment more than held", "COMT", 4, 3, false },
        { "three comments", "COMT", 3, 3, true },
        { "ten markers", "MARK", 10, 10, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Entries of 8 bytes: a comment's time stamp, marker and empty text, or a marker's
        // identifier, position and empty name with its pad byte.
        auto bytes = aiffBytes (2, 16);
        juce::MemoryOutputStream chunk;
        chunk.write (c.id, 4);
        // The size is honest in every case and covers the 2-byte count and the entries. Three
        // entries give 26 bytes, and a count of 4 would need 34, so the count alone is false.
        writeBigEndian (chunk, 2 + 8 * c.entries, 4);
        writeBigEndian (chunk, c.count, 2);

        for (std::uint32_t i = 0; i < c.entries; ++i)
        {
            writeBigEndian (chunk, i + 1, 4);
            writeBigEndian (chunk, 0, 4);
        }

        bytes.append (chunk.getData(), chunk.getDataSize());
        // The pointer is taken after the append, which may move the block's memory.
        auto* size = static_cast<std::uint8_t*> (bytes.getData()) + 4; // the FORM chunk holds it
        // With three comments the file is 118 + 34 = 152 bytes long, so the FORM size becomes 144,
        // stored below with its highest byte first.
        const auto formSize = (std::uint32_t) bytes.getSize() - 8;
        size[0] = (std::uint8_t) (formSize >> 24);
        size[1] = (std::uint8_t) (formSize >> 16);
        size[2] = (std::uint8_t) (formSize >> 8);
        size[3] = (std::uint8_t) formSize;
        writeBytes (file, bytes);

        juce::String why;
        const auto reader = openCheckedReader (sharedAudioFormatManager(), file, &why);
        EXPECT_EQ (reader != nullptr, c.opens) << why;
        EXPECT_EQ (why.contains ("which is not supported"), ! c.opens) << why;
    }
}

// An RF64 file gives its sizes in its "ds64" chunk; its header passes the same checks as a RIFF
// file's, and one whose sizes do not match the file is read through its corrected header (the
// framework's reader takes its 64-bit sizes without a bound).
TEST (AudioFileHelpersTest, AnRf64FileIsCheckedAsARiffFileIs)
{
    orvtest::TemporaryFolder folder;
    const auto file = fileIn (folder, "long.wav");
    const auto sound = fileIn (folder, "sound.wav");

    juce::MemoryOutputStream frames;

    for (int i = 0; i < 512; ++i)
        frames.writeShort ((short) (i * 37 - 9000));

    const auto audio = frames.getMemoryBlock();
    const auto riff = orvtest::rawWav (2, 48000, audio, (juce::uint32) audio.getSize());
    writeBytes (sound, riff);
    const auto expected = orvtest::readAll (sound);
    auto noDs64 = asRf64 (riff, (juce::int64) audio.getSize());
    // Bytes 12 to 15 hold the name "ds64". With another name there, the chunk is passed over and
    // the 64-bit sizes are not found.
    std::memcpy (static_cast<char*> (noDs64.getData()) + 12, "JUNK", 4);

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* refusal; // empty: read as the RIFF file reads
        bool needsRepair;
    } cases[] = {
        { "sizes that match", asRf64 (riff, (juce::int64) audio.getSize()), "", false },
        { "an audio size past the end", asRf64 (riff, (juce::int64) 1 << 40), "", true },
        { "no audio size", asRf64 (riff, 0), "", true },
        { "65,535 channels",
          asRf64 (orvtest::hostileWavBytes ({ "", 1, 65535, 44100, 65534, 16, 65534 }), 65534),
          "65535 channels, which is not supported",
          false },
        { "a frame of 8,192 bytes",
          asRf64 (orvtest::hostileWavBytes ({ "", 1, 256, 44100, 8192, 256, 65536 }), 65536),
          "which is not supported",
          false },
        { "no \"ds64\" chunk", noDs64, "no readable \"fmt \" and \"data\" chunks", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The two formats made to be refused come with audio sizes that match their bytes, so the
        // format itself is the cause. In one of them 256 channels of 256 bits give the frame of
        // 256 * 32 = 8,192 bytes.
        writeBytes (file, c.bytes);
        juce::String why;
        const auto reader = openCheckedReader (sharedAudioFormatManager(), file, &why);

        // A refusal must look alike from all sides: the checked open, the separate query for the
        // reason and the mapped open.
        if (std::strlen (c.refusal) > 0)
        {
            EXPECT_EQ (reader, nullptr);
            EXPECT_TRUE (why.contains (c.refusal)) << why;
            EXPECT_TRUE (unsupportedAudioReason (file).contains (c.refusal));
            EXPECT_EQ (openCheckedMappedWavReader (file), nullptr);
            continue;
        }

        ASSERT_NE (reader, nullptr) << why;
        EXPECT_TRUE (sameSamples (readEveryFrame (*reader), expected));
        EXPECT_EQ (inspectWavHeader (file).needsRepair(), c.needsRepair);
        // The mapped reader opens only where the header needs no correction, though the ordinary
        // open reads the damaged files too.
        EXPECT_EQ (openCheckedMappedWavReader (file) != nullptr, ! c.needsRepair);
        EXPECT_EQ (readAudioFileInfo (file).lengthInSamples, 256);
    }
}

TEST (AudioFileHelpersTest, ARepairedReaderReadsTheOriginalAsItsRepairedCopyWouldAndWritesNothing)
{
    orvtest::TemporaryFolder folder;
    const auto file = fileIn (folder, "damaged.wav");
    const auto copy = fileIn (folder, "repaired.wav");
    const auto counted = orvtest::processWritesAreCounted();

    // 2,000 distinct 16-bit stereo frames: every frame tells where it was read from.
    juce::MemoryOutputStream frames;

    for (int i = 0; i < 4000; ++i)
        frames.writeShort ((short) (i * 7 - 14000));

    const auto audio = frames.getMemoryBlock();
    // The 3-byte "LIST" chunk is odd and "JUNK" follows it at once, so here the audio size is
    // right and only the missing pad byte calls for repair.
    auto oddChunkThenJunk = orvtest::chunk ("LIST", orvtest::bytesOf ({ 'a', 'b', 'c' }));
    oddChunkThenJunk.append ("JUNK\0\0\0\0", 8);

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The frames expected after correction. In the case of the half frame, 7998 bytes hold
        // 1999 frames of 4 bytes with 2 bytes left over.
        juce::int64 frames;
    } cases[] = {
        { "a recording still being written (size 0)", orvtest::rawWav (2, 48000, audio, 0), 2000 },
        { "size 0xFFFFFFFF", orvtest::rawWav (2, 48000, audio, 0xFFFFFFFFu), 2000 },
        { "size past the end", orvtest::rawWav (2, 48000, audio, 1u << 24), 2000 },
        { "a half frame at the end",
          orvtest::rawWav (2, 48000, juce::MemoryBlock (audio.getData(), audio.getSize() - 2), 7998),
          1999 },
        { "an odd chunk after the data without its pad byte",
          orvtest::rawWav (2, 48000, audio, (juce::uint32) audio.getSize(), oddChunkThenJunk),
          2000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeBytes (file, c.bytes);
        ASSERT_TRUE (inspectWavHeader (file).needsRepair());
        // The repaired copy is the yardstick: the reader over the original has to give the same
        // samples without such a file.
        ASSERT_TRUE (repairWavHeader (file, copy));
        const auto expected = orvtest::readAll (copy);

        // The counter is read after the copy has been written, so the difference covers only the
        // opening and the reading below.
        const auto writtenBefore = orvtest::bytesWrittenByThisProcess();
        const auto reader = openRepairedWavReader (file);
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, c.frames);
        ASSERT_EQ (reader->numChannels, 2u);
        juce::AudioBuffer<float> read (2, (int) c.frames);
        ASSERT_TRUE (reader->read (&read, 0, (int) c.frames, 0, true, true));

        const auto written = orvtest::bytesWrittenByThisProcess() - writtenBefore;

        if (counted)
        {
            EXPECT_EQ (written, 0);
        }

        ASSERT_EQ (expected.getNumSamples(), (int) c.frames);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < (int) c.frames; ++i)
                ASSERT_EQ (read.getSample (channel, i), expected.getSample (channel, i))
                    << channel << " " << i;

        // Reading past the corrected end never reaches bytes after the audio.
        juce::AudioBuffer<float> past (2, 16);
        // A new buffer's contents are not defined, so silence in it means that the read itself
        // filled in zeros. Where a chunk follows the audio, its bytes would turn up here as
        // samples if the corrected length were ignored.
        reader->read (&past, 0, 16, c.frames, true, true);
        EXPECT_EQ (past.getMagnitude (0, 16), 0.0f);
    }

    writeBytes (file, orvtest::rawWav (2, 48000, audio, (juce::uint32) audio.getSize()));
    EXPECT_NE (openRepairedWavReader (file), nullptr) << "a sound file reads as itself";
    EXPECT_EQ (openRepairedWavReader (fileIn (folder, "missing.wav")), nullptr);

    // The skip stands at the end so that the samples are compared on such a system too.
    if (! orvtest::processWritesAreCounted())
        GTEST_SKIP()
            << "this system does not count the bytes a process writes; only the samples were checked";
}

TEST (AudioFileHelpersTest, TheFormatsTheProductWritesAndReadsAreSupported)
{
    orvtest::TemporaryFolder folder;
    const auto file = fileIn (folder, "plain.wav");

    const struct
    {
        double rate;
        int channels, bits;
    } cases[] = { { 44100, 1, 16 }, { 48000, 2, 24 }, { 96000, 2, 32 }, { 384000, 1, 16 }, { 8000, 8, 16 } };

    for (const auto& c : cases)
    {
        // One frame at half level among silence gives a known peak at a known place, in the
        // ordinary formats as well as at 384 kHz and with eight channels.
        orvtest::writeWav (
            file, c.rate, c.channels, c.bits, 4800, [] (int, int i) { return i == 100 ? 0.5f : 0.0f; });
        EXPECT_EQ (unsupportedAudioReason (file), juce::String())
            << c.rate << " " << c.channels << " " << c.bits;
        // The tolerance leaves room for rounding to whole steps, which at 16 bits are about
        // 0.00003 wide.
        EXPECT_NEAR (audioFilePeak (file), 0.5f, 1e-3f) << c.rate << " " << c.channels << " " << c.bits;
        EXPECT_TRUE (audioFilesIdentical (file, file));
    }

    // A missing file gets a reason too, so an empty text means both that the file is there and
    // that its format is supported.
    EXPECT_TRUE (unsupportedAudioReason (fileIn (folder, "missing.wav")).isNotEmpty());
}
