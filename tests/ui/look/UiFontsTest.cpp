/*
 * Checks how the program picks its font family and styles, how its named fonts are built from that
 * choice, and how label heights are measured. Family tests go through machineWith, which stands in
 * for the installed fonts, so they give the same answer on any machine. The named-font and label
 * tests use the real machine and therefore accept either an installed family or the carried Inter
 * faces. A null carried[0] tells the two outcomes apart throughout. The last test ties measuring
 * to drawing: a label given its measured height must draw every character inside its area.
 */
#include "ui/look/UiFonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
/** A machine's fonts as the family choice sees them. */
orvantide::ui::FontSources machineWith (std::map<juce::String, juce::StringArray> families,
                                        bool carried = true)
{
    // The map hands its keys over sorted, so "Avenir" is listed before "Avenir Next". The order of
    // preference has to come from pickUiFontFamily and not from this list.
    juce::StringArray names;
    for (const auto& [name, styles] : families)
        names.add (name);

    // The callables answer, in this order, the installed names, the styles of one family and the
    // carried face of one weight. They capture copies because they are called after this
    // function's parameters are gone.
    return { [names] { return names; },
             [families] (const juce::String& family)
             {
                 // An unknown family gives an empty style list, not an error. The lookup is
                 // case-sensitive, so "avenir next" does not answer for "Avenir Next".
                 const auto found = families.find (family);
                 return found != families.end() ? found->second : juce::StringArray();
             },
             [carried] (int weight)
             { return carried ? orvantide::ui::carriedInterTypeface (weight) : nullptr; } };
}
} // namespace

