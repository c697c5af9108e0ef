#pragma once

#include "ui/look/Tones.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvantide::ui
{
/** A small status label with a coloured dot, in the colours of its tone. [message thread] */
class Badge : public juce::Component, public juce::SettableTooltipClient
{
public:
    Badge();

    void setText (const juce::String& text, Tone tone);
    /** Re-applies the tone's colours; pages call it after an appearance change. */
    void refreshTone();

    /** 0 for empty text, else the text width plus room for the dot and the insets. */
    int preferredWidth() const;

    juce::String getText() const { return label.getText(); }
    Tone getTone() const { return tone; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Label label;
    Tone tone = Tone::neutral;
};
} // namespace orvantide::ui
