#pragma once

#include "ui/look/Tones.h"

#include <juce_graphics/juce_graphics.h>

namespace orvantide::ui
{
/** Strokes the status icon of a tone (a circled tick, a warning triangle, an error octagon,
    a circled "i" for neutral and info) in `area`; any other tone draws nothing. */
void drawStatusIcon (juce::Graphics& g, Tone tone, juce::Rectangle<float> area, juce::Colour colour);
} // namespace orvantide::ui
