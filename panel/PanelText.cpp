/*
 * Turns panel markup into words with their looks, wraps them to a width and paints them.
 * panelMarkupParse runs a MarkupWalk over the text and returns a PanelText whose words have no
 * places yet; layout then measures them and writes x, width and line, on which draw and linkAreas
 * rely. So layout has to run before those two, and again when the words, the style or the width
 * change. literalMarkup works ahead of the parser, swapping markup characters for private marks
 * that the walk turns back.
 */
#include "panel/PanelText.h"

#include "panel/PanelFont.h"

#include <cmath>
#include <iterator>

namespace orvantide::panel
{
namespace
{
    bool isBlank (juce::juce_wchar c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    /** The characters literalMarkup marks, in the order of their marks (private-use code
        points from U+E000 on, which no font draws). */
    constexpr juce::juce_wchar literalCharacters[] = { '*', '[', ']', '{', '}', '|' };
    constexpr juce::juce_wchar firstLiteralMark = 0xe000;
    constexpr int literalMarkCount = (int) std::size (literalCharacters);

    /** The character a mark stands for, or 0 when c is no mark. */
    juce::juce_wchar literalCharacterOf (juce::juce_wchar c)
    {
        // The subtraction is signed, so characters below U+E000 give a negative index and fail the
        // range test; U+E002 gives 2, which is ']'.
        const auto index = (int) c - (int) firstLiteralMark;
        return index >= 0 && index < literalMarkCount ? literalCharacters[index] : 0;
    }

    /** The walk over one markup text: the pending word and the marks that hold. */
    class MarkupWalk
    {
    public:
        explicit MarkupWalk (const TextStyle& style)
            : upperCase (style.upperCase)
        {
        }

        // Closes the pending word with the marks in force now, so walk calls it before changing
        // bold, accent or link. With nothing pending it leaves blankPending alone: in "a **b" the
        // blank comes before the "**" and still reaches b. In "a**b" there is no blank, and b
        // becomes a second word that layout keeps on the line of a.
        void endWord()
        {
            if (pending.isNotEmpty())
            {
                PanelWord word;
                word.text = upperCase ? pending.toUpperCase() : pending;
                word.bold = bold || accent;
                word.accent = accent;
                word.link = link;
                word.spaceBefore = blankPending && ! words.empty();
                words.push_back (std::move (word));
                pending.clear();
                blankPending = false;
            }
        }

        void walk (const juce::String& markup)
        {
            // Apostrophes are replaced before the walk, so one inside a link id is curled too.
            const auto text = markup.replace ("'", juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x99")));
            juce::Array<juce::juce_wchar> chars;

            for (auto p = text.getCharPointer(); ! p.isEmpty();)
                chars.add (p.getAndAdvance());

            for (int i = 0; i < chars.size(); ++i)
            {
                const auto c = chars[i];
                const auto next = i + 1 < chars.size() ? chars[i + 1] : 0;

                // Marks are tested first and go straight into the word, so a restored '*' or '['
                // is not compared with the markup pairs below.
                if (const auto literal = literalCharacterOf (c); literal != 0)
                {
                    pending << juce::String::charToString (literal);
                }
                else if (isBlank (c))
                {
                    endWord();
                    blankPending = true;
                }
                else if (c == '*' && next == '*')
                {
                    endWord();
                    bold = ! bold;
                    ++i;
                }
                else if (c == '[' && next == '[')
                {
                    endWord();
                    // The returned index is that of the '|', and the loop's own ++i steps past it:
                    // "[[ab|x]]" gives 4 and the walk goes on at x. Without a '|' the rest of the
                    // text becomes the id and no more words follow.
                    i = readLinkId (chars, i + 2);
                }
                else if (c == ']' && next == ']' && linkOpen)
                {
                    endWord();
                    link.clear();
                    linkOpen = false;
                    ++i;
                }
                else if (c == '{' && next == '{')
                {
                    endWord();
                    accent = true;
                    ++i;
                }
                else if (c == '}' && next == '}')
                {
                    endWord();
                    accent = false;
                    ++i;
                }
                else
                {
                    pending << juce::String::charToString (c);
                }
            }

            endWord();
        }

        std::vector<PanelWord> words;

    private:
        /** Reads the link id from start up to the next "|" (consumed); returns the index of
            the last character read. */
        int readLinkId (const juce::Array<juce::juce_wchar>& chars, int start)
        {
            juce::String id;
            int i = start;

            for (; i < chars.size() && chars[i] != '|'; ++i)
                id << juce::String::charToString (chars[i]);

            // An empty link means "no link" to draw and linkAreas, so an empty id is replaced to
            // keep its words a link.
            link = id.isEmpty() ? juce::String ("_") : id;
            linkOpen = true;
            return i;
        }

        const bool upperCase;
        juce::String pending;
        bool blankPending = false;
        bool bold = false;
        bool accent = false;
        bool linkOpen = false;
        juce::String link;
    };

    juce::Font styledFont (const TextStyle& style, bool bold)
    {
        auto font = panelFont (style.size, bold ? 3 : style.weight);

        if (style.tracking != 0.0f)
            font.setExtraKerningFactor (style.tracking);

        return font;
    }

    float centringOffset (const PanelText& text, int line)
    {
        if (! text.style.centred || line < 0 || line >= text.lineCount())
            return 0.0f;

        // A 120 px line in a 200 px layout moves right by 40. A line wider than the layout gives a
        // negative offset and sticks out equally on both sides.
        return (text.layoutWidth - text.lineWidths[(size_t) line]) / 2.0f;
    }
} // namespace

PanelText panelMarkupParse (const TextStyle& style, const juce::String& markup)
{
    PanelText parsed;
    parsed.style = style;

    // The default is stored in the parsed style because layout, draw and linkAreas multiply by it
    // directly: size 14 gives 17.5, rounded to 18.
    if (parsed.style.lineHeight <= 0.0f)
        parsed.style.lineHeight = std::round (style.size * 1.25f);

    MarkupWalk walk (parsed.style);
    walk.walk (markup);
    parsed.words = std::move (walk.words);
    return parsed;
}

juce::String literalMarkup (const juce::String& text)
{
    juce::String marked;
    marked.preallocateBytes (text.getNumBytesAsUTF8() + 16);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        auto shown = c;

        if (literalCharacterOf (c) != 0)
            shown = 0xfffd;

        for (int i = 0; i < literalMarkCount; ++i)
            if (c == literalCharacters[i])
                shown = firstLiteralMark + (juce::juce_wchar) i;

        marked << juce::String::charToString (shown);
    }

    return marked;
}

juce::String firstSentence (const juce::String& text)
{
    // The blank is part of the search, so "1.5 dB" does not end a sentence; "Ready. Play" is found
    // at 5 and cut to 6 characters, "Ready.".
    const auto end = text.indexOf (". ");
    return end < 0 ? text : text.substring (0, end + 1);
}

// Places the words in one pass and overwrites earlier results, so it can be called again for
// another width. The loop records a line's width when it wraps; the last line is added after it.
TextExtent PanelText::layout (float availableWidth)
{
    layoutWidth = availableWidth;
    lineWidths.clear();
    height = width = 0.0f;

    if (words.empty())
        return {};

    const auto normal = styledFont (style, false);
    const auto bold = styledFont (style, true);
    const auto blank = normal.getStringWidthFloat (" ");

    int line = 0;
    float lineEnd = 0.0f;
    bool lineHoldsWords = false;

    for (auto& word : words)
    {
        word.width = (word.bold ? bold : normal).getStringWidthFloat (word.text);
        auto start = lineHoldsWords ? lineEnd + (word.spaceBefore ? blank : 0.0f) : 0.0f;

        // Half a pixel of overrun is let pass. At width 100, with the line ending at 60 and a 4 px
        // blank, a 36 px word ends at 100 and stays, while a 37 px word would end at 101 and
        // wraps, losing the blank before it.
        if (lineHoldsWords && word.spaceBefore && start + word.width > availableWidth + 0.5f)
        {
            lineWidths.push_back (lineEnd);
            ++line;
            start = 0.0f;
        }

        word.x = start;
        word.line = line;
        lineEnd = start + word.width;
        lineHoldsWords = true;
    }

    lineWidths.push_back (lineEnd);
    height = (float) lineWidths.size() * style.lineHeight;

    for (auto w : lineWidths)
        width = juce::jmax (width, w);

    return { width, height };
}

void PanelText::draw (juce::Graphics& g,
                      juce::Point<float> origin,
                      juce::Colour accentColour,
                      bool dottedLinks) const
{
    const auto normal = styledFont (style, false);
    const auto bold = styledFont (style, true);
    const auto styleColour = juce::Colour (style.colour);

    for (size_t i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];
        const auto& font = word.bold ? bold : normal;
        const auto* previous = i > 0 && words[i - 1].line == word.line ? &words[i - 1] : nullptr;
        const auto shift = centringOffset (*this, word.line);
        const auto x = origin.x + shift + word.x;
        const auto lineTop = origin.y + (float) word.line * style.lineHeight;
        // Centres ascent plus descent in the line: with height 18, ascent 11 and descent 3 the
        // baseline lies 2 + 11 = 13 below the line top.
        const auto baseline =
            lineTop + (style.lineHeight - (font.getAscent() + font.getDescent())) / 2.0f + font.getAscent();
        const auto colour = word.accent ? accentColour : styleColour;

        g.setFont (font);
        g.setColour (colour);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, word.text, x, baseline);
        glyphs.draw (g);

