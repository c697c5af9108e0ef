/*
 * Draws and measures a push button in three looks and runs its busy state. coloursFor turns the
 * variant and the enabled, hover and pressed flags into three colours, which paintButton uses for
 * the box and the idle text. setBusy swaps the text, disables the button and starts the timer
 * whose callback turns the spinner; leaving busy reverses this. The text saved on entry is also
 * what preferredWidth measures to keep the width steady.
 */
#include "ui/widgets/AbletonButton.h"

#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"

#include <cmath>
#include <utility>

namespace orvantide::ui
{
namespace
{
    struct ButtonColours
    {
        juce::Colour fill, outline, text;
    };

    // The order of the tests sets the precedence: quiet comes first, then disabled, so a disabled
    // primary button looks like a disabled secondary one. Pressed wins over hovered.
    ButtonColours
    coloursFor (const Palette& p, ButtonVariant variant, bool enabled, bool highlighted, bool down)
    {
        const auto none = juce::Colours::transparentBlack;

        if (variant == ButtonVariant::quiet)
        {
            if (! enabled)
                return { none, none, p.textDisabled };
            return { none, none, (highlighted || down) ? p.textPrimary : p.textSecondary };
        }

        if (! enabled)
            return { p.buttonBackground.withMultipliedAlpha (0.5f), p.border, p.textDisabled };

        if (variant == ButtonVariant::primary)
        {
            const auto fill = down          ? p.primaryButtonPressed
                              : highlighted ? p.primaryButtonHover
                                            : p.primaryButtonFill;
            return { fill, fill, p.primaryButtonText };
        }

        if (down)
            return { p.buttonPressedBackground, p.controlOutline, p.textPrimary };
        if (highlighted)
            return { p.buttonBackground, p.controlOutline, p.textPrimary };
        return { p.buttonBackground, p.borderStrong, p.textPrimary };
    }
} // namespace

AbletonButton::AbletonButton (const juce::String& text, ButtonVariant initialVariant)
    : juce::Button (text)
    , variant (initialVariant)
{
    setButtonText (text);
    setWantsKeyboardFocus (true);
    // A click leaves the focus where it was, so clicking alone does not bring up the focus ring.
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The focus ring reaches 3 px outside the bounds.
    setPaintingIsUnclipped (true);
}

AbletonButton::~AbletonButton() { stopTimer(); }

void AbletonButton::setVariant (ButtonVariant newVariant)
{
    // exchange stores the new value and returns the old one, so only a real change repaints.
    if (std::exchange (variant, newVariant) != newVariant)
        repaint();
}

void AbletonButton::setCompact (bool shouldBeCompact)
{
    if (std::exchange (compact, shouldBeCompact) != shouldBeCompact)
        repaint();
}

void AbletonButton::setBusy (bool shouldBeBusy, const juce::String& busyText)
{
    // Repeating the same state and text does nothing, but a new text while busy goes through and
    // replaces the one shown.
    if (busy == shouldBeBusy && (! shouldBeBusy || getButtonText() == busyText))
        return;

    if (shouldBeBusy)
    {
        // Saved only on entry. A second call that changes "Checking" to "Installing" must not
        // store "Checking" as the button's own text.
        if (! busy)
            savedText = getButtonText();
        busy = true;
        setButtonText (busyText.isNotEmpty() ? busyText : savedText);
        setEnabled (false);
        startTimer (30);
    }
    else
    {
        busy = false;
        stopTimer();
        if (savedText.isNotEmpty())
            setButtonText (savedText);
        // Enables the button whatever its state was before it became busy.
        setEnabled (true);
    }
    repaint();
}

juce::Font AbletonButton::textFont() const { return compact ? uiBodyStrongFont() : uiStrongFont(); }

int AbletonButton::preferredWidth() const
{
    // The extra 20 px hold the spinner and must match the text offset in paintButton. With a busy
    // text of 60 and a saved text of 90, the larger of 80 and 90 counts, plus 2 * 16 for a normal
    // primary button: 122.
    const auto font = textFont();
    const auto a = font.getStringWidthFloat (getButtonText()) + (busy ? 20.0f : 0.0f);
    const auto b = font.getStringWidthFloat ((busy && savedText.isNotEmpty()) ? savedText : getButtonText());
    const int inset = variant == ButtonVariant::quiet ? 8 : (compact ? 12 : 16);
    return (int) std::ceil (juce::jmax (a, b)) + 2 * inset;
}

int AbletonButton::preferredHeight() const { return compact ? 32 : 36; }

void AbletonButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = paletteOf (*this);
    const auto enabled = isEnabled();
    const auto colours = coloursFor (p, variant, enabled, highlighted, down);
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (colours.fill);
    g.fillRoundedRectangle (bounds, 2.0f);
    g.setColour (colours.outline);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 2.0f, 1.0f);

    if (hasKeyboardFocus (false))
    {
        g.setColour (p.focusRing);
        // Expanding by 3 and reducing by 1 puts the line's centre 2 px outside the bounds, so the
        // 2 px stroke covers 1 to 3 px outside. This needs the unclipped painting set in the
        // constructor.
        g.drawRoundedRectangle (bounds.expanded (3.0f).reduced (1.0f), 4.0f, 2.0f);
    }

    const auto font = textFont();
    g.setFont (font);

    if (! busy)
    {
        g.setColour (colours.text);
        g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);

        if (variant == ButtonVariant::quiet && enabled && (highlighted || down))
        {
            const auto width = font.getStringWidthFloat (getButtonText());
            // The underline sits half an ascent plus 2 px below the middle: height 36 and ascent
            // 14 give 18 + 7 + 2 = 27.
            const auto top = font.getAscent() * 0.5f + bounds.getHeight() * 0.5f + 2.0f;
            g.fillRect (juce::Rectangle<float> ((bounds.getWidth() - width) * 0.5f, top, width, 1.0f));
        }
        return;
    }

    // setBusy has disabled the button, so the outline drawn above is the disabled one; this one
    // covers it.
    g.setColour (p.controlOutline);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 2.0f, 1.0f);

    const auto textWidth = font.getStringWidthFloat (getButtonText());
    // Spinner and text are centred as one group. At width 120 with a text of 60, the group starts
    // at 20, the spinner's centre is at 26 and the text starts at 40.
    const auto x0 = (bounds.getWidth() - (textWidth + 20.0f)) * 0.5f;
    const auto centre = juce::Point<float> (x0 + 6.0f, bounds.getHeight() * 0.5f);

    juce::Path spinner;
    // The arc covers 252 degrees; the open remainder makes the rotation visible.
    spinner.addCentredArc (
        centre.x, centre.y, 5.0f, 5.0f, spinnerAngle, 0.0f, 1.4f * juce::MathConstants<float>::pi, true);
    g.setColour (p.focusRing);
    g.strokePath (spinner, { 1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });

    g.setColour (p.textSecondary);
    g.drawText (getButtonText(),
                juce::Rectangle<float> (x0 + 20.0f, 0.0f, textWidth + 2.0f, bounds.getHeight()),
                juce::Justification::centredLeft,
                false);
}

void AbletonButton::timerCallback()
{
    // At one step per 30 ms a full turn takes about 22 steps, roughly two thirds of a second.
    // Wrapping keeps the angle from growing without limit.
    spinnerAngle += 0.28f;
    if (spinnerAngle > juce::MathConstants<float>::twoPi)
        spinnerAngle -= juce::MathConstants<float>::twoPi;
    repaint();
}
} // namespace orvantide::ui
