/*
 * Turns WAV files into audio held in memory. read_wav_header walks the chunks and checks the
 * format; read_wav_info stops there, while read_wav goes back to the data start it reported and
 * decodes block by block into separate float channels. The mono path leaves both parsing and
 * averaging to MonoWavReader and copies the format across. Failures surface as Fail, with code 3
 * when read_wav_info or read_wav cannot open the file.
 */
#include "align/engine/WavReader.h"

#include "align/engine/EngineFailure.h"
#include "align/engine/EngineFile.h"
#include "align/engine/MonoWavReader.h"
#include "align/engine/WavBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvantide::align::engine
{
namespace
{
    using namespace wav_bytes;

    /** Decodes frames of one format from interleaved bytes into de-interleaved float channels. */
    template <typename SampleFn>
    void deinterleave (const unsigned char* bytes,
                       std::int64_t frames,
                       int channels,
                       int bytesPerSample,
                       std::vector<std::vector<float>>& out,
                       std::int64_t firstFrame,
                       SampleFn toFloat)
    {
        // The vectors must already hold firstFrame + frames values, as nothing here grows them. In
        // 16-bit stereo the stride is 4 bytes and channel 1 starts at byte 2.
        for (int c = 0; c < channels; ++c)
        {
            float* destination = out[(std::size_t) c].data() + firstFrame;
            const unsigned char* p = bytes + c * bytesPerSample;
            const int stride = channels * bytesPerSample;
            for (std::int64_t f = 0; f < frames; ++f, p += stride)
                destination[f] = toFloat (p);
        }
    }

    // Chooses the decoder once per block, so the sample loop has no format branch. The format must
    // have passed read_wav_header, because withSampleDecoder treats an unlisted PCM width as 32
    // bits.
    void decodeSourceBlock (const unsigned char* bytes,
                            std::int64_t frames,
                            const WavInfo& info,
                            std::vector<std::vector<float>>& out,
                            std::int64_t firstFrame)
    {
        // Every encoding's value is exact as a double, so its float is the sample's own rounding.
        withSampleDecoder (info.formatTag == 3,
                           info.bitsPerSample,
                           [&] (int bytesPerSample, auto toDouble)
                           {
                               deinterleave (bytes,
                                             frames,
                                             info.channels,
                                             bytesPerSample,
                                             out,
                                             firstFrame,
                                             [toDouble] (const unsigned char* p)
                                             { return (float) toDouble (p); });
                           });
    }

} // namespace

// Chunks may come in any order, and a repeated fmt or data chunk replaces the earlier one. The
// format is judged as a whole only after the walk.
WavInfo read_wav_header (std::istream& in, const std::string& path, std::int64_t& dataStart)
{
    const std::int64_t fileSize = streamLength (in);

    unsigned char riff[12];
    if (! readExactly (in, riff, sizeof (riff)) || ! idIs (riff, "RIFF") || ! idIs (riff + 8, "WAVE"))
        throw Fail (4, path + ": not a RIFF/WAVE file");

    WavInfo info;
    bool fmtSeen = false;
    std::int64_t start = -1;
    std::int64_t dataLength = 0;

    // The first chunk header is read before the loop, so each turn starts with one in hand and the
    // next is fetched at the bottom.
    unsigned char header[8];
    if (! readExactly (in, header, sizeof (header)))
        throw Fail (4, path + ": missing fmt or data chunk");

    for (;;)
    {
        const std::uint32_t size = u32At (header + 4);
        const std::int64_t bodyStart = (std::int64_t) in.tellg();

        if (idIs (header, "fmt "))
        {
            // Never trust the stated size: it must fit in what is left of the file, and only the
            // fields we use (at most 40 bytes) are read into memory.
            unsigned char fmt[40] = {};
            const std::uint32_t wanted = std::min<std::uint32_t> (size, sizeof (fmt));
            // The fields used end at byte 16, hence the lower bound. Bytes beyond the 40 kept are
            // passed over by the seek to the next chunk.
            if (size < 16 || (std::int64_t) size > fileSize - bodyStart || ! readExactly (in, fmt, wanted))
                throw Fail (4, path + ": truncated fmt chunk");

            info.formatTag = u16At (fmt);
            info.channels = u16At (fmt + 2);
            info.sampleRate = u32At (fmt + 4);
            info.bitsPerSample = u16At (fmt + 14);

            if (info.formatTag == extensibleTag)
            {
                if (size < 40)
                    throw Fail (4, path + ": truncated extensible fmt chunk");
                // The sub-format identifier starts at byte 24 and its first two bytes carry the
                // plain format tag, so the checks below see 1 or 3 as in a basic header.
                info.formatTag = u16At (fmt + 24);
            }

            if (info.formatTag != 1 && info.formatTag != 3)
                throw Fail (5, path + ": unsupported WAV encoding");

            fmtSeen = true;
        }
        else if (idIs (header, "data"))
        {
            // The stated length may run past the end of the file; it is cut to the real length
            // once the walk is over.
            start = bodyStart;
            dataLength = size;
        }

        // Chunk bodies are padded to an even length: a size of 5 puts the next header 6 bytes on.
        // The sum is 64-bit, so a size near 4 GiB cannot wrap.
        const std::int64_t next = bodyStart + paddedSize (size);
        // Too few bytes for another header is the normal end, not an error; what was found so far
        // is judged below.
        if (next + 8 > fileSize || ! seekTo (in, next) || ! readExactly (in, header, sizeof (header)))
            break;
    }

    if (! fmtSeen || start < 0)
        throw Fail (4, path + ": missing fmt or data chunk");

    if (info.channels == 0 || info.channels > 2)
        throw Fail (6, path + ": the POC accepts mono or stereo only");

    const bool pcmOk = info.formatTag == 1
                       && (info.bitsPerSample == 16 || info.bitsPerSample == 24 || info.bitsPerSample == 32);
    const bool floatOk = info.formatTag == 3 && (info.bitsPerSample == 32 || info.bitsPerSample == 64);
    if (! pcmOk && ! floatOk)
        throw Fail (5, path + ": unsupported bit depth");

    if (! isAcceptedSampleRate (info.sampleRate))
        throw Fail (5,
                    path + ": unsupported sample rate " + std::to_string (info.sampleRate)
                        + " Hz (accepted: " + acceptedSampleRates() + ")");

    // The checks above leave 1 or 2 channels of 16 to 64 bits, so this lies between 2 and 16 and
    // the division below cannot be by zero.
    const std::int64_t frameBytes = (std::int64_t) info.channels * (info.bitsPerSample / 8);
    const std::int64_t end = std::min (fileSize, start + dataLength);
    // Rounds down, dropping an incomplete last frame: 10 bytes of 16-bit stereo give 2 frames.
    info.frames = (end - start) / frameBytes;
    if (info.frames <= 0)
        throw Fail (6, path + ": contains no audio frames");

    dataStart = start;
    return info;
}

WavInfo read_wav_info (const std::string& path)
{
    InputFile file (path);
    if (! file.isOpen())
        throw Fail (3, "cannot open " + path);

    std::int64_t dataStart = 0;
    return read_wav_header (file.stream(), path, dataStart);
}

SourceAudio read_wav (const std::string& path)
{
    InputFile file (path);
    if (! file.isOpen())
        throw Fail (3, "cannot open " + path);

    std::int64_t dataStart = 0;
    SourceAudio audio;
    // Assigns only the WavInfo part of audio; the samples are sized from it next.
    static_cast<WavInfo&> (audio) = read_wav_header (file.stream(), path, dataStart);

    // frames is bounded by the file's real length (read_wav_header), so this allocation is too.
    audio.samples.assign (audio.channels, std::vector<float> ((std::size_t) audio.frames, 0.0f));

    auto& in = file.stream();
    // The header walk usually ends beyond the audio and may have set the end-of-file flag; seekTo
    // clears the flags and returns to the first frame.
    if (! seekTo (in, dataStart))
        throw Fail (4, path + ": truncated audio data");

    const std::int64_t frameBytes = (std::int64_t) audio.channels * (audio.bitsPerSample / 8);
    // Rounds down so that no frame straddles two reads: 24-bit stereo takes 174762 frames of 6
    // bytes, leaving 4 bytes of the buffer unused.
    const std::int64_t chunkFrames = (std::int64_t) readBufferBytes / frameBytes;
    std::vector<unsigned char> buffer (readBufferBytes);

    for (std::int64_t done = 0; done < audio.frames;)
    {
        // Runs before the read, so even a file smaller than the buffer reaches the checkpoint
        // once.
        runCheckpoint();
        const std::int64_t n = std::min (audio.frames - done, chunkFrames);
        // Without this throw, a short read would leave the rest of the channels at the zeros they
        // were filled with.
        if (! readExactly (in, buffer.data(), (std::size_t) (n * frameBytes)))
            throw Fail (4, path + ": truncated audio data");
        decodeSourceBlock (buffer.data(), n, audio, audio.samples, done);
        done += n;
    }

    return audio;
}

MonoAudio read_mono_wav (const std::string& path)
{
    MonoAudio audio;
    read_mono_wav (path, audio);
    return audio;
}

void read_mono_wav (const std::string& path, MonoAudio& audio)
{
    // Built before audio is touched, so a file refused here leaves the caller's data as it was. If
    // the later read throws, audio already describes the new file while its samples may be
    // incomplete.
    MonoWavReader reader (path);
    const auto& format = reader.format();
    audio.sampleRate = format.sampleRate;
    audio.channels = format.channels;
    audio.bitsPerSample = format.bitsPerSample;
    audio.encoding = format.encoding;
    audio.frames = format.frames;
    // The data chunk was checked to lie inside the file, so this allocation is bounded by it.
    audio.samples.resize ((std::size_t) audio.frames);
    reader.read (audio.samples.data(), audio.frames);
}
} // namespace orvantide::align::engine
