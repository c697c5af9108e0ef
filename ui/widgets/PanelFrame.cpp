/*
 * Stores a header height and divider positions and paints them on a rounded panel. Each setter
 * replaces its value and repaints; positions are pixels from the panel's own top left, and nothing
 * is laid out here.
 */
#include "ui/widgets/PanelFrame.h"

#include "ui/look/AbletonLookAndFeel.h"

#include <utility>

namespace orvantide::ui
{
PanelFrame::PanelFrame() { setInterceptsMouseClicks (false, false); }

void PanelFrame::setHeaderHeight (int height)
{
    headerHeight = height;
    repaint();
}

void PanelFrame::setRowDividers (std::vector<int> ys)
{
    rowDividers = std::move (ys);
    repaint();
}

void PanelFrame::setColumnDividers (std::vector<int> xs)
{
    columnDividers = std::move (xs);
    repaint();
}

void PanelFrame::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    const auto bounds = getLocalBounds().toFloat();

    {
        // The clip keeps the header band and dividers out of the rounded corners. It ends with
        // this block, so the outline below is drawn unclipped.
        juce::Graphics::ScopedSaveState clip (g);
        juce::Path shape;
        shape.addRoundedRectangle (bounds, 2.0f);
        g.reduceClipRegion (shape);
        g.fillAll (p.panelBackground);

        if (headerHeight > 0)
        {
            g.setColour (p.panelHeaderBackground);
            g.fillRect (0, 0, getWidth(), headerHeight);
            g.setColour (p.border);
            g.fillRect (0, headerHeight - 1, getWidth(), 1);
        }

        g.setColour (p.border);
        for (const auto y : rowDividers)
            g.fillRect (0, y, getWidth(), 1);
        for (const auto x : columnDividers)
            g.fillRect (x, 0, 1, getHeight());
    }

    g.setColour (p.border);
    // The half-pixel inset keeps the 1 px stroke wholly inside the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 2.0f, 1.0f);
}
} // namespace orvantide::ui
