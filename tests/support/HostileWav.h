#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace orvtest
{
/** The "fmt " fields of a crafted WAV file, exactly as given (no consistency between them). */
struct HostileWavFormat
{
    const char* what;
    std::uint16_t tag, channels;
    std::uint32_t rate;
    std::uint16_t blockAlign, bits;
    std::uint32_t dataBytes;
};

/** Headers that no reader of the program may hand to the framework's reader: frames wider than
    it copes with hang it, a channel count of 65,535 is read as -1 and ends in a failed
    allocation, and the rest describe no audio it can decode. */
inline const std::vector<HostileWavFormat>& hostileWavFormats()
{
    static const std::vector<HostileWavFormat> formats{
        { "32,767 channels", 1, 32767, 44100, 65534, 16, 65534 },
        { "65,535 channels", 1, 65535, 44100, 65534, 16, 65534 },
        { "65,535 channels of floats", 3, 65535, 48000, 65532, 32, 65532 },
        { "a frame of 8,192 bytes", 1, 256, 44100, 8192, 256, 65536 },
        { "no channels", 1, 0, 44100, 2, 16, 4096 },
        { "a rate of 0", 1, 1, 0, 2, 16, 4096 },
        { "a rate of 3 GHz", 1, 2, 3000000000u, 4, 16, 4096 },
        { "12-bit samples", 1, 1, 44100, 2, 12, 4096 },
        { "0-bit samples", 1, 2, 44100, 0, 0, 4096 },
        { "a frame size that contradicts the channels", 1, 2, 44100, 60000, 16, 60000 },
    };
    return formats;
}

/** The bytes of a WAV file with this "fmt " chunk and a silent "data" chunk. */
inline juce::MemoryBlock hostileWavBytes (const HostileWavFormat& f)
{
    juce::MemoryOutputStream fmt;
    fmt.writeShort ((short) f.tag);
    fmt.writeShort ((short) f.channels);
    fmt.writeInt ((int) f.rate);
    fmt.writeInt ((int) (f.rate * f.blockAlign));
    fmt.writeShort ((short) f.blockAlign);
    fmt.writeShort ((short) f.bits);

    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    body.write ("fmt ", 4);
    body.writeInt ((int) fmt.getDataSize());
    body << fmt.getMemoryBlock();
    body.write ("data", 4);
    body.writeInt ((int) f.dataBytes);
    body.writeRepeatedByte (0, f.dataBytes);

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) body.getDataSize());
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

/** Writes the crafted file; true when it is on disk. */
inline bool writeHostileWav (const juce::File& file, const HostileWavFormat& format)
{
    const auto bytes = hostileWavBytes (format);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace orvtest
