/*
 * Chooses one font family for the whole process and builds the program's juce::Font objects from
 * it, then wraps and measures label text with such fonts. The choice runs once, on first use:
 * installed families are tried first, then the carried typefaces, then JUCE's default sans-serif.
 * uiFont reads the cached choice through uiFontFamily, and the named fonts below it are fixed
 * calls to uiFont. The two label functions share one way of breaking lines, so a height that was
 * measured for a text also has room for its rows when the text is drawn.
 */
#include "ui/look/UiFonts.h"

#include "InterFontData.h"

#include <cmath>

namespace orvantide::ui
{
namespace
{
    juce::String withoutSpaces (const juce::String& text) { return text.removeCharacters (" "); }

    bool neverMatches (const juce::String& style)
    {
        return style.containsIgnoreCase ("Italic") || style.containsIgnoreCase ("Oblique")
               || style.containsIgnoreCase ("Condensed");
    }

    // An out-of-range weight becomes regular and not the nearest weight: 7 gives 0 and not 3, and
    // -1 gives 0. The result is within 0 to 3, so callers can index the four-element arrays with
    // it.
    int clampedWeight (int weight)
    {
        return (weight >= mediumWeight && weight <= boldWeight) ? weight : regularWeight;
    }

    // Builds the family from the carried typefaces. Regular and medium are required; without
    // either, the returned family name is empty, which pickUiFontFamily takes as "not available".
    UiFontFamily fromCarriedFaces (const FontSources& sources)
    {
        std::array<juce::Typeface::Ptr, 4> faces;
        for (int weight = regularWeight; weight <= boldWeight; ++weight)
            faces[(std::size_t) weight] = sources.carriedFace ? sources.carriedFace (weight) : nullptr;

        const auto& regularFace = faces[regularWeight];
        const auto& mediumFace = faces[mediumWeight];
        if (regularFace == nullptr || mediumFace == nullptr)
            return {};

        UiFontFamily result;
        result.family = regularFace->getName();
        result.regular = regularFace->getStyle();
        result.medium = mediumFace->getStyle();
        // A missing semibold or bold borrows the medium face, so the style names below can be read
        // without a null check and uiFont finds a typeface at each index.
        for (int weight : { semiboldWeight, boldWeight })
            if (faces[(std::size_t) weight] == nullptr)
                faces[(std::size_t) weight] = mediumFace;
        result.semibold = faces[semiboldWeight]->getStyle();
        result.bold = faces[boldWeight]->getStyle();
        result.carried = faces;
        return result;
    }
} // namespace

const juce::String& UiFontFamily::styleFor (int weight) const
{
    switch (clampedWeight (weight))
    {
        case FontWeight::mediumWeight:
            return medium;
        case FontWeight::semiboldWeight:
            return semibold;
        case FontWeight::boldWeight:
            return bold;
        default:
            return regular;
    }
}

// The outer loop goes over the candidates, so their order decides and not the order of the
// installed styles: with styles "Book", "Regular" and candidates "Regular", "Roman", "Book", the
// answer is "Regular". The style is returned in the system's own spelling, because that is what
// setTypefaceStyle is later given.
juce::String pickFontStyle (const juce::StringArray& styles, const juce::StringArray& candidates)
{
    for (const auto& candidate : candidates)
    {
        const auto wanted = withoutSpaces (candidate);
        for (const auto& style : styles)
            if (! neverMatches (style) && withoutSpaces (style).equalsIgnoreCase (wanted))
                return style;
    }
    return {};
}

UiFontFamily pickUiFontFamily (const FontSources& sources)
{
    const auto installed = sources.installedFamilies ? sources.installedFamilies() : juce::StringArray();

    for (const char* candidate : { "Avenir Next", "Avenir", "Futura PT", "Futura" })
    {
        // The second argument turns case-insensitive matching off, so the installed name must
        // match exactly.
        if (! installed.contains (candidate, false))
            continue;

        const auto styles = sources.stylesOf ? sources.stylesOf (candidate) : juce::StringArray();
        UiFontFamily result;
        result.family = candidate;
        result.regular = pickFontStyle (styles, { "Regular", "Roman", "Book", "Plain" });
        result.medium = pickFontStyle (styles, { "Medium" });
        result.semibold = pickFontStyle (styles, { "Demi Bold", "DemiBold", "Semibold", "Medium" });
        result.bold = pickFontStyle (styles, { "Bold", "Heavy", "Demi Bold", "Medium" });

        // A family without a usable regular or medium is passed over as a whole and the next name
        // is tried; styles of two families are not mixed.
        if (result.regular.isEmpty() || result.medium.isEmpty())
            continue;

        if (result.semibold.isEmpty())
            result.semibold = result.medium;
        if (result.bold.isEmpty())
            result.bold = result.medium;
        return result;
    }

    auto carried = fromCarriedFaces (sources);
    if (carried.family.isNotEmpty())
        return carried;

    // The style names stay empty and no typeface is carried here, so uiFont leaves the font plain
    // and the four weights look the same.
    UiFontFamily fallback;
    fallback.family = juce::Font::getDefaultSansSerifFontName();
    return fallback;
}

juce::Typeface::Ptr carriedInterTypeface (int weight)
{
    // A function-local static is initialised once even when several threads arrive together. A
    // face that failed stays null for the rest of the process; it is not tried again.
    static const std::array<juce::Typeface::Ptr, 4> faces = []
    {
        // The order must follow the FontWeight values, since the position in this list becomes the
        // index that a weight looks up.
        const std::pair<const char*, int> files[] = {
            { InterFontData::InterRegular_otf, InterFontData::InterRegular_otfSize },
            { InterFontData::InterMedium_otf, InterFontData::InterMedium_otfSize },
            { InterFontData::InterSemiBold_otf, InterFontData::InterSemiBold_otfSize },
            { InterFontData::InterBold_otf, InterFontData::InterBold_otfSize },
        };

        std::array<juce::Typeface::Ptr, 4> made;
        for (std::size_t i = 0; i < made.size(); ++i)
        {
            auto face = juce::Typeface::createSystemTypefaceFor (files[i].first, (size_t) files[i].second);
            // A face the system could not read has no name: count it as not made.
            if (face != nullptr && face->getName().isNotEmpty())
                made[i] = face;
        }
        return made;
    }();

    return faces[(std::size_t) clampedWeight (weight)];
}

FontSources systemFontSources()
{
    return { [] { return juce::Font::findAllTypefaceNames(); },
             [] (const juce::String& family) { return juce::Font::findAllTypefaceStyles (family); },
             [] (int weight) { return carriedInterTypeface (weight); } };
}

// The installed fonts are listed once, on the first call. A font installed or removed later does
// not change the result until the program is started again.
const UiFontFamily& uiFontFamily()
{
    static const UiFontFamily family = pickUiFontFamily (systemFontSources());
    return family;
}

juce::Font uiFont (float size, int weight, float tracking)
{
    const auto& family = uiFontFamily();
    const auto index = (std::size_t) clampedWeight (weight);

    juce::Font font;
    // A carried typeface is handed to JUCE directly, because a lookup by name would not find a
    // face that is not installed. For an installed family these pointers are null and the name and
    // style are used instead.
    if (family.carried[index] != nullptr)
    {
        font = juce::Font (family.carried[index]);
    }
    else
    {
        font = juce::Font (family.family, size, juce::Font::plain);
        if (const auto& style = family.styleFor (weight); style.isNotEmpty())
            font.setTypefaceStyle (style);
    }

    // This has to come after the typeface and style are set: JUCE converts points to its own
    // height with the metrics of the current typeface. It also replaces the height given to the
    // constructor above, which is not in points.
    font = font.withPointHeight (size);
    if (tracking != 0.0f)
        font.setExtraKerningFactor (tracking);
    return font;
}

// Tracking is a proportion of the font height: the negative values draw the letters of the large
// bold fonts closer together, and 0.12 spreads those of the 11 point one. The fonts without a
// third argument keep the normal spacing.
juce::Font uiTitleFont() { return uiFont (26.0f, boldWeight, -0.015f); }
juce::Font uiHeadingFont() { return uiFont (17.0f, boldWeight, -0.01f); }
juce::Font uiSectionFont() { return uiFont (17.0f, semiboldWeight); }
juce::Font uiSubheadingFont() { return uiFont (15.0f, semiboldWeight); }
juce::Font uiLabelFont() { return uiFont (14.0f, regularWeight); }
juce::Font uiStrongFont() { return uiFont (14.0f, semiboldWeight); }
juce::Font uiBodyFont() { return uiFont (13.0f, regularWeight); }
juce::Font uiBodyStrongFont() { return uiFont (13.0f, semiboldWeight); }
juce::Font uiSmallStrongFont() { return uiFont (12.0f, semiboldWeight); }
juce::Font uiEyebrowFont() { return uiFont (11.0f, boldWeight, 0.12f); }

// Does not go through uiFontFamily, so the choice of UI family has no effect on it. As in uiFont,
// withPointHeight turns the 12 from a JUCE height into points.
juce::Font uiMonoFont()
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain)
        .withPointHeight (12.0f);
}