        const auto runStart =
            previous != nullptr && word.spaceBefore ? origin.x + shift + previous->x + previous->width : x;

        if (style.underline)
            g.fillRect (juce::Rectangle<float> (runStart, baseline + 3.0f, x + word.width - runStart, 1.0f));

        if (style.strike)
            g.fillRect (juce::Rectangle<float> (x, baseline - 0.34f * font.getAscent(), word.width, 1.0f));

        if (dottedLinks && word.link.isNotEmpty())
        {
            // Neighbouring words with the same id share one dotted line through the blank between
            // them; with different ids the blank stays bare.
            const auto dotsFrom = previous != nullptr && previous->link == word.link
                                      ? origin.x + shift + previous->x + previous->width
                                      : x;
            g.setColour (styleColour.withMultipliedAlpha (0.75f));

            for (auto dot = dotsFrom; dot < x + word.width; dot += 3.0f)
                g.fillRect (juce::Rectangle<float> (dot, baseline + 3.0f, 1.5f, 1.2f));
        }
    }
}

juce::String PanelText::plainText() const
{
    juce::String result;

    for (const auto& word : words)
    {
        if (word.spaceBefore)
            result << ' ';

        result << word.text;
    }

    return result;
}

std::vector<PanelLinkArea> PanelText::linkAreas() const
{
    std::vector<PanelLinkArea> areas;

    // A link of several words gives several areas with the same id, and the blanks between them
    // belong to none. The centring offset is added as in draw, so the areas match the painted
    // words.
    for (const auto& word : words)
        if (word.link.isNotEmpty())
            areas.push_back ({ word.link,
                               { centringOffset (*this, word.line) + word.x,
                                 (float) word.line * style.lineHeight,
                                 word.width,
                                 style.lineHeight } });

    return areas;
}
} // namespace orvantide::panel
