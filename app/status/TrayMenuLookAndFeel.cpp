/*
 * Paints the tray menu's background and items and reports the sizes that items need. Colours are
 * read from the default look-and-feel at each paint, not from this object, so the menu follows
 * whatever look is the default at that moment. Measuring and drawing share the same font and side
 * margins, and have to be changed together.
 */
#include "app/status/TrayMenuLookAndFeel.h"

#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"

#include <cmath>

namespace orvantide::app
{
void TrayMenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& palette = ui::paletteOf (juce::LookAndFeel::getDefaultLookAndFeel());
    g.fillAll (palette.sidebarBackground);
    g.setColour (palette.borderStrong);
    g.drawRect (0, 0, width, height, 1);
}

void TrayMenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g,
                                             const juce::Rectangle<int>& area,
                                             bool isSeparator,
                                             bool isActive,
                                             bool isHighlighted,
                                             bool,
                                             bool,
                                             const juce::String& text,
                                             const juce::String&,
                                             const juce::Drawable*,
                                             const juce::Colour*)
{
    const auto& palette = ui::paletteOf (juce::LookAndFeel::getDefaultLookAndFeel());
    const int x = area.getX(), y = area.getY(), width = area.getWidth(), height = area.getHeight();

    if (isSeparator)
    {
        g.setColour (palette.border);
        // With the ideal height of 9, (9 - 1) / 2 is 4, which leaves four pixels above and below
        // the line. The width is held at zero or more for areas narrower than the two margins.
        g.fillRect (x + 8, y + (height - 1) / 2, juce::jmax (0, width - 16), 1);
        return;
    }

    // An inactive item gets no hover fill, so it does not look as if it could be chosen.
    if (isHighlighted && isActive)
    {
        g.setColour (palette.buttonHoverBackground);
        g.fillRect (x + 4, y + 1, juce::jmax (0, width - 8), juce::jmax (0, height - 2));
    }

    g.setColour (isActive ? palette.textPrimary : palette.textSecondary);
    g.setFont (ui::uiBodyFont());
    g.drawText (text,
                juce::Rectangle<int> (x + 14, y + 1, juce::jmax (0, width - 28), juce::jmax (0, height - 2)),
                juce::Justification::centredLeft,
                false);
}

juce::Font TrayMenuLookAndFeel::getPopupMenuFont() { return ui::uiBodyFont(); }

void TrayMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text,
                                                     bool isSeparator,
                                                     int,
                                                     int& idealWidth,
                                                     int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 40;
        idealHeight = 9;
        return;
    }

    // The 28 pixels are the two 14-pixel insets of drawPopupMenuItem. The text width is rounded up
    // first, since drawing uses no ellipsis and a width cut short would clip the text: 60.2
    // becomes 61, then 89.
    idealWidth = (int) std::ceil (ui::uiBodyFont().getStringWidthFloat (text)) + 28;
    idealHeight = 28;
}

int TrayMenuLookAndFeel::getPopupMenuBorderSize() { return 5; }
} // namespace orvantide::app
