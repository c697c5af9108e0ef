#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace orvantide::plugins
{
/** How escapeJsonText writes a byte below 0x20 that has no short escape. */
enum class OtherControlBytes
{
    asQuestionMark, ///< "?", as the discovery files have them
    asUnicodeEscape ///< \u00xx, as the probe's result line has them
};

/** A text as the inside of a JSON string, without the quotes: quote and backslash escaped,
    backspace, tab, line feed, form feed and carriage return as \b \t \n \f \r, every other byte
    below 0x20 as the form says; all other bytes (UTF-8 included) unchanged. Any thread. */
std::string escapeJsonText (const juce::String& text, OtherControlBytes otherControls);
} // namespace orvantide::plugins
