/*
 * Picks the colours the panels draw with, starting from a built-in dark or light palette and
 * fitting it to Live's colours. choosePanelTheme is the entry: when the look follows Live,
 * deriveThemeFromLive sets backgrounds and texts and adaptThemeToLive then brings in the accent; a
 * forced look gets just the second step. Both work on a copy, judge colours by contrast ratio and
 * fall back to the base or to neutral colours when something would read badly.
 */
#include "panel/PanelTheme.h"

#include "panel/PanelColours.h"

#include <cmath>

namespace orvantide::panel
{
namespace
{
    using Role = juce::uint32 PanelTheme::*;

    // colours and fromColours go through this table, and both palettes are positional lists in its
    // order, so moving one entry gives palette colours to the wrong roles. A new role needs an
    // entry here and in both palettes, and a higher colourCount.
    constexpr std::array<Role, PanelTheme::colourCount> roles{
        &PanelTheme::background,    &PanelTheme::outline,       &PanelTheme::surface,
        &PanelTheme::inset,         &PanelTheme::bodyText,      &PanelTheme::text,
        &PanelTheme::secondaryText, &PanelTheme::control,       &PanelTheme::boxBorder,
        &PanelTheme::controlText,   &PanelTheme::accent,        &PanelTheme::onAccent,
        &PanelTheme::primaryFill,   &PanelTheme::primaryText,   &PanelTheme::primaryBorder,
        &PanelTheme::successText,   &PanelTheme::successMark,   &PanelTheme::successFill,
        &PanelTheme::successBorder, &PanelTheme::warningText,   &PanelTheme::warningMark,
        &PanelTheme::warningFill,   &PanelTheme::warningBorder, &PanelTheme::tooltipFill,
        &PanelTheme::tooltipText
    };

    constexpr juce::uint32 white = 0xffffffff, black = 0xff000000;

    bool readsOnAll (juce::uint32 colour, const PanelTheme& theme, double minimum)
    {
        return contrastRatio (colour, theme.background) >= minimum
               && contrastRatio (colour, theme.surface) >= minimum
               && contrastRatio (colour, theme.inset) >= minimum;
    }

