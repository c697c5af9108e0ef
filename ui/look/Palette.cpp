/*
 * Turns flat lists of ARGB numbers into palettes with named colours, and reads a palette back by
 * position. One list of member pointers fixes the order for both directions, so a given position
 * means the same role in the dark table, the light table and the indexed read. Palettes are
 * returned by value, so a caller's copy does not follow later changes.
 */
#include "ui/look/Palette.h"

#include <array>

namespace orvantide::ui
{
namespace
{
    using Member = juce::Colour Palette::*;

    /** The table order of the palette's members. */
    constexpr std::array<Member, Palette::numberOfColours> order{
        &Palette::windowBackground,
        &Palette::sidebarBackground,
        &Palette::pageBackground,
        &Palette::selectedBackground,
        &Palette::buttonBackground,
        &Palette::panelBackground,
        &Palette::panelHeaderBackground,
        &Palette::insetBackground,
        &Palette::stripBackground,
        &Palette::fieldBackground,
        &Palette::border,
        &Palette::borderStrong,
        &Palette::controlOutline,
        &Palette::buttonPressedBackground,
        &Palette::buttonHoverBackground,
        &Palette::textPrimary,
        &Palette::textSecondary,
        &Palette::textMuted,
        &Palette::textDisabled,
        &Palette::textLink,
        &Palette::primaryButtonFill,
        &Palette::primaryButtonHover,
        &Palette::primaryButtonPressed,
        &Palette::primaryButtonText,
        &Palette::focusRing,
        &Palette::successText,
        &Palette::successAccent,
        &Palette::successFill,
        &Palette::successOutline,
        &Palette::successContrast,
        &Palette::warningText,
        &Palette::warningFill,
        &Palette::warningOutline,
        &Palette::errorText,
        &Palette::errorFill,
        &Palette::errorOutline,
        &Palette::waveform,
        &Palette::waveformDimmed,
    };

    // Pairs the i-th number with the i-th member pointer: position 15 is textPrimary, so the dark
    // table's 0xffececee lands there and the light table's 0xff000000. Adding, removing or moving
    // a colour means changing the member list and both tables together. A table that is too short
    // still compiles, because the array fills its tail with zeros, which are fully transparent
    // colours.
    Palette fromTable (const std::array<juce::uint32, Palette::numberOfColours>& argb)
    {
        Palette palette;
        for (std::size_t i = 0; i < order.size(); ++i)
            palette.*order[i] = juce::Colour (argb[i]);
        return palette;
    }
} // namespace

juce::Colour Palette::at (int index) const
{
    // Debug builds stop on a bad index. Release builds clamp it instead, so -1 reads
    // windowBackground and 38 reads waveformDimmed rather than running past the list.
    jassert (index >= 0 && index < numberOfColours);
    return this->*order[(std::size_t) juce::jlimit (0, numberOfColours - 1, index)];
}

Palette darkPalette()
{
    return fromTable ({ 0xff22242a, 0xff2f3138, 0xff22242a, 0xff383b43, 0xff383b43, 0xff2f3138, 0xff383b43,
                        0xff18191e, 0xff22242a, 0xff18191e, 0xff40434c, 0xff50535d, 0xff80838c, 0xff494c56,
                        0xff40434c, 0xffececee, 0xffcbcbcd, 0xffa3a6ae, 0xff747781, 0xffececee, 0xffe8e8ea,
                        0xfff4f4f5, 0xffd4d4d6, 0xff18191e, 0xffe8e8ea, 0xffa9c98a, 0xff8fb45c, 0xff383b43,
                        0xff4b6141, 0xff14200c, 0xfff5a25d, 0xff383b43, 0xffb8743d, 0xfff5a25d, 0xff383b43,
                        0xffb8743d, 0xffcbcbcd, 0xff80838c });
}

Palette lightPalette()
{
    return fromTable ({ 0xffa5a5a5, 0xffa5a5a5, 0xffa5a5a5, 0xffb0b0b0, 0xffcfcfcf, 0xffa5a5a5, 0xffcfcfcf,
                        0xffb0b0b0, 0xffb0b0b0, 0xffcfcfcf, 0xff8c8c8c, 0xff7a7a7a, 0xff4f4f4f, 0xffbcbcbc,
                        0xffb4b4b4, 0xff000000, 0xff161616, 0xff3a3a3a, 0xff5e5e5e, 0xff000000, 0xff161616,
                        0xff2e2e2e, 0xff000000, 0xffffffff, 0xff161616, 0xff1f4a0e, 0xff275412, 0xffcfcfcf,
                        0xff6f8f5f, 0xffffffff, 0xff622800, 0xffcfcfcf, 0xffb05a1a, 0xff8a3a00, 0xffcfcfcf,
                        0xffb05a1a, 0xff3a3a3a, 0xff5e5e5e });
}
} // namespace orvantide::ui
