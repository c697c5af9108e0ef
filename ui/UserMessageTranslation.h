#pragma once

#include <juce_core/juce_core.h>

/** Turning internal failure texts into sentences a musician can act on. */
namespace orvantide::ui
{
/** The sentence to show for a text the program is about to show as a problem or status: a
    known user sentence passes (trimmed), a known internal failure becomes its fixed sentence,
    engineering wording is rewritten, and what still reads as technical becomes one of two
    reassurance sentences. [message thread] */
juce::String translateUserMessage (const juce::String& text);

/** True when the text, apart from the button name "Close Session", still holds a word that
    only engineers use. */
bool isStillTechnical (const juce::String& text);

/** True when the text holds one of the engineering words that never reach the user as they
    are ("M4L", "P10", "F40", "ARA" and "VST3" in exact case, the others in any case); the
    first word found goes to matched when given. */
bool containsTechnicalWord (const juce::String& text, juce::String* matched = nullptr);
} // namespace orvantide::ui
