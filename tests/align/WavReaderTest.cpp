/*
 * Feeds hand-made WAV bytes to read_wav_info, read_wav and read_mono_wav, then checks either the
 * decoded values or the code and text of the refusal. The first two are held to one shared table
 * of refusals, whose messages start with the path. The mono reader has its own codes and messages,
 * and is stricter when a data chunk claims more bytes than the file holds. Table rows go through
 * expectRefusal, which records a mismatch and carries on. Tests on disk write into a
 * TemporaryFolder and often reuse one path, so each read has to follow its own write.
 */
#include "TestWav.h"

#include "align/engine/EngineFailure.h"
#include "align/engine/EngineFile.h"
#include "align/engine/WavReader.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace engine = orvantide::align::engine;
using orvtest::WavBytes;

namespace
{
// One input and the failure it must cause. Code and message are both compared in full, so
// rewording a reader's message means changing these tables as well.
struct Refusal
{
    const char* name;
    std::string bytes;
    std::int32_t code;
    std::string message;
};

// Gives bare sample data without a chunk header: two bytes per sample, all of value 1000. In the
// three-channel rows, monoPcm16 (6) is 12 bytes, or two frames of 6 bytes.
std::string monoPcm16 (int frames)
{
    return orvtest::pcm16 (std::vector<std::int16_t> ((std::size_t) frames, 1000));
}

// Only engine::Fail is caught. Another exception type leaves the helper and ends the test, while a
// normal return or a wrong code is recorded without stopping, so later rows still run.
template <typename Read>
void expectRefusal (Read read, const std::string& path, const Refusal& r)
{
    try
    {
        read (path);
        ADD_FAILURE() << r.name << ": no failure";
    }
    catch (const engine::Fail& f)
    {
        EXPECT_EQ (f.code, r.code) << r.name;
        EXPECT_EQ (f.message, r.message) << r.name;
    }
}
} // namespace

TEST (WavReader, HeaderReaderRefusesDamagedAndUnsupportedFiles)
{
    orvtest::TemporaryFolder folder;
    const std::string path = folder.path() + "/in.wav";
    // The length is passed because the text contains zero bytes; without it the string would stop
    // after \x04. The size field of 4 covers just the word WAVE, so the RIFF header is complete
    // and no chunk follows.
    const std::string tiny = std::string ("RIFF\x04\x00\x00\x00WAVE", 12);

    // Code 4 stands for broken structure, 5 for an encoding, bit depth or rate that is not
    // accepted, and 6 for three channels or no frames. The rate of 4000000000 does not fit a
    // signed 32-bit integer, where it would print as -294967296, so the message also proves that
    // the rate stays unsigned.
    const std::vector<Refusal> cases = {
        { "not riff", "RIFX----WAVEfmt ", 4, path + ": not a RIFF/WAVE file" },
        { "only the riff header", tiny, 4, path + ": missing fmt or data chunk" },
        { "fmt below 16 bytes",
          WavBytes().chunk ("fmt ", std::string (14, '\0')).data (monoPcm16 (4)).bytes(),
          4,
          path + ": truncated fmt chunk" },
        { "fmt size beyond the file",
          WavBytes().chunk ("fmt ", std::string (16, '\0'), 0x7FFFFFF0).bytes(),
          4,
          path + ": truncated fmt chunk" },
        { "extensible fmt of 16 bytes",
          []
          {
              // Two bytes of tag and 14 of filler make 16, which is enough for a plain fmt chunk.
              // The row therefore passes the 16-byte minimum and must be stopped by the separate
              // length rule for the extensible tag 0xFFFE.
              std::string body;
              orvtest::appendLe (body, 0xFFFE, 2);
              body += std::string (14, '\x01');
              return WavBytes().chunk ("fmt ", body).data (monoPcm16 (4)).bytes();
          }(),
          4,
          path + ": truncated extensible fmt chunk" },
        { "adpcm",
          WavBytes().fmt (2, 1, 48000, 16).data (monoPcm16 (4)).bytes(),
          5,
          path + ": unsupported WAV encoding" },
        { "no data chunk",
          WavBytes().fmt (1, 1, 48000, 16).bytes(),
          4,
          path + ": missing fmt or data chunk" },
        { "three channels",
          WavBytes().fmt (1, 3, 48000, 16).data (monoPcm16 (6)).bytes(),
          6,
          path + ": the POC accepts mono or stereo only" },
        { "8-bit pcm",
          WavBytes().fmt (1, 1, 48000, 8).data (std::string (8, '\x80')).bytes(),
          5,
          path + ": unsupported bit depth" },
        { "16-bit float",
          WavBytes().fmt (3, 1, 48000, 16).data (monoPcm16 (4)).bytes(),
          5,
          path + ": unsupported bit depth" },
        { "rate 0",
          WavBytes().fmt (1, 1, 0, 16).data (monoPcm16 (4)).bytes(),
          5,
          path + ": unsupported sample rate 0 Hz (accepted: 8000 to 384000 Hz)" },
        { "rate 7999",
          WavBytes().fmt (1, 1, 7999, 16).data (monoPcm16 (4)).bytes(),
          5,
          path + ": unsupported sample rate 7999 Hz (accepted: 8000 to 384000 Hz)" },
        { "absurd rate",
          WavBytes().fmt (1, 1, 4000000000u, 16).data (monoPcm16 (4)).bytes(),
          5,
          path + ": unsupported sample rate 4000000000 Hz (accepted: 8000 to 384000 Hz)" },
        { "empty data",
          WavBytes().fmt (1, 1, 48000, 16).data ("").bytes(),
          6,
          path + ": contains no audio frames" },
    };

    for (const auto& r : cases)
    {
        // Both readers get the same bytes and must refuse alike, so for these inputs probing with
        // read_wav_info gives the answer that read_wav would give.
        orvtest::WavBytes::writeRaw (path, r.bytes);
        expectRefusal ([] (const std::string& p) { engine::read_wav_info (p); }, path, r);
        expectRefusal ([] (const std::string& p) { engine::read_wav (p); }, path, r);
    }
}

