/*
 * Gives the placeholder panel its fixed size, scales it through a transform and paints a flat
 * background with the product's name.
 */
#include "panel/PanelContentView.h"

namespace orvantide::panel
{
EmptyPanelContent::EmptyPanelContent (Product productShown)
    : product (productShown)
{
    // Opaque components must cover their whole area, which paint does with fillAll.
    setOpaque (true);
    setSize (440, emptyHeight);
}

void EmptyPanelContent::setScale (double scale)
{
    setTransform (juce::AffineTransform::scale ((float) scale));
}

void EmptyPanelContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (shownState.livePalette.surface));
    g.setColour (juce::Colour (shownState.livePalette.text));
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (productName (product), getLocalBounds().reduced (16), juce::Justification::topLeft);
}
} // namespace orvantide::panel