TEST (FontStyles, TheFirstMatchingCandidateWinsIgnoringSpacesAndCaseButNeverItalicObliqueOrCondensed)
{
    struct Case
    {
        // Candidates stand in order of preference. The expected text is the style as the family
        // spells it, or empty when no candidate may be used.
        juce::StringArray styles, candidates;
        juce::String expected;
    };
    // Row two asks for "Demi Bold" and gets "DemiBold", the installed spelling, since that is what
    // a font must later be made with. In row four both bold styles are italic or condensed, so the
    // search goes on to "Medium". Row five refuses "Oblique" even though it is itself a candidate.
    // Row six lists "Heavy" first among the styles, yet "Bold" wins because the candidates' order
    // decides.
    const Case cases[] = {
        { { "Book", "Medium", "Demi Bold", "Heavy" }, { "Regular", "Roman", "Book", "Plain" }, "Book" },
        { { "DemiBold", "Bold" }, { "Demi Bold", "DemiBold", "Semibold" }, "DemiBold" },
        { { "semibold" }, { "Demi Bold", "DemiBold", "Semibold" }, "semibold" },
        { { "Bold Italic", "Bold Condensed", "Medium" },
          { "Bold", "Heavy", "Demi Bold", "Medium" },
          "Medium" },
        { { "Oblique", "Regular Oblique" }, { "Regular", "Oblique" }, "" },
        { { "Heavy", "Bold" }, { "Bold", "Heavy" }, "Bold" },
        { {}, { "Medium" }, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (orvantide::ui::pickFontStyle (c.styles, c.candidates), c.expected)
            << c.styles.joinIntoString (",");
}

TEST (FontFamily, ThePreferredFamiliesAreTriedInOrderAndNeedARegularAndAMediumStyle)
{
    struct Case
    {
        const char* what;
        std::map<juce::String, juce::StringArray> families;
        orvantide::ui::UiFontFamily expected;
    };
    // "Book" and "Roman" can serve as the regular style and "Heavy" as the bold one, but a missing
    // medium rules the family out. In the Futura row only italic and condensed bolds exist, so
    // semibold and bold both become "Medium". In the last row "avenir next" has both needed styles
    // and still loses, because its name differs in case; "Futura PT" then lacks a semibold and
    // keeps "Heavy" for bold.
    const Case cases[] = {
        { "the first preferred family",
          { { "Avenir Next", { "Regular", "Medium", "Demi Bold", "Bold", "Bold Italic" } },
            { "Avenir", { "Book", "Medium" } } },
          { "Avenir Next", "Regular", "Medium", "Demi Bold", "Bold" } },
        { "Avenir Next without a medium style is skipped",
          { { "Avenir Next", { "Regular", "Bold" } },
            { "Avenir", { "Book", "Medium", "Demi Bold", "Heavy" } } },
          { "Avenir", "Book", "Medium", "Demi Bold", "Heavy" } },
        { "semibold and bold fall back to medium",
          { { "Futura", { "Roman", "Medium", "Bold Italic", "Bold Condensed" } } },
          { "Futura", "Roman", "Medium", "Medium", "Medium" } },
        { "names count only when installed exactly",
          { { "avenir next", { "Regular", "Medium" } }, { "Futura PT", { "Book", "Medium", "Heavy" } } },
          { "Futura PT", "Book", "Medium", "Medium", "Heavy" } },
    };
    for (const auto& c : cases)
    {
        const auto family = orvantide::ui::pickUiFontFamily (machineWith (c.families));
        EXPECT_EQ (family.family, c.expected.family) << c.what;
        EXPECT_EQ (family.regular, c.expected.regular) << c.what;
        EXPECT_EQ (family.medium, c.expected.medium) << c.what;
        EXPECT_EQ (family.semibold, c.expected.semibold) << c.what;
        EXPECT_EQ (family.bold, c.expected.bold) << c.what;
        // An installed family leaves the carried slots empty, which is how users of the result
        // know to go by name and style.
        EXPECT_EQ (family.carried[0], nullptr) << c.what;
    }
}

TEST (FontFamily, WithoutAPreferredFamilyTheCarriedInterFacesAreUsed)
{
    // Avenir is a preferred family but has only "Light" here, and DejaVu Sans has no medium style,
    // so neither can be taken and the carried faces step in.
    const auto family = orvantide::ui::pickUiFontFamily (
        machineWith ({ { "DejaVu Sans", { "Book", "Bold" } }, { "Avenir", { "Light" } } }));

    // This stops the test at once when the face is missing, since the next checks read its name
    // through the pointer.
    ASSERT_NE (orvantide::ui::carriedInterTypeface (orvantide::ui::regularWeight), nullptr);
    EXPECT_TRUE (family.family.startsWith ("Inter")) << family.family;
    EXPECT_EQ (family.family, orvantide::ui::carriedInterTypeface (orvantide::ui::regularWeight)->getName());
    // Weights are consecutive integers and double as indexes into carried. The comparison is of
    // pointers, so the family must hold the very face carriedInterTypeface returns, not an equal
    // copy.
    for (int weight = orvantide::ui::regularWeight; weight <= orvantide::ui::boldWeight; ++weight)
    {
        EXPECT_EQ (family.carried[(std::size_t) weight], orvantide::ui::carriedInterTypeface (weight))
            << weight;
        EXPECT_EQ (family.styleFor (weight), orvantide::ui::carriedInterTypeface (weight)->getStyle())
            << weight;
    }

    // Four distinct faces, each made once.
    EXPECT_NE (orvantide::ui::carriedInterTypeface (orvantide::ui::regularWeight),
               orvantide::ui::carriedInterTypeface (orvantide::ui::boldWeight));
    // Two calls must give the same object; the pointer checks in the other tests rely on that.
    EXPECT_EQ (orvantide::ui::carriedInterTypeface (orvantide::ui::boldWeight),
               orvantide::ui::carriedInterTypeface (orvantide::ui::boldWeight));
}

TEST (FontFamily, MissingCarriedFacesFallBackToMediumOrToTheDefaultSansSerif)
{
    // With no installed families the choice depends on the carried faces alone.
    auto onlyTwo = machineWith ({});
    onlyTwo.carriedFace = [] (int weight) {
        return weight <= orvantide::ui::mediumWeight ? orvantide::ui::carriedInterTypeface (weight) : nullptr;
    };
    const auto two = orvantide::ui::pickUiFontFamily (onlyTwo);
    // The empty heavier slots are filled with the medium face, so a caller can index by any weight
    // without checking for null.
    EXPECT_EQ (two.carried[orvantide::ui::semiboldWeight],
               orvantide::ui::carriedInterTypeface (orvantide::ui::mediumWeight));
    EXPECT_EQ (two.carried[orvantide::ui::boldWeight],
               orvantide::ui::carriedInterTypeface (orvantide::ui::mediumWeight));
    EXPECT_EQ (two.bold, two.medium);

    // Regular, semibold and bold are present here, but without medium there is nothing to fall
    // back to, so the carried set is given up as a whole.
    auto noMedium = machineWith ({});
    noMedium.carriedFace = [] (int weight) {
        return weight != orvantide::ui::mediumWeight ? orvantide::ui::carriedInterTypeface (weight) : nullptr;
    };
    // A set without medium and a machine with no carried face at all must end the same way: JUCE's
    // default sans-serif name, empty styles and no carried face.
    for (const auto& sources : { noMedium, machineWith ({}, false) })
    {
        const auto family = orvantide::ui::pickUiFontFamily (sources);
        EXPECT_EQ (family.family, juce::Font::getDefaultSansSerifFontName());
        EXPECT_TRUE (family.regular.isEmpty() && family.medium.isEmpty() && family.semibold.isEmpty()
                     && family.bold.isEmpty());
        EXPECT_EQ (family.carried[0], nullptr);
    }
}

TEST (UiFont, SizesArePointHeightsAndWeightsPickTheirFaces)
{
    struct Case
    {
        juce::Font font;
        float points;
        int weight;
        float tracking;
    };
    // The last row asks for weight 9, which is outside the range, and must get the regular face.
    // Tracking is a share of the font's height, so 0.12 spreads the eyebrow text and -0.015
    // tightens the title.
    const Case cases[] = {
        { orvantide::ui::uiTitleFont(), 26.0f, orvantide::ui::boldWeight, -0.015f },
        { orvantide::ui::uiHeadingFont(), 17.0f, orvantide::ui::boldWeight, -0.01f },
        { orvantide::ui::uiSectionFont(), 17.0f, orvantide::ui::semiboldWeight, 0.0f },
        { orvantide::ui::uiLabelFont(), 14.0f, orvantide::ui::regularWeight, 0.0f },
        { orvantide::ui::uiStrongFont(), 14.0f, orvantide::ui::semiboldWeight, 0.0f },
        { orvantide::ui::uiBodyFont(), 13.0f, orvantide::ui::regularWeight, 0.0f },
        { orvantide::ui::uiSmallStrongFont(), 12.0f, orvantide::ui::semiboldWeight, 0.0f },
        { orvantide::ui::uiEyebrowFont(), 11.0f, orvantide::ui::boldWeight, 0.12f },
        { orvantide::ui::uiFont (15.0f, 9), 15.0f, orvantide::ui::regularWeight, 0.0f },
    };
    const auto& family = orvantide::ui::uiFontFamily();
    for (const auto& c : cases)
    {
        EXPECT_NEAR (c.font.getHeightInPoints(), c.points, 0.01f);
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.tracking);
        // Carried faces are compared by the name of the face for that weight, an installed family
        // by its family name.
        EXPECT_EQ (c.font.getTypefaceName(),
                   family.carried[0] != nullptr ? family.carried[(std::size_t) c.weight]->getName()
                                                : family.family);
        if (family.carried[0] != nullptr)
        {
            EXPECT_EQ (c.font.getTypefacePtr(), family.carried[(std::size_t) c.weight]);
        }
    }

    EXPECT_TRUE (orvantide::ui::underlinedFont (orvantide::ui::uiBodyFont()).isUnderlined());
    EXPECT_NEAR (orvantide::ui::uiMonoFont().getHeightInPoints(), 12.0f, 0.01f);
    // The height is rounded up to whole pixels, so a row of text is not cut by a fraction.
    EXPECT_EQ (orvantide::ui::lineHeight (orvantide::ui::uiBodyFont()),
               (int) std::ceil (orvantide::ui::uiBodyFont().getHeight()));
}

TEST (LabelMeasuring, CountsWrappedRowsAndAddsTheBorderAndOnePixel)
{
    juce::Label label;
    label.setFont (orvantide::ui::uiBodyFont());
    // A JUCE label starts with a border of its own. Clearing it leaves only the text's height and
    // the one extra pixel to check.
    label.setBorderSize ({});
    const auto rowHeight = label.getFont().getHeight();

    EXPECT_EQ (orvantide::ui::measureLabelHeight (label, 300), 0) << "empty text";

    label.setText ("One short line", juce::dontSendNotification);
    EXPECT_EQ (orvantide::ui::measureLabelHeight (label, 300), (int) std::ceil (rowHeight) + 1);
    EXPECT_EQ (orvantide::ui::measureLabelHeight (label, 0), 0) << "no room";

    // The order is top, left, bottom, right. Top and bottom add 2 + 3 pixels; left and right take
    // 10 from the width, so a label 10 wide has nothing left for text.
    label.setBorderSize ({ 2, 5, 3, 5 });
    EXPECT_EQ (orvantide::ui::measureLabelHeight (label, 300), 2 + (int) std::ceil (rowHeight) + 3 + 1);
    EXPECT_EQ (orvantide::ui::measureLabelHeight (label, 10), 0) << "the border takes all of it";
    label.setBorderSize ({});

    const auto words = juce::String::repeatedString ("word ", 60).trim();
    label.setText (words, juce::dontSendNotification);
    const auto width = 200;
    // This is the fewest rows the text could take if each were filled to the edge. Breaking at
    // words leaves gaps at row ends, hence the allowance of two more rows.
    const auto rows = (int) std::ceil (label.getFont().getStringWidthFloat (words) / (float) width);
    const auto measured = orvantide::ui::measureLabelHeight (label, width);
    EXPECT_GE (measured, (int) std::ceil (rowHeight * (float) rows) + 1);
    EXPECT_LE (measured, (int) std::ceil (rowHeight * (float) (rows + 2)) + 1);

    // The width is capped at 640 before measuring, so a label offered 2000 gets the taller height
    // of the narrower column.
    EXPECT_EQ (orvantide::ui::boundedLabelHeight (label, 2000),
               orvantide::ui::measureLabelHeight (label, 640));
    EXPECT_LT (orvantide::ui::measureLabelHeight (label, 2000),
               orvantide::ui::boundedLabelHeight (label, 2000));
}

// A label laid out at the height measureLabelHeight gives shows its whole text as the program's
// look draws it, also where JUCE's own balanced fitting would end a long text in an ellipsis.
TEST (UiFonts, ALabelAtItsMeasuredHeightShowsItsWholeText)
{
    const juce::String sentence =
        "Orvantide can't listen for Live, because another program holds its connection. "
        "Close other copies of Orvantide, then restart Orvantide.";
    for (const int width : { 120, 173, 260, 420 })
        for (const auto justification : { juce::Justification::topLeft, juce::Justification::centredLeft })
        {
            juce::Label label;
            label.setFont (orvantide::ui::uiBodyStrongFont());
            label.setJustificationType (justification);
            // At scale 1 the text may not be squeezed sideways, so it has to fit by wrapping
            // alone.
            label.setMinimumHorizontalScale (1.0f);
            label.setText (sentence, juce::dontSendNotification);
            // Font, text and border must be set before this call, because the height is worked out
            // from them.
            label.setSize (width, orvantide::ui::measureLabelHeight (label, width));
            const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
            auto glyphs = orvantide::ui::labelTextGlyphs (label, label.getFont(), area);
            juce::String drawn;
            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
                if (! glyphs.getGlyph (i).isWhitespace())
                    drawn << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
            EXPECT_EQ (drawn, sentence.removeCharacters (" ")) << width;
            // The range 0 to -1 takes in every glyph, and blanks are left out of the box. Half a
            // pixel is allowed for rounding.
            EXPECT_LE (glyphs.getBoundingBox (0, -1, false).getBottom(), (float) area.getBottom() + 0.5f)
                << width;
            // Centred text that is too tall sticks out at the top as well as at the bottom, so
            // both edges are checked.
            EXPECT_GE (glyphs.getBoundingBox (0, -1, false).getY(), (float) area.getY() - 0.5f) << width;
        }
}
