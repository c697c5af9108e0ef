#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvantide::ui
{
/** How a button is drawn: the filled primary action, the outlined secondary one, or quiet
    text that underlines itself on hover. */
enum class ButtonVariant : int
{
    primary = 0,
    secondary = 1,
    quiet = 3,
};

/** The program's push button. While busy it is disabled and shows a turning spinner before
    its busy text; leaving busy puts its own text back. [message thread] */
class AbletonButton : public juce::Button, private juce::Timer
{
public:
    AbletonButton (const juce::String& text, ButtonVariant variant = ButtonVariant::secondary);
    ~AbletonButton() override;

    void setVariant (ButtonVariant newVariant);
    ButtonVariant getVariant() const { return variant; }

    /** A compact button is lower and uses the smaller strong font. */
    void setCompact (bool shouldBeCompact);
    bool isCompact() const { return compact; }

    /** Enters or leaves the busy state; an empty busy text keeps the button's own text. */
    void setBusy (bool shouldBeBusy, const juce::String& busyText = {});
    bool isBusy() const { return busy; }

    /** The width that fits the text (and, while busy, the saved text too, so that the button
        keeps its width), with the variant's side insets. */
    int preferredWidth() const;
    int preferredHeight() const;

    float getSpinnerAngle() const { return spinnerAngle; }

protected:
    void
    paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void timerCallback() override;
    juce::Font textFont() const;

    ButtonVariant variant;
    bool compact = false;
    bool busy = false;
    juce::String savedText;
    float spinnerAngle = 0.0f;
};
} // namespace orvantide::ui
