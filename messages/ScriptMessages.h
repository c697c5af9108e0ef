#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::messages
{
/** The state word of a control-surface script state code, as the runtime log, the panels, the
    overview and the tempo check show it: 0 "connected" ... 9 "getting-ready"; 6 and every code
    outside 0..9 give "not-connected". */
juce::String scriptStateName (int stateCode);

/** The user sentence that tells what to do in Live's settings for a script state word, or an
    empty text when the state needs nothing from the user. */
juce::String scriptSlotMessage (const juce::String& stateWord);

/** The sentence that asks the user to choose the script in a free control-surface slot. */
juce::String scriptPickMessage();
} // namespace orvantide::messages
