#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::panel
{
/** Colour arithmetic on ARGB words, as the panel themes use it. Pure functions. */

/** Relative luminance of the colour's RGB (WCAG 2), 0..1; alpha is ignored. */
double relativeLuminance (juce::uint32 argb);

/** Contrast ratio of two colours (WCAG 2): (lighter + 0.05) / (darker + 0.05), 1..21. */
double contrastRatio (juce::uint32 a, juce::uint32 b);

/** a moved the share amount (0..1) of the way toward b, per RGB channel, rounded; opaque. */
juce::uint32 mixColours (juce::uint32 a, juce::uint32 b, double amount);

/** HSV saturation (max - min) / max, 0 for black. */
double hsvSaturation (juce::uint32 argb);

/** HSV hue in degrees, 0 <= hue < 360; 0 for greys. */
double hsvHue (juce::uint32 argb);

/** The colour with alpha FF. */
constexpr juce::uint32 opaque (juce::uint32 argb) { return argb | 0xff000000u; }
} // namespace orvantide::panel
