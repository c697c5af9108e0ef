/*
 * Checks the keys and text values of parsed JSON objects and reads or replaces whole files,
 * reporting each refusal as an empty optional or false.
 */
#include "plugins/DiscoveryJson.h"

#include "records/FileReplacement.h"

#include <algorithm>

using namespace orvantide::records;

namespace orvantide::plugins
{
std::optional<juce::String>
readTextMember (const JsonValue& object, std::string_view key, std::size_t maximumBytes)
{
    const auto* value = object.member (key);

    if (value == nullptr)
        return std::nullopt;

    std::string text;

    if (value->kind == JsonValue::Kind::string)
        text = value->text;
    else if (value->kind == JsonValue::Kind::number)
        text = std::to_string (JsonValue::asInt64 (value).value_or (0));
    else
        return std::nullopt;

    // The limit counts UTF-8 bytes, not characters, so a two-byte letter uses up two. Text of
    // exactly maximumBytes passes.
    if (text.size() > maximumBytes)
        return std::nullopt;

    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

bool hasOnlyKeys (const JsonValue& object, std::initializer_list<std::string_view> keys)
{
    // A repeated name has to be refused here, because the search below would accept both copies.
    // Missing keys go unnoticed: an empty object passes.
    if (object.kind != JsonValue::Kind::object || object.hasRepeatedMember)
        return false;

    return std::all_of (object.members.begin(),
                        object.members.end(),
                        [&] (const auto& member)
                        { return std::find (keys.begin(), keys.end(), member.first) != keys.end(); });
}

std::optional<std::string> readSmallFile (const juce::File& file, juce::int64 maximumBytes)
{
    if (! file.existsAsFile())
        return std::nullopt;

    const auto size = file.getSize();

    if (size < 1 || size > maximumBytes)
        return std::nullopt;

    juce::MemoryBlock block;

    // The file can grow between getSize and the load, so the limit is checked again on the bytes
    // really read.
    if (! file.loadFileAsData (block) || static_cast<juce::int64> (block.getSize()) > maximumBytes)
        return std::nullopt;

    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

bool replaceFileWithText (const juce::File& target, const std::string& text)
{
    const auto folder = target.getParentDirectory();

    // createDirectory also makes missing parent folders, so a first save into a new location
    // works.
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    return replaceFileContent (target, text.data(), text.size());
}
} // namespace orvantide::plugins
