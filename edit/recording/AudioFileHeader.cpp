/*
 * Works out where and how the samples lie in a WAV or AIFF file by walking its chunks, without
 * decoding audio. The first twelve bytes settle the container and with it the byte order of the
 * size fields; the loop then steps from chunk to chunk until it has met both the format and the
 * sample data. The findings are checked together at the end, and a refusal returns a fresh header
 * that carries just the error text.
 */
#include "edit/recording/AudioFileHeader.h"

#include <cmath>

namespace orvantide::edit
{
namespace
{
    constexpr const char* cantOpen = "can't open the file";
    constexpr const char* notAudio = "not a WAV or AIFF file";
    constexpr const char* unsupported = "a sample format KIVO doesn't write";

    // A short read gives an empty string, which matches no form type or chunk id, so callers need
    // no separate check for the end of the file.
    juce::String fourCC (juce::InputStream& in)
    {
        char id[4] = {};

        if (in.read (id, 4) != 4)
            return {};

        return juce::String::fromUTF8 (id, 4);
    }

    std::uint32_t readSize (juce::InputStream& in, bool bigEndian)
    {
        return static_cast<std::uint32_t> (bigEndian ? in.readIntBigEndian() : in.readInt());
    }

    /** The 80-bit IEEE extended rate of an AIFF "COMM" chunk. */
    double extendedRate (const std::uint8_t bytes[10])
    {
        const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
        std::uint64_t mantissa = 0;

        for (int i = 2; i < 10; ++i)
            mantissa = (mantissa << 8) | bytes[i];

        if (exponent == 0 && mantissa == 0)
            return 0.0;

        // The exponent is biased by 16383 and the mantissa has 63 fraction bits, hence 16383 + 63
        // = 16446. For 44100 Hz the exponent is 16398 and the mantissa 44100 x 2^48, so the shift
        // is -48 and the result 44100.
        return std::ldexp (static_cast<double> (mantissa), exponent - 16446);
    }

    AudioFileHeader refused (const char* why)
    {
        AudioFileHeader header;
        header.error = why;
        return header;
    }
} // namespace

AudioFileHeader AudioFileHeader::read (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return refused (cantOpen);

    const auto form = fourCC (in);
    const bool aiff = form == "FORM";

    if (! aiff && form != "RIFF")
        return refused (notAudio);

    readSize (in, aiff);
    const auto type = fourCC (in);

    if ((aiff && type != "AIFF" && type != "AIFC") || (! aiff && type != "WAVE"))
        return refused (notAudio);

    AudioFileHeader header;
    header.bigEndian = aiff;
    bool formatSeen = false, formatSupported = true, dataSeen = false;
    std::uint32_t dataSize = 0;
    const auto fileLength = in.getTotalLength();

    // Eight bytes are the id and size a chunk starts with; with fewer left there is no further
    // chunk.
    while (! in.isExhausted() && fileLength - in.getPosition() >= 8)
    {
        const auto id = fourCC (in);
        const auto size = readSize (in, aiff);
        const auto body = in.getPosition();

        if (aiff && id == "COMM")
        {
            header.channels = static_cast<std::uint16_t> (in.readShortBigEndian());
            header.frames = static_cast<std::uint32_t> (in.readIntBigEndian());
            header.bits = static_cast<std::uint16_t> (in.readShortBigEndian());
            std::uint8_t rate[10] = {};
            in.read (rate, 10);
            header.sampleRate = extendedRate (rate);
            header.bigEndian = true;
            formatSeen = true;

            // AIFC names its sample coding, so floats and the little-endian "sowt" are told apart
            // here.
            if (type == "AIFC")
            {
                const auto compression = fourCC (in);

                if (compression == "fl32" || compression == "FL32")
                    header.isFloat = true;
                else if (compression == "sowt")
                    header.bigEndian = false;
                else if (compression != "NONE" && compression != "twos" && compression != "in24"
                         && compression != "in32")
                    formatSupported = false;
            }
        }
        else if (aiff && id == "SSND")
        {
            // The chunk opens with an offset and a block size, four bytes each; the first frame
            // lies offset bytes after them.
            const auto offset = static_cast<std::uint32_t> (in.readIntBigEndian());
            in.readIntBigEndian();
            header.dataOffset = in.getPosition() + offset;
            dataSeen = true;
        }
        else if (! aiff && id == "fmt ")
        {
            auto tag = static_cast<std::uint16_t> (in.readShort());
            header.channels = static_cast<std::uint16_t> (in.readShort());
            header.sampleRate = static_cast<std::uint32_t> (in.readInt());
            in.readInt();
            in.readShort();
            header.bits = static_cast<std::uint16_t> (in.readShort());

            // An extensible format keeps its real tag in the first two bytes of the subformat id.
            // Sixteen bytes are read by now, so skipping 8 more lands on it, at byte 24 of the
            // body.
            if (tag == 0xFFFE && size >= 40)
            {
                in.setPosition (in.getPosition() + 8);
                tag = static_cast<std::uint16_t> (in.readShort());
            }

            header.isFloat = tag == 3;
            formatSupported = tag == 1 || tag == 3;
            formatSeen = true;
        }
        else if (! aiff && id == "data")
        {
            header.dataOffset = body;
            dataSize = size;
            dataSeen = true;
        }

        if (formatSeen && dataSeen)
            break;

        // Chunks start at even positions: a body at 100 with size 7 is followed by a pad byte, and
        // the next chunk starts at 108.
        const auto next = body + static_cast<juce::int64> (size) + (size % 2 == 1 ? 1 : 0);

        if (! in.setPosition (next))
            break;
    }

    // At least one channel and 16 bits also keep the divisor of the WAV frame count above zero.
    const bool layoutOk = formatSeen && formatSupported && dataSeen && header.channels >= 1
                          && header.sampleRate > 0.0
                          && (header.bits == 16 || header.bits == 24 || header.bits == 32)
                          && (! header.isFloat || header.bits == 32);

    if (! layoutOk)
    {
        AudioFileHeader result = refused (unsupported);
        return result;
    }

    if (! aiff)
    {
        // The division drops an incomplete last frame: 1000 bytes of 24-bit stereo at 6 bytes a
        // frame give 166 frames. An AIFF already has its count from "COMM".
        header.frames =
            dataSize
            / (static_cast<std::uint32_t> (header.channels) * static_cast<std::uint32_t> (header.bits / 8));
        header.padByteMissing = dataSize % 2 == 1 && header.dataOffset + dataSize == fileLength;
    }

    header.ok = true;
    return header;
}
} // namespace orvantide::edit