int lineHeight (const juce::Font& font) { return (int) std::ceil (font.getHeight()); }

juce::Font underlinedFont (const juce::Font& font)
{
    auto copy = font;
    copy.setUnderline (true);
    return copy;
}

// Lays the text out at the width left inside the border and counts the rows that result. Empty
// text gives 0 without the border, so an empty label takes up no space.
int measureLabelHeight (const juce::Label& label, int width)
{
    const auto text = label.getText();
    if (text.isEmpty())
        return 0;

    const auto border = label.getBorderSize();
    const auto available = width - border.getLeftAndRight();
    if (available <= 0)
        return 0;

    const auto font = label.getFont();
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, text, 0.0f, 0.0f, (float) available, juce::Justification::topLeft);

    int rows = 0;
    float lowestBaseline = 0.0f;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto baseline = glyphs.getGlyph (i).getBaselineY();
        // A glyph starts a new row when its baseline lies more than half a pixel below the lowest
        // one so far; the margin keeps rounding differences within a row from counting as another
        // row.
        if (rows == 0 || baseline > lowestBaseline + 0.5f)
        {
            ++rows;
            lowestBaseline = baseline;
        }
    }
    rows = juce::jmax (1, rows);

    // The rows are summed before rounding up: three rows of 16.4 make 49.2, so 50, and with a
    // border of 1 above and below the result is 53. The extra pixel gives labelTextGlyphs room
    // when it divides the height back into rows.
    return border.getTop() + (int) std::ceil (font.getHeight() * (float) rows) + border.getBottom() + 1;
}

