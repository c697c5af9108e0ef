/*
 * Passes a code and its values, in their given order, to renderProblem as UTF-8 standard strings
 * and turns the text it returns back into a JUCE string.
 */
#include "messages/FormatMessage.h"

#include "messages/ProblemCatalogue.h"

namespace orvantide::messages
{
juce::String formatMessage (const juce::String& code, const MessageValues& values, bool alternative)
{
    ProblemValues utf8Values;
    utf8Values.reserve (values.size());

    for (const auto& [name, value] : values)
        utf8Values.emplace_back (name.toStdString(), value.toStdString());

    return juce::String::fromUTF8 (renderProblem (code.toStdString(), utf8Values, alternative).c_str());
}
} // namespace orvantide::messages
