#pragma once

#include "platform/AppAppearance.h"
#include "ui/look/Palette.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <optional>

namespace orvtest
{
/** Tests of the kit that draw: the dark appearance is forced for the test and let go after it.
    Components drawn without the program's look-and-feel paint in the dark palette. */
struct DarkKitTest : public ::testing::Test
{
    void SetUp() override { orvantide::platform::overrideAppAppearance (true); }

    void TearDown() override { orvantide::platform::overrideAppAppearance (std::nullopt); }

    const orvantide::ui::Palette& palette() const { return dark; }

    const orvantide::ui::Palette dark = orvantide::ui::darkPalette();
};

/** What a component paints, alone, on an opaque backdrop of the given colour. */
inline juce::Image paintedOn (juce::Component& component, juce::Colour backdrop)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    component.paintEntireComponent (g, true);
    return image;
}

/** True when two colours differ by at most `tolerance` in each channel. */
inline bool closeTo (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance
           && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance
           && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** How many pixels of a rectangle are close to the colour. */
inline int
countClose (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 2)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (closeTo (image.getPixelAt (x, y), colour, tolerance))
                ++count;
    return count;
}
} // namespace orvtest
