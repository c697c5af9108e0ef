/*
 * Writes small files with WavWriter and checks them in two ways: through the engine's own readers,
 * and by looking at raw bytes at fixed offsets of the 44-byte header and the samples after it. The
 * order is open, one or more writes, then finalise; the sizes in the header can be relied on only
 * after finalise or the destructor has run. The raw checks matter because a reader and a writer
 * sharing one mistake would still agree with each other.
 */
#include "TestWav.h"

#include "align/engine/EngineFailure.h"
#include "align/engine/WavWriter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>
#include <limits>

namespace engine = orvantide::align::engine;

namespace
{
// Fills only the four fields that describe the encoding. The frame count is left at its default,
// as the writer counts what it is given.
engine::WavInfo
format (std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, std::uint32_t rate = 48000)
{
    engine::WavInfo f;
    f.formatTag = tag;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.sampleRate = rate;
    return f;
}

// Reads four little-endian bytes. The cast to unsigned char comes first because a plain char may
// be signed: 0xF0 would turn into 0xFFFFFFF0 and spoil the higher bytes. Nothing checks the range,
// so `at + 3` must lie inside the string.
std::uint32_t u32At (const std::string& b, std::size_t at)
{
    return (std::uint32_t) (unsigned char) b[at] | ((std::uint32_t) (unsigned char) b[at + 1] << 8)
           | ((std::uint32_t) (unsigned char) b[at + 2] << 16)
           | ((std::uint32_t) (unsigned char) b[at + 3] << 24);
}

// Joins 1 to 8 little-endian bytes, then moves the sample's sign bit to bit 63 and back down to
// extend it. For three bytes 00 00 80, raw is 0x800000 and the shift is 40, which gives -8388608.
// Zero bytes would mean a shift by 64, which is undefined.
std::int64_t signedSampleAt (const std::string& b, std::size_t at, int bytes)
{
    std::uint64_t raw = 0;
    for (int i = 0; i < bytes; ++i)
        raw |= (std::uint64_t) (unsigned char) b[at + (std::size_t) i] << (8 * i);
    const int shift = 64 - 8 * bytes;
    return (std::int64_t) (raw << shift) >> shift;
}
} // namespace

TEST (WavWriter, RoundTripsEveryFormatThroughTheSourceReader)
{
    orvtest::TemporaryFolder folder;
    const std::vector<std::vector<float>> blocks = { { 0.0f, 0.25f, -0.5f, 0.999f },
                                                     { -0.125f, 0.5f, 0.75f, -1.0f } };

    struct Case
    {
        std::uint16_t tag, bits;
        float tolerance;
    };
    // The tolerance is one quantisation step for 16 and 24 bits. Float output must come back
    // without any change.
    for (const Case c : { Case{ 1, 16, 1.0f / 32768 },
                          Case{ 1, 24, 1.0f / 8388608 },
                          Case{ 1, 32, 1e-7f },
                          Case{ 3, 32, 0.0f },
                          Case{ 3, 64, 0.0f } })
    {
        // With one channel the writer still gets both blocks and must use only the first, so
        // surplus blocks are allowed.
        for (std::uint16_t channels : { 1, 2 })
        {
            const std::string path = folder.path() + "/out.wav";
            std::filesystem::remove (path); // the writer only ever creates a new file
            engine::WavWriter writer;
            writer.open (path, format (c.tag, channels, c.bits, 44100));
            // The second write starts again at the head of the same blocks, so the file holds
            // their frames 0, 1, 2, 0. The fourth value of a block is never written, which shows
            // that the count passed in decides, not the block's length.
            writer.write (blocks, 3);
            writer.write (blocks, 1);
            writer.finalise();
            EXPECT_EQ (writer.framesWritten(), 4);

            const auto read = engine::read_wav (path);
            ASSERT_EQ (read.frames, 4);
            EXPECT_EQ (read.formatTag, c.tag);
            EXPECT_EQ (read.bitsPerSample, c.bits);
            EXPECT_EQ (read.channels, channels);
            EXPECT_EQ (read.sampleRate, 44100u);
            for (int ch = 0; ch < channels; ++ch)
            {
                const std::vector<float> expected = { blocks[(std::size_t) ch][0],
                                                      blocks[(std::size_t) ch][1],
                                                      blocks[(std::size_t) ch][2],
                                                      blocks[(std::size_t) ch][0] };
                for (int f = 0; f < 4; ++f)
                    EXPECT_NEAR (read.samples[(std::size_t) ch][(std::size_t) f],
                                 expected[(std::size_t) f],
                                 c.tolerance)
                        << "tag " << c.tag << " bits " << c.bits << " channel " << ch << " frame " << f;
            }
        }
    }
}

