/*
 * Follows a change of system appearance through the theme, the look and feel and the listeners. A
 * test forces light or dark, lets a Theme select its palette, then compares palettes, JUCE colour
 * ids or the recorded listener calls. The theme's palette and the colour ids stored in the look
 * are two separate states: darkModeSettingChanged on the look updates both, refreshAppearance on
 * the theme just the first. The remaining tests cover the fixed colour tables, the palette a
 * component paints in, and the typefaces handed out for font names.
 */
#include "ui/look/AbletonLookAndFeel.h"
#include "platform/AppAppearance.h"
#include "ui/look/UiFonts.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
/** Forces the system's answer for one test and clears it afterwards. */
struct ForcedAppearance
{
    explicit ForcedAppearance (bool dark) { orvantide::platform::overrideAppAppearance (dark); }
    // Runs even when an ASSERT leaves the test early, so the forced answer doesn't leak into the
    // next test.
    ~ForcedAppearance() { orvantide::platform::overrideAppAppearance (std::nullopt); }
};

// Writes its own number into a vector shared with the other listeners. One comparison then shows
// who was called, how often and in which order: { 1, 2, 2 } means the first once, then the second
// twice. The vector is held by reference and must outlive the listener.
struct CountingListener final : public orvantide::ui::AppearanceListener
{
    std::vector<int>& calls;
    int number;
    CountingListener (std::vector<int>& c, int n)
        : calls (c)
        , number (n)
    {
    }
    void appearanceChanged() override { calls.push_back (number); }
};

// Compares by position, so a failure names the index of the colour that differs.
void expectSamePalette (const orvantide::ui::Palette& actual, const orvantide::ui::Palette& expected)
{
    for (int i = 0; i < orvantide::ui::Palette::numberOfColours; ++i)
        EXPECT_EQ (actual.at (i), expected.at (i)) << "colour " << i;
}
} // namespace

TEST (Theme, ANewThemeHasTheDarkPaletteUntilItSelectsOne)
{
    // Light is forced before the theme is built, so a constructor that read the system's answer
    // would fail the first comparison.
    ForcedAppearance light (false);
    orvantide::ui::Theme theme;
    expectSamePalette (theme.currentPalette(), orvantide::ui::darkPalette());
    theme.selectPalette();
    expectSamePalette (theme.currentPalette(), orvantide::ui::lightPalette());
}

TEST (Palette, BothTablesHaveTheirFixedColoursByRoleAndPosition)
{
    struct Case
    {
        int index;
        juce::uint32 dark, light;
    };
    // The backgrounds, the tray menu's colours, a tone and the two waveforms.
    for (const auto& c : { Case{ 0, 0xff22242a, 0xffa5a5a5 },
                           Case{ 5, 0xff2f3138, 0xffa5a5a5 },
                           Case{ 7, 0xff18191e, 0xffb0b0b0 },
                           Case{ 10, 0xff40434c, 0xff8c8c8c },
                           Case{ 11, 0xff50535d, 0xff7a7a7a },
                           Case{ 14, 0xff40434c, 0xffb4b4b4 },
                           Case{ 15, 0xffececee, 0xff000000 },
                           Case{ 16, 0xffcbcbcd, 0xff161616 },
                           Case{ 24, 0xffe8e8ea, 0xff161616 },
                           Case{ 30, 0xfff5a25d, 0xff622800 },
                           Case{ 33, 0xfff5a25d, 0xff8a3a00 },
                           Case{ 36, 0xffcbcbcd, 0xff3a3a3a },
                           Case{ 37, 0xff80838c, 0xff5e5e5e } })
    {
        // getARGB packs a colour as alpha, red, green, blue, so the leading ff in each table value
        // means fully opaque.
        EXPECT_EQ (orvantide::ui::darkPalette().at (c.index).getARGB(), c.dark) << c.index;
        EXPECT_EQ (orvantide::ui::lightPalette().at (c.index).getARGB(), c.light) << c.index;
    }

    // Ties names to positions: the indexed rows above can't tell whether windowBackground really
    // is entry 0, or waveformDimmed entry 37. Moving a member without its table value breaks these
    // lines.
    EXPECT_EQ (orvantide::ui::darkPalette().windowBackground, orvantide::ui::darkPalette().at (0));
    EXPECT_EQ (orvantide::ui::darkPalette().waveformDimmed, orvantide::ui::darkPalette().at (37));
    EXPECT_EQ (orvantide::ui::lightPalette().textPrimary, orvantide::ui::lightPalette().at (15));
}

