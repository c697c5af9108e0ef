/*
 * Splits ARGB words into channels of 0 to 1 and computes luminance, contrast, mixes, saturation
 * and hue from them. contrastRatio builds on relativeLuminance, and mixColours joins three
 * separately mixed channels under a full alpha.
 */
#include "panel/PanelColours.h"

#include <cmath>

namespace orvantide::panel
{
namespace
{
    double channel (juce::uint32 argb, int shift) { return (double) ((argb >> shift) & 0xffu) / 255.0; }

    // Undoes the sRGB transfer curve, since luminance weights hold only for linear light; the
    // darkest values use the straight part of the curve.
    double linear (double v) { return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4); }

    // The clamp keeps an amount outside 0 to 1 from spilling into the neighbouring channel. Mixing
    // 0 and 255 by 0.5 gives 127.5, which rounds to 128.
    juce::uint32 mixedChannel (juce::uint32 a, juce::uint32 b, int shift, double amount)
    {
        const auto value =
            juce::jlimit (0.0, 1.0, channel (a, shift) * (1.0 - amount) + channel (b, shift) * amount);
        return (juce::uint32) std::lround (value * 255.0) << shift;
    }
} // namespace

double relativeLuminance (juce::uint32 argb)
{
    return 0.2126 * linear (channel (argb, 16)) + 0.7152 * linear (channel (argb, 8))
           + 0.0722 * linear (channel (argb, 0));
}

double contrastRatio (juce::uint32 a, juce::uint32 b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    // The order of the arguments does not matter. Black and white give 1.05 / 0.05 = 21.
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

juce::uint32 mixColours (juce::uint32 a, juce::uint32 b, double amount)
{
    return 0xff000000u | mixedChannel (a, b, 16, amount) | mixedChannel (a, b, 8, amount)
           | mixedChannel (a, b, 0, amount);
}

double hsvSaturation (juce::uint32 argb)
{
    const auto r = channel (argb, 16), g = channel (argb, 8), b = channel (argb, 0);
    const auto high = juce::jmax (r, g, b), low = juce::jmin (r, g, b);
    return high <= 0.0 ? 0.0 : (high - low) / high;
}

double hsvHue (juce::uint32 argb)
{
    const auto r = channel (argb, 16), g = channel (argb, 8), b = channel (argb, 0);
    const auto high = juce::jmax (r, g, b), low = juce::jmin (r, g, b);
    const auto range = high - low;

    if (range <= 0.0)
        return 0.0;

    double hue = 0.0;

    if (high == r)
        hue = 60.0 * std::fmod ((g - b) / range, 6.0);
    else if (high == g)
        hue = 60.0 * ((b - r) / range + 2.0);
    else
        hue = 60.0 * ((r - g) / range + 4.0);

    // fmod keeps the sign, so reds leaning to blue come out negative: magenta gives -60, which
    // becomes 300.
    return hue < 0.0 ? hue + 360.0 : hue;
}
} // namespace orvantide::panel
