/*
 * Turns a message into bytes and back, with no platform calls. Both directions share firstLine and
 * kindWord, so a change there changes what is written and what is accepted alike. Encoding cuts a
 * text that is too long, while decoding refuses it.
 */
#include "platform/InstanceChannel.h"

namespace orvantide::platform
{
namespace
{
    constexpr const char* firstLine = "ORVANTIDE-INSTANCE 1\n";

    const char* kindWord (InstanceMessage kind)
    {
        switch (kind)
        {
            case InstanceMessage::commandLine:
                return "command-line";
            case InstanceMessage::openedByPerson:
                return "opened-by-person";
        }
        return "";
    }

    /** Cuts a UTF-8 text to at most the given bytes without splitting a character. */
    std::string cutUtf8 (const std::string& text, std::size_t maxBytes)
    {
        if (text.size() <= maxBytes)
            return text;

        // text[end] is the first byte dropped; while it continues a character, the cut moves back.
        // Cutting "abcé" (5 bytes) to 4 finds the second byte of "é" and gives "abc".
        auto end = maxBytes;
        while (end > 0 && (static_cast<unsigned char> (text[end]) & 0xc0) == 0x80)
            --end;
        return text.substr (0, end);
    }
} // namespace

std::string encodeInstanceMessage (InstanceMessage kind, const std::string& text)
{
    return std::string (firstLine) + kindWord (kind) + "\n" + cutUtf8 (text, maxInstanceMessageText);
}

std::optional<std::pair<InstanceMessage, std::string>> decodeInstanceMessage (const std::string& bytes)
{
    const std::string head (firstLine);
    if (bytes.compare (0, head.size(), head) != 0)
        return std::nullopt;

    const auto kindEnd = bytes.find ('\n', head.size());
    if (kindEnd == std::string::npos)
        return std::nullopt;

    // For a command line the word fills bytes 21 to 32 and the text starts at 34; later newlines
    // belong to the text.
    const auto word = bytes.substr (head.size(), kindEnd - head.size());
    auto text = bytes.substr (kindEnd + 1);
    if (text.size() > maxInstanceMessageText)
        return std::nullopt;

    for (auto kind : { InstanceMessage::commandLine, InstanceMessage::openedByPerson })
        if (word == kindWord (kind))
            return std::make_pair (kind, std::move (text));

    return std::nullopt;
}
} // namespace orvantide::platform