TEST (WavReader, AnalysisReaderRefusesDamagedAndUnsupportedFiles)
{
    orvtest::TemporaryFolder folder;
    const std::string path = folder.path() + "/take.wav";

    // The NaN sits between two ordinary values, so looking at only the first or the last sample
    // would miss it.
    std::string nanData = orvtest::float32 ({ 0.1f, std::numeric_limits<float>::quiet_NaN(), 0.2f });
    std::string hugeDouble;
    orvtest::appendLe (
        hugeDouble, 0x7FE0000000000000ull, 8); // about 9e307: finite, but not as a 32-bit float

    // The same fault can carry another code here than in the header reader: a file that is not
    // RIFF/WAVE gives 5 instead of 4, and a rate of 0 gives 6 instead of 5. The row that claims
    // 4000 data bytes but holds 8 is refused, where read_wav would take the frames that are
    // present.
    const std::vector<Refusal> cases = {
        { "eight bytes", "RIFF\0\0\0\0", 4, "file is too short to be a WAV" },
        { "not riff", std::string ("RIFF\x04\x00\x00\x00WAVX", 12), 5, "not a RIFF/WAVE file" },
        { "no fmt", WavBytes().data (monoPcm16 (4)).bytes(), 5, "no fmt chunk" },
        { "no data", WavBytes().fmt (1, 1, 48000, 16).bytes(), 5, "no data chunk" },
        { "adpcm",
          WavBytes().fmt (2, 1, 48000, 16).data (monoPcm16 (4)).bytes(),
          5,
          "unsupported WAV encoding (only PCM and IEEE float)" },
        { "three channels",
          WavBytes().fmt (1, 3, 48000, 16).data (monoPcm16 (6)).bytes(),
          6,
          "only mono and stereo are supported" },
        { "rate 0", WavBytes().fmt (1, 1, 0, 16).data (monoPcm16 (4)).bytes(), 6, "sample rate is zero" },
        { "rate 1000",
          WavBytes().fmt (1, 1, 1000, 16).data (monoPcm16 (4)).bytes(),
          5,
          "unsupported sample rate 1000 Hz (accepted: 8000 to 384000 Hz)" },
        { "4-bit", WavBytes().fmt (1, 1, 48000, 4).data (monoPcm16 (4)).bytes(), 5, "unsupported bit depth" },
        { "empty data", WavBytes().fmt (1, 1, 48000, 16).data ("").bytes(), 6, "zero-length audio" },
        { "12-bit pcm",
          WavBytes().fmt (1, 1, 48000, 12).data (monoPcm16 (4)).bytes(),
          5,
          "unsupported PCM bit depth" },
        { "16-bit float",
          WavBytes().fmt (3, 1, 48000, 16).data (monoPcm16 (4)).bytes(),
          5,
          "unsupported float bit depth" },
        { "data past the end",
          WavBytes().fmt (1, 1, 48000, 16).data (monoPcm16 (4), 4000).bytes(),
          4,
          "truncated data chunk" },
        { "data claims 4 GiB",
          WavBytes().fmt (1, 1, 48000, 16).data (monoPcm16 (4), 0xFFFFFFF0).bytes(),
          4,
          "truncated data chunk" },
        { "fmt cut short",
          WavBytes().chunk ("fmt ", std::string (10, '\0'), 40).bytes(),
          4,
          "truncated fmt chunk" },
        { "nan sample",
          WavBytes().fmt (3, 1, 48000, 32).data (nanData).bytes(),
          6,
          "input contains non-finite samples" },
        { "double beyond float range",
          WavBytes().fmt (3, 1, 48000, 64).data (hugeDouble).bytes(),
          6,
          "input contains non-finite samples" },
    };

    for (const auto& r : cases)
    {
        orvtest::WavBytes::writeRaw (path, r.bytes);
        expectRefusal ([] (const std::string& p) { engine::read_mono_wav (p); }, path, r);
    }
}

