#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>

namespace orvantide::align::engine::wav_bytes
{
/** Little-endian fields and stream steps shared by the engine's WAV readers. */
inline std::uint16_t u16At (const unsigned char* p) { return (std::uint16_t) (p[0] | (p[1] << 8)); }

inline std::uint32_t u32At (const unsigned char* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16)
           | ((std::uint32_t) p[3] << 24);
}

inline std::int32_t s24At (const unsigned char* p)
{
    const auto raw = (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16);
    return (std::int32_t) (raw << 8) >> 8;
}

inline bool idIs (const unsigned char* p, const char* id) { return std::memcmp (p, id, 4) == 0; }

/** Reads exactly n bytes; false when fewer came. */
inline bool readExactly (std::istream& in, void* destination, std::size_t n)
{
    in.read (static_cast<char*> (destination), (std::streamsize) n);
    return in.good() && (std::size_t) in.gcount() == n;
}

/** The stream's whole length in bytes; the stream is left at its start. */
inline std::int64_t streamLength (std::istream& in)
{
    in.clear();
    in.seekg (0, std::ios::end);
    const auto length = (std::int64_t) in.tellg();
    in.clear();
    in.seekg (0, std::ios::beg);
    return std::max<std::int64_t> (length, 0);
}

inline bool seekTo (std::istream& in, std::int64_t position)
{
    in.clear();
    in.seekg ((std::streamoff) position, std::ios::beg);
    return ! in.fail();
}

inline std::int64_t paddedSize (std::uint32_t size) { return (std::int64_t) size + (size & 1u); }

/** Hands `use` the width in bytes and a decoder of one sample of the encoding (a float, or
    PCM of 8, 16, 24 or 32 bits; 32 bits for any other PCM width) that gives its value as a
    double: exact for every encoding. `use` is called once, as use (bytesPerSample, decoder). */
template <typename Use>
void withSampleDecoder (bool isFloat, int bits, Use&& use)
{
    if (isFloat && bits == 32)
        use (4,
             [] (const unsigned char* q)
             {
                 float v;
                 std::memcpy (&v, q, 4);
                 return (double) v;
             });
    else if (isFloat)
        use (8,
             [] (const unsigned char* q)
             {
                 double v;
                 std::memcpy (&v, q, 8);
                 return v;
             });
    else if (bits == 8)
        use (1, [] (const unsigned char* q) { return ((double) q[0] - 128.0) / 128.0; });
    else if (bits == 16)
        use (2, [] (const unsigned char* q) { return (double) (std::int16_t) u16At (q) / 32768.0; });
    else if (bits == 24)
        use (3, [] (const unsigned char* q) { return (double) s24At (q) / 8388608.0; });
    else
        use (4, [] (const unsigned char* q) { return (double) (std::int32_t) u32At (q) / 2147483648.0; });
}

constexpr std::uint16_t extensibleTag = 0xFFFE;
constexpr std::size_t readBufferBytes = 1048576;
} // namespace orvantide::align::engine::wav_bytes
