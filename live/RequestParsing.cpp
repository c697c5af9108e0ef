/*
 * Turns the JSON text of a bridge request into a CommandRequest, or into the few ids that the
 * reply to a rejected request can still name. The text overloads parse first and hand the value to
 * the overload that does the work. The strict path stops at its first failed check; the id path
 * checks nothing and leaves absent keys as empty text.
 */
#include "live/RequestParsing.h"

#include "live/BridgeWire.h"

namespace orvantide::live
{
namespace
{
    constexpr int maxRequestJsonDepth = 64;

    juce::var parseJson (const juce::String& json)
    {
        juce::var value;

        // The framework's parser recurses once per level: deeper text is never handed to it.
        if (inspectJson (json, maxRequestJsonDepth).tooDeep || juce::JSON::parse (json, value).failed())
            return {};

        return value;
    }

    /** The text with each "\u0000" escape written as "\ufffd"; an escaped backslash stays one. */
    juce::String withNulEscapesReplaced (const juce::String& json)
    {
        // Working on UTF-8 bytes is enough, because a backslash byte cannot occur inside a
        // multi-byte character. The replacement has the same length, so the indices stay valid.
        auto bytes = json.toStdString();

        for (size_t i = 0; i + 1 < bytes.size(); ++i)
        {
            if (bytes[i] != '\\')
                continue;

            // With the backslash at i, the match covers i + 1 to i + 5, so the four digits written
            // at i + 2 to i + 5 lie inside the text.
            if (bytes.compare (i + 1, 5, "u0000") == 0)
                for (size_t digit = 0; digit < 4; ++digit)
                    bytes[i + 2 + digit] = "fffd"[digit];

            ++i; // the escaped character is never the start of another escape
        }

        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    const juce::DynamicObject* objectOf (const juce::var& value)
    {
        // The framework counts an array as an object too; only a real object is a request.
        return value.isArray() ? nullptr : value.getDynamicObject();
    }
} // namespace

std::int64_t readJsonInteger (const juce::var& value)
{
    if (value.isDouble())
        return bridge::truncateToInt64 ((double) value);

    if (value.isString())
        return value.toString().getLargeIntValue();

    return (juce::int64) value;
}

int readPortInRange (const juce::var& value, int lowest)
{
    // Without this test a JSON true would convert to 1 and could pass as a port.
    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isString()))
        return 0;

    const auto port = readJsonInteger (value);
    // The range is checked on the 64-bit value: narrowed first, 4294967376 would turn into port
    // 80.
    return port >= lowest && port <= 65535 ? (int) port : 0;
}

bool parseCommandRequest (const juce::String& json, bridge::CommandRequest& request, juce::String& error)
{
    return parseCommandRequest (parseJson (json), request, error);
}

bool parseCommandRequest (const juce::var& value, bridge::CommandRequest& request, juce::String& error)
{
    if (value.isVoid() || value.isUndefined())
    {
        error = "Invalid JSON.";
        return false;
    }

    const auto* object = objectOf (value);

    if (object == nullptr)
    {
        error = "Expected JSON object.";
        return false;
    }

    // An absent "v" reads as 0 and is refused, while 1, 1.9 and "1" all read as 1.
    if (readJsonInteger (object->getProperty ("v")) != 1)
    {
        error = "Unsupported protocol version.";
        return false;
    }

    // Stored before the next check, so a request refused for its compatibility version still has
    // its id and command.
    request.id = object->getProperty ("id").toString();
    request.cmd = object->getProperty ("cmd").toString();

    // A request without this key is accepted and treated as version 1.
    if (object->hasProperty ("compatibilityVersion"))
    {
        if (readJsonInteger (object->getProperty ("compatibilityVersion")) != 1)
        {
            error = "Unsupported compatibility version.";
            return false;
        }
    }

    request.compatibilityVersion = 1;
    bridge::readRequestKeys (value, request);
    return true;
}

juce::var parseForRequestIds (const juce::String& json)
{
    if (auto value = parseJson (json); ! value.isVoid())
        return value;

    // Text without the escape would only fail in the same way again, so it is not parsed twice.
    return json.contains ("\\u0000") ? parseJson (withNulEscapesReplaced (json)) : juce::var();
}

bridge::CommandRequest readRequestIds (const juce::String& json)
{
    return readRequestIds (parseForRequestIds (json));
}

bridge::CommandRequest readRequestIds (const juce::var& value)
{
    bridge::CommandRequest request;

    if (const auto* object = objectOf (value))
    {
        request.id = object->getProperty ("id").toString();
        request.cmd = object->getProperty ("cmd").toString();
        request.lifecycleId = object->getProperty ("lifecycleId").toString();
        request.sessionId = object->getProperty ("sessionId").toString();
        request.operationId = object->getProperty ("operationId").toString();
        request.runtimeLifecycleId = object->getProperty ("runtimeLifecycleId").toString();
    }

    return request;
}
} // namespace orvantide::live
