#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvtest
{
/** Builds WAV files byte by byte, so that tests can make well-formed and damaged files alike. */
class WavBytes
{
public:
    /** "RIFF" + size placeholder + "WAVE". */
    WavBytes();

    /** A 16-byte "fmt " chunk, or a 40-byte extensible one whose sub-format starts with subFormat. */
    WavBytes& fmt (std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);
    WavBytes&
    extensibleFmt (std::uint16_t subFormat, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);

    /** Any chunk with its pad byte when the size is odd; statedSize overrides the size field. */
    WavBytes& chunk (const std::string& id, const std::string& body, std::int64_t statedSize = -1);

    /** A "data" chunk holding the bytes; statedSize overrides the size field (no pad byte then). */
    WavBytes& data (const std::string& body, std::int64_t statedSize = -1);

    /** The finished file, with the RIFF size filled in. */
    std::string bytes() const;

    /** Writes the finished file; returns its path. */
    std::string writeTo (const std::string& path) const;

    /** Writes bytes as they are. */
    static void writeRaw (const std::string& path, const std::string& bytes);

private:
    std::string content;
};

void appendLe (std::string& out, std::uint64_t value, int bytes);

/** Samples as interleaved little-endian 16-bit PCM. */
std::string pcm16 (const std::vector<std::int16_t>& samples);

/** Samples as interleaved 32-bit IEEE floats. */
std::string float32 (const std::vector<float>& samples);

/** Reads a whole file as bytes. */
std::string readBytes (const std::string& path);

/** Writes mono float samples as a 32-bit float WAV file through the engine's writer. */
void writeMonoFloatWav (const std::string& path, const std::vector<float>& samples, std::uint32_t rate);
} // namespace orvtest