TEST (Palette, TheCurrentOneFollowsTheSystemAppearance)
{
    orvantide::ui::Theme theme;
    // The third round returns to dark, which shows that the selection isn't a one-way step from
    // the initial palette.
    for (const auto dark : { true, false, true })
    {
        ForcedAppearance forced (dark);
        EXPECT_EQ (orvantide::ui::isLightAppearance(), ! dark);
        theme.selectPalette();
        expectSamePalette (theme.currentPalette(),
                           dark ? orvantide::ui::darkPalette() : orvantide::ui::lightPalette());
    }
}

TEST (AbletonLookAndFeel, SetsTheColourIdsFromThePalette)
{
    // A new theme starts dark, so finding light colours below proves that building the look
    // selected the palette and set the ids; the test makes no further call for it.
    ForcedAppearance forced (false);
    orvantide::ui::Theme theme;
    orvantide::ui::AbletonLookAndFeel lookAndFeel (theme);
    const auto p = orvantide::ui::lightPalette();

    struct Case
    {
        int id;
        juce::Colour colour;
    };
    // The text highlight is the one derived colour here: the focus ring at 28 percent alpha, so
    // that text stays readable through it.
    for (const auto& c : { Case{ juce::ResizableWindow::backgroundColourId, p.windowBackground },
                           Case{ juce::PopupMenu::backgroundColourId, p.panelBackground },
                           Case{ juce::PopupMenu::highlightedBackgroundColourId, p.selectedBackground },
                           Case{ juce::TextEditor::highlightColourId, p.focusRing.withAlpha (0.28f) },
                           Case{ juce::Label::backgroundColourId, juce::Colours::transparentBlack },
                           Case{ juce::ComboBox::arrowColourId, p.textSecondary },
                           Case{ juce::ScrollBar::thumbColourId, p.controlOutline },
                           Case{ juce::TooltipWindow::outlineColourId, p.borderStrong },
                           Case{ juce::HyperlinkButton::textColourId, p.textLink } })
        EXPECT_EQ (lookAndFeel.findColour (c.id), c.colour) << c.id;

    EXPECT_EQ (lookAndFeel.getDefaultScrollbarWidth(), 10);
}

TEST (AbletonLookAndFeel, ASwitchToDarkReachesThePaletteTheColourIdsAndEveryListenerOnce)
{
    ForcedAppearance light (false);
    orvantide::ui::Theme theme;
    orvantide::ui::AbletonLookAndFeel lookAndFeel (theme);
    // ASSERT, because the switch below proves nothing unless the look starts out light.
    ASSERT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId),
               orvantide::ui::lightPalette().windowBackground);

    std::vector<int> calls;
    CountingListener first (calls, 1), second (calls, 2);
    theme.addAppearanceListener (&first);
    theme.addAppearanceListener (&second);

    orvantide::platform::overrideAppAppearance (true);
    // Called through JUCE's listener interface, standing in for the desktop's own notice. The
    // override has to come first, since the handler reads the appearance when it runs.
    static_cast<juce::DarkModeSettingListener&> (lookAndFeel).darkModeSettingChanged();

    expectSamePalette (theme.currentPalette(), orvantide::ui::darkPalette());
    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId),
               orvantide::ui::darkPalette().windowBackground);
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId),
               orvantide::ui::darkPalette().fieldBackground);
    EXPECT_EQ (calls, (std::vector<int>{ 1, 2 }));

    // The theme was given plain pointers, so each listener is taken out before it goes out of
    // scope.
    theme.removeAppearanceListener (&first);
    theme.removeAppearanceListener (&second);
}

TEST (AbletonLookAndFeel, RefreshAppearanceRepaintsListenersButLeavesTheColourIds)
{
    ForcedAppearance light (false);
    orvantide::ui::Theme theme;
    orvantide::ui::AbletonLookAndFeel lookAndFeel (theme);

    orvantide::platform::overrideAppAppearance (true);
    // Goes to the theme alone. The look isn't told, so its stored ids keep the light values
    // although the palette is already dark; code that needs both changed has to go through the
    // look.
    theme.refreshAppearance();

    expectSamePalette (theme.currentPalette(), orvantide::ui::darkPalette());
    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId),
               orvantide::ui::lightPalette().windowBackground);
}

