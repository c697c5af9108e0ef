/*
 * Checks and repairs raw bytes before a juce::String is built from them. One helper measures the
 * UTF-8 sequence at a position, and both the check and the repair loop advance by its answer, so
 * they agree on what is ill-formed. File bytes are first sorted by byte-order mark: UTF-16 is
 * decoded here unit by unit, and the rest takes the UTF-8 path.
 */
#include "shared/Utf8Text.h"

#include <cstdint>

namespace orvantide::shared
{
namespace
{
    bool isContinuation (std::uint8_t byte) noexcept { return (byte & 0xc0) == 0x80; }

    /** The length of the well-formed UTF-8 sequence at `data`, or 0 when it is not one. */
    std::size_t sequenceLength (const std::uint8_t* data, std::size_t available) noexcept
    {
        const auto lead = data[0];

        if (lead < 0x80)
            return 1;

        std::size_t length = 0;
        std::uint8_t low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            // The lead byte can narrow the second byte's range: e0 80 would begin an overlong
            // form, and ed a0 a surrogate.
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            // f0 90 begins at U+10000 and f4 8f ends at U+10FFFF.
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return 0;

        // The length test comes first, so no byte past the available ones is read here or in the
        // loop below.
        if (available < length || data[1] < low || data[1] > high)
            return 0;

        for (std::size_t i = 2; i < length; ++i)
            if (! isContinuation (data[i]))
                return 0;

        return length;
    }
} // namespace

bool isWellFormedUtf8 (const void* data, std::size_t size) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    for (std::size_t i = 0; i < size;)
    {
        const auto length = sequenceLength (bytes + i, size - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

juce::String decodeUtf8Text (const void* data, std::size_t size)
{
    if (data == nullptr)
        return {};

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    std::size_t end = 0;

    while (end < size && bytes[end] != 0)
        ++end;

    if (isWellFormedUtf8 (bytes, end))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) end);

    juce::MemoryOutputStream repaired (end + 16);

    for (std::size_t i = 0; i < end;)
    {
        const auto length = sequenceLength (bytes + i, end - i);

        if (length == 0)
        {
            repaired.write ("\xef\xbf\xbd", 3);
            // Stepping one byte keeps a good character after a broken lead: e2 41 gives U+FFFD,
            // then "A". A cut-off e2 82 gives two U+FFFD.
            ++i;
        }
        else
        {
            repaired.write (bytes + i, length);
            i += length;
        }
    }

    return repaired.toUTF8();
}
juce::String decodeTextFileBytes (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    const bool bigEndian = size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;
    const bool littleEndian = size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe;

    if (! bigEndian && ! littleEndian)
    {
        const bool utf8Mark = size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf;
        return utf8Mark ? decodeUtf8Text (bytes + 3, size - 3) : decodeUtf8Text (bytes, size);
    }

    const auto unitAt = [bytes, bigEndian] (std::size_t index) -> std::uint32_t
    {
        const auto* unit = bytes + 2 + 2 * index;
        return bigEndian ? (std::uint32_t) ((unit[0] << 8) | unit[1])
                         : (std::uint32_t) ((unit[1] << 8) | unit[0]);
    };

    // The division drops an odd last byte: 7 bytes hold the mark and 2 units.
    const auto units = (size - 2) / 2;
    juce::String text;
    text.preallocateBytes (units * 3);

    for (std::size_t i = 0; i < units; ++i)
    {
        auto c = unitAt (i);

        if (c == 0)
            break;

        // A high surrogate counts only with a low one after it, which ++i then consumes: d83d de00
        // gives 10000 + f400 + 200 = U+1F600.
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < units && unitAt (i + 1) >= 0xdc00
            && unitAt (i + 1) <= 0xdfff)
            c = 0x10000 + ((c - 0xd800) << 10) + (unitAt (++i) - 0xdc00);
        else if (c >= 0xd800 && c <= 0xdfff)
            c = 0xfffd;

        text += juce::String::charToString ((juce::juce_wchar) c);
    }

    return text;
}
} // namespace orvantide::shared
