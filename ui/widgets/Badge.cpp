/*
 * Shows a short status text in a rounded box with a dot, coloured by its tone. The box and dot
 * look up their colours at each paint, but the text colour is stored in the child label, so
 * refreshTone must push it again after a palette change. Empty text paints nothing and asks for no
 * width.
 */
#include "ui/widgets/Badge.h"

#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"

#include <cmath>

namespace orvantide::ui
{
Badge::Badge()
{
    label.setFont (uiSmallStrongFont());
    label.setJustificationType (juce::Justification::centredLeft);
    label.setMinimumHorizontalScale (1.0f);
    label.setBorderSize ({});
    label.setInterceptsMouseClicks (false, false);
    setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

void Badge::setText (const juce::String& text, Tone newTone)
{
    tone = newTone;
    label.setText (text, juce::dontSendNotification);
    setTitle (text);
    label.setColour (juce::Label::textColourId, toneColours (paletteOf (*this), tone).text);
    // Called directly because a new text does not change the bounds.
    resized();
    repaint();
}

void Badge::refreshTone()
{
    label.setColour (juce::Label::textColourId, toneColours (paletteOf (*this), tone).text);
    repaint();
}

int Badge::preferredWidth() const
{
    if (label.getText().isEmpty())
        return 0;
    // The 28 px are the 20 on the left, where the dot spans 8 to 14, and the 8 on the right that
    // resized takes off. Change them together.
    return (int) std::ceil (label.getFont().getStringWidthFloat (label.getText())) + 28;
}

void Badge::paint (juce::Graphics& g)
{
    if (label.getText().isEmpty())
        return;

    const auto colours = toneColours (paletteOf (*this), tone);
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (colours.fill);
    g.fillRoundedRectangle (bounds, 2.0f);
    g.setColour (colours.outline);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 2.0f, 1.0f);
    g.setColour (colours.text);
    g.fillEllipse (8.0f, bounds.getHeight() * 0.5f - 3.0f, 6.0f, 6.0f);
}

void Badge::resized()
{
    auto area = getLocalBounds();
    area.removeFromLeft (juce::jmin (20, area.getWidth()));
    area.removeFromRight (juce::jmin (8, area.getWidth()));
    label.setBounds (area);
}
} // namespace orvantide::ui