TEST (WavReader, MissingFilesNameThePathOrTheFileName)
{
    const std::string path = "/nonexistent-folder/take one.wav";
    expectRefusal ([] (const std::string& p) { engine::read_wav_info (p); },
                   path,
                   { "info", "", 3, "cannot open " + path });
    expectRefusal ([] (const std::string& p) { engine::read_wav (p); },
                   path,
                   { "source", "", 3, "cannot open " + path });
    // The mono reader reports only the part after the last slash, while the other two print the
    // whole path.
    expectRefusal ([] (const std::string& p) { engine::read_mono_wav (p); },
                   path,
                   { "mono", "", 3, "input missing or not readable: take one.wav" });
}

TEST (WavReader, ReadsEveryAcceptedEncoding)
{
    orvtest::TemporaryFolder folder;
    const std::string path = folder.path() + "/in.wav";

    // Stereo 16-bit: left 16384 (0.5), right -32768 (-1.0).
    WavBytes().fmt (1, 2, 44100, 16).data (orvtest::pcm16 ({ 16384, -32768, -16384, 32767 })).writeTo (path);
    auto source = engine::read_wav (path);
    ASSERT_EQ (source.frames, 2);
    EXPECT_EQ (source.channels, 2);
    EXPECT_EQ (source.sampleRate, 44100u);
    // Samples are indexed by channel, then by frame. The interleaved input becomes { 0.5, -0.5 }
    // on the left and { -1.0, 0.99997 } on the right, since 16-bit values are divided by 32768.
    EXPECT_FLOAT_EQ (source.samples[0][0], 0.5f);
    EXPECT_FLOAT_EQ (source.samples[1][0], -1.0f);
    EXPECT_FLOAT_EQ (source.samples[0][1], -0.5f);
    EXPECT_FLOAT_EQ (source.samples[1][1], 32767.0f / 32768.0f);
    auto mono = engine::read_mono_wav (path);
    EXPECT_EQ (mono.encoding, "pcm");
    // Mixing down takes the mean of the two channels, (0.5 - 1.0) / 2 = -0.25, not their sum.
    EXPECT_FLOAT_EQ (mono.samples[0], -0.25f);

    // 24-bit: sign extension of 0x800000 and 0x7FFFFF.
    std::string pcm24 = std::string ("\x00\x00\x80\xFF\xFF\x7F\x00\x00\x40", 9);
    // Nine bytes make three little-endian samples. 00 00 80 is -8388608 / 8388608 = -1.0, and
    // would come out as +1.0 without sign extension; 00 00 40 is 4194304, or 0.5.
    WavBytes().fmt (1, 1, 48000, 24).data (pcm24).writeTo (path);
    source = engine::read_wav (path);
    ASSERT_EQ (source.frames, 3);
    EXPECT_FLOAT_EQ (source.samples[0][0], -1.0f);
    EXPECT_FLOAT_EQ (source.samples[0][1], 8388607.0f / 8388608.0f);
    EXPECT_FLOAT_EQ (source.samples[0][2], 0.5f);
    EXPECT_EQ (engine::read_mono_wav (path).samples, source.samples[0]); // mono 24-bit, exactly

    WavBytes().fmt (1, 1, 48000, 16).data (orvtest::pcm16 ({ -32768, 32767, 1, -1 })).writeTo (path);
    // Exact equality works because a 16-bit value divided by 32768 fits a float without rounding.
    EXPECT_EQ (engine::read_mono_wav (path).samples,
               (std::vector<float>{ -1.0f, 32767.0f / 32768.0f, 1.0f / 32768.0f, -1.0f / 32768.0f }));

    // 32-bit PCM and 64-bit float.
    std::string pcm32;
    orvtest::appendLe (pcm32, 0x80000000u, 4);
    orvtest::appendLe (pcm32, 0x40000000u, 4);
    WavBytes().fmt (1, 1, 48000, 32).data (pcm32).writeTo (path);
    source = engine::read_wav (path);
    EXPECT_FLOAT_EQ (source.samples[0][0], -1.0f);
    EXPECT_FLOAT_EQ (source.samples[0][1], 0.5f);

    std::string f64;
    const double values[] = { 0.25, -0.75 };
    // Copies the doubles in the host's byte order, which matches the WAV layout on a little-endian
    // machine only.
    f64.append (reinterpret_cast<const char*> (values), sizeof (values));
    WavBytes().fmt (3, 1, 48000, 64).data (f64).writeTo (path);
    mono = engine::read_mono_wav (path);
    EXPECT_EQ (mono.encoding, "ieee_float");
    EXPECT_EQ (mono.bitsPerSample, 64);
    EXPECT_FLOAT_EQ (mono.samples[1], -0.75f);

    // 8-bit PCM passes the analysis reader only.
    WavBytes().fmt (1, 1, 48000, 8).data (std::string ("\x80\xC0\x00", 3)).writeTo (path);
    // 8-bit samples are unsigned with silence at 128: 0xC0 gives (192 - 128) / 128 = 0.5, and 0x00
    // gives -1.0.
    mono = engine::read_mono_wav (path);
    ASSERT_EQ (mono.frames, 3);
    EXPECT_FLOAT_EQ (mono.samples[1], 0.5f);
    EXPECT_FLOAT_EQ (mono.samples[2], -1.0f);
}

