#include "shared/AbletonLookAndFeel.h"

#include <gtest/gtest.h>

TEST (Palette, BothTablesHaveTheirFixedColoursByRoleAndPosition)
{
    struct Case
    {
        int index;
        juce::uint32 dark, light;
    };
    // The window background and the six colours of the tray menu.
    for (const auto& c : { Case { 0, 0xff22242a, 0xffa5a5a5 },
                           Case { 5, 0xff2f3138, 0xffa5a5a5 },
                           Case { 10, 0xff40434c, 0xff8c8c8c },
                           Case { 11, 0xff50535d, 0xff7a7a7a },
                           Case { 14, 0xff40434c, 0xffb4b4b4 },
                           Case { 15, 0xffececee, 0xff000000 },
                           Case { 16, 0xffcbcbcd, 0xff161616 },
                           Case { 37, 0xff80838c, 0xff5e5e5e } })
    {
        EXPECT_EQ (darkPalette().at (c.index).getARGB(), c.dark) << c.index;
        EXPECT_EQ (lightPalette().at (c.index).getARGB(), c.light) << c.index;
    }

    EXPECT_EQ (darkPalette().windowBackground, darkPalette().at (0));
    EXPECT_EQ (darkPalette().waveformDimmed, darkPalette().at (37));
    EXPECT_EQ (lightPalette().textPrimary, lightPalette().at (15));
}

TEST (Palette, TheCurrentOneFollowsTheAppearance)
{
    selectPalette();
    const auto expected = isLightAppearance() ? lightPalette() : darkPalette();
    for (int i = 0; i < Palette::numberOfColours; ++i)
        EXPECT_EQ (currentPalette().at (i), expected.at (i)) << i;
}

TEST (AbletonLookAndFeel, SetsTheColourIdsFromThePalette)
{
    ui::AbletonLookAndFeel lookAndFeel;
    const auto& p = currentPalette();
    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), p.windowBackground);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), p.panelBackground);
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::highlightColourId), p.focusRing.withAlpha (0.28f));
    EXPECT_EQ (lookAndFeel.findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
}

TEST (AppearanceListeners, AreToldInOrderOnceEachAndCanLeave)
{
    struct Listener final : public ui::AppearanceListener
    {
        std::vector<int>& calls;
        int number;
        Listener (std::vector<int>& c, int n) : calls (c), number (n) {}
        void appearanceChanged() override { calls.push_back (number); }
    };

    std::vector<int> calls;
    Listener first (calls, 1), second (calls, 2);
    ui::addAppearanceListener (&first);
    ui::addAppearanceListener (&second);
    ui::addAppearanceListener (&first);
    ui::addAppearanceListener (nullptr);

    ui::refreshAppearance();
    EXPECT_EQ (calls, (std::vector<int> { 1, 2 }));

    ui::removeAppearanceListener (&first);
    ui::removeAppearanceListener (&first);
    ui::refreshAppearance();
    EXPECT_EQ (calls, (std::vector<int> { 1, 2, 2 }));
    ui::removeAppearanceListener (&second);
}

TEST (UiFonts, TheBodyFontIs13Regular)
{
    EXPECT_FLOAT_EQ (uiBodyFont().getHeight(), 13.0f);
    EXPECT_FALSE (uiBodyFont().isBold());
}
