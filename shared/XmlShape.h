#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::shared
{
/** What a reader needs to know of an XML text from outside before the framework's parser sees
    it, found in one pass without building the document. JUCE 7.0.5's XmlDocument recurses once
    per element (a deep text of a few kilobytes overflows the thread's stack), loops for ever on
    a processing instruction ("<?...?>") followed by text inside an element, reads past the end
    of a text that stops inside a hexadecimal character number, and expands the
    entities a document type declares into further elements that nest without a bound. So a
    text is handed to it only when none of these can happen. */
struct XmlShape
{
    /** Elements may nest deeper than allowed. An upper bound: an element that opens as the
        parser reads it counts, and one counts as empty only when it plainly ends in "/>". */
    bool tooDeep = false;
    /** A processing instruction after the declaration that may open the text. */
    bool holdsInstruction = false;
    /** A document type declaration ("<!DOCTYPE"), whose entities could expand into elements. */
    bool holdsDocumentType = false;

    /** The text ends inside a hexadecimal character number ("&#x2"), where the parser steps past
        the text's end. */
    bool endsInCharacterNumber = false;
    /** An "&" right before a "<": the parser takes the text from there up to the next ";" for an
        entity it does not know and then parses that text as markup of its own, where it reads
        past the end of an unfinished reference. Well-formed XML never holds it. */
    bool holdsMarkupAsEntity = false;

    bool parsable() const noexcept
    {
        return ! tooDeep && ! holdsInstruction && ! holdsDocumentType && ! endsInCharacterNumber
               && ! holdsMarkupAsEntity;
    }
};

XmlShape inspectXml (const juce::String& text, int maxDepth);
} // namespace orvantide::shared
