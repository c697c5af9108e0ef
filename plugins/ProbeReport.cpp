/*
 * Carries two kinds of probe answer over a child's standard output, each as one marked line of
 * JSON: the plug-in types of a module, and either the facts of a factory or an error text. The
 * formatting functions build the JSON from small string helpers, and the parsing functions take
 * the last line with the matching marker and read its members back. A wrong overall shape gives no
 * result, while a single unusable member falls back to an empty or zero value. Member names are
 * spelled out on both sides and must be changed together.
 */
#include "plugins/ProbeReport.h"

#include "plugins/JsonEscape.h"
#include "plugins/ProbeLine.h"
#include "records/JsonValue.h"
#include "shared/Utf8Text.h"

using namespace orvantide::records;

namespace orvantide::plugins
{
namespace
{
    /** A types line of a module with many classes stays far below this; anything longer was
        not written by the probe. */
    constexpr std::size_t payloadLimit = 256 * 1024;

    std::string quoted (const juce::String& text)
    {
        std::string result (1, '"');
        result += escapeJsonText (text, OtherControlBytes::asUnicodeEscape);
        result += '"';
        return result;
    }

    /** An object of the given members, in order. */
    std::string objectOf (std::initializer_list<std::string> members)
    {
        std::string text (1, '{');

        for (const auto& part : members)
        {
            // More than the opening brace means a member is already there and needs a comma after
            // it. This relies on each part being non-empty, which holds for the output of
            // member().
            if (text.size() > 1)
                text += ',';

            text += part;
        }

        text += '}';
        return text;
    }

    // The line end in front separates the marker from unfinished text a plug-in may have printed;
    // the payload itself must hold no line end, or the reader would see only its first part.
    std::string lineOf (const char* marker, const std::string& payload)
    {
        std::string line (1, '\n');
        line += marker;
        line += payload;
        line += '\n';
        return line;
    }

    // The value is inserted as it stands, so it must already be JSON: quoted() for text,
    // std::to_string or a literal for the rest. The key is not escaped either.
    std::string member (const char* key, const std::string& value)
    {
        std::string text;
        // 32 spare bytes cover the two quotes, the colon and the longest key used here,
        // "highestApiGeneration" with 20 characters, so the text is built in one allocation.
        text.reserve (value.size() + 32);
        text += '"';
        text += key;
        text += "\":";
        text += value;
        return text;
    }

    std::optional<JsonValue> parsePayload (const std::string& output, const char* marker)
    {
        const auto payload = ProbeLine::lastPayloadAfter (output, marker);

        // Size and encoding are checked before the parser sees the text. Nesting is not refused
        // here, because a types line is an array of objects.
        if (! payload || payload->size() > payloadLimit
            || ! shared::isWellFormedUtf8 (payload->data(), payload->size()))
            return std::nullopt;

        return JsonValue::parseDocument (*payload);
    }

    // An absent member or one of another kind reads as empty text. The conversion goes through
    // c_str(), so text holding a zero byte ends there.
    juce::String textMember (const JsonValue& object, const char* key)
    {
        const auto* value = object.member (key);
        return value != nullptr && value->kind == JsonValue::Kind::string
                   ? juce::String::fromUTF8 (value->text.c_str())
                   : juce::String();
    }

    int int32Member (const JsonValue& object, const char* key)
    {
        // Read as 64 bits first so that the range can be tested before narrowing: 3000000000
        // becomes 0 instead of wrapping to a negative id. A value that yields no integer becomes 0
        // as well.
        const auto number = JsonValue::asInt64 (object.member (key)).value_or (0);
        return number >= std::numeric_limits<std::int32_t>::min()
                       && number <= std::numeric_limits<std::int32_t>::max()
                   ? static_cast<int> (number)
                   : 0;
    }

    std::uint32_t uint32Member (const JsonValue& object, const char* key)
    {
        // The unsigned counterpart: 4294967295 is kept, while -1 and 4294967296 both become 0.
        const auto number = JsonValue::asInt64 (object.member (key)).value_or (0);
        return number >= 0 && number <= std::numeric_limits<std::uint32_t>::max()
                   ? static_cast<std::uint32_t> (number)
                   : 0;
    }

    // Writes only what typeFrom cannot work out for itself; the descriptive name and the format
    // name are left out because the reader fills them in. The two ids are written as signed
    // numbers, matching int32Member.
    std::string typeObject (const juce::PluginDescription& type)
    {
        return objectOf ({ member ("name", quoted (type.name)),
                           member ("vendor", quoted (type.manufacturerName)),
                           member ("version", quoted (type.version)),
                           member ("category", quoted (type.category)),
                           member ("file", quoted (type.fileOrIdentifier)),
                           member ("deprecatedUid", std::to_string (type.deprecatedUid)),
                           member ("uniqueId", std::to_string (type.uniqueId)),
                           member ("ara", type.hasARAExtension ? "true" : "false") });
    }

