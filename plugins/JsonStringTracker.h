#pragma once

namespace orvantide::plugins
{
/** Follows a JSON text character by character and tells which characters lie inside string
    literals, so that a scan for structure ignores commas and brackets within names. */
class JsonStringTracker
{
public:
    /** Feeds the next character; true when it belongs to a string literal, quotes included. */
    template <typename Char>
    bool feed (Char c)
    {
        if (! inString)
        {
            inString = (c == '"');
            return inString;
        }

        if (escaped)
            escaped = false;
        else if (c == '\\')
            escaped = true;
        else if (c == '"')
            inString = false;

        return true;
    }

private:
    bool inString = false;
    bool escaped = false;
};
} // namespace orvantide::plugins
