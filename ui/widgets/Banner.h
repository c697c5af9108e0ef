#pragma once

#include "ui/look/Tones.h"
#include "ui/widgets/AbletonButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvantide::ui
{
/** A message box: the tone's icon, a title, an optional body and detail, and an optional
    action button at the right. [message thread] */
class Banner : public juce::Component, public juce::SettableTooltipClient
{
public:
    Banner();

    void
    setMessage (Tone tone, const juce::String& title, const juce::String& body, const juce::String& detail);

    /** An empty text hides the action button. */
    void setAction (const juce::String& text, bool primary, const juce::String& tooltip);

    /** The height the banner needs at `width`. */
    int preferredHeight (int width) const;

    /** Called when the action button is clicked; empty until set. */
    std::function<void()> onAction;

    Tone getTone() const { return tone; }
    juce::Label& getTitleLabel() { return title; }
    juce::Label& getBodyLabel() { return body; }
    juce::Label& getDetailLabel() { return detail; }
    AbletonButton& getActionButton() { return action; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int wrapWidth (int width) const;
    int textHeight (int wrap) const;

    juce::Label title, body, detail;
    AbletonButton action{ {}, ButtonVariant::secondary };
    Tone tone = Tone::info;
};
} // namespace orvantide::ui
