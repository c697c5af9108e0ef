#pragma once

#include "ui/look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvantide::ui
{
/** The one look-and-feel of every window of the program, a grey look in the manner of Live.
    It follows the system's light or dark appearance: on a change it re-selects the palette,
    sets its colour ids again and tells every appearance listener of its theme. [message thread] */
class AbletonLookAndFeel : public juce::LookAndFeel_V4, public juce::DarkModeSettingListener
{
public:
    /** Draws with the given theme, which must outlive it. */
    explicit AbletonLookAndFeel (Theme& theme);
    ~AbletonLookAndFeel() override;

    /** The theme this look-and-feel draws with. */
    Theme& getTheme() const { return theme; }

    /** Sets JUCE's colour ids of this look-and-feel from the current palette. */
    void applyPaletteColours();

    void drawScrollbar (juce::Graphics&,
                        juce::ScrollBar&,
                        int x,
                        int y,
                        int width,
                        int height,
                        bool isScrollbarVertical,
                        int thumbStartPosition,
                        int thumbSize,
                        bool isMouseOver,
                        bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;

    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&,
                         juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    /** As JUCE draws a label, except that a text that needs several lines is word-wrapped as
        measureLabelHeight counts its lines (labelTextGlyphs), so that a label laid out at its
        measured height shows its whole text. */
    void drawLabel (juce::Graphics&, juce::Label&) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuItem (juce::Graphics&,
                            const juce::Rectangle<int>& area,
                            bool isSeparator,
                            bool isActive,
                            bool isHighlighted,
                            bool isTicked,
                            bool hasSubMenu,
                            const juce::String& text,
                            const juce::String& shortcutKeyText,
                            const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** The carried Inter faces for fonts asked for by their names, since the system may not
        know them; every other font as LookAndFeel_V4 finds it. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** Called by JUCE on the message thread when the system's dark-mode setting changed. */
    void darkModeSettingChanged() override;

private:
    Theme& theme;
};

/** The palette of the theme a look-and-feel draws with; the dark palette for a look that is not
    ours. [message thread] */
const Palette& paletteOf (juce::LookAndFeel& look);

/** The palette a component is drawn with: that of its look-and-feel (its own, a parent's or the
    default one). [message thread] */
const Palette& paletteOf (const juce::Component& component);
} // namespace orvantide::ui
