/*
 * Checks the colour arithmetic first, then how a panel theme is put together from a built-in dark
 * or light palette and the colours of Live. choosePanelTheme picks by look, while
 * adaptThemeToLive, which works on button, warning and success roles, and deriveThemeFromLive,
 * which takes over Live's surface, are also called on their own. A colour from Live is expected
 * where it can be read and told apart, and a palette colour or another fallback where it cannot.
 */
#include "panel/PanelTheme.h"
#include "panel/PanelColours.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace orvantide::panel;

/** The roles (by index) in which two themes differ. */
std::set<int> differingRoles (const PanelTheme& a, const PanelTheme& b)
{
    std::set<int> roles;
    const auto ca = a.colours(), cb = b.colours();

    // Goes through the colours by index. The light flag is not among them, so two themes that
    // differ in it alone give an empty set.
    for (int i = 0; i < PanelTheme::colourCount; ++i)
        if (ca[(size_t) i] != cb[(size_t) i])
            roles.insert (i);

    return roles;
}

LiveTheme liveWith (juce::uint32 surface, juce::uint32 accent, juce::uint32 onAccent = 0)
{
    LiveTheme live;
    live.surface = surface;
    live.accent = accent;
    live.onAccent = onAccent;
    return live;
}

// Role indexes that Live's accent may change on a fixed look.
const std::set<int> accentRoles{ 12, 13, 14, 15, 16, 18, 19, 20, 22 };
} // namespace

TEST (PanelColourMaths, ContrastMixHueAndSaturation)
{
    EXPECT_NEAR (contrastRatio (0xffffffff, 0xff000000), 21.0, 1e-9);
    EXPECT_NEAR (contrastRatio (0xff777777, 0xff777777), 1.0, 1e-9);
    // Alpha is left out of the ratio: fully transparent white counts as white.
    EXPECT_NEAR (contrastRatio (0x00ffffff, 0xff000000), 21.0, 1e-9);
    // Halfway between 0 and 255 is 127.5, which rounds up to 128 or 0x80. The next two lines show
    // that the result is opaque even from a transparent input, and that a share of 1.7 is cut to
    // 1.
    EXPECT_EQ (mixColours (0xff000000, 0xffffffff, 0.5), 0xff808080u);
    EXPECT_EQ (mixColours (0x00102030, 0xff102030, 0.3), 0xff102030u);
    EXPECT_EQ (mixColours (0xff000000, 0xffffffff, 1.7), 0xffffffffu);

    struct Case
    {
        juce::uint32 colour;
        double hue, saturation;
    };

    // Greys and black have no hue and must give 0 for both values without a division by zero. The
    // last row is (255 - 128) / 255 = 0.4980392.
    for (const auto& c : { Case{ 0xffff0000, 0.0, 1.0 },
                           Case{ 0xff00ff00, 120.0, 1.0 },
                           Case{ 0xff0000ff, 240.0, 1.0 },
                           Case{ 0xffff00ff, 300.0, 1.0 },
                           Case{ 0xff808080, 0.0, 0.0 },
                           Case{ 0xff000000, 0.0, 0.0 },
                           Case{ 0xffff8080, 0.0, 0.4980392 } })
    {
        EXPECT_NEAR (hsvHue (c.colour), c.hue, 1e-6) << std::hex << c.colour;
        EXPECT_NEAR (hsvSaturation (c.colour), c.saturation, 1e-6) << std::hex << c.colour;
    }
}

TEST (PanelThemeChoice, FixedLooksWithoutLiveColoursAreExactlyThePalettes)
{
    const auto dark = darkPanelPalette();
    const auto light = lightPanelPalette();
    EXPECT_FALSE (dark.light);
    EXPECT_TRUE (light.light);
    EXPECT_EQ (dark.background, 0xff2f3138u);
    EXPECT_EQ (dark.tooltipText, 0xff18191eu);
    EXPECT_EQ (light.background, 0xffa5a5a5u);
    EXPECT_EQ (light.warningBorder, 0xffb05a1au);
    EXPECT_EQ (dark.primaryFill, dark.accent);
    EXPECT_EQ (light.primaryText, light.onAccent);
    EXPECT_EQ (dark.primaryBorder, 0u);
    EXPECT_EQ (PanelTheme::fromColours (true, light.colours()), light);

    const LiveTheme lightLive = liveWith (0xffd8d8d8, 0);
    // With false as the second argument no colour is taken from Live, yet likeLive still goes by
    // its lightness: the default LiveTheme counts as dark, the surface 0xffd8d8d8 as light.
    EXPECT_EQ (choosePanelTheme ({}, false, PanelLook::dark), dark);
    EXPECT_EQ (choosePanelTheme ({}, false, PanelLook::light), light);
    EXPECT_EQ (choosePanelTheme ({}, false, PanelLook::likeLive), dark);
    EXPECT_EQ (choosePanelTheme (lightLive, false, PanelLook::likeLive), light);
    EXPECT_EQ (choosePanelTheme (lightLive, false, PanelLook::dark), dark);
}

TEST (PanelThemeChoice, LiveColoursOnAFixedLookChangeOnlyButtonWarningAndSuccessRoles)
{
    for (const auto accent : { 0xff3d8bffu, 0xffe0403au, 0xff7bc043u, 0xffffd000u, 0u })
        for (const auto look : { PanelLook::dark, PanelLook::light })
        {
            const auto base = look == PanelLook::dark ? darkPanelPalette() : lightPanelPalette();
            const auto chosen = choosePanelTheme (liveWith (0xff202226, accent), true, look);

            // Roles outside accentRoles have to equal the palette. A listed role is free to stay
            // the same.
            for (const auto role : differingRoles (base, chosen))
                EXPECT_TRUE (accentRoles.count (role) > 0)
                    << "role " << role << " accent " << std::hex << accent;
        }
}

