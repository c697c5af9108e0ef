#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvantide::app
{
/** The look of the tray menu: flat, in the colours of the program's look-and-feel (the default
    one) and its 13-point body font; no ticks, arrows, shortcut texts or icons. [message thread] */
class TrayMenuLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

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

    void getIdealPopupMenuItemSize (const juce::String& text,
                                    bool isSeparator,
                                    int standardMenuItemHeight,
                                    int& idealWidth,
                                    int& idealHeight) override;

    int getPopupMenuBorderSize() override;
};
} // namespace orvantide::app
