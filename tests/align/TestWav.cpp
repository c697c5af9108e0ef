/*
 * Builds WAV bytes in memory and moves them to and from disk for the tests. Each chunk call
 * appends to one growing string, so the order of calls is the order in the file. The RIFF size
 * stays zero in that string and is worked out in the copy that bytes() returns. Sample bodies come
 * from pcm16 and float32, while writeMonoFloatWav bypasses the builder and goes through the
 * engine's writer.
 */
#include "TestWav.h"

#include "align/engine/WavWriter.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orvtest
{
namespace
{
    /** Test paths are UTF-8, as the engine's are; the standard streams need the platform form. */
    std::filesystem::path fromUtf8 (const std::string& path)
    {
        return std::filesystem::path (std::u8string (path.begin(), path.end()));
    }
} // namespace

// Takes the lowest byte first and drops what lies above the asked width: 0xFFFE in 2 bytes gives
// FE FF. The width must not exceed 8, as a shift by 64 is undefined.
void appendLe (std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((char) ((value >> (8 * i)) & 0xFF));
}

WavBytes::WavBytes() { content = std::string ("RIFF") + std::string (4, '\0') + "WAVE"; }

WavBytes& WavBytes::fmt (std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    std::string body;
    appendLe (body, tag, 2);
    appendLe (body, channels, 2);
    appendLe (body, rate, 4);
    // Widened before multiplying so that large rates cannot wrap in 32 bits; 48000 Hz stereo at 16
    // bits gives 192000 bytes per second.
    appendLe (body, (std::uint64_t) rate * channels * (bits / 8), 4);
    appendLe (body, (std::uint64_t) channels * (bits / 8), 2);
    appendLe (body, bits, 2);
    return chunk ("fmt ", body);
}

WavBytes& WavBytes::extensibleFmt (std::uint16_t subFormat,
                                   std::uint16_t channels,
                                   std::uint32_t rate,
                                   std::uint16_t bits)
{
    std::string body;
    appendLe (body, 0xFFFE, 2);
    appendLe (body, channels, 2);
    appendLe (body, rate, 4);
    appendLe (body, (std::uint64_t) rate * channels * (bits / 8), 4);
    appendLe (body, (std::uint64_t) channels * (bits / 8), 2);
    appendLe (body, bits, 2);
    appendLe (body, 22, 2);                    // extension size
    appendLe (body, bits, 2);                  // valid bits
    appendLe (body, channels == 2 ? 3 : 4, 4); // channel mask
    appendLe (body, subFormat, 2);             // sub-format GUID, first two bytes
    // The length is given because the bytes contain zeros, at which a plain literal would end.
    // These 14 bytes bring the body to 40.
    body += std::string ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return chunk ("fmt ", body);
}

WavBytes& WavBytes::chunk (const std::string& id, const std::string& body, std::int64_t statedSize)
{
    content += id.substr (0, 4);
    appendLe (content, (std::uint64_t) (statedSize >= 0 ? statedSize : (std::int64_t) body.size()), 4);
    content += body;
    // Only a chunk with its true size is padded: a 3-byte body gets size 3 and one zero byte after
    // it. With a stated size, even 0, the body goes in exactly as given.
    if (statedSize < 0 && body.size() % 2 == 1)
        content.push_back ('\0');
    return *this;
}

WavBytes& WavBytes::data (const std::string& body, std::int64_t statedSize)
{
    return chunk ("data", body, statedSize);
}

std::string WavBytes::bytes() const
{
    std::string out = content;
    // The RIFF size leaves out the 8 bytes of its own id and size field. Patching a copy keeps the
    // builder usable for further chunks.
    const auto riffSize = (std::uint32_t) (out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[(std::size_t) (4 + i)] = (char) ((riffSize >> (8 * i)) & 0xFF);
    return out;
}

std::string WavBytes::writeTo (const std::string& path) const
{
    writeRaw (path, bytes());
    return path;
}

void WavBytes::writeRaw (const std::string& path, const std::string& bytes)
{
    std::ofstream out (fromUtf8 (path), std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), (std::streamsize) bytes.size());
}

std::string pcm16 (const std::vector<std::int16_t>& samples)
{
    std::string out;
    for (auto s : samples)
        appendLe (out, (std::uint16_t) s, 2);
    return out;
}

std::string float32 (const std::vector<float>& samples)
{
    std::string out (samples.size() * 4, '\0');
    // Copies the floats in the host's byte order, which is the file's order on a little-endian
    // machine.
    std::memcpy (out.data(), samples.data(), out.size());
    return out;
}

std::string readBytes (const std::string& path)
{
    std::ifstream in (fromUtf8 (path), std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

void writeMonoFloatWav (const std::string& path, const std::vector<float>& samples, std::uint32_t rate)
{
    namespace engine = orvantide::align::engine;
    engine::WavInfo format;
    format.sampleRate = rate;
    format.channels = 1;
    format.bitsPerSample = 32;
    format.formatTag = 3;
    engine::WavWriter writer;
    writer.open (path, format);
    // One channel in the list, so the frame count equals the sample count.
    writer.write ({ samples }, (std::int64_t) samples.size());
    writer.finalise();
}
} // namespace orvtest