TEST (PanelThemeChoice, LiveAccentBecomesThePrimaryButtonWhenItReads)
{
    const auto base = darkPanelPalette();

    const auto blue = adaptThemeToLive (base, liveWith (0xff202226, 0xff3d8bff, 0xffffffff));
    // White on this blue comes to about 3.3:1 and black to about 6.3:1, so the fill is kept and
    // the wanted white gives way to black.
    EXPECT_EQ (blue.primaryFill, 0xff3d8bffu);
    EXPECT_EQ (blue.primaryText, 0xff000000u) << "white reaches 4.5 on that blue only with black";

    // A grey accent close to the background leaves the primary buttons in the palette's accent.
    const auto grey = adaptThemeToLive (base, liveWith (0xff202226, 0xff34363c));
    EXPECT_EQ (grey.primaryFill, base.accent);
    EXPECT_EQ (grey.primaryText, base.onAccent);
    EXPECT_EQ (grey.warningMark, base.warningMark);

    // A dark accent on the dark background gets an outline in the text colour.
    const auto deep = adaptThemeToLive (base, liveWith (0xff202226, 0xff1040c0, 0xffffffff));
    // White reads at about 8.3:1 here and is kept, but the fill stands out from the background by
    // just about 1.6:1, hence the border.
    EXPECT_EQ (deep.primaryFill, 0xff1040c0u);
    EXPECT_EQ (deep.primaryText, 0xffffffffu);
    EXPECT_EQ (deep.primaryBorder, base.text);
}

TEST (PanelThemeChoice, WarningAndSuccessNeverLookLikeTheAccent)
{
    const auto base = darkPanelPalette();

    // The accent's hue is about 2 degrees and the red warning 0xffff8a80 lies near 5, too close to
    // tell apart; the orange lies near 27.
    const auto red = adaptThemeToLive (base, liveWith (0xff202226, 0xffe0403a));
    EXPECT_EQ (red.warningMark, 0xfff5a25du) << "a red accent tries orange first";
    EXPECT_EQ (red.warningBorder, 0xfff5a25du);

    const auto blue = adaptThemeToLive (base, liveWith (0xff202226, 0xff3d8bff));
    EXPECT_EQ (blue.warningMark, 0xffff8a80u) << "other accents try red first";
    EXPECT_EQ (blue.successMark, base.successMark);

    const auto green = adaptThemeToLive (base, liveWith (0xff202226, 0xff7bc043));
    EXPECT_EQ (green.successMark, base.text);
    EXPECT_EQ (green.successText, base.text);
    EXPECT_EQ (green.successBorder, base.secondaryText);

    const auto light = adaptThemeToLive (lightPanelPalette(), liveWith (0xffd0d0d0, 0xff2060d0));
    EXPECT_EQ (light.warningMark, 0xff9e1c15u);
}

TEST (PanelThemeChoice, LikeLiveTakesLiveSurfacesOnlyWhenEverythingStillReads)
{
    const juce::uint32 surfaces[] = { 0xff1c1d21, 0xff2b2b2b, 0xff3a3f4a, 0xff5a5a5a, 0xff808080,
                                      0xffa0a0a0, 0xffc8c8c8, 0xffe6e6e6, 0xfff4f0e0, 0xff203a60 };

    for (const auto surface : surfaces)
    {
        const LiveTheme live = liveWith (surface, 0);
        const auto base = live.isLight() ? lightPanelPalette() : darkPanelPalette();
        const auto derived = deriveThemeFromLive (base, live);

        // An unchanged palette means that the surface was turned down, which is a valid outcome
        // with nothing further to check.
        if (derived == base)
            continue;

        EXPECT_EQ (derived.background, surface);

        // Four text colours on three grounds make twelve pairs per surface, and one below 4.5 is
        // enough to fail.
        for (const auto text : { derived.bodyText, derived.text, derived.secondaryText, derived.controlText })
            for (const auto ground : { derived.background, derived.surface, derived.inset })
                EXPECT_GE (contrastRatio (text, ground), 4.5) << std::hex << surface;

        EXPECT_NE (derived.secondaryText, derived.text);
        EXPECT_GE (contrastRatio (derived.warningText, derived.warningFill), 4.5);
    }

    // The loop would also pass if every surface were turned down, so these checks name one dark
    // and one light surface that must be taken over.
    const auto followed = choosePanelTheme (liveWith (0xff1c1d21, 0), true, PanelLook::likeLive);
    EXPECT_EQ (followed.background, 0xff1c1d21u);
    EXPECT_FALSE (followed.light);

    const auto lightFollowed = choosePanelTheme (liveWith (0xffe6e6e6, 0), true, PanelLook::likeLive);
    EXPECT_TRUE (lightFollowed.light);
    EXPECT_EQ (lightFollowed.background, 0xffe6e6e6u);
}

TEST (PanelThemeChoice, LiveThemeLightnessUsesPlainChannelWeights)
{
    EXPECT_FALSE (LiveTheme{}.isLight());
    EXPECT_TRUE (liveWith (0xffd0d0d0, 0).isLight());
    EXPECT_FALSE (liveWith (0xff7f7f7f, 0).isLight());
    // Pure green is light while red and blue together are not, so green weighs more than the other
    // two combined.
    EXPECT_TRUE (liveWith (0xff00ff00, 0).isLight());
    EXPECT_FALSE (liveWith (0xffff00ff, 0).isLight());
}
