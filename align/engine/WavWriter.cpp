/*
 * Streams float blocks into a WAV file whose length is known only at the end. open creates the
 * file and writes a header with a data size of zero, write appends interleaved samples and counts
 * the frames, and finalise returns to the start to put the real sizes in. The calls must come in
 * that order; write refuses once finalise has run. The destructor finalises a file still open, but
 * hides any failure.
 */
#include "align/engine/WavWriter.h"

#include "align/engine/EngineFailure.h"
#include "platform/NewFile.h"

#include <cmath>
#include <cstring>
#include <ios>
#include <limits>

namespace orvantide::align::engine
{
namespace
{
    // The RIFF size field counts the data plus the 36 header bytes that follow it, and that sum
    // must fit in 32 bits.
    constexpr std::int64_t largestDataBytes = 0xFFFFFFFFll - 36;

    void put16 (unsigned char* p, std::uint32_t v)
    {
        p[0] = (unsigned char) v;
        p[1] = (unsigned char) (v >> 8);
    }

    void put32 (unsigned char* p, std::uint32_t v)
    {
        // put16 keeps only the low 16 bits, so v needs no mask.
        put16 (p, v);
        put16 (p + 2, v >> 16);
    }

    /** x scaled, rounded half away from zero and clamped to the integer range of the width. */
    std::int64_t pcmValue (float x, double scale, std::int64_t lowest, std::int64_t highest)
    {
        // NaN would slip past both range checks below and reach an undefined integer conversion;
        // infinities become silence too, not full scale.
        if (! std::isfinite (x))
            return 0;
        const double v = std::round ((double) x * scale);
        // Clamping before the cast keeps the value representable. At 16 bits, 1.0 scales to 32768
        // and becomes 32767, while -1.0 gives -32768 exactly.
        if (v <= (double) lowest)
            return lowest;
        if (v >= (double) highest)
            return highest;
        return (std::int64_t) v;
    }

