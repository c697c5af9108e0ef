#pragma once

#include "ui/look/Palette.h"

#include <juce_graphics/juce_graphics.h>

namespace orvantide::ui
{
/** The status colours of badges, banners and icons. */
enum class Tone : int
{
    success = 0,
    warning = 1,
    error = 2,
    neutral = 3,
    info = 4,
};

struct ToneColours
{
    juce::Colour text, fill, outline;
};

/** The palette's colours of a tone; info and any unknown tone get the neutral ones. */
ToneColours toneColours (const Palette& p, Tone tone);
} // namespace orvantide::ui
