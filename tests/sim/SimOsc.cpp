/*
 * Turns single OSC messages with string and 32-bit integer arguments into bytes and back. The
 * encoders write the address, the type tags and then the arguments, each filling a multiple of
 * four bytes. decode walks the same layout with one read position that its helpers move forward,
 * and accepts a datagram only when every byte is used up.
 */
#include "sim/SimOsc.h"

namespace orvsim::osc
{
namespace
{
    void appendPadded (Bytes& out, const std::string& text)
    {
        out.insert (out.end(), text.begin(), text.end());

        // A do loop, because OSC strings need at least one zero byte: "abc" takes 4 bytes, but
        // "/abc" takes 8. The padding is counted from the start of out, so out must already be a
        // multiple of four long.
        do
            out.push_back (0);
        while (out.size() % 4 != 0);
    }

    void appendInteger (Bytes& out, std::int32_t value)
    {
        // Big-endian, as OSC requires: 1 becomes 0, 0, 0, 1. The unsigned copy keeps sign bits out
        // of the shifts.
        const auto bits = (std::uint32_t) value;

        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((std::uint8_t) (bits >> shift));
    }

    std::optional<std::string> readPadded (const Bytes& in, std::size_t& position)
    {
        std::size_t end = position;

        while (end < in.size() && in[end] != 0)
            ++end;

        if (end >= in.size())
            return std::nullopt;

        std::string text (in.begin() + (long) position, in.begin() + (long) end);
        // Skips the terminator and padding to the next multiple of four: an end of 3 gives 4, and
        // an end of 4 gives 8. The check below refuses a string whose padding is cut off.
        position = (end + 4) & ~(std::size_t) 3;
        return position <= in.size() ? std::optional<std::string> (text) : std::nullopt;
    }

    std::vector<std::int32_t> codePoints (const std::string& utf8)
    {
        std::vector<std::int32_t> points;

        for (std::size_t i = 0; i < utf8.size();)
        {
            const auto lead = (std::uint8_t) utf8[i];
            const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
            // The mask keeps the lead byte's payload bits. For 0xC3 0xA9 the length is 2 and the
            // mask 0x1f, leaving 3; the next byte adds six bits, giving 233. Expects valid UTF-8.
            std::int32_t point = length == 1 ? lead : lead & (0x7f >> length);

            for (int k = 1; k < length && i + (std::size_t) k < utf8.size(); ++k)
                point = (point << 6) | ((std::uint8_t) utf8[i + (std::size_t) k] & 0x3f);

            points.push_back (point);
            i += (std::size_t) length;
        }

        return points;
    }
} // namespace

Bytes stringMessage (const std::string& address, const std::string& text)
{
    Bytes out;
    appendPadded (out, address);
    appendPadded (out, ",s");
    appendPadded (out, text);
    return out;
}

Bytes integerMessage (const std::string& address, const std::vector<std::int32_t>& values)
{
    Bytes out;
    appendPadded (out, address);
    std::string tags (1, ',');
    tags.append (values.size(), 'i');
    appendPadded (out, tags);

    for (const auto value : values)
        appendInteger (out, value);

    return out;
}

Bytes integerMessage (const std::string& address, const std::string& utf8Text)
{
    return integerMessage (address, codePoints (utf8Text));
}

std::optional<Message> decode (const Bytes& datagram)
{
    std::size_t position = 0;
    Message message;

    auto address = readPadded (datagram, position);
    auto tags = readPadded (datagram, position);

    // Both reads were tried before this test; after a failed first one the second result no longer
    // matters. Tags of just "," are accepted and mean no arguments.
    if (! address || ! tags || address->empty() || (*address)[0] != '/' || tags->empty() || (*tags)[0] != ',')
        return std::nullopt;

    message.address = *address;
    message.typeTags = tags->substr (1);

    for (const auto tag : message.typeTags)
    {
        if (tag == 's')
        {
            auto text = readPadded (datagram, position);

            if (! text)
                return std::nullopt;

            message.strings.push_back (*text);
        }
        else if (tag == 'i')
        {
            if (position + 4 > datagram.size())
                return std::nullopt;

            std::uint32_t bits = 0;

            for (int k = 0; k < 4; ++k)
                bits = (bits << 8) | datagram[position++];

            message.integers.push_back ((std::int32_t) bits);
        }
        else
            return std::nullopt;
    }

    // Bytes left over after the last argument make the whole message invalid.
    return position == datagram.size() ? std::optional<Message> (message) : std::nullopt;
}
} // namespace orvsim::osc