TEST (AppearanceListeners, AreToldInOrderOnceEachAndCanLeave)
{
    orvantide::ui::Theme theme;
    std::vector<int> calls;
    CountingListener first (calls, 1), second (calls, 2);
    theme.addAppearanceListener (&first);
    theme.addAppearanceListener (&second);
    // Adding a listener twice, or adding null, must leave the list as it was: the refresh below
    // records { 1, 2 }, not { 1, 2, 1 }, and doesn't call through null.
    theme.addAppearanceListener (&first);
    theme.addAppearanceListener (nullptr);

    theme.refreshAppearance();
    EXPECT_EQ (calls, (std::vector<int>{ 1, 2 }));

    theme.removeAppearanceListener (&first);
    // Removing an absent listener is harmless. The next refresh reaches just the second one, which
    // appends a 2 to the earlier { 1, 2 }.
    theme.removeAppearanceListener (&first);
    theme.refreshAppearance();
    EXPECT_EQ (calls, (std::vector<int>{ 1, 2, 2 }));
    theme.removeAppearanceListener (&second);

    CountingListener neverAdded (calls, 3);
    theme.removeAppearanceListener (&neverAdded);
    // Would fail too if the null or the duplicate had been stored, since neither would have been
    // removed by now.
    EXPECT_TRUE (theme.hasNoListeners());
}

TEST (AbletonLookAndFeel, AComponentPaintsInThePaletteOfTheThemeItsLookDrawsWith)
{
    orvantide::ui::Theme darkTheme, switchingTheme;
    orvantide::ui::AbletonLookAndFeel darkLook (darkTheme), switchingLook (switchingTheme);
    {
        // Each override ends with its block, but the theme keeps the palette it selected inside.
        // That leaves two themes with different palettes at once, so paletteOf can't pass by
        // asking the system.
        ForcedAppearance dark (true);
        darkTheme.selectPalette();
    }
    {
        ForcedAppearance light (false);
        switchingTheme.selectPalette();
    }
    // A look with no Theme behind it; components under it are expected to get the dark palette.
    juce::LookAndFeel_V4 otherLook;
    juce::Component underDark, underSwitching, underOther, child;
    underDark.setLookAndFeel (&darkLook);
    underSwitching.setLookAndFeel (&switchingLook);
    underOther.setLookAndFeel (&otherLook);

    expectSamePalette (orvantide::ui::paletteOf (underDark), orvantide::ui::darkPalette());
    expectSamePalette (orvantide::ui::paletteOf (underSwitching), orvantide::ui::lightPalette());
    expectSamePalette (orvantide::ui::paletteOf (underOther), orvantide::ui::darkPalette());

    // A child follows its parent's look, and with it the parent's theme as that changes.
    underSwitching.addChildComponent (child);
    expectSamePalette (orvantide::ui::paletteOf (child), orvantide::ui::lightPalette());
    {
        ForcedAppearance dark (true);
        // Nothing is set on the child or its parent here: the new palette must be found through
        // the look's theme at the moment of asking.
        switchingTheme.selectPalette();
    }
    expectSamePalette (orvantide::ui::paletteOf (child), orvantide::ui::darkPalette());
    underSwitching.removeChildComponent (&child);

    // Detaches the looks while they still exist; JUCE expects no component to refer to a look that
    // is being destroyed.
    for (auto* component : { &underDark, &underSwitching, &underOther })
        component->setLookAndFeel (nullptr);
}

TEST (AbletonLookAndFeel, FontsAskedForByTheCarriedFacesNamesGetThoseFaces)
{
    orvantide::ui::Theme theme;
    orvantide::ui::AbletonLookAndFeel lookAndFeel (theme);
    // Counts from one weight constant to the other, so every whole number between them must have a
    // face.
    for (int weight = orvantide::ui::regularWeight; weight <= orvantide::ui::boldWeight; ++weight)
    {
        const auto face = orvantide::ui::carriedInterTypeface (weight);
        ASSERT_NE (face, nullptr) << weight;
        // The name may be shared by several weights, so the style is set as well; a plain font
        // would otherwise ask for the regular one. The comparison is by pointer: the very same
        // typeface object must come back.
        juce::Font font (face->getName(), 14.0f, juce::Font::plain);
        if (face->getStyle().isNotEmpty())
            font.setTypefaceStyle (face->getStyle());
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (font), face) << weight;
    }

    // The counter-check: a font of another name must not be answered with the carried regular
    // face.
    const juce::Font other (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain);
    EXPECT_NE (lookAndFeel.getTypefaceForFont (other),
               orvantide::ui::carriedInterTypeface (orvantide::ui::regularWeight));
}
