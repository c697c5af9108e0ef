#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::messages
{
/** The sentence a user reads for a low-level TELVA failure text: a known failure becomes its
    fixed sentence (any other text stays as it is), and a failure that stopped before Live was
    touched says so at the end unless the sentence already reassures. [any thread] */
juce::String explainAlignFailure (const juce::String& failureText, bool preparedDubSafe);
} // namespace orvantide::messages