juce::GlyphArrangement
labelTextGlyphs (const juce::Label& label, const juce::Font& font, juce::Rectangle<int> area)
{
    const auto text = label.getText();
    const auto justification = label.getJustificationType();
    // Whole rows that fit, at least one: a height of 40 with a font height of 16.4 gives 2.
    const auto maxLines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
    juce::GlyphArrangement glyphs;

    // Own wrapping is tried when there is room for two or more rows and the text is too wide for
    // one. Text with its own line breaks goes to addFittedText below.
    if (maxLines > 1 && font.getStringWidthFloat (text) > (float) area.getWidth()
        && ! text.containsAnyOf ("\r\n"))
    {
        // addJustifiedText takes the y of the first baseline, not of the top edge, hence the added
        // ascent. The vertical flags are left out here because the block is moved as a whole
        // further down.
        glyphs.addJustifiedText (font,
                                 text,
                                 (float) area.getX(),
                                 (float) area.getY() + font.getAscent(),
                                 (float) area.getWidth(),
                                 justification.getOnlyHorizontalFlags());
        const auto bounds = glyphs.getBoundingBox (0, -1, false);
        const auto rows = juce::roundToInt ((bounds.getHeight()) / font.getHeight());
        const auto blockHeight = font.getHeight() * (float) juce::jmax (1, rows);
        // Half a pixel of overflow is tolerated, so float rounding does not push a block that fits
        // over to the fitted text.
        if (blockHeight <= (float) area.getHeight() + 0.5f)
        {
            const auto free = (float) area.getHeight() - blockHeight;
            // With a height of 60 and two rows of 16.4, 27.2 is free: bottom moves the block by
            // 27, centred by 14 (13.6 rounded), top by 0. Rounding keeps the shift to whole
            // pixels.
            const auto shift = justification.testFlags (juce::Justification::bottom) ? free
                               : justification.testFlags (juce::Justification::verticallyCentred)
                                   ? free / 2.0f
                                   : 0.0f;
            glyphs.moveRangeOfGlyphs (0, -1, 0.0f, std::round (shift));
            return glyphs;
        }
        glyphs.clear();
    }

    // Reached for one-line text, text with line breaks and blocks that are too high. JUCE may
    // squeeze the glyphs down to the label's minimum horizontal scale here.
    glyphs.addFittedText (font,
                          text,
                          (float) area.getX(),
                          (float) area.getY(),
                          (float) area.getWidth(),
                          (float) area.getHeight(),
                          justification,
                          maxLines,
                          label.getMinimumHorizontalScale());
    return glyphs;
}

// A width of 900 is measured as 640, while 300 stays 300. The caller has to lay the label out at
// the same bounded width, or the rows will differ from those measured.
int boundedLabelHeight (const juce::Label& label, int width)
{
    return measureLabelHeight (label, juce::jmin (width, 640));
}
} // namespace orvantide::ui
