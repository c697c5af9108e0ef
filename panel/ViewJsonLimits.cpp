/*
 * Guards the JSON parser: a text is measured, scanned for nesting and only then parsed. The first
 * check that fails writes its sentence to problem and ends the call, and parsed is untouched
 * unless the parser itself ran.
 */
#include "panel/ViewJsonLimits.h"

namespace orvantide::panel
{
namespace
{
    // One pass without recursion, so the scan itself is not at risk from deep input. [{"a":"]"}]
    // gives 2, as the bracket inside the string is not counted.
    int deepestNesting (const juce::String& text)
    {
        int depth = 0, deepest = 0;
        bool inString = false, escaped = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (inString)
            {
                // The character after a backslash is skipped, so an escaped quote does not end the
                // string.
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
            }
            else if (c == '"')
                inString = true;
            else if (c == '[' || c == '{')
                deepest = juce::jmax (deepest, ++depth);
            else if (c == ']' || c == '}')
                --depth;
        }

        return deepest;
    }
} // namespace

bool parseViewJson (const juce::String& text,
                    juce::var& parsed,
                    juce::String& problem,
                    const ViewJsonLimits& limits)
{
    if (text.getNumBytesAsUTF8() > limits.maxBytes)
    {
        problem = "The view is larger than " + juce::String ((juce::int64) limits.maxBytes) + " bytes.";
        return false;
    }

    // The limit itself is allowed: with the default, 32 levels pass and 33 are refused.
    if (deepestNesting (text) > limits.maxDepth)
    {
        problem = "The view nests deeper than " + juce::String (limits.maxDepth) + " levels.";
        return false;
    }

    const auto result = juce::JSON::parse (text, parsed);

    if (result.failed())
    {
        problem = "The view is not JSON: " + result.getErrorMessage();
        return false;
    }

    return true;
}
} // namespace orvantide::panel
