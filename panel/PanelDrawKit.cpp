/*
 * Drawing and measuring helpers shared by the panel's painting code. The text functions all get
 * their font from panelFont, so a measured width matches the text drawn with the same size and
 * weight. Most icons are described as points in a small square design, which designToArea maps
 * into the target area while the stroke width is scaled to match. The functions keep no state
 * between calls; LetterHeights is the exception, a cache that the caller owns and passes in.
 * Animated marks take an angle or a progress from the caller and read no clock.
 */
#include "panel/PanelDrawKit.h"

#include "panel/PanelFont.h"

#include <cmath>

namespace orvantide::panel::drawkit
{
namespace
{
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    // Rounded joints and ends let separate strokes of an icon meet without sharp corners.
    juce::PathStrokeType roundStroke (float width)
    {
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    /** A path of points in a design of designSize units, scaled into the area. */
    juce::AffineTransform designToArea (juce::Rectangle<float> area, float designSize)
    {
        // Only the width sets the scale, so areas are expected to be square. A 28 px area with a
        // 56 unit design gives 0.5, and the point (17, 29) lands 8.5 px right of and 14.5 px below
        // the area's corner.
        const auto scale = area.getWidth() / designSize;
        return juce::AffineTransform::scale (scale).translated (area.getX(), area.getY());
    }

    // Strokes in the colour already set on g, so callers set theirs first.
    void strokePolyline (juce::Graphics& g,
                         std::initializer_list<juce::Point<float>> points,
                         juce::Rectangle<float> area,
                         float designSize,
                         float designWidth)
    {
        juce::Path path;
        bool first = true;

        for (auto p : points)
        {
            if (first)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
            first = false;
        }

        // The points are transformed before stroking, so the stroke width has to be scaled
        // separately.
        const auto scale = area.getWidth() / designSize;
        path.applyTransform (designToArea (area, designSize));
        g.strokePath (path, roundStroke (designWidth * scale));
    }

    /** A made-up mark: a ring with a wave through it. */
    const char* const logoPathData =
        "M12 1.5A10.5 10.5 0 1 0 12 22.5A10.5 10.5 0 1 0 12 1.5ZM12 4.2A7.8 7.8 0 0 1 19.5 10"
        "C17.6 10 16.6 12.4 14.8 12.4C13 12.4 12.4 8.6 10 8.6C7.7 8.6 6.9 12.6 4.3 12.9"
        "A7.8 7.8 0 0 1 12 4.2ZM4.6 15.2C6.6 14.8 7.7 11.6 10 11.6C12 11.6 12.6 15.4 14.8 15.4"
        "C16.9 15.4 17.9 13 19.6 12.9A7.8 7.8 0 0 1 4.6 15.2Z";
} // namespace

// Rounded to whole pixels: size 13 gives 17.758, so 18.
float lineHeight (float size) { return std::round (size * 1.366f); }

float textWidth (const juce::String& text, float size, int weight)
{
    return panelFont (size, weight).getStringWidthFloat (text);
}

// Returns the text unchanged if it fits, otherwise the longest prefix that fits together with an
// ellipsis. Since one character is always kept, the result can be wider than a very small width.
juce::String shortenWithEllipsis (const juce::String& text, float width, float size, int weight)
{
    const auto font = panelFont (size, weight);

    if (font.getStringWidthFloat (text) <= width)
        return text;

    // Trailing spaces are dropped before measuring, as in the result, so a cut after a word gives
    // no gap before the ellipsis.
    const auto fits = [&] (int length)
    { return font.getStringWidthFloat (text.substring (0, length).trimEnd() + ellipsis) <= width; };

    // The longest fitting prefix, from 1 character up; the first character always stays.
    int low = 1, high = text.length();

    while (low < high)
    {
        // Rounding up is what ends the loop: with low 1 and high 2, rounding down would test 1 for
        // ever. With 10 characters of which 4 fit, it tests 6, 3, 4 and 5 and stops at 4.
        const auto middle = (low + high + 1) / 2;

        if (fits (middle))
            low = middle;
        else
            high = middle - 1;
    }

    return text.substring (0, juce::jmax (1, low)).trimEnd() + ellipsis;
}

// The width is never less than that of "00:00", so short times such as "3:07" take the same room
// and what stands beside them does not shift.
float timeWidth (const PanelText& time)
{
    const auto& style = time.style;
    return juce::jmax (textWidth (time.plainText(), style.size, style.weight),
                       textWidth ("00:00", style.size, style.weight));
}

// Builds a text from plain words without reading any markup, for strings that must appear as they
// are. Runs of spaces count as one, and an empty string gives a text without words.
PanelText plainPanelText (const TextStyle& style, const juce::String& text)
{
    PanelText result;
    result.style = style;

    // A style without a line height gets 1.25 times its size, rounded: size 13 gives 16.
    if (result.style.lineHeight <= 0.0f)
        result.style.lineHeight = std::round (style.size * 1.25f);

    juce::StringArray words;
    // The empty set of quote characters makes quotes ordinary letters; a quoted phrase is still
    // split at its spaces.
    words.addTokens (text, " ", {});
    words.removeEmptyStrings();

    for (const auto& word : words)
    {
        PanelWord panelWord;
        panelWord.text = style.upperCase ? word.toUpperCase() : word;
        panelWord.spaceBefore = ! result.words.empty();
        result.words.push_back (std::move (panelWord));
    }

    return result;
}

// Fast at first, then slowing: 0.5 gives 1 - 0.125 = 0.875. The clamp lets callers pass elapsed
// time over duration without a check, as everything past the end stays at 1.
double easeOutCubic (double x)
{
    const auto t = 1.0 - juce::jlimit (0.0, 1.0, x);
    return 1.0 - t * t * t;
}

// Text that is too long gets no ellipsis here; use shortenWithEllipsis first where it may not fit.
void drawText (juce::Graphics& g,
               const juce::String& text,
               juce::Rectangle<float> area,
               float size,
               int weight,
               juce::Colour colour,
               juce::Justification justification)
{
    g.setFont (panelFont (size, weight));
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

// Measures the drawn outline of one letter, as font metrics include space above and below it.
// Building the outline is slow for every repaint, so the height is cached per font, size and
// letter.
float LetterHeights::heightOf (const juce::Font& font, juce::juce_wchar letter, float fallbackShare)
{
    const auto key =
        font.toString() + "|" + juce::String (font.getHeight()) + "|" + juce::String::charToString (letter);

    if (const auto found = cache.find (key); found != cache.end())
        return found->second;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::charToString (letter), 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    const auto bounds = outline.getBounds();
    // A letter without an outline gets a share of the font height instead: 0.7 at height 14 gives
    // 9.8. This value is cached as well.
    const auto height = bounds.isEmpty() ? fallbackShare * font.getHeight() : bounds.getHeight();
    cache[key] = height;
    return height;
}

// Centres the visible letters on centreY and not the font's line box. With lowerCaseAware the
// height is the mean of 'H' and 'x', which suits mostly lower-case text better than capitals
// alone.
void drawOpticallyCentred (juce::Graphics& g,
                           LetterHeights& heights,
                           const juce::String& text,
                           float x,
                           float centreY,
                           float size,
                           int weight,
                           juce::Colour colour,
                           bool lowerCaseAware)
{
    const auto font = panelFont (size, weight);
    auto h = heights.heightOf (font, 'H', 0.7f);

    if (lowerCaseAware)
        h = (h + heights.heightOf (font, 'x', 0.5f)) / 2.0f;

    g.setFont (font);
    g.setColour (colour);
    // The y passed here is the baseline. For centreY 23 and an 'H' 10 px high it is 28, so
    // capitals span 18 to 28.
    g.drawSingleLineText (text, juce::roundToInt (x), juce::roundToInt (centreY + h / 2.0f));
}

// Draws a filled disc with a quarter arc on its rim; the caller turns it by passing a growing
// angle in radians.
void drawSpinner (juce::Graphics& g,
                  juce::Rectangle<float> area,
                  juce::Colour track,
                  juce::Colour arc,
                  float angle)
{
    g.setColour (track);
    g.fillEllipse (area.reduced (1.0f));

    // The radius leaves 1 px for half of the 2 px stroke: in an 18 px area the arc covers radii 7
    // to 9 and stays inside.
    const auto radius = area.getWidth() / 2.0f - 1.0f;
    juce::Path quarter;
    quarter.addCentredArc (area.getCentreX(),
                           area.getCentreY(),
                           radius,
                           radius,
                           angle,
                           -juce::MathConstants<float>::pi / 4.0f,
                           juce::MathConstants<float>::pi / 4.0f,
                           true);
    g.setColour (arc);
    g.strokePath (quarter, roundStroke (2.0f));
}

// Draws a round or a square choice mark. faded matters only for an unchecked square box; the round
// and checked branches return before it is read.
void drawTickBox (juce::Graphics& g,
                  juce::Rectangle<float> area,
                  const PanelTheme& theme,
                  bool checked,
                  bool round,
                  bool faded)
{
    const auto accent = juce::Colour (theme.accent);

    if (round)
    {
        g.setColour (checked ? accent : juce::Colour (theme.surface));
        g.fillEllipse (area);
        const auto ring = checked       ? accent
                          : theme.light ? juce::Colour (theme.boxBorder)
                                        : juce::Colour (theme.boxBorder).brighter (0.15f);
        g.setColour (ring);
        // Insetting by half the stroke width keeps the ring within the area.
        g.drawEllipse (area.reduced (0.75f), 1.5f);

        if (checked)
        {
            g.setColour (juce::Colour (theme.onAccent));
            // Two nested discs leave a thin ring in the onAccent colour. In a 20 px area they are
            // 14.4 and 12 px wide, so the ring is 1.2 px thick.
            g.fillEllipse (area.reduced (0.14f * area.getWidth()));
            g.setColour (accent);
            g.fillEllipse (area.reduced (0.2f * area.getWidth()));
        }

        return;
    }

    if (checked)
    {
        g.setColour (accent);
        g.fillRoundedRectangle (area, 3.0f);
        // The tick is given in fractions of this inset box, so it grows with the area and stays
        // clear of its edges.
        const auto inner = area.reduced (0.18f * area.getWidth());
        const auto at = [&] (float fx, float fy) {
            return juce::Point<float> (inner.getX() + fx * inner.getWidth(),
                                       inner.getY() + fy * inner.getHeight());
        };
        juce::Path tick;
        tick.startNewSubPath (at (0.12f, 0.52f));
        tick.lineTo (at (0.40f, 0.80f));
        tick.lineTo (at (0.90f, 0.18f));
        g.setColour (juce::Colour (theme.onAccent));
        g.strokePath (tick, roundStroke (0.17f * inner.getWidth()));
        return;
    }

    const auto face =
        faded         ? juce::Colour (theme.background).interpolatedWith (juce::Colour (theme.surface), 0.5f)
        : theme.light ? juce::Colours::white
                      : juce::Colour (theme.surface);
    g.setColour (face);
    g.fillRoundedRectangle (area, 3.0f);
    const auto edge = faded ? juce::Colour (theme.boxBorder).withMultipliedAlpha (0.6f)
                            : juce::Colour (theme.secondaryText).withMultipliedAlpha (0.8f);
    g.setColour (edge);
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
}

// Builds the outline from 16 flat pieces, alternately at the outer and the inner radius, which
// makes eight teeth.
void drawGear (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto scale = area.getWidth() / 24.0f;
    const auto centre = area.getCentre();
    juce::Path gear;
    bool started = false;

    for (int i = 0; i < 16; ++i)
    {
        // Pieces start every 0.393 rad and are 0.34 rad long; the remaining 0.053 rad becomes the
        // slanted side of a tooth. Subtracting 0.17, half a piece, centres the first tooth on
        // angle 0.
        const auto start = (float) i * juce::MathConstants<float>::twoPi / 16.0f - 0.17f;
        const auto radius = (i % 2 == 0 ? 9.6f : 7.4f) * scale;

        for (const auto angle : { start, start + 0.34f })
        {
            const juce::Point<float> p (centre.x + radius * std::cos (angle),
                                        centre.y + radius * std::sin (angle));

            if (! started)
                gear.startNewSubPath (p);
            else
                gear.lineTo (p);

            started = true;
        }
    }

    gear.closeSubPath();
    g.setColour (colour);
    g.strokePath (gear, roundStroke (1.8f * scale));
    g.drawEllipse (juce::Rectangle<float> (6.0f * scale, 6.0f * scale).withCentre (centre), 1.8f * scale);
}

// Two corners with their tips towards the middle, at (5, 5) and (9, 9); drawExpandMark puts its
// tips outwards, at (1, 1) and (13, 13).
void drawCompactMark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    g.setColour (colour);
    strokePolyline (g, { { 1, 5 }, { 5, 5 }, { 5, 1 } }, area, 14.0f, 1.6f);
    strokePolyline (g, { { 13, 9 }, { 9, 9 }, { 9, 13 } }, area, 14.0f, 1.6f);
}

void drawExpandMark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    g.setColour (colour);
    strokePolyline (g, { { 1, 5 }, { 1, 1 }, { 5, 1 } }, area, 14.0f, 1.6f);
    strokePolyline (g, { { 13, 9 }, { 13, 13 }, { 9, 13 } }, area, 14.0f, 1.6f);
}

void drawRevertArrows (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto scale = area.getWidth() / 48.0f;
    juce::Path path;
    path.startNewSubPath (14.0f, 18.0f);
    path.lineTo (32.0f, 18.0f);
    // Angles run clockwise from the top, so 0 to pi leads from (32, 18) round the right side to
    // (32, 34). The last argument false continues the line already begun instead of starting a new
    // one.
    path.addCentredArc (32.0f, 26.0f, 8.0f, 8.0f, 0.0f, 0.0f, juce::MathConstants<float>::pi, false);
    path.lineTo (20.0f, 34.0f);
    path.startNewSubPath (20.0f, 11.0f);
    path.lineTo (13.0f, 18.0f);
    path.lineTo (20.0f, 25.0f);
    path.applyTransform (designToArea (area, 48.0f));
    g.setColour (colour);
    g.strokePath (path, roundStroke (2.6f * scale));
}

// Draws the ring and then the tick as progress goes from 0 to 1; values outside are clamped, so 1
// or more gives the finished mark.
void drawDoneMark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float progress)
{
    const auto scale = area.getWidth() / 56.0f;
    const auto p = juce::jlimit (0.0f, 1.0f, progress);
    g.setColour (colour);

    // The ring closes at 0.66, clockwise from the top, and is half drawn at 0.33.
    const auto turn = juce::jmin (1.0f, p / 0.66f);

    if (turn > 0.0f)
    {
        juce::Path circle;
        const auto r = 24.0f * scale;
        circle.addCentredArc (area.getCentreX(),
                              area.getCentreY(),
                              r,
                              r,
                              0.0f,
                              0.0f,
                              turn * juce::MathConstants<float>::twoPi,
                              true);
        g.strokePath (circle, roundStroke (3.0f * scale));
    }

    // The tick starts at 0.53, before the ring has closed, so the two movements overlap. At 0.765
    // half of it is drawn.
    const auto tickShare = juce::jlimit (0.0f, 1.0f, (p - 0.53f) / 0.47f);

    if (tickShare > 0.0f)
    {
        juce::Path tick;
        tick.startNewSubPath (17.0f, 29.0f);
        tick.lineTo (24.5f, 36.5f);
        tick.lineTo (40.0f, 21.0f);
        tick.applyTransform (designToArea (area, 56.0f));

        juce::Path part;
        const auto length = tick.getLength();
        // Walks the tick segment by segment and copies it until the wanted length is used up, so
        // the pen moves at an even pace across the bend.
        juce::PathFlatteningIterator points (tick);
        float walked = 0.0f;
        juce::Point<float> last;
        bool started = false;

        while (points.next())
        {
            const juce::Point<float> a (points.x1, points.y1), b (points.x2, points.y2);
            const auto segment = a.getDistanceFrom (b);
            const auto wanted = tickShare * length;

            if (! started)
            {
                part.startNewSubPath (a);
                started = true;
            }

            if (walked + segment >= wanted)
            {
                // Ends part way along the segment. In a 56 px area at the origin half the tick is
                // 16.26 px; the first segment takes 10.61, and the remaining 5.66 end at (28.5,
                // 32.5). The minimum avoids dividing by a zero length.
                last = a + (b - a) * ((wanted - walked) / juce::jmax (segment, 1.0e-6f));
                part.lineTo (last);
                break;
            }

            part.lineTo (b);
            walked += segment;
        }

        g.strokePath (part, roundStroke (3.0f * scale));
    }
}

