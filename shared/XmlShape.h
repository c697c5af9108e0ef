#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::shared
{
/** What a reader needs to know of an XML text from outside before the framework's parser sees
    it, found in one pass without building the document. JUCE 7.0.5's XmlDocument recurses once
    per element (a deep text of a few kilobytes overflows the thread's stack), loops for ever on
    a processing instruction ("<?...?>") followed by text inside an element, reads past the end
    of a text that stops inside a hexadecimal character number, and expands the entities a
    document type declares into further elements that nest without a bound. So a text is handed
    to it only when none of these can happen. */
struct XmlShape
{
    /** Elements would nest deeper than allowed. The depth is counted by following the parser
        through the text the way it reads it: where a tag, a quoted value, an entity (a bare "&"
        takes the text up to the next ";" with it) or a closing tag ends for the parser, it ends
        for the count, so markup the parser reads as a value or skips does not close an element. */
    bool tooDeep = false;
    /** A processing instruction after the declaration that may open the text. */
    bool holdsInstruction = false;
    /** A document type declaration ("<!DOCTYPE"), whose entities could expand into elements. */
    bool holdsDocumentType = false;

    /** The parser would step past the text's end inside a hexadecimal character number ("&#x2"
        with nothing after it). */
    bool endsInCharacterNumber = false;
    /** An "&" right before a "<": the parser takes the text from there up to the next ";" for an
        entity it does not know and then parses that text as markup of its own, where it reads
        past the end of an unfinished reference. Well-formed XML never holds it. */
    bool holdsMarkupAsEntity = false;
    /** The parser would read the same place of the text over and over without end. */
    bool loopsForEver = false;

    bool parsable() const noexcept
    {
        return ! tooDeep && ! holdsInstruction && ! holdsDocumentType && ! endsInCharacterNumber
               && ! holdsMarkupAsEntity && ! loopsForEver;
    }
};

XmlShape inspectXml (const juce::String& text, int maxDepth);
} // namespace orvantide::shared
