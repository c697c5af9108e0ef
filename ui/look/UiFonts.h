#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace orvantide::ui
{
/** The weights of the UI font; any other number counts as regular. */
enum FontWeight : int
{
    regularWeight = 0,
    mediumWeight = 1,
    semiboldWeight = 2,
    boldWeight = 3,
};

/** The UI font's family and the style names of its four weights (a name may be empty).
    When the family is the program's own Inter, `carried` holds its typefaces by weight, so
    that the faces are drawn even though the system does not know them by name. */
struct UiFontFamily
{
    juce::String family;
    juce::String regular, medium, semibold, bold;
    std::array<juce::Typeface::Ptr, 4> carried{};

    /** The style name of a weight (0 to 3; anything else is regular). */
    const juce::String& styleFor (int weight) const;
};

/** The style of `styles` that first matches one of the candidates, in candidate order: spaces
    removed, case ignored; italic, oblique and condensed styles never match. Empty when none. */
juce::String pickFontStyle (const juce::StringArray& styles, const juce::StringArray& candidates);

/** Where the family choice looks: the installed family names, the style names of one family,
    and the carried Inter typeface of a weight (empty when it could not be made). */
struct FontSources
{
    std::function<juce::StringArray()> installedFamilies;
    std::function<juce::StringArray (const juce::String& family)> stylesOf;
    std::function<juce::Typeface::Ptr (int weight)> carriedFace;
};

/** Chooses the UI font family: the first of "Avenir Next", "Avenir", "Futura PT" and "Futura"
    that is installed with a regular and a medium style, else the carried Inter faces, else
    JUCE's default sans-serif without style names. */
UiFontFamily pickUiFontFamily (const FontSources& sources);

/** The sources of this machine: JUCE's font lists and the Inter faces carried in the program. */
FontSources systemFontSources();

/** One of the Inter faces carried inside the program, made once per process on first use
    (thread safe); empty when it cannot be made. Weights as FontWeight. */
juce::Typeface::Ptr carriedInterTypeface (int weight);

/** The family chosen on the first use of any UI font, kept for the life of the process. */
const UiFontFamily& uiFontFamily();

/** The UI font: `size` in points (the em size), weight 0 to 3, tracking as JUCE's kerning. */
juce::Font uiFont (float size, int weight, float tracking = 0.0f);

juce::Font uiTitleFont();       ///< 26 bold, -0.015: page titles
juce::Font uiHeadingFont();     ///< 17 bold, -0.01: window headings
juce::Font uiSectionFont();     ///< 17 semibold: section titles
juce::Font uiSubheadingFont();  ///< 15 semibold: banner titles, step numbers
juce::Font uiLabelFont();       ///< 14 regular: subtitles, menu items, combo box text
juce::Font uiStrongFont();      ///< 14 semibold: button text, clip names, step titles
juce::Font uiBodyFont();        ///< 13 regular: body text
juce::Font uiBodyStrongFont();  ///< 13 semibold: compact button text
juce::Font uiSmallStrongFont(); ///< 12 semibold: badges, step details
juce::Font uiEyebrowFont();     ///< 11 bold, 0.12: small capital captions
juce::Font uiMonoFont();        ///< 12 points of JUCE's default monospaced typeface: log text

/** The font's JUCE height rounded up to a whole pixel. */
int lineHeight (const juce::Font& font);

/** A copy of the font with underlining on. */
juce::Font underlinedFont (const juce::Font& font);

/** The height the label's text needs when wrapped to `width` (border included, plus 1);
    0 for empty text or no room. */
int measureLabelHeight (const juce::Label& label, int width);

/** The glyphs of a label's text as the program's look draws it in `area` (the label's area
    inside its border) with `font`: on one line when it fits; else word-wrapped to the width,
    line by line as measureLabelHeight counts them, when those lines fit the height (placed by
    the label's justification); else JUCE's own fitted text, which ends in an ellipsis. */
juce::GlyphArrangement
labelTextGlyphs (const juce::Label& label, const juce::Font& font, juce::Rectangle<int> area);

/** measureLabelHeight at no more than 640 px: text blocks are never laid out wider. */
int boundedLabelHeight (const juce::Label& label, int width);
} // namespace orvantide::ui