void drawWarningTriangle (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto scale = area.getWidth() / 22.0f;
    juce::Path triangle;
    triangle.addTriangle (11.0f, 3.0f, 20.0f, 18.5f, 2.0f, 18.5f);
    triangle.applyTransform (designToArea (area, 22.0f));
    g.setColour (colour);
    g.strokePath (triangle, roundStroke (2.0f * scale));
    // Stem and dot reuse the colour set for the triangle.
    strokePolyline (g, { { 11, 9 }, { 11, 13 } }, area, 22.0f, 2.0f);
    g.fillEllipse (area.getX() + 10.0f * scale, area.getY() + 15.0f * scale, 2.0f * scale, 2.0f * scale);
}

void drawLogo (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    auto path = juce::Drawable::parseSVGPath (logoPathData);
    // With even-odd filling the inner contours become holes, whichever way they were drawn.
    path.setUsingNonZeroWinding (false);
    path.applyTransform (path.getTransformToScaleToFit (area, true));
    g.setColour (colour);
    g.fillPath (path);
}

// Draws count segments side by side, each with its clip's waveform. Segments without a clip or
// without peaks still appear, with a flat line, so the row keeps its layout; clips beyond count
// are ignored.
void drawMiniWaveforms (juce::Graphics& g,
                        juce::Rectangle<float> area,
                        int count,
                        const std::vector<PanelWave>& clips,
                        juce::uint32 fallbackColour,
                        float opacity,
                        PanelPeaks* peaks)
{
    // At least one segment, which also keeps the division below away from zero.
    const auto n = juce::jmax (1, count);
    const auto scale = area.getWidth() / 440.0f;
    // Gaps are 4 px at a width of 440. Four segments there get (440 - 12) / 4 = 107 px each; at a
    // width of 220 they get 53.5 px with 2 px gaps.
    const auto segmentWidth = (440.0f - (float) (n - 1) * 4.0f) / (float) n * scale;

    std::vector<std::vector<float>> levels ((size_t) n);
    float largest = 0.0f;

    for (int i = 0; i < n; ++i)
        if (peaks != nullptr && i < (int) clips.size())
        {
            levels[(size_t) i] = peaks->peaksFor (clips[(size_t) i]);

            for (auto v : levels[(size_t) i])
                largest = juce::jmax (largest, v);
        }

    // One gain for the whole row keeps the clips comparable. If the largest peak is 0.25 the gain
    // is 4, and a clip peaking at 0.1 reaches 0.4 of the height. Near silence is not amplified.
    const auto gain = largest <= 1.0e-4f ? 1.0f : 1.0f / largest;

    for (int i = 0; i < n; ++i)
    {
        const juce::Rectangle<float> segment (area.getX() + (float) i * (segmentWidth + 4.0f * scale),
                                              area.getY(),
                                              segmentWidth,
                                              area.getHeight());
        // A clip colour of 0 counts as not set and gives way to the fallback.
        const auto colour =
            i < (int) clips.size() && clips[(size_t) i].color != 0 ? clips[(size_t) i].color : fallbackColour;
        g.setColour (juce::Colour (colour).withMultipliedAlpha (opacity));
        g.fillRoundedRectangle (segment, cornerRadius);

        const auto inner = segment.reduced (3.0f);
        const auto& peakList = levels[(size_t) i];

        if (peakList.size() < 2 || inner.getWidth() < 2.0f)
        {
            g.setColour (juce::Colours::black.withAlpha (0.3f));
            g.fillRect (inner.getX(), inner.getCentreY() - 0.5f, inner.getWidth(), 1.0f);
            continue;
        }

        // About one point per pixel, and at least two because xAt divides by points - 1.
        const auto points = juce::jmax (2, (int) std::floor (inner.getWidth()));
        const auto half = inner.getHeight() / 2.0f;
        std::vector<float> heights ((size_t) points);

        for (int p = 0; p < points; ++p)
        {
            // Each point takes the highest peak of its share, so short peaks are not lost. 100
            // peaks on 40 points give 0 to 2, then 2 to 5, ends excluded. With fewer peaks than
            // points, from + 1 ensures that one is still read.
            const auto from = (size_t) ((double) p * (double) peakList.size() / (double) points);
            const auto to = juce::jmax (
                from + 1, (size_t) ((double) (p + 1) * (double) peakList.size() / (double) points));
            float top = 0.0f;

            for (auto k = from; k < to && k < peakList.size(); ++k)
                top = juce::jmax (top, peakList[k]);

            // The minimum of 0.5 px each way leaves a 1 px line where the clip is silent.
            heights[(size_t) p] = juce::jmax (0.5f, juce::jmin (1.0f, top * gain) * half);
        }

        juce::Path wave;
        const auto xAt = [&] (int p)
        { return inner.getX() + inner.getWidth() * (float) p / (float) (points - 1); };
        wave.startNewSubPath (xAt (0), inner.getCentreY() - heights[0]);

        for (int p = 1; p < points; ++p)
            wave.lineTo (xAt (p), inner.getCentreY() - heights[(size_t) p]);

        // Goes back along the mirrored lower edge from right to left, so the path encloses the
        // wave without crossing itself.
        for (int p = points; --p >= 0;)
            wave.lineTo (xAt (p), inner.getCentreY() + heights[(size_t) p]);

        wave.closeSubPath();
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillPath (wave);
    }
}

// The half-pixel inset puts the 1 px stroke fully inside the area.
void outline (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float radius)
{
    g.setColour (colour);
    g.drawRoundedRectangle (area.reduced (0.5f), radius, 1.0f);
}
} // namespace orvantide::panel::drawkit
