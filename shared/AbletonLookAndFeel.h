#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The program's 38 colours by role, one table for the dark and one for the light appearance.
    The main program and the bridge plug-in's editor draw with the same palettes. */
struct Palette
{
    static constexpr int numberOfColours = 38;

    juce::Colour windowBackground, sidebarBackground, pageBackground, selectedBackground, buttonBackground,
        panelBackground, panelHeaderBackground, insetBackground, stripBackground, fieldBackground, border,
        borderStrong, controlOutline, buttonPressedBackground, buttonHoverBackground, textPrimary, textSecondary,
        textMuted, textDisabled, textLink, primaryButtonFill, primaryButtonHover, primaryButtonPressed,
        primaryButtonText, focusRing, successText, successAccent, successFill, successOutline, successContrast,
        warningText, warningFill, warningOutline, errorText, errorFill, errorOutline, waveform, waveformDimmed;

    /** The colour at a position of the table (0 is the window background). */
    juce::Colour at (int index) const;
};

/** The palette of the dark appearance. */
Palette darkPalette();

/** The palette of the light appearance. */
Palette lightPalette();

/** True unless the system reports dark mode for applications (JUCE's dark-mode flag). */
bool isLightAppearance();

/** Copies the palette of the current appearance into the process-wide theme. [message thread] */
void selectPalette();

/** The palette now in use (the dark one until the first selectPalette). */
const Palette& currentPalette();

/** The program's body text font: 13 points, regular. */
juce::Font uiBodyFont();

namespace ui
{
    /** Told when the appearance (light or dark) changed, after the palette was re-selected. */
    class AppearanceListener
    {
    public:
        virtual ~AppearanceListener() = default;
        virtual void appearanceChanged() = 0;
    };

    /** Adds a listener once; an empty pointer is ignored. [message thread] */
    void addAppearanceListener (AppearanceListener* listener);

    /** Removes every entry of the listener; an absent one is no error. [message thread] */
    void removeAppearanceListener (AppearanceListener* listener);

    /** Re-selects the palette and tells every listener, in the order they were added. [message thread] */
    void refreshAppearance();

    /** The one look-and-feel of every window of the program, a grey look in the manner of Live.
        It follows the system's light or dark appearance. [message thread] */
    class AbletonLookAndFeel : public juce::LookAndFeel_V4, private juce::DarkModeSettingListener
    {
    public:
        AbletonLookAndFeel();
        ~AbletonLookAndFeel() override;

        /** Sets JUCE's colour ids of this look-and-feel from the current palette. */
        void applyPaletteColours();

    private:
        void darkModeSettingChanged() override;
    };
}