    // Only an element that is not an object is refused. An object with no known members still
    // gives a description, with empty texts and zero ids.
    std::optional<juce::PluginDescription> typeFrom (const JsonValue& object)
    {
        if (object.kind != JsonValue::Kind::object)
            return std::nullopt;

        juce::PluginDescription type;
        type.name = textMember (object, "name");
        type.descriptiveName = type.name;
        type.manufacturerName = textMember (object, "vendor");
        type.version = textMember (object, "version");
        type.category = textMember (object, "category");
        type.fileOrIdentifier = textMember (object, "file");
        type.pluginFormatName = "VST3";
        type.deprecatedUid = int32Member (object, "deprecatedUid");
        type.uniqueId = int32Member (object, "uniqueId");
        const auto* ara = object.member ("ara");
        // Only a JSON true sets the flag; the number 1 or the string "true" leaves it false.
        type.hasARAExtension = ara != nullptr && ara->kind == JsonValue::Kind::boolean && ara->boolean;
        return type;
    }
} // namespace

namespace ProbeReport
{
    // An empty list is written as "[]", which lets the reader tell a module without types from a
    // child that left no types line.
    std::string formatTypesLine (const std::vector<juce::PluginDescription>& types)
    {
        std::string array (1, '[');

        for (std::size_t index = 0; index < types.size(); ++index)
        {
            if (index > 0)
                array += ',';

            array += typeObject (types[index]);
        }

        array += ']';
        return lineOf (typesMarker, array);
    }

    std::optional<std::vector<juce::PluginDescription>> parseTypesLine (const std::string& output)
    {
        const auto parsed = parsePayload (output, typesMarker);

        if (! parsed || parsed->kind != JsonValue::Kind::array)
            return std::nullopt;

        std::vector<juce::PluginDescription> types;

        for (const auto& element : parsed->elements)
        {
            auto type = typeFrom (element);

            // One bad element rejects the whole line, so a caller never gets a shortened list that
            // looks complete.
            if (! type)
                return std::nullopt;

            types.push_back (std::move (*type));
        }

        return types;
    }

    std::string formatFactoryLine (const FactoryAnswer& answer)
    {
        std::string object;

        // The line holds either the facts or the error, never both. The reader tells them apart by
        // the "pluginName" member, so the error object must not gain one.
        if (answer.facts)
        {
            const auto& facts = *answer.facts;
            object =
                objectOf ({ member ("factoryId", quoted (facts.factoryId)),
                            member ("pluginName", quoted (facts.pluginName)),
                            member ("manufacturerName", quoted (facts.manufacturerName)),
                            member ("informationUrl", quoted (facts.informationUrl)),
                            member ("version", quoted (facts.version)),
                            member ("lowestApiGeneration", std::to_string (facts.lowestApiGeneration)),
                            member ("highestApiGeneration", std::to_string (facts.highestApiGeneration)) });
        }
        else
        {
            object = objectOf ({ member ("error", quoted (answer.error)) });
        }

        // Both kinds of answer use the same marker, so a reader has just one line to look for.
        return lineOf (factoryMarker, object);
    }

    std::optional<FactoryAnswer> parseFactoryLine (const std::string& output)
    {
        const auto parsed = parsePayload (output, factoryMarker);

        if (! parsed || parsed->kind != JsonValue::Kind::object)
            return std::nullopt;

        FactoryAnswer answer;

        // Presence decides, not content: an empty "pluginName" still means facts. An object with
        // neither "pluginName" nor "error" comes back as an answer without facts and with an empty
        // error text.
        if (parsed->member ("pluginName") == nullptr)
        {
            answer.error = textMember (*parsed, "error");
            return answer;
        }

        AraFactoryFacts facts;
        facts.factoryId = textMember (*parsed, "factoryId");
        facts.pluginName = textMember (*parsed, "pluginName");
        facts.manufacturerName = textMember (*parsed, "manufacturerName");
        facts.informationUrl = textMember (*parsed, "informationUrl");
        facts.version = textMember (*parsed, "version");
        // A generation that is missing or out of range arrives as 0, so the facts can be present
        // with a 0 here.
        facts.lowestApiGeneration = uint32Member (*parsed, "lowestApiGeneration");
        facts.highestApiGeneration = uint32Member (*parsed, "highestApiGeneration");
        answer.facts = std::move (facts);
        return answer;
    }
} // namespace ProbeReport
} // namespace orvantide::plugins