TEST (WavReader, SkipsOtherChunksPadBytesAndUsesTheLastDataChunk)
{
    orvtest::TemporaryFolder folder;
    const std::string path = folder.path() + "/in.wav";
    // The 5-byte cue chunk is odd as well, so mishandling the pad byte in either place would
    // misplace the next chunk header. The 9.0 in the first data chunk would show at once if that
    // chunk were used.
    WavBytes()
        .chunk ("LIST", std::string ("INFOabc", 7)) // odd size: followed by a pad byte
        .extensibleFmt (3, 1, 22050, 32)
        .data (orvtest::float32 ({ 9.0f }))
        .chunk ("cue ", std::string (5, 'x'))
        .data (orvtest::float32 ({ 0.5f, -0.25f }))
        .writeTo (path);

    const auto info = engine::read_wav_info (path);
    // The tag reported is the encoding named inside the extensible chunk, so callers see 3 and
    // need no case for 0xFFFE.
    EXPECT_EQ (info.formatTag, 3);
    EXPECT_EQ (info.sampleRate, 22050u);
    EXPECT_EQ (info.frames, 2);

    const auto mono = engine::read_mono_wav (path);
    ASSERT_EQ (mono.frames, 2);
    EXPECT_EQ (mono.encoding, "ieee_float");
    EXPECT_FLOAT_EQ (mono.samples[0], 0.5f);
}

