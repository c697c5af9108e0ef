#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvantide::panel
{
/** The panels' font: the Inter face the program carries, at height size. Weight 3 is Bold,
    2 SemiBold, 1 Medium, anything else Regular. Every panel text is measured and drawn with
    it, so layout and drawing agree on every machine. [message thread] */
juce::Font panelFont (float size, int weight);
} // namespace orvantide::panel
