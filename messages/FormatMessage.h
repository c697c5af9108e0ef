#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace orvantide::messages
{
/** Named placeholder values in the framework's strings, as (name without braces, text). */
using MessageValues = std::vector<std::pair<juce::String, juce::String>>;

/** The user text of a problem code, in the catalogue's words (see renderProblem): the values are
    filled in the order given, then the catalogue's defaults. Empty for a code, or "~alt"
    wording, that the catalogue does not have. [any thread] */
juce::String
formatMessage (const juce::String& code, const MessageValues& values = {}, bool alternative = false);
} // namespace orvantide::messages