TEST (WavReader, HeaderCountsOnlyTheFramesPresentWhenDataRunsPastTheEnd)
{
    orvtest::TemporaryFolder folder;
    const std::string path = folder.path() + "/in.wav";
    // The size field claims almost 4 GiB; memory is allocated only for what the file holds.
    WavBytes().fmt (1, 2, 48000, 16).data (orvtest::pcm16 ({ 1, 2, 3, 4, 5 }), 0xFFFFFFF0).writeTo (path);

    const auto info = engine::read_wav_info (path);
    EXPECT_EQ (info.frames, 2); // 10 bytes of 4-byte frames
    // The fifth value has no right-hand partner and is dropped, which leaves two channels of two
    // frames.
    const auto source = engine::read_wav (path);
    ASSERT_EQ (source.samples.size(), 2u);
    EXPECT_EQ (source.samples[0].size(), 2u);
}

TEST (WavReader, ReadsPathsWithNonAsciiNames)
{
    orvtest::TemporaryFolder folder;
    const std::string path =
        folder.path() + "/Dub \xE2\x80\x93 caf\xC3\xA9 \xE6\xAD\x8C.wav"; // "Dub – café 歌.wav"
    orvtest::WavBytes::writeRaw (path, WavBytes().fmt (1, 1, 48000, 16).data (monoPcm16 (5)).bytes());

    EXPECT_EQ (engine::read_wav_info (path).frames, 5);
    EXPECT_EQ (engine::read_mono_wav (path).frames, 5);
    EXPECT_EQ (engine::base_name (path), "Dub \xE2\x80\x93 caf\xC3\xA9 \xE6\xAD\x8C.wav");
    engine::remove_file (path);
    EXPECT_THROW (engine::read_wav_info (path), engine::Fail);
    engine::remove_file (path); // removing a missing file is not an error
}

TEST (WavReader, HeaderReaderWorksOnAnyStream)
{
    std::istringstream in (
        WavBytes().fmt (1, 1, 16000, 16).chunk ("junk", "12").data (monoPcm16 (7)).bytes());
    // An impossible offset to start from, so a reader that never sets it cannot pass.
    std::int64_t dataStart = -1;
    const auto info = engine::read_wav_header (in, "memory", dataStart);
    EXPECT_EQ (info.frames, 7);
    // 12 bytes of RIFF header, 24 of fmt chunk (8 + 16), 10 of junk chunk (8 + 2) and 8 of data
    // chunk header put the first sample at byte 54.
    EXPECT_EQ (dataStart, 12 + 24 + 10 + 8);
}

TEST (WavReader, LongReadsCallTheCheckpointOncePerBuffer)
{
    orvtest::TemporaryFolder folder;
    const std::string path = folder.path() + "/long.wav";
    const int frames = 600000; // 1.2 MB of 16-bit mono: two buffers
    WavBytes().fmt (1, 1, 48000, 16).data (monoPcm16 (frames)).writeTo (path);

    int calls = 0;
    // The scope receives this function's address, so the function is declared outside the block
    // and outlives it.
    const std::function<void()> counting = [&calls] { ++calls; };
    {
        engine::ScopedCheckpoint scope (&counting);
        engine::read_wav (path);
        EXPECT_EQ (calls, 2);
        calls = 0;
        engine::read_mono_wav (path);
        EXPECT_EQ (calls, 2);
    }
    // Leaving the block must clear the checkpoint, or a later read could call through a pointer to
    // a function that is gone.
    EXPECT_EQ (engine::currentCheckpoint(), nullptr);

    // What the checkpoint throws must come out of both readers unchanged, not turned into
    // engine::Fail, since that is how a long read is stopped.
    const std::function<void()> stop = [] { throw engine::contract_detail::Stopped (8); };
    engine::ScopedCheckpoint scope (&stop);
    EXPECT_THROW (engine::read_wav (path), engine::contract_detail::Stopped);
    EXPECT_THROW (engine::read_mono_wav (path), engine::contract_detail::Stopped);
}
