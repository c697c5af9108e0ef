#include "shared/XmlShape.h"

#include <algorithm>
#include <cstring>

namespace orvantide::shared
{
namespace
{
    using Pointer = juce::String::CharPointerType;

    bool startsWith (Pointer p, const char* text)
    {
        return p.compareUpTo (juce::CharPointer_ASCII (text), (int) std::strlen (text)) == 0;
    }

    /** Past the next occurrence of the end text, or at the text's end when there is none. */
    Pointer skipPast (Pointer p, const char* end)
    {
        const auto at = p.indexOf (juce::CharPointer_ASCII (end));
        return at < 0 ? p.findTerminatingNull() : p + (at + (int) std::strlen (end));
    }

    /** ASCII characters the framework's parser takes in tag and attribute names (it takes more
        beyond ASCII, where this reader stops short and so counts an element). */
    bool isNameChar (juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
               || c == '-' || c == ':' || c == '.';
    }

    bool isPlainSpace (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    Pointer skipSpace (Pointer p)
    {
        while (isPlainSpace (*p))
            ++p;

        return p;
    }

    Pointer skipName (Pointer p)
    {
        while (isNameChar (*p))
            ++p;

        return p;
    }

    /** Past one of the entities the framework's parser reads alone, and that end where it ends
        them: the five named ones and a character number ("&#38;", "&#x26;"). */
    bool skipPlainEntity (Pointer& p)
    {
        for (const auto* name : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
        {
            if (startsWith (p, name))
            {
                p += (int) std::strlen (name);
                return true;
            }
        }

        auto q = p + 1;

        if (*q != '#')
            return false;

        const bool hex = *++q == 'x';
        q += hex ? 1 : 0;
        int digits = 0;

        while (hex ? juce::CharacterFunctions::getHexDigitValue (*q) >= 0 : (*q >= '0' && *q <= '9'))
        {
            ++q;
            ++digits;
        }

        if (digits == 0 || digits > (hex ? 8 : 12) || *q != ';')
            return false;

        p = q + 1;
        return true;
    }

    /** True when the tag after its "<" plainly ends in "/>" the way the framework's parser reads
        it: a name, attributes of name="value" or name='value' with nothing but plain blanks
        between them, no "<" and no other entity than those in a value, then "/>". `p` ends
        past the tag then. */
    bool isPlainEmptyElement (Pointer& p)
    {
        auto q = skipName (skipSpace (p));

        if (q == skipSpace (p))
            return false;

        for (;;)
        {
            q = skipSpace (q);

            if (*q == '/' && q[1] == '>')
            {
                p = q + 2;
                return true;
            }

            const auto nameEnd = skipName (q);

            if (nameEnd == q)
                return false;

            q = skipSpace (nameEnd);

            if (*q != '=')
                return false;

            q = skipSpace (q + 1);
            const auto quote = *q;

            if (quote != '"' && quote != '\'')
                return false;

            for (++q; *q != quote;)
            {
                if (q.isEmpty() || *q == '<')
                    return false;

                if (*q != '&')
                    ++q;
                else if (! skipPlainEntity (q))
                    return false;
            }

            ++q;
        }
    }

    /** True when the text's last "&#x" (or "&#X") is followed by nothing but hex digits. */
    bool endsInHexCharacterNumber (const juce::String& text)
    {
        const auto at = text.lastIndexOf ("&#");

        if (at < 0)
            return false;

        const auto rest = text.substring (at + 2);
        return (rest.startsWithChar ('x') || rest.startsWithChar ('X'))
               && rest.substring (1).containsOnly ("0123456789abcdefABCDEF");
    }
} // namespace

XmlShape inspectXml (const juce::String& text, int maxDepth)
{
    XmlShape shape;
    auto p = text.getCharPointer().findEndOfWhitespace();

    // The declaration ("<?xml ...?>") may open the text; no other instruction may follow.
    if (startsWith (p, "<?xml"))
        p = skipPast (p, "?>");

    shape.holdsInstruction = p.indexOf (juce::CharPointer_ASCII ("<?")) >= 0;
    shape.holdsDocumentType = p.indexOf (juce::CharPointer_ASCII ("<!DOCTYPE")) >= 0;
    shape.endsInCharacterNumber = endsInHexCharacterNumber (text);
    shape.holdsMarkupAsEntity = text.contains ("&<");

    if (! shape.parsable())
        return shape;

    int depth = 0;

    while (! p.isEmpty())
    {
        if (*p != '<')
            ++p;
        else if (startsWith (p, "<!--"))
            p = skipPast (p + 4, "-->");
        else if (startsWith (p, "<![CDATA["))
            p = skipPast (p + 9, "]]>");
        else if (startsWith (p, "<!"))
            p = skipPast (p + 2, ">");
        else if (startsWith (p, "</"))
        {
            // The framework's parser takes any closing tag as the end of the element it reads.
            p = skipPast (p + 2, ">");
            depth = std::max (0, depth - 1);
        }
        else if (++p; ! isPlainEmptyElement (p) && ++depth > maxDepth)
        {
            shape.tooDeep = true;
            return shape;
        }
    }

    return shape;
}
} // namespace orvantide::shared
