/*
 * Reads a mono or stereo WAV file as a single float channel, in blocks. The constructor walks the
 * chunks, refuses formats the decoders cannot handle and records where the samples start and how
 * many bytes a frame takes. read() depends on those values: it seeks to the samples once, then
 * each call continues where the previous one stopped. Mono 16- and 24-bit PCM takes a direct route
 * to floats, while other formats are averaged as doubles. Unusable input ends in a Fail with a
 * code from 3 to 6.
 */
#include "align/engine/MonoWavReader.h"

#include "align/engine/EngineFailure.h"
#include "align/engine/WavBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvantide::align::engine
{
namespace
{
    using namespace wav_bytes;

    /** Decodes frames of one format into their channel means: the samples of a frame are added
        as doubles and halved for stereo (exactly the sum divided by the channel count), then
        stored as a float. Float encodings are checked for values that are not finite (a 64-bit
        float beyond the 32-bit range would become infinite once stored). */
    template <int channels, typename SampleFn>
    void averageChannels (const unsigned char* p,
                          std::int64_t frames,
                          int bytesPerSample,
                          bool checkFinite,
                          float* out,
                          SampleFn toDouble)
    {
        static_assert (channels == 1 || channels == 2);
        for (std::int64_t f = 0; f < frames; ++f)
        {
            double sum = toDouble (p);
            p += bytesPerSample;
            if constexpr (channels == 2)
            {
                // For example, left 0.5 and right 0.25 give 0.75 * 0.5 = 0.375.
                sum = (sum + toDouble (p)) * 0.5;
                p += bytesPerSample;
            }
            const float mean = (float) sum;
            // Testing the mean covers both channels: a NaN or an infinity in either one makes the
            // sum non-finite, and opposite infinities add up to NaN.
            if (checkFinite && ! std::isfinite (mean))
                throw Fail (6, "input contains non-finite samples");
            out[f] = mean;
        }
    }

    template <typename SampleFn>
    void averageChannels (const unsigned char* p,
                          std::int64_t frames,
                          int channels,
                          int bytesPerSample,
                          bool checkFinite,
                          float* out,
                          SampleFn toDouble)
    {
        // The channel count becomes a template argument here, so the frame loop carries no branch
        // for it. Any count other than 1 is decoded as stereo, which holds because the constructor
        // refuses 0 and more than 2.
        if (channels == 1)
            averageChannels<1> (p, frames, bytesPerSample, checkFinite, out, toDouble);
        else
            averageChannels<2> (p, frames, bytesPerSample, checkFinite, out, toDouble);
    }

    /** Mono 16- and 24-bit PCM straight to floats: an integer of at most 24 bits and its scaling
        by a power of two are exact in a float, so this is the value of the general path. */
    template <int bytes>
    void decodeMonoPcm (const unsigned char* p, std::int64_t frames, float* out)
    {
        constexpr float scale = bytes == 2 ? 1.0f / 32768.0f : 1.0f / 8388608.0f;
        for (std::int64_t f = 0; f < frames; ++f, p += bytes)
        {
            // The cast through int16_t restores the sign: a u16At result of 0xC000 is 49152
            // unsigned but -16384 signed, which scales to -0.5.
            const std::int32_t value = bytes == 2 ? (std::int32_t) (std::int16_t) u16At (p) : s24At (p);
            out[f] = (float) value * scale;
        }
    }

    /** Decodes one block of the analysis reader; the width was checked before reading. */
    void decodeMonoBlock (const unsigned char* p,
                          std::int64_t frames,
                          int channels,
                          bool isFloat,
                          int bits,
                          float* out)
    {
        if (! isFloat && channels == 1 && bits == 16)
            decodeMonoPcm<2> (p, frames, out);
        else if (! isFloat && channels == 1 && bits == 24)
            decodeMonoPcm<3> (p, frames, out);
        else
            withSampleDecoder (
                isFloat,
                bits,
                [&] (int bytesPerSample, auto toDouble)
                { averageChannels (p, frames, channels, bytesPerSample, isFloat, out, toDouble); });
    }
} // namespace

MonoWavReader::MonoWavReader (const std::string& path)
    : file (path)
{
    if (! file.isOpen())
        throw Fail (3, "input missing or not readable: " + base_name (path));

    auto& in = file.stream();
    const std::int64_t fileSize = streamLength (in);
    if (fileSize < 12)
        throw Fail (4, "file is too short to be a WAV");

    unsigned char riff[12];
    if (! readExactly (in, riff, sizeof (riff)) || ! idIs (riff, "RIFF") || ! idIs (riff + 8, "WAVE"))
        throw Fail (5, "not a RIFF/WAVE file");

    std::uint16_t tag = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    bool fmtSeen = false, dataSeen = false;
    std::int64_t dataLength = 0;

    // Chunks may come in any order, since the checks on the format wait until the walk is over. If
    // fmt or data occurs twice, the later one replaces the earlier. Fewer than 8 bytes at the end
    // cannot hold a chunk header and are ignored.
    for (std::int64_t offset = 12; offset + 8 <= fileSize;)
    {
        unsigned char header[8];
        if (! seekTo (in, offset) || ! readExactly (in, header, sizeof (header)))
            break;

        const std::uint32_t size = u32At (header + 4);
        if (idIs (header, "fmt ") && size >= 16)
        {
            unsigned char fmt[40] = {};
            const std::uint32_t wanted = std::min<std::uint32_t> (size, sizeof (fmt));
            if (! readExactly (in, fmt, wanted))
                throw Fail (4, "truncated fmt chunk");

            tag = u16At (fmt);
            // An extensible header keeps the real encoding in the first two bytes of its
            // sub-format field, at offsets 24 and 25, so at least 26 bytes must have been read.
            if (tag == extensibleTag && wanted > 25)
                tag = u16At (fmt + 24);
            channels = u16At (fmt + 2);
            rate = u32At (fmt + 4);
            bits = u16At (fmt + 14);
            fmtSeen = true;
        }
        else if (idIs (header, "data"))
        {
            if (fileSize < offset + 8 + (std::int64_t) size)
                throw Fail (4, "truncated data chunk");
            dataStart = offset + 8;
            dataLength = size;
            dataSeen = true;
        }

        offset += 8 + paddedSize (size);
    }

    if (! fmtSeen)
        throw Fail (5, "no fmt chunk");
    if (! dataSeen)
        throw Fail (5, "no data chunk");
    if (tag != 1 && tag != 3)
        throw Fail (5, "unsupported WAV encoding (only PCM and IEEE float)");
    if (channels == 0 || channels > 2)
        throw Fail (6, "only mono and stereo are supported");
    if (rate == 0)
        throw Fail (6, "sample rate is zero");
    if (! isAcceptedSampleRate (rate))
        throw Fail (5,
                    "unsupported sample rate " + std::to_string (rate)
                        + " Hz (accepted: " + acceptedSampleRates() + ")");
    // Must come before the frame size is computed: fewer than 8 bits would give 0 bytes per frame
    // and a division by zero.
    if (bits < 8)
        throw Fail (5, "unsupported bit depth");

    const bool isFloat = tag == 3;
    // 24-bit stereo takes 3 * 2 = 6 bytes per frame, so 100 data bytes hold 16 frames and the last
    // 4 bytes are dropped. A width such as 12 rounds down to 1 byte here and is refused below.
    frameBytes = (std::int64_t) (bits / 8) * channels;
    const std::int64_t frames = dataLength / frameBytes;
    if (frames == 0)
        throw Fail (6, "zero-length audio");

    if (! isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw Fail (5, "unsupported PCM bit depth");
    if (isFloat && bits != 32 && bits != 64)
        throw Fail (5, "unsupported float bit depth");

    description.sampleRate = (double) rate;
    description.channels = channels;
    description.bitsPerSample = bits;
    description.encoding = isFloat ? "ieee_float" : "pcm";
    description.frames = frames;
}

void MonoWavReader::read (float* out, std::int64_t count)
{
    // A request beyond the end is shortened, and the rest of out stays untouched.
    count = std::min (count, framesLeft());
    auto& in = file.stream();
    if (! positioned)
    {
        if (! seekTo (in, dataStart))
            throw Fail (4, "truncated data chunk");
        positioned = true;
    }

    // At least one whole frame per block, so the loop advances even if a frame were larger than
    // the read buffer. The buffer is sized for the smaller of one block and the whole request.
    const std::int64_t chunkFrames = std::max<std::int64_t> (1, (std::int64_t) readBufferBytes / frameBytes);
    buffer.resize ((std::size_t) (std::min (chunkFrames, count) * frameBytes));
    const bool isFloat = description.encoding == "ieee_float";

    for (std::int64_t done = 0; done < count;)
    {
        // Called once per block, so a cancel or a time limit can stop a long read between blocks
        // by throwing.
        runCheckpoint();
        const std::int64_t n = std::min (count - done, chunkFrames);
        if (! readExactly (in, buffer.data(), (std::size_t) (n * frameBytes)))
            throw Fail (4, "truncated data chunk");
        decodeMonoBlock (
            buffer.data(), n, description.channels, isFloat, description.bitsPerSample, out + done);
        done += n;
    }
    // Added only after the last block is decoded, so a call that throws counts none of its frames.
    framesRead += count;
}
} // namespace orvantide::align::engine
