/*
 * Walks the UTF-8 bytes of a text once and appends each to a new string, either unchanged or as an
 * escape. The caller adds the quotes around it.
 */
#include "plugins/JsonEscape.h"

namespace orvantide::plugins
{
std::string escapeJsonText (const juce::String& text, OtherControlBytes otherControls)
{
    static constexpr const char* hexDigits = "0123456789abcdef";
    const auto bytes = text.toStdString();
    std::string escaped;
    // Leaves room for a few escapes; with more, the string grows by itself.
    escaped.reserve (bytes.size() + 8);

    for (const char c : bytes)
    {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would fail the 0x20
        // comparison below, so they would be treated as control bytes.
        const auto byte = static_cast<unsigned char> (c);

        switch (c)
        {
            case '"':
                escaped += "\\\"";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            case '\b':
                escaped += "\\b";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\f':
                escaped += "\\f";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                if (byte >= 0x20)
                {
                    escaped += c;
                }
                else if (otherControls == OtherControlBytes::asQuestionMark)
                {
                    escaped += '?';
                }
                else
                {
                    escaped += "\\u00";
                    escaped += hexDigits[byte >> 4];
                    escaped += hexDigits[byte & 0x0f];
                }
        }
    }

    return escaped;
}
} // namespace orvantide::plugins