    bool formatIsWritable (const WavInfo& f)
    {
        const bool channelsOk = f.channels == 1 || f.channels == 2;
        const bool pcmOk =
            f.formatTag == 1 && (f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32);
        const bool floatOk = f.formatTag == 3 && (f.bitsPerSample == 32 || f.bitsPerSample == 64);
        return channelsOk && (pcmOk || floatOk);
    }
} // namespace

PathTaken::PathTaken (const std::string& utf8Path)
    : Fail (7,
            "cannot create output file: "
                + platform::describeNewFileFailure (platform::NewFileOutcome::pathTaken, utf8Path))
{
}

WavWriter::~WavWriter()
{
    if (output != nullptr && ! finalised)
    {
        // An exception leaving a destructor would end the program, so it is swallowed; a caller
        // that must know the file is complete calls finalise itself.
        try
        {
            finalise();
        }
        catch (...)
        {
        }
    }
}

std::int64_t WavWriter::bytesPerFrame() const
{
    return (std::int64_t) outputFormat.channels * (outputFormat.bitsPerSample / 8);
}

void WavWriter::open (const std::string& utf8Path, const WavInfo& format)
{
    path = utf8Path;
    outputFormat = format;
    outputFormat.frames = 0;
    written = 0;
    finalised = false;

    // Checked before the file is created, so an unsupported format leaves no new file behind.
    if (! formatIsWritable (outputFormat))
        throw Fail (7, "cannot create output file " + path + " (unsupported output format)");

    output = std::make_unique<OutputFile> (path);
    if (! output->isOpen())
    {
        // Read before the reset, which destroys the object that knows the reason.
        const bool taken = output->pathTaken();
        output.reset();
        if (taken)
            throw PathTaken (path);
        throw Fail (7, "cannot create output file " + path);
    }
    // Takes the same 44 bytes as the final header, so finalise can overwrite it without moving
    // samples.
    writeHeader (0);
    if (! output->stream().good())
        throw Fail (7, "cannot create output file " + path);
}

// Writes at the stream's current position; the caller does any seeking.
void WavWriter::writeHeader (std::uint32_t dataBytes)
{
    const auto channels = outputFormat.channels;
    const auto bits = outputFormat.bitsPerSample;
    const auto blockAlign = (std::uint32_t) channels * (bits / 8);

    unsigned char h[44];
    std::memcpy (h, "RIFF", 4);
    put32 (h + 4, 36 + dataBytes);
    std::memcpy (h + 8, "WAVE", 4);
    std::memcpy (h + 12, "fmt ", 4);
    put32 (h + 16, 16);
    put16 (h + 20, outputFormat.formatTag);
    put16 (h + 22, channels);
    put32 (h + 24, outputFormat.sampleRate);
    put32 (h + 28, outputFormat.sampleRate * blockAlign);
    put16 (h + 32, blockAlign);
    put16 (h + 34, bits);
    std::memcpy (h + 36, "data", 4);
    put32 (h + 40, dataBytes);
    output->stream().write (reinterpret_cast<const char*> (h), sizeof (h));
}

void WavWriter::write (const std::vector<std::vector<float>>& channels, std::int64_t n)
{
    // Every needed channel is checked before a byte is written. Extra channels and frames beyond n
    // are ignored.
    bool blocksHoldFrames = channels.size() >= outputFormat.channels;
    for (std::size_t c = 0; blocksHoldFrames && c < outputFormat.channels; ++c)
        blocksHoldFrames = (std::int64_t) channels[c].size() >= n;
    if (output == nullptr || finalised || n < 0 || ! blocksHoldFrames)
        throw Fail (7, "write failed on " + path);
    if (n == 0)
        return;

    const std::int64_t frameBytes = bytesPerFrame();
    // The RIFF sizes are 32-bit: refuse to write past what a WAV header can describe.
    if ((written + n) * frameBytes > largestDataBytes)
        throw Fail (7, "write failed on " + path + " (larger than a WAV file can hold)");

    scratch.resize ((std::size_t) (n * frameBytes));
    unsigned char* p = scratch.data();
    const int channelCount = outputFormat.channels;
    const int bits = outputFormat.bitsPerSample;
    const bool isFloat = outputFormat.formatTag == 3;

    for (std::int64_t f = 0; f < n; ++f)
    {
        for (int c = 0; c < channelCount; ++c)
        {
            const float x = channels[(std::size_t) c][(std::size_t) f];
            if (isFloat && bits == 32)
            {
                // Float samples keep their exact bits, so values beyond +-1.0 survive here,
                // whereas the PCM branches clamp them.
                std::memcpy (p, &x, 4);
                p += 4;
            }
            else if (isFloat)
            {
                const double wide = x;
                std::memcpy (p, &wide, 8);
                p += 8;
            }
            else if (bits == 16)
            {
                // Conversion to unsigned keeps the two's complement bits: -1 becomes 0xFFFFFFFF,
                // and its low two bytes are the 16-bit -1.
                put16 (p, (std::uint32_t) pcmValue (x, 32768.0, -32768, 32767));
                p += 2;
            }
            else if (bits == 24)
            {
                const auto v = (std::uint32_t) pcmValue (x, 8388608.0, -8388608, 8388607);
                p[0] = (unsigned char) v;
                p[1] = (unsigned char) (v >> 8);
                p[2] = (unsigned char) (v >> 16);
                p += 3;
            }
            else
            {
                put32 (p, (std::uint32_t) pcmValue (x, 2147483648.0, -2147483648ll, 2147483647ll));
                p += 4;
            }
        }
    }

    auto& out = output->stream();
    out.write (reinterpret_cast<const char*> (scratch.data()), (std::streamsize) scratch.size());
    if (! out.good())
        throw Fail (7, "write failed on " + path);
    // Counts a block only after the stream accepted it, as the final header's size comes from this
    // total.
    written += n;
}

void WavWriter::finalise()
{
    if (finalised)
        return;
    if (output == nullptr)
        throw Fail (7, "could not finalise " + path);
    // One attempt only: a second one (from the destructor) could write the pad byte twice.
    finalised = true;

    // Fits in 32 bits because write refuses to pass largestDataBytes.
    const auto dataBytes = (std::uint32_t) (written * bytesPerFrame());
    auto& out = output->stream();
    // The pad must go out before the seek, while the stream still stands at the end. One mono
    // 24-bit frame is 3 bytes and gets one.
    if ((dataBytes & 1u) != 0)
        out.put (0);
    out.seekp (0);
    writeHeader (dataBytes);
    out.flush();
    // A single check after the flush covers the pad, the seek and the header, since stream errors
    // persist until cleared.
    if (! out.good())
    {
        output.reset();
        throw Fail (7, "could not finalise " + path);
    }

    // The result is kept because output is released before the throw. A failed close raises a
    // stream failure here, not Fail.
    const bool closed = output->close();
    output.reset();
    if (! closed)
        throw std::ios_base::failure ("could not close " + path);
}
} // namespace orvantide::align::engine
