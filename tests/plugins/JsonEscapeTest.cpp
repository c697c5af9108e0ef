/*
 * Checks that escapeJsonText changes quotes, backslashes and control characters and leaves other
 * text alone, in both ways of treating control bytes that have no short escape.
 */
#include "plugins/JsonEscape.h"

#include <gtest/gtest.h>

using orvantide::plugins::escapeJsonText;
using orvantide::plugins::OtherControlBytes;

TEST (JsonEscape, EscapesQuotesBackslashesAndControlCharactersOnly)
{
    struct Case
    {
        const char* text;
        const char* probeLine; // other control bytes as \u00xx
        const char* discovery; // other control bytes as "?"
    };

    // The byte 7f passes through, so the replaced range ends at 1f. The literals are split before
    // "ber" because the b would otherwise be read as part of the hex escape.
    const Case cases[] = {
        { "plain", "plain", "plain" },
        { "say \"hi\"", "say \\\"hi\\\"", "say \\\"hi\\\"" },
        { "C:\\Plug-ins", "C:\\\\Plug-ins", "C:\\\\Plug-ins" },
        { "a\bb\tc\nd\fe\rf", "a\\bb\\tc\\nd\\fe\\rf", "a\\bb\\tc\\nd\\fe\\rf" },
        { "\x01\x1f", "\\u0001\\u001f", "??" },
        { "x\x0b\x1b"
          "y",
          "x\\u000b\\u001by",
          "x??y" },
        { "\x7f/solidus", "\x7f/solidus", "\x7f/solidus" },
        { "\xc3\x9c"
          "ber \xe2\x82\xac",
          "\xc3\x9c"
          "ber \xe2\x82\xac",
          "\xc3\x9c"
          "ber \xe2\x82\xac" },
    };

    for (const auto& c : cases)
    {
        // The bytes are decoded as UTF-8 first, so escaping sees whole characters.
        const auto text = juce::String::fromUTF8 (c.text);
        EXPECT_EQ (escapeJsonText (text, OtherControlBytes::asUnicodeEscape), c.probeLine) << c.text;
        EXPECT_EQ (escapeJsonText (text, OtherControlBytes::asQuestionMark), c.discovery) << c.text;
    }
}
