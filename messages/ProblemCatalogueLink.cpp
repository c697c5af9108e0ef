/*
 * Links the catalogue to its callers: one function copies the joined row texts in table order,
 * placeholders unfilled, and the other hands a code and its values to formatMessage.
 */
#include "messages/ProblemCatalogueLink.h"

#include "messages/FormatMessage.h"
#include "messages/ProblemCatalogue.h"

namespace orvantide::messages
{
std::vector<std::string> problemCatalogueRowTexts()
{
    std::vector<std::string> texts;
    texts.reserve (ProblemCatalog.size());

    for (const auto& entry : ProblemCatalog)
        texts.push_back (joinedProblemText (entry));

    return texts;
}

juce::String problemCatalogueText (const juce::String& code,
                                   const std::vector<std::pair<juce::String, juce::String>>& namedValues)
{
    return formatMessage (code, namedValues);
}
} // namespace orvantide::messages
