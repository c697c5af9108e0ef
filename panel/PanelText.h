#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvantide::panel
{
/** The look of one panel text. */
struct TextStyle
{
    /** Font height, px. */
    float size = 14.0f;
    /** Px; 0 or less means size x 1.25, rounded. */
    float lineHeight = 0.0f;
    /** 0 regular, 1 medium, 2 semibold, 3 bold. */
    int weight = 0;
    juce::uint32 colour = 0;
    /** Each line centred in the layout width. */
    bool centred = false;
    /** Every word underlined, the line running on through the blank to the previous word. */
    bool underline = false;
    bool strike = false;
    /** Extra kerning factor of the font; 0 = none. */
    float tracking = 0.0f;
    bool upperCase = false;
};

using PanelTextStyle = TextStyle;

/** One word of a parsed text; x, width and line are written by layout. */
struct PanelWord
{
    juce::String text;
    bool bold = false;
    /** Drawn in the caller's accent colour. */
    bool accent = false;
    /** Explanation id; empty when the word is no link. */
    juce::String link;
    /** A blank separates it from the previous word; never set on the first word. */
    bool spaceBefore = false;

    float width = 0.0f;
    float x = 0.0f;
    int line = 0;
};

/** Where a link word lies in a laid-out text, relative to the text's origin. */
struct PanelLinkArea
{
    juce::String id;
    juce::Rectangle<float> area;
};

/** The size of a laid-out text. */
struct TextExtent
{
    float width = 0.0f;
    float height = 0.0f;
};

/** Panel rich text: words with bold, accent and explanation-link marks, wrapped to a width
    and drawn word by word in the panel font. A plain value. [message thread] */
struct PanelText
{
    TextStyle style;
    std::vector<PanelWord> words;

    // Layout results.
    std::vector<float> lineWidths;
    /** Lines x line height; 0 without words. */
    float height = 0.0f;
    /** The widest line. */
    float width = 0.0f;
    float layoutWidth = 0.0f;

    bool isEmpty() const { return words.empty(); }
    int lineCount() const { return (int) lineWidths.size(); }

    /** Wraps the words to the width: a word that does not fit starts a new line when a blank
        comes before it; a word wider than the width stays on its line and overflows. */
    TextExtent layout (float width);

    /** Draws a laid-out text with its top-left corner at origin. Links get a dotted line
        while dottedLinks is set (explanations are guided). */
    void
    draw (juce::Graphics& g, juce::Point<float> origin, juce::Colour accentColour, bool dottedLinks) const;

    /** The words joined by single blanks where a blank stood. */
    juce::String plainText() const;

    /** Each link word's id and rectangle (after layout). */
    std::vector<PanelLinkArea> linkAreas() const;
};

/** Parses panel markup: "**" toggles bold, "{{" and "}}" wrap accent words, "[[id|words]]"
    makes the words a link to the explanation id ("_" when empty); straight apostrophes are
    curled; line breaks are blanks. Single "*", "{", "}", "[" and "]" are ordinary, as is every
    character of a literalMarkup text. */
PanelText panelMarkupParse (const TextStyle& style, const juce::String& markup);

/** A text shown as it is wherever panel markup is read: names and texts from Live or from
    files, whose "*", "[", "]", "{", "}" and "|" are characters like any other there. Each
    becomes a mark of its own that panelMarkupParse reads back as that character, starting no
    bold, accent or link (a mark that came in with the text is shown as U+FFFD, so no text can
    bring its own). Apostrophes are curled as in every panel text. Plain texts, such as button
    labels, are never passed through it. */
juce::String literalMarkup (const juce::String& text);

/** The text up to and including its first ". ", or the whole text when it has none. */
juce::String firstSentence (const juce::String& text);
} // namespace orvantide::panel