    double hueDistance (double a, double b)
    {
        // The way round the circle may be shorter: 350 and 10 differ by 340 one way and by 20 the
        // other.
        const auto d = std::fabs (a - b);
        return juce::jmin (d, 360.0 - d);
    }
} // namespace

std::array<juce::uint32, PanelTheme::colourCount> PanelTheme::colours() const
{
    std::array<juce::uint32, colourCount> result{};

    for (size_t i = 0; i < roles.size(); ++i)
        result[i] = this->*roles[i];

    return result;
}

PanelTheme PanelTheme::fromColours (bool light, const std::array<juce::uint32, colourCount>& colours)
{
    PanelTheme theme;
    theme.light = light;

    for (size_t i = 0; i < roles.size(); ++i)
        theme.*roles[i] = colours[i];

    return theme;
}

bool LiveTheme::isLight() const
{
    const auto r = (double) ((surface >> 16) & 0xffu) / 255.0;
    const auto g = (double) ((surface >> 8) & 0xffu) / 255.0;
    const auto b = (double) (surface & 0xffu) / 255.0;
    // The channels are weighted as stored, without linearising; the default surface 0xff1c1d21
    // comes to about 0.11 and counts as dark.
    return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.5;
}

PanelTheme darkPanelPalette()
{
    return PanelTheme::fromColours (false, { 0xff2f3138, 0xff40434c, 0xff383b43, 0xff22242a, 0xffcbcbcd,
                                             0xfff2f2f3, 0xffa3a6ae, 0xff383b43, 0xff4b4e58, 0xffd4d4d6,
                                             0xffe8e8ea, 0xff18191e, 0xffe8e8ea, 0xff18191e, 0x00000000,
                                             0xffa9c98a, 0xff8fb45c, 0xff383b43, 0xff4b6141, 0xfff5a25d,
                                             0xfff5a25d, 0xff383b43, 0xffb8743d, 0xfff2f2f3, 0xff18191e });
}

PanelTheme lightPanelPalette()
{
    return PanelTheme::fromColours (true, { 0xffa5a5a5, 0xff8c8c8c, 0xffcfcfcf, 0xffb0b0b0, 0xff161616,
                                            0xff000000, 0xff3a3a3a, 0xffcfcfcf, 0xff7a7a7a, 0xff161616,
                                            0xff161616, 0xffffffff, 0xff161616, 0xffffffff, 0x00000000,
                                            0xff1f4a0e, 0xff275412, 0xffcfcfcf, 0xff6f8f5f, 0xff8a3a00,
                                            0xff8a3a00, 0xffcfcfcf, 0xffb05a1a, 0xff1d1d20, 0xfff2f2f3 });
}

PanelTheme deriveThemeFromLive (const PanelTheme& base, const LiveTheme& live)
{
    auto w = base;
    const auto s = opaque (live.surface);
    const bool dark = ! base.light;
    const auto toward = dark ? white : black;

    w.background = s;
    w.surface = mixColours (s, white, dark ? 0.045 : 0.46);
    w.inset = mixColours (s, dark ? black : white, dark ? 0.28 : 0.12);
    w.outline = mixColours (s, toward, dark ? 0.08 : 0.15);
    w.boxBorder = mixColours (s, toward, dark ? 0.13 : 0.26);
    w.control = w.successFill = w.warningFill = w.surface;

    // The backgrounds must be final by now, as the texts are measured against them. A text role
    // moves toward white on a dark base, or black on a light one, for at most ten steps, and stops
    // once it reaches 4.5 on background, surface and inset. One failing role gives up the whole
    // derivation, so no half-changed theme comes out.
    for (auto role :
         { &PanelTheme::bodyText, &PanelTheme::text, &PanelTheme::secondaryText, &PanelTheme::controlText })
    {
        for (int step = 0; step < 10 && ! readsOnAll (w.*role, w, 4.5); ++step)
            w.*role = mixColours (w.*role, toward, 0.15);

        if (! readsOnAll (w.*role, w, 4.5))
            return base;
    }

    // Pushing the texts can make them meet, and secondary text would then no longer stand apart.
    if (w.secondaryText == w.bodyText || w.secondaryText == w.text)
        return base;

    const bool marksRead = contrastRatio (w.successMark, w.background) >= 3.0
                           && contrastRatio (w.successMark, w.surface) >= 3.0
                           && contrastRatio (w.warningMark, w.background) >= 3.0
                           && contrastRatio (w.warningMark, w.surface) >= 3.0;

    if (! marksRead || contrastRatio (w.successText, w.inset) < 3.0
        || contrastRatio (w.warningText, w.warningFill) < 4.5)
        return base;

    return w;
}

PanelTheme adaptThemeToLive (const PanelTheme& base, const LiveTheme& live)
{
    auto r = base;
    r.primaryFill = r.accent;
    r.primaryText = r.onAccent;
    r.primaryBorder = 0;

    if (live.accent == 0)
        return r;

    const auto a = opaque (live.accent);

    // A greyish accent close to the background is dropped; a more saturated one is kept even at
    // low contrast and gets an outline further down.
    if (contrastRatio (a, r.background) < 1.3 && hsvSaturation (a) < 0.3)
        return r;

    juce::uint32 label = 0;
    bool found = false;

    // Live's own label colour is tried first; black and white step in when it falls below 4.5 on
    // the accent.
    for (auto candidate : { opaque (live.onAccent), black, white })
    {
        if (contrastRatio (a, candidate) >= 4.5)
        {
            label = candidate;
            found = true;
            break;
        }
    }

    if (! found)
        return r;

    r.primaryFill = a;
    r.primaryText = label;

    if (contrastRatio (a, r.background) < 3.0)
        r.primaryBorder = r.text;

    // The neutral colours stay if neither candidate below reaches 3.0 on both background and
    // surface.
    r.warningMark = r.warningText = r.text;
    r.warningBorder = r.secondaryText;

    const auto red = r.light ? 0xff9e1c15u : 0xffff8a80u;
    const auto orange = r.light ? 0xff8a3a00u : 0xfff5a25du;
    const auto hue = hsvHue (a);
    // Hues from 300 up through 0 to 20 count as red: an accent at 350 tries orange first, one at
    // 210 tries red first.
    const bool redAccent = hue >= 300.0 || hue <= 20.0;

    for (auto candidate : redAccent ? std::array{ orange, red } : std::array{ red, orange })
    {
        if (contrastRatio (candidate, r.background) >= 3.0 && contrastRatio (candidate, r.surface) >= 3.0)
        {
            r.warningBorder = r.warningMark = candidate;

            // Text has the stricter limit, so mark and border can be coloured while the text stays
            // neutral.
            if (contrastRatio (candidate, r.warningFill) >= 4.5)
                r.warningText = candidate;

            break;
        }
    }

    // The dark palette's successMark has a hue of about 85, so a strong accent at 100 is 15 away
    // and turns success neutral, while one at 210 is 125 away and leaves it.
    if (hueDistance (hue, hsvHue (r.successMark)) <= 30.0 && hsvSaturation (a) > 0.3)
    {
        r.successMark = r.successText = r.text;
        r.successBorder = r.secondaryText;
    }

    return r;
}

PanelTheme choosePanelTheme (const LiveTheme& live, bool haveLiveColours, PanelLook look)
{
    if (look == PanelLook::light || look == PanelLook::dark)
    {
        const auto base = look == PanelLook::light ? lightPanelPalette() : darkPanelPalette();
        return haveLiveColours ? adaptThemeToLive (base, live) : base;
    }

    const auto base = live.isLight() ? lightPanelPalette() : darkPanelPalette();
    // The accent step measures against background and surface, so it has to come after they are
    // derived.
    return haveLiveColours ? adaptThemeToLive (deriveThemeFromLive (base, live), live) : base;
}
} // namespace orvantide::panel
