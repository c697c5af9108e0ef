/*
 * Follows a text through the panel's three steps: markup is parsed into words with flags, layout
 * gives the words their lines and places, and draw paints them. The parse tests write the words in
 * the short notation of describe, so that whole tables compare as strings. The layout and drawing
 * tests measure with panelFont itself, and they call layout before they ask for lines, link areas
 * or pixels.
 */
#include "panel/PanelText.h"
#include "panel/PanelFont.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvantide::panel;

const juce::String rightQuote = juce::String::charToString ((juce::juce_wchar) 0x2019);

// The expected strings hold UTF-8 bytes, which a juce::String built straight from a char pointer
// would not decode.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

/** The words as one line: a blank where a blank stood, "+" where words touch, "*" before
    bold words, "^" before accent words and "[id]" before link words. */
juce::String describe (const PanelText& text)
{
    juce::String out;

    for (size_t i = 0; i < text.words.size(); ++i)
    {
        const auto& word = text.words[i];

        if (i > 0)
            out << (word.spaceBefore ? " " : "+");

        if (word.bold)
            out << "*";

        if (word.accent)
            out << "^";

        if (word.link.isNotEmpty())
            out << "[" << word.link << "]";

        out << word.text;
    }

    return out;
}

// The line height of 19 differs from the 18 that the parser would work out for size 14, so a
// height in steps of 19 shows that the given one is used.
TextStyle plainStyle (float size = 14.0f)
{
    TextStyle style;
    style.size = size;
    style.lineHeight = 19.0f;
    style.colour = 0xffffffff;
    return style;
}

// Measured at run time with the panel's own font, so that expected widths need no fixed pixel
// numbers.
float wordWidth (const juce::String& word, int weight = 0, float size = 14.0f)
{
    return panelFont (size, weight).getStringWidthFloat (word);
}
} // namespace

