#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvantide::ui
{
/** The program's 38 colours by role, one table for the dark and one for the light appearance.
    The main program and the bridge plug-in's editor draw with the same palettes. */
struct Palette
{
    static constexpr int numberOfColours = 38;

    juce::Colour windowBackground, sidebarBackground, pageBackground, selectedBackground, buttonBackground,
        panelBackground, panelHeaderBackground, insetBackground, stripBackground, fieldBackground, border,
        borderStrong, controlOutline, buttonPressedBackground, buttonHoverBackground, textPrimary,
        textSecondary, textMuted, textDisabled, textLink, primaryButtonFill, primaryButtonHover,
        primaryButtonPressed, primaryButtonText, focusRing, successText, successAccent, successFill,
        successOutline, successContrast, warningText, warningFill, warningOutline, errorText, errorFill,
        errorOutline, waveform, waveformDimmed;

    /** The colour at a position of the table (0 is the window background). */
    juce::Colour at (int index) const;
};

/** The palette of the dark appearance. */
Palette darkPalette();

/** The palette of the light appearance. */
Palette lightPalette();
} // namespace orvantide::ui
