#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

/** What the user-message code reads of the problem catalogue. The catalogue's side provides these
    two functions on top of its table and formatMessage. */
namespace orvantide::messages
{
/** Every catalogue row's what-happened text, then a blank and its what-to-do text when that is
    not empty, placeholders as written; in row order, so index i is row i. */
std::vector<std::string> problemCatalogueRowTexts();

/** The user text of a catalogue code with the given named values and the catalogue's defaults
    filled in (formatMessage without the alternative wording). */
juce::String
problemCatalogueText (const juce::String& code,
                      const std::vector<std::pair<juce::String, juce::String>>& namedValues = {});
} // namespace orvantide::messages
