#pragma once

#include "records/JsonValue.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace orvantide::plugins
{
/** The member as text: a JSON string, or a number's integer as decimal text; nothing when
    it is missing, of another kind, or longer than maximumBytes. */
std::optional<juce::String>
readTextMember (const records::JsonValue& object, std::string_view key, std::size_t maximumBytes);

/** True when the value is an object, names each member once, and every name is a given key. */
bool hasOnlyKeys (const records::JsonValue& object, std::initializer_list<std::string_view> keys);

/** The file's text when it exists as a file of 1 to maximumBytes bytes. */
std::optional<std::string> readSmallFile (const juce::File& file, juce::int64 maximumBytes);

/** Writes the text to a temporary file beside the target and moves it over the target; the old
    file stays when either step fails. */
bool replaceFileWithText (const juce::File& target, const std::string& text);
} // namespace orvantide::plugins
