#include "shared/JsonShape.h"

namespace orvantide::shared
{
JsonShape inspectJson (const juce::String& text, int maxDepth)
{
    // Walks the text once, counting the nesting of objects and arrays outside strings, and reads
    // the keys and the "cmd" value of the top-level object with the framework's string reader so
    // that escapes decode exactly as the full parse will decode them.
    enum class Expect
    {
        key,
        colon,
        value,
        next
    };

    JsonShape shape;
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool topIsObject = *p == '{';
    auto expect = Expect::key;
    juce::String lastKey;
    int depth = 0;

    while (! p.isEmpty())
    {
        const auto c = *p;
        const bool inTopObject = topIsObject && depth == 1;

        if (c == '"')
        {
            if (inTopObject && (expect == Expect::key || expect == Expect::value))
            {
                juce::var token;

                if (juce::JSON::parseQuotedString (p, token).failed())
                    break;

                if (expect == Expect::key)
                {
                    lastKey = token.toString();
                    expect = Expect::colon;
                }
                else
                {
                    if (lastKey == "cmd")
                        shape.topLevelCommand = token.toString();

                    expect = Expect::next;
                }

                continue;
            }

            for (++p; ! p.isEmpty() && *p != '"'; ++p)
                if (*p == '\\' && (++p).isEmpty())
                    break;

            if (! p.isEmpty())
                ++p;

            continue;
        }

        if (c == '{' || c == '[')
        {
            if (inTopObject && expect == Expect::value)
            {
                if (lastKey == "cmd")
                    shape.topLevelCommand.clear();

                expect = Expect::next;
            }

            if (++depth > maxDepth)
            {
                shape.tooDeep = true;
                return shape;
            }
        }
        else if (c == '}' || c == ']')
        {
            // The parser reads only the first top-level value; what follows it is never parsed.
            if (--depth <= 0)
                break;
        }
        else if (inTopObject)
        {
            if (c == ':' && expect == Expect::colon)
                expect = Expect::value;
            else if (c == ',')
                expect = Expect::key;
            else if (expect == Expect::value && ! juce::CharacterFunctions::isWhitespace (c))
            {
                if (lastKey == "cmd")
                    shape.topLevelCommand.clear();

                expect = Expect::next;
            }
        }

        ++p;
    }

    return shape;
}
} // namespace orvantide::shared
