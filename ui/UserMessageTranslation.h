#pragma once

#include <juce_core/juce_core.h>

/** Turning internal failure texts into sentences a musician can act on. */
namespace ui
{
    /** True when the text holds one of the engineering words that never reach the user as they
        are ("M4L", "P10", "F40", "ARA" and "VST3" in exact case, the others in any case); the
        first word found goes to matched when given. */
    bool containsTechnicalWord (const juce::String& text, juce::String* matched = nullptr);
} // namespace ui