TEST (WavWriter, OddDataSizeGetsOnePadByteAndKeepsItsSize)
{
    orvtest::TemporaryFolder folder;
    const std::string path = folder.path() + "/odd.wav";
    engine::WavWriter writer;
    writer.open (path, format (1, 1, 24));
    writer.write ({ { 0.1f, 0.2f, 0.3f } }, 3);
    writer.finalise();

    const auto bytes = orvtest::readBytes (path);
    // Three frames of 3 bytes are 9, an odd size, so one zero byte follows and the file has 54
    // bytes. The data size at offset 40 still says 9.
    ASSERT_EQ (bytes.size(), 44u + 9u + 1u);
    EXPECT_EQ (u32At (bytes, 40), 9u);
    EXPECT_EQ (u32At (bytes, 4), 36u + 9u);
    EXPECT_EQ (bytes.back(), '\0');
    EXPECT_EQ (engine::read_wav_info (path).frames, 3);
}

TEST (WavWriter, PcmFullScaleIsClampedAndNonFiniteIsZero)
{
    orvtest::TemporaryFolder folder;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        int bits;
        std::int64_t highest, lowest;
    };
    for (const Case c : { Case{ 16, 32767, -32768 },
                          Case{ 24, 8388607, -8388608 },
                          Case{ 32, 2147483647ll, -2147483648ll } })
    {
        const std::string path = folder.path() + "/pcm.wav";
        std::filesystem::remove (path); // the writer only ever creates a new file
        engine::WavWriter writer;
        writer.open (path, format (1, 1, (std::uint16_t) c.bits));
        // +1.0 scales to 32768 in 16 bits, one more than fits, and is clamped to 32767. Infinity
        // is not clamped like 3.0 but becomes 0, as NaN does. 0.5 gives (32767 + 1) / 2 = 16384.
        writer.write ({ { 1.0f, -1.0f, 3.0f, nan, inf, 0.5f } }, 6);
        writer.finalise();

        const auto bytes = orvtest::readBytes (path);
        const int width = c.bits / 8;
        const auto at = [&] (int frame)
        { return signedSampleAt (bytes, 44 + (std::size_t) (frame * width), width); };
        EXPECT_EQ (at (0), c.highest) << c.bits;
        EXPECT_EQ (at (1), c.lowest) << c.bits;
        EXPECT_EQ (at (2), c.highest) << c.bits;
        EXPECT_EQ (at (3), 0) << c.bits;
        EXPECT_EQ (at (4), 0) << c.bits;
        EXPECT_EQ (at (5), (c.highest + 1) / 2) << c.bits;
    }
}

TEST (WavWriter, ExtensibleFloatInputIsWrittenWithAPlainFmtChunk)
{
    orvtest::TemporaryFolder folder;
    const std::string in = folder.path() + "/ext.wav";
    orvtest::WavBytes()
        .extensibleFmt (3, 2, 48000, 32)
        .data (orvtest::float32 ({ 0.5f, -0.5f }))
        .writeTo (in);

    const auto source = engine::read_wav (in);
    ASSERT_EQ (source.formatTag, 3);

    const std::string out = folder.path() + "/out.wav";
    engine::WavWriter writer;
    writer.open (out, source);
    writer.write (source.samples, source.frames);
    writer.finalise();

    const auto bytes = orvtest::readBytes (out);
    ASSERT_EQ (bytes.size(), 44u + 8u);
    // A fmt size of 16 shows the plain form, although the input used the extensible one. Offsets
    // 20 and 22 are the low bytes of the tag and the channel count.
    EXPECT_EQ (u32At (bytes, 16), 16u);
    EXPECT_EQ (bytes[20], 3);
    EXPECT_EQ (bytes[22], 2);
}

TEST (WavWriter, DestructorFinalisesAnUnfinishedFile)
{
    orvtest::TemporaryFolder folder;
    const std::string path = folder.path() + "/unfinished.wav";
    {
        engine::WavWriter writer;
        writer.open (path, format (1, 1, 16));
        writer.write ({ { 0.5f, 0.5f } }, 2);
    }
    // The writer is gone once the block above ends. Finding two frames means that its destructor
    // completed the header.
    EXPECT_EQ (engine::read_wav_info (path).frames, 2);
}

TEST (WavWriter, FailuresCarryCodeSevenAndThePath)
{
    const std::string path = "/nonexistent-folder/out.wav";
    engine::WavWriter writer;
    try
    {
        writer.open (path, format (1, 1, 16));
        FAIL() << "opened";
    }
    catch (const engine::Fail& f)
    {
        EXPECT_EQ (f.code, 7);
        EXPECT_EQ (f.message, "cannot create output file " + path);
    }

    // The writer is declared after the folder, so it is destroyed and lets go of its file first.
    orvtest::TemporaryFolder folder;
    engine::WavWriter shortBlocks;
    shortBlocks.open (folder.path() + "/short.wav", format (1, 2, 16));
    try
    {
        // Too few blocks is a failure, whereas too many is not: there would be nothing to put in
        // the right channel.
        shortBlocks.write ({ { 0.1f, 0.2f } }, 2); // one channel block for a stereo file
        FAIL() << "wrote";
    }
    catch (const engine::Fail& f)
    {
        EXPECT_EQ (f.code, 7);
        EXPECT_EQ (f.message, "write failed on " + folder.path() + "/short.wav");
    }
}
