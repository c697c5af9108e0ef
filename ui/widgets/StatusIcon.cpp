/*
 * Builds one path per tone and strokes it once in the given colour. The outline follows the size
 * of the area, while the marks inside have fixed pixel offsets from its centre and do not scale.
 */
#include "ui/widgets/StatusIcon.h"

#include <cmath>

namespace orvantide::ui
{
namespace
{
    void addLine (juce::Path& path, float x0, float y0, float x1, float y1)
    {
        // A new sub-path keeps the mark from being joined to the outline before it.
        path.startNewSubPath (x0, y0);
        path.lineTo (x1, y1);
    }
} // namespace

void drawStatusIcon (juce::Graphics& g, Tone tone, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    juce::Path path;
    switch (tone)
    {
        case Tone::success:
            path.addEllipse (area.reduced (1.8f));
            path.startNewSubPath (cx - 4.0f, cy + 0.2f);
            path.lineTo (cx - 1.2f, cy + 3.0f);
            path.lineTo (cx + 4.2f, cy - 2.6f);
            break;

        case Tone::warning:
            path.addTriangle (cx, y + 2.5f, x + w - 2.0f, y + h - 3.0f, x + 2.0f, y + h - 3.0f);
            addLine (path, cx, cy - 2.0f, cx, cy + 1.8f);
            // The dot is a 0.4 px line: the square caps add 0.9 px at each end, which makes it 1.8
            // wide and 2.2 high.
            addLine (path, cx, cy + 4.2f, cx, cy + 4.6f);
            break;

        case Tone::error:
        {
            // Taken from the width alone, so the octagon fits only an area at least as high as it
            // is wide.
            const auto radius = w * 0.5f - 1.8f;
            for (int i = 0; i < 8; ++i)
            {
                // Corners lie at 22.5 degrees plus steps of 45; the half step gives flat sides at
                // the top, bottom, left and right.
                const auto angle = ((float) i * 0.25f + 0.125f) * juce::MathConstants<float>::pi;
                const auto px = cx + radius * std::cos (angle);
                const auto py = cy + radius * std::sin (angle);
                if (i == 0)
                    path.startNewSubPath (px, py);
                else
                    path.lineTo (px, py);
            }
            path.closeSubPath();
            addLine (path, cx, cy - 4.0f, cx, cy + 1.0f);
            addLine (path, cx, cy + 3.6f, cx, cy + 4.0f);
            break;
        }

        case Tone::neutral:
        case Tone::info:
            path.addEllipse (area.reduced (1.8f));
            addLine (path, cx, cy - 3.8f, cx, cy - 3.4f);
            addLine (path, cx, cy - 0.6f, cx, cy + 4.2f);
            break;

        default:
            // Returns before the stroke, so nothing is drawn.
            return;
    }

    g.setColour (colour);
    g.strokePath (path, { 1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::square });
}
} // namespace orvantide::ui
