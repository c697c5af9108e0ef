/*
 * Draws a clip's peaks as one filled shape scaled to the largest peak, or a dashed well with a
 * message or a flat line. showMessage() and setPeaks() replace the stored state and ask for a
 * repaint, and paint() works from that state alone. hasPeaks() decides both the frame and the
 * content.
 */
#include "ui/widgets/WaveformPreview.h"

#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace orvantide::records;

namespace orvantide::ui
{
void WaveformPreview::clear() { showMessage (PreviewState::empty, {}); }

void WaveformPreview::showMessage (PreviewState newState, const juce::String& text)
{
    minimums.clear();
    maximums.clear();
    readable = false;
    state = newState;
    message = text;
    repaint();
}

// The arrays are taken even from an invalid analysis; hasPeaks() then keeps them from being drawn.
void WaveformPreview::setPeaks (AudioAnalysis&& analysis)
{
    minimums = std::move (analysis.minimums);
    maximums = std::move (analysis.maximums);
    readable = analysis.valid;
    state = readable ? PreviewState::peaks : PreviewState::failed;
    if (! readable)
        message = "Audio could not be read";
    repaint();
}

void WaveformPreview::setEmphasised (bool shouldBeEmphasised)
{
    if (std::exchange (emphasised, shouldBeEmphasised) != shouldBeEmphasised)
        repaint();
}

bool WaveformPreview::hasPeaks() const
{
    // Two non-empty arrays give paint() at least one point, so it never divides the width by zero.
    return state == PreviewState::peaks && readable && ! maximums.empty() && ! minimums.empty();
}

void WaveformPreview::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (p.insetBackground);
    g.fillRoundedRectangle (bounds, 2.0f);

    if (hasPeaks())
    {
        g.setColour (p.border);
        g.drawRoundedRectangle (bounds.reduced (0.5f), 2.0f, 1.0f);
    }
    else
    {
        juce::Path outline;
        outline.addRoundedRectangle (bounds.reduced (0.5f), 2.0f);
        const float dashes[] = { 4.0f, 3.0f };
        juce::Path dashed;
        // The result is the outline of the dashes, 4 px drawn and 3 px skipped, so it is filled,
        // not stroked.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (p.borderStrong);
        g.fillPath (dashed);
    }

    const auto width = bounds.getWidth() - 24.0f;
    const auto height = bounds.getHeight() - 2.0f;
    // With 12 px kept free at each side, a component 25 px wide or less gets only the well.
    if (width <= 1.0f || height <= 1.0f)
        return;

    const auto left = 12.0f;
    const auto top = 1.0f;
    const auto half = height * 0.5f;
    const auto centre = top + half;

    if (hasPeaks())
    {
        // Arrays of unequal length are not expected; draw only the part both cover.
        const auto n = std::min (minimums.size(), maximums.size());
        // The floor limits how far quiet clips are enlarged. A peak of 0.5 gives a scale of 1.8
        // and reaches 0.9 of the half height; a peak of 0.02 gives 11.25 and reaches only 0.225.
        float peak = 0.08f;
        for (std::size_t j = 0; j < n; ++j)
            peak = std::max ({ peak, std::abs (minimums[j]), std::abs (maximums[j]) });
        const auto scale = 0.9f / peak;
        const auto step = width / (float) n;

        juce::Path shape;
        // Runs out along the maximums and back along the minimums to make one closed outline. The
        // clamps keep each half on its own side, so a positive minimum lies on the centre line.
        shape.startNewSubPath (left, centre);
        for (std::size_t j = 0; j < n; ++j)
            shape.lineTo (left + (float) j * step,
                          centre - juce::jlimit (0.0f, half, scale * maximums[j] * half));
        shape.lineTo (left + width, centre);
        // The test comes before the decrement, so the unsigned index visits n - 1 down to 0
        // without wrapping inside the loop.
        for (std::size_t j = n; j-- > 0;)
            shape.lineTo (left + (float) j * step,
                          centre - juce::jlimit (-half, 0.0f, scale * minimums[j] * half));
        shape.closeSubPath();

        g.setColour (emphasised ? p.waveform : p.waveformDimmed);
        g.fillPath (shape);
        return;
    }

    const juce::Rectangle<float> area (left, top, width, height);
    if (message.isEmpty())
    {
        g.setColour (p.borderStrong);
        g.fillRect (juce::Rectangle<float> (left, centre, width, 1.0f));
        return;
    }

    g.setFont (uiBodyFont());
    g.setColour (state == PreviewState::failed ? p.errorText : p.textSecondary);
    g.drawText (message, area, juce::Justification::centred, true);
}
} // namespace orvantide::ui
