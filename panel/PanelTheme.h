#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace orvantide::panel
{
/** The colours the floating panels draw with: a light flag and 25 ARGB colours by role. A
    value, recomputed when the look preference or Live's colours change; the KIVO transport bar
    uses it too. */
struct PanelTheme
{
    bool light = false;

    juce::uint32 background = 0;    // panel background
    juce::uint32 outline = 0;       // panel outline, menu separators
    juce::uint32 surface = 0;       // cards, boxes, menus, selected switch segment
    juce::uint32 inset = 0;         // step strip, progress track, notes, hovered items, disabled primary
    juce::uint32 bodyText = 0;      // body text, list numbers
    juce::uint32 text = 0;          // main text and titles, accent words
    juce::uint32 secondaryText = 0; // secondary text, later steps, dimmed items
    juce::uint32 control = 0;       // secondary buttons, menu-row box, chips
    juce::uint32 boxBorder = 0;     // box, menu and control outlines
    juce::uint32 controlText = 0;   // labels of secondary buttons and chips
    juce::uint32 accent = 0;        // bar under the current step
    juce::uint32 onAccent = 0;      // text on the accent
    juce::uint32 primaryFill = 0;   // primary buttons
    juce::uint32 primaryText = 0;   // primary button labels
    juce::uint32 primaryBorder = 0; // primary button outline; transparent = none
    juce::uint32 successText = 0;
    juce::uint32 successMark = 0;
    juce::uint32 successFill = 0;
    juce::uint32 successBorder = 0;
    juce::uint32 warningText = 0;
    juce::uint32 warningMark = 0;
    juce::uint32 warningFill = 0;
    juce::uint32 warningBorder = 0;
    juce::uint32 tooltipFill = 0;
    juce::uint32 tooltipText = 0;

    static constexpr int colourCount = 25;

    /** The colours in role order (background first, tooltipText last). */
    std::array<juce::uint32, colourCount> colours() const;
    static PanelTheme fromColours (bool light, const std::array<juce::uint32, colourCount>& colours);

    bool operator== (const PanelTheme&) const = default;
};

/** The look preference. */
enum class PanelLook : int
{
    likeLive = 0,
    light = 1,
    dark = 2
};

/** Live's own theme colours, from Live's "theme" panel event. Until Live sends them the
    panels hold these defaults, which have a dark surface. An accent of 0 means none. */
struct LiveTheme
{
    juce::uint32 surface = 0xff1c1d21;
    juce::uint32 controlFg = 0xffececee;
    juce::uint32 controlBg = 0xff2b2c31;
    juce::uint32 lcdBg = 0xff232428;
    juce::uint32 accent = 0;
    juce::uint32 onAccent = 0;
    juce::uint32 alert = 0;

    /** 0.2126 R + 0.7152 G + 0.0722 B of the surface (channels 0..1) is above 0.5. */
    bool isLight() const;
};

PanelTheme darkPanelPalette();
PanelTheme lightPanelPalette();

/** The theme the panels draw with for a look, Live's colours and whether those are known.
    [message thread] */
PanelTheme choosePanelTheme (const LiveTheme& live, bool haveLiveColours, PanelLook look);

/** The base with Live's surface colours, or the base unchanged when the result would be hard
    to read. */
PanelTheme deriveThemeFromLive (const PanelTheme& base, const LiveTheme& live);

/** The base with Live's accent on the primary buttons when it reads well, and warning and
    success colours that never look like that accent. */
PanelTheme adaptThemeToLive (const PanelTheme& base, const LiveTheme& live);
} // namespace orvantide::panel