TEST (PanelMarkup, MarksBecomeWordFlags)
{
    struct Case
    {
        const char* markup;
        const char* words;
    };

    // Flags belong to words, not to runs, so both words of a marked pair carry their own. A run of
    // blanks becomes one blank, and marks without a partner stay as text. A link without an id
    // gets "_", because an empty link would read as no link at all.
    const Case cases[] = {
        { "It's **two words** here", "It\xe2\x80\x99s *two *words here" },
        { "[[bridge|the Bridge]] now", "[bridge]the [bridge]Bridge now" },
        { "[[|odd]]", "[_]odd" },
        { "a * b { c } [ d ] e", "a * b { c } [ d ] e" },
        { "]] stray ] and [x", "]] stray ] and [x" },
        { "**Vox**'s take", "*Vox+\xe2\x80\x99s take" },
        { "{{Apply}} now", "*^Apply now" },
        { "line\nbreak\r\n  and  tabs\t", "line break and tabs" },
        { "   leading blanks", "leading blanks" },
        { "[[it's|x]]", "[it\xe2\x80\x99s]x" },
        { "un**bold**ed", "un+*bold+ed" },
        { "**[[guide|the Guide]]** lines", "*[guide]the *[guide]Guide lines" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (panelMarkupParse (plainStyle(), c.markup)), utf8 (c.words)) << c.markup;
}

TEST (PanelMarkup, ALiteralTextShowsEveryMarkAsTyped)
{
    struct Case
    {
        const char* name;
        const char* around; // the markup the name goes into, "%" standing for it
        const char* words;
        const char* plain;
    };

    // "*Lead ***Vox**" reads as bold Lead, a blank, then bold **Vox** whose own stars are text.
    // Apostrophes are still replaced inside a literal name, as Bob's shows.
    const Case cases[] = {
        { "Lead **Vox**", "%", "Lead **Vox**", "Lead **Vox**" },
        { "Harm [[x|y]]", "%", "Harm [[x|y]]", "Harm [[x|y]]" },
        { "{{Take}} 2", "%", "{{Take}} 2", "{{Take}} 2" },
        { "a**b", "%", "a**b", "a**b" },
        { "]] [[ | }} {{", "%", "]] [[ | }} {{", "]] [[ | }} {{" },
        // The builder's own marks still work around a literal name.
        { "Lead **Vox**", "**%** is selected", "*Lead ***Vox** is selected", "Lead **Vox** is selected" },
        { "Bob's [[x|y]]",
          "[[guide|%]]",
          "[guide]Bob\xe2\x80\x99s [guide][[x|y]]",
          "Bob\xe2\x80\x99s [[x|y]]" },
        { "", "%", "", "" },
    };

    for (const auto& c : cases)
    {
        // The name is protected before it goes into the surrounding markup. Protecting the whole
        // string afterwards would turn the builder's marks into text too.
        const auto markup = juce::String (c.around).replace ("%", literalMarkup (c.name));
        const auto parsed = panelMarkupParse (plainStyle(), markup);
        EXPECT_EQ (describe (parsed), utf8 (c.words)) << c.name;
        EXPECT_EQ (parsed.plainText(), utf8 (c.plain)) << c.name;
    }

    // A text cannot bring the marks themselves: they show as the replacement character.
    const auto smuggled = juce::String::charToString ((juce::juce_wchar) 0xe000) + "x";
    EXPECT_EQ (panelMarkupParse (plainStyle(), literalMarkup (smuggled)).plainText(), utf8 ("\xef\xbf\xbdx"));
    // Without literalMarkup the same character comes through the parser as a plain star, and not
    // as a bold mark.
    EXPECT_EQ (panelMarkupParse (plainStyle(), smuggled).plainText(), "*x") << "only marks read back";
}

TEST (PanelMarkup, PlainTextJoinsWordsWhereBlanksStood)
{
    EXPECT_EQ (panelMarkupParse (plainStyle(), "It's **two words**").plainText(),
               "It" + rightQuote + "s two words");
    // Vox and the rest are two words, as one is bold, but no blank stood between them and none is
    // added.
    EXPECT_EQ (panelMarkupParse (plainStyle(), "**Vox**'s take").plainText(), "Vox" + rightQuote + "s take");

    auto upper = plainStyle();
    upper.upperCase = true;
    EXPECT_EQ (panelMarkupParse (upper, "Show this panel").plainText(), "SHOW THIS PANEL");
}

TEST (PanelMarkup, LineHeightDefaultsToAQuarterMoreThanTheSize)
{
    auto style = plainStyle();
    // Zero or less means that the height is worked out and rounded: 14 * 1.25 = 17.5 gives 18, and
    // 13 * 1.25 = 16.25 gives 16.
    style.lineHeight = 0.0f;
    EXPECT_FLOAT_EQ (panelMarkupParse (style, "x").style.lineHeight, 18.0f);
    style.size = 13.0f;
    style.lineHeight = -2.0f;
    EXPECT_FLOAT_EQ (panelMarkupParse (style, "x").style.lineHeight, 16.0f);
    style.lineHeight = 21.0f;
    EXPECT_FLOAT_EQ (panelMarkupParse (style, "x").style.lineHeight, 21.0f);
}

TEST (PanelMarkup, FirstSentenceEndsAtAFullStopAndABlank)
{
    struct Case
    {
        const char* text;
        const char* first;
    };

    // A full stop inside a number or right against the next word does not end the sentence;
    // without a fitting one the whole text comes back.
    const Case cases[] = {
        { "Aligned. Press Apply.", "Aligned." },
        { "No full stop here", "No full stop here" },
        { "Version 1.2.0 is out", "Version 1.2.0 is out" },
        { "Done.Next one. Then", "Done.Next one." },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (firstSentence (c.text), c.first) << c.text;
}

TEST (PanelFontFaces, WeightsPickTheInterFaces)
{
    struct Case
    {
        int weight;
        const char* style;
    };

    for (const auto& c : { Case{ 0, "Regular" },
                           Case{ 1, "Medium" },
                           Case{ 2, "SemiBold" },
                           Case{ 3, "Bold" },
                           Case{ 7, "Regular" },
                           Case{ -1, "Regular" } })
    {
        // The face's own names: "Inter" + "Semi Bold" on Linux, "Inter Semi Bold" + "" on Windows.
        const auto font = panelFont (14.0f, c.weight);
        // Joining both names and dropping the blanks gives one spelling for either platform, such
        // as InterSemiBold.
        const auto face = (font.getTypefaceName() + font.getTypefaceStyle()).removeCharacters (" ");
        EXPECT_EQ (face, juce::String ("Inter") + c.style) << c.weight;
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    }

    // If two weights shared one face, their widths would be equal and this would fail.
    for (int weight = 1; weight <= 3; ++weight)
        EXPECT_GT (wordWidth ("Apply these words", weight), wordWidth ("Apply these words", weight - 1))
            << weight;

    EXPECT_GT (wordWidth ("Apply", 3), wordWidth ("Apply", 0));
    EXPECT_GT (wordWidth ("Apply", 0, 20.0f), wordWidth ("Apply", 0, 14.0f));
}

TEST (PanelTextLayout, WordsWrapAtBlanksOnly)
{
    const auto blank = wordWidth (" ");
    const auto together = wordWidth ("Hello") + blank + wordWidth ("world");
    ASSERT_GT (blank, 0.0f);

    struct Case
    {
        const char* markup;
        float width;
        int lines;
    };

    // A word wider than the line stays whole, so Hello at width 1 still takes one line. In "Hello
    // **world**x" the x touches world and moves down with it, which makes two lines and not three.
    const Case cases[] = {
        { "Hello world", together, 1 },
        { "Hello world", together + 0.4f, 1 },
        { "Hello world", together - 1.0f, 2 },
        { "Hello world", 1.0f, 2 },
        { "Hello", 1.0f, 1 },
        { "**Hello**world", 1.0f, 1 },
        { "Hello **world**x", wordWidth ("Hello") + 1.0f, 2 },
        { "a b c d e f g", 10000.0f, 1 },
    };

    for (const auto& c : cases)
    {
        auto text = panelMarkupParse (plainStyle(), c.markup);
        const auto size = text.layout (c.width);
        EXPECT_EQ (text.lineCount(), c.lines) << c.markup << " at " << c.width;
        EXPECT_FLOAT_EQ (size.height, 19.0f * (float) c.lines) << c.markup;
        EXPECT_FLOAT_EQ (size.width, text.width);
    }

    // The returned width is the real one and may exceed the limit asked for.
    auto overflowing = panelMarkupParse (plainStyle(), "Unbreakable");
    EXPECT_GT (overflowing.layout (5.0f).width, 5.0f);

    auto empty = panelMarkupParse (plainStyle(), "  ");
    EXPECT_FLOAT_EQ (empty.layout (100.0f).height, 0.0f);
}

TEST (PanelTextLayout, WordsSitWhereTheBlankAdvancePutsThem)
{
    auto text = panelMarkupParse (plainStyle(), "Hello **world** again");
    text.layout (10000.0f);
    ASSERT_EQ (text.words.size(), 3u);

    const auto blank = wordWidth (" ");
    EXPECT_FLOAT_EQ (text.words[0].x, 0.0f);
    // The blank keeps the regular weight's width on both sides of the bold word, while the word
    // itself is measured at weight 3.
    EXPECT_NEAR (text.words[1].x, wordWidth ("Hello") + blank, 0.01f);
    EXPECT_NEAR (text.words[1].width, wordWidth ("world", 3), 0.01f);
    EXPECT_NEAR (text.words[2].x, text.words[1].x + text.words[1].width + blank, 0.01f);

    text.layout (wordWidth ("Hello") + 2.0f);
    EXPECT_EQ (text.lineCount(), 3);
    EXPECT_EQ (text.words[2].line, 2);
    EXPECT_FLOAT_EQ (text.words[2].x, 0.0f);
}

TEST (PanelTextLayout, LinkAreasFollowTheWordsAndTheCentring)
{
    auto style = plainStyle();
    style.centred = true;
    auto text = panelMarkupParse (style, "See [[bridge|two words]]");
    text.layout (400.0f);

    const auto areas = text.linkAreas();
    // One link of two words gives two areas, one per word. Word 0 is See, hence the i + 1 below.
    ASSERT_EQ (areas.size(), 2u);
    // The x of a word does not include the centring, so half of the free width is added here: a
    // text 300 wide in 400 starts at 50.
    const auto offset = (400.0f - text.width) / 2.0f;

    for (size_t i = 0; i < areas.size(); ++i)
    {
        EXPECT_EQ (areas[i].id, "bridge");
        EXPECT_NEAR (areas[i].area.getX(), offset + text.words[i + 1].x, 0.01f);
        EXPECT_FLOAT_EQ (areas[i].area.getHeight(), 19.0f);
    }
}

TEST (PanelTextDrawing, DottedLinksRunThroughTheBlankOnlyWhileGuided)
{
    auto style = plainStyle (40.0f);
    style.lineHeight = 50.0f;
    auto text = panelMarkupParse (style, "[[bridge|two words]]");
    text.layout (400.0f);

    const auto font = panelFont (40.0f, 0);
    // The font's height is centred in the 50-unit line: half the leftover lies above the ascent,
    // and the baseline follows it. The dots are looked for three pixels lower.
    const auto baseline = (50.0f - (font.getAscent() + font.getDescent())) / 2.0f + font.getAscent();
    const int dotRow = (int) std::floor (baseline + 3.0f);
    // One pixel is trimmed at either side so that the edge of a letter is not taken for a dot.
    const int gapFrom = (int) std::ceil (text.words[0].x + text.words[0].width) + 1;
    const int gapTo = (int) std::floor (text.words[1].x) - 1;
    ASSERT_GT (gapTo, gapFrom);

    const auto litInGap = [&] (bool dotted)
    {
        // The image starts clear, and the Graphics object ends before pixels are read, so that
        // drawing it still holds has reached the image.
        juce::Image image (juce::Image::ARGB, 400, 60, true);
        {
            juce::Graphics g (image);
            text.draw (g, { 0.0f, 0.0f }, juce::Colours::white, dotted);
        }
        int lit = 0;

        for (int x = gapFrom; x <= gapTo; ++x)
            lit += image.getPixelAt (x, dotRow).getAlpha() > 40 ? 1 : 0;

        return lit;
    };

    EXPECT_GT (litInGap (true), 0);
    EXPECT_EQ (litInGap (false), 0);
}
