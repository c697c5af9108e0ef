#include "shared/XmlShape.h"

#include <cstdint>
#include <cstring>
#include <iterator>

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

    /** The characters the framework's parser takes in tag and attribute names, as it decides
        them: a table for the first 160 code points, letters and digits beyond. */
    bool isNameChar (juce::juce_wchar c)
    {
        static const uint32_t nameChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

        if ((int) c < (int) std::size (nameChars) * 32)
            return (nameChars[c >> 5] & (uint32_t) (1u << (c & 31))) != 0;

        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    Pointer endOfName (Pointer p)
    {
        while (isNameChar (*p))
            ++p;

        return p;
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

    /** Follows the framework's XML parser through a text step by step as it reads it (its
        header, tags, quoted values, entities, comments, CDATA sections, text and closing tags),
        building nothing, and counts the elements it has open where the parser recurses. Each
        step reads the text exactly as the parser's own step does, quirks included: a closing
        tag of any name ends the element being read, an entity it does not know takes the text
        up to the next ";" with it wherever that is, a decimal character number takes whatever
        comes up to its ";" (at most a dozen characters), and the end of the text ends every
        element at once. Where the parser would do what the shape refuses, the walk stops with
        that flag set. [any thread] */
    class ParserWalk
    {
    public:
        ParserWalk (const juce::String& text, int maxDepthIn, XmlShape& shapeIn)
            : input (text.getCharPointer())
            , maxDepth (maxDepthIn)
            , shape (shapeIn)
        {
        }

        void run()
        {
            if (input.isEmpty() || ! readHeader())
                return;

            if (readElement() != Element::opened)
                return;

            while (depth > 0 && ! stopped())
            {
                const auto before = input;
                const auto depthBefore = depth;
                const auto outOfDataBefore = outOfData;

                if (readChild() == Child::endsTheElement)
                {
                    --depth;
                }
                else if (input == before && depth == depthBefore && outOfData == outOfDataBefore)
                {
                    shape.loopsForEver = true;
                }
            }
        }

    private:
        enum class Element
        {
            none,   ///< no element read (the parser returns none, and its caller ends)
            closed, ///< an element without children, or one whose tag the parser gave up on
            opened  ///< an element whose children the parser now reads, one level deeper
        };

        enum class Child
        {
            readOn,
            endsTheElement
        };

        bool stopped() const { return ! shape.parsable(); }

        juce::juce_wchar readNextChar()
        {
            const auto c = input.getAndAdvance();

            if (c == 0)
            {
                outOfData = true;
                --input;
            }

            return c;
        }

        void skipSpaceCommentsAndInstructions()
        {
            for (;;)
            {
                input.incrementToEndOfWhitespace();

                if (input.isEmpty())
                {
                    outOfData = true;
                    return;
                }

                if (*input != '<')
                    return;

                const auto comment = input[1] == '!' && input[2] == '-' && input[3] == '-';

                if (! comment && input[1] != '?')
                    return;

                const auto* end = comment ? "-->" : "?>";
                input += comment ? 4 : 2;
                const auto at = input.indexOf (juce::CharPointer_ASCII (end));

                if (at < 0)
                {
                    outOfData = true;
                    return;
                }

                input += at + (int) std::strlen (end);
            }
        }

        bool readHeader()
        {
            skipSpaceCommentsAndInstructions();

            if (startsWith (input, "<?xml"))
            {
                const auto end = input.indexOf (juce::CharPointer_ASCII ("?>"));

                if (end < 0)
                    return false;

                input += end + 2;
                skipSpaceCommentsAndInstructions();
            }

            return true;
        }

        /** One tag from its "<"; an opening one counts a level. */
        Element readElement()
        {
            skipSpaceCommentsAndInstructions();

            if (outOfData || *input != '<')
                return Element::none;

            ++input;
            auto nameEnd = endOfName (input);

            if (nameEnd == input)
            {
                skipSpaceCommentsAndInstructions();
                nameEnd = endOfName (input);

                if (nameEnd == input)
                    return Element::none;
            }

            input = nameEnd;

            for (;;)
            {
                skipSpaceCommentsAndInstructions();
                const auto c = *input;

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return Element::closed;
                }

                if (c == '>')
                {
                    ++input;

                    if (++depth > maxDepth)
                        shape.tooDeep = true;

                    return Element::opened;
                }

                if (! isNameChar (c))
                    return Element::closed;

                input = endOfName (input);
                skipSpaceCommentsAndInstructions();

                if (readNextChar() != '=')
                    return Element::closed;

                skipSpaceCommentsAndInstructions();

                if (*input != '"' && *input != '\'')
                    return Element::closed;

                readQuotedValue();

                if (stopped())
                    return Element::closed;
            }
        }

        void readQuotedValue()
        {
            const auto quote = readNextChar();

            while (! outOfData && ! stopped())
            {
                const auto c = readNextChar();

                if (c == quote)
                    return;

                --input;

                if (c == '&')
                {
                    readEntity();
                    continue;
                }

                for (;;)
                {
                    const auto character = *input;

                    if (character == quote)
                    {
                        ++input;
                        return;
                    }

                    if (character == '&')
                        break;

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }
        }

        /** One entity from its "&"; true when the parser would read what it stands for as markup. */
        bool readEntity()
        {
            ++input;

            for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = (int) std::strlen (name);

                if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
                {
                    input += length;
                    return false;
                }
            }

            if (*input == '#')
            {
                readCharacterNumber();
                return false;
            }

            const auto semicolon = input.indexOf ((juce::juce_wchar) ';');

            if (semicolon < 0)
            {
                outOfData = true;
                return false;
            }

            const auto markup = *input == '<' && semicolon > 1;
            input += semicolon + 1;
            return markup;
        }

        void readCharacterNumber()
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;

                for (int digits = 0; input[0] != ';'; ++input)
                {
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++digits > 8)
                    {
                        // The parser steps over the character that ended the number, even the
                        // text's end.
                        if (input[0] == 0)
                            shape.endsInCharacterNumber = true;

                        break;
                    }
                }

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                for (int characters = 0; input[0] != ';'; ++input)
                {
                    if (input[0] == 0)
                        return;

                    if (++characters > 12)
                        break;
                }

                ++input;
            }
        }

        /** One round of the parser's loop over an element's children. */
        Child readChild()
        {
            const auto beforeSpace = input;
            skipSpaceCommentsAndInstructions();

            if (outOfData)
                return Child::endsTheElement;

            if (*input != '<')
            {
                input = beforeSpace;
                return readText();
            }

            if (input[1] == '/')
            {
                // Any closing tag ends the element being read, whatever its name.
                const auto close = input.indexOf ((juce::juce_wchar) '>');

                if (close >= 0)
                    input += close + 1;

                return Child::endsTheElement;
            }

            if (input[1] == '!' && startsWith (input + 2, "[CDATA["))
            {
                input += 9;
                const auto end = input.indexOf (juce::CharPointer_ASCII ("]]>"));

                if (end < 0)
                {
                    outOfData = true;
                    input = input.findTerminatingNull();
                }
                else
                {
                    input += end + 3;
                }

                return Child::readOn;
            }

            return readElement() == Element::none ? Child::endsTheElement : Child::readOn;
        }

        /** Text up to the next tag, with its comments and entities. */
        Child readText()
        {
            for (;;)
            {
                const auto c = *input;

                if (c == '<')
                {
                    if (! (input[1] == '!' && input[2] == '-' && input[3] == '-'))
                        return Child::readOn;

                    input += 4;
                    const auto end = input.indexOf (juce::CharPointer_ASCII ("-->"));

                    if (end < 0)
                    {
                        outOfData = true;
                        return Child::endsTheElement;
                    }

                    input += end + 3;
                    continue;
                }

                if (c == 0)
                {
                    outOfData = true;
                    return Child::endsTheElement;
                }

                if (c == '&')
                {
                    if (readEntity())
                        shape.holdsMarkupAsEntity = true;

                    if (stopped())
                        return Child::endsTheElement;

                    continue;
                }

                while (*input != '<' && *input != '&')
                {
                    if (*input == 0)
                    {
                        outOfData = true;
                        return Child::endsTheElement;
                    }

                    ++input;
                }
            }
        }

        Pointer input;
        const int maxDepth;
        XmlShape& shape;
        bool outOfData = false;
        int depth = 0;
    };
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

    if (shape.parsable())
        ParserWalk (text, maxDepth, shape).run();

    return shape;
}
} // namespace orvantide::shared
