/*
 * Turns a tree of Blocks that has already been laid out into drawing calls on a juce::Graphics.
 * blockpainter::paint switches on a Block's kind. Container kinds draw their face and hand over to
 * paintChildren, which calls paint again for the children that have an area, so parents end up
 * beneath their children. Positions and text heights are read from the Blocks, so
 * blocklayout::layout has to run first, and widths of right-hand parts come from the same
 * blocklayout functions. Hover, press and busy looks come from the regions in the PaintContext,
 * matched by id, argument and overlap. The Blocks stay const, so text that needs another colour or
 * width is copied and laid out again.
 */
#include "panel/BlockPainter.h"

#include "panel/PanelFont.h"

#include <cmath>

namespace orvantide::panel
{
namespace
{
    using drawkit::cornerRadius;

    // Colours arrive as packed 32-bit ARGB with alpha in the top byte, so a value of 0 is fully
    // transparent. Several callers use that to mean "no edge".
    juce::Colour colourOf (juce::uint32 argb) { return juce::Colour (argb); }

    // Leaves the graphics context set to this colour, so a caller that draws something else
    // afterwards has to set its own colour first.
    void fill (juce::Graphics& g, juce::Rectangle<float> area, juce::uint32 colour)
    {
        g.setColour (colourOf (colour));
        g.fillRoundedRectangle (area, cornerRadius);
    }

    // Draws text exactly as it was last laid out, with (x, y) as its top left corner. Callers
    // centre it on a line by passing the line's middle minus half of text.height, which is correct
    // once the text has been laid out.
    void drawRich (const PanelText& text, juce::Graphics& g, float x, float y, const PaintContext& context)
    {
        text.draw (g, { x, y }, colourOf (context.theme.text), context.dottedLinks);
    }

    /** The text in another colour, for parts whose colour the painter decides. */
    PanelText recoloured (PanelText text, juce::uint32 colour)
    {
        // The text came in by value, so the Block's own text keeps its colour. Callers lay the
        // copy out again before they draw it or read its size.
        text.style.colour = colour;
        return text;
    }

    // Parses the markup and lays it out, so the result can be measured and drawn at once. The size
    // has to stay in step with blocklayout::linkWidth, which measures the same links at 13.5.
    PanelText linkText (const juce::String& markup, const PaintContext& context)
    {
        TextStyle style;
        style.size = 13.5f;
        style.lineHeight = 18.0f;
        style.colour = context.theme.text;
        auto text = panelMarkupParse (style, markup);
        // A width far beyond that of a usual link keeps the text on one line. Callers then
        // subtract its width from a right edge to align it.
        text.layout (1000.0f);
        return text;
    }

    // One full turn for every period that context.now advances: with a period of 0.8, an advance
    // of 0.2 gives a quarter turn. The division is done in double and narrowed to float at the
    // end.
    float spinnerAngle (const PaintContext& context, double period)
    {
        return (float) (context.now * juce::MathConstants<double>::twoPi / period);
    }

    // Touching at part of the area is enough; the two rectangles need not be equal. A region or
    // area without size matches nothing.
    bool overlaps (const ButtonRegion& region, juce::Rectangle<float> area)
    {
        return region.width > 0.0f && region.height > 0.0f && ! area.isEmpty()
               && region.area().intersects (area);
    }

    // The id and argument say which action the region carries, and the overlap says which place on
    // the panel. Without the overlap, two parts sharing an action would light up together. An
    // empty optional gives false, so callers can pass the pointer state straight in.
    bool regionOver (const std::optional<ButtonRegion>& region,
                     juce::Rectangle<float> area,
                     const juce::String& id,
                     const juce::String& arg)
    {
        return region.has_value() && region->id == id && region->arg == arg && overlaps (*region, area);
    }

    // The order matters: face, then outline, then children, because each later step covers the one
    // before it. An edge of 0 leaves the outline out, as the plain cards do.
    void paintBox (const Block& block,
                   juce::Graphics& g,
                   const PaintContext& context,
                   juce::uint32 face,
                   juce::uint32 edge)
    {
        fill (g, block.box(), face);

        if (edge != 0)
            drawkit::outline (g, block.box(), colourOf (edge));

        blockpainter::paintChildren (block, g, context);
    }

    void paintDoneNote (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto& theme = context.theme;
        // The ring and the text are both centred on c, the middle of the height that layout gave
        // the Block, so a note with several lines keeps its mark halfway down.
        const auto x = block.x, c = block.y + block.layoutHeight / 2.0f;
        fill (g, block.box(), theme.successFill);
        drawkit::outline (g, block.box(), colourOf (theme.successBorder));
        g.setColour (colourOf (theme.successMark));
        g.drawEllipse (x + 18.0f, c - 8.0f, 16.0f, 16.0f, 2.2f);
        juce::Path tick;
        // The three points sit inside the ring, which spans x + 18 to x + 34. The tick runs from
        // 22.2 to 29.8, so its middle is at 26, the ring's centre. Moving the ring means moving
        // these points by the same amount.
        tick.startNewSubPath (x + 22.2f, c + 0.3f);
        tick.lineTo (x + 24.8f, c + 2.9f);
        tick.lineTo (x + 29.8f, c - 2.5f);
        g.strokePath (tick, { 2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
        drawRich (block.text, g, x + 48.0f, c - block.text.height / 2.0f, context);
    }

    // Draws the steps as equal cells on one inset strip. A step is done, current or still to come,
    // and that choice sets its label, colour, weight and background.
    void paintSteps (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto& theme = context.theme;
        fill (g, block.box(), theme.inset);
        const auto inner = block.box().reduced (4.0f);
        const auto n = block.steps.size();

        // The strip is already drawn at this point, so a tracker without steps shows as an empty
        // bar. Returning here also keeps the division below from having a zero divisor.
        if (n == 0)
            return;

        // Takes off the margin of 4 at both ends and the gaps of 6 between cells. With a width of
        // 320 and 3 steps that is (320 - 8 - 12) / 3 = 100, so the cells start at 4, 110 and 216
        // and the last one ends at 316, 4 short of the edge.
        const auto width = (block.width - 8.0f - (float) (n - 1) * 6.0f) / (float) n;

        for (int i = 0; i < n; ++i)
        {
            const juce::Rectangle<float> cell (
                inner.getX() + (float) i * (width + 6.0f), inner.getY(), width, inner.getHeight());
            // currentStep counts from 0 while the labels count from 1, so with currentStep 2 the
            // steps labelled 1 and 2 are done and 3 is current. allDone overrides currentStep:
            // every step is then done and none is current.
            const auto done = block.allDone || i < block.currentStep;
            const auto current = ! block.allDone && i == block.currentStep;
            auto label = juce::String (i + 1) + " " + block.steps[i];
            auto colour = theme.secondaryText;
            int weight = 0;

            if (done)
            {
                // The mark replaces the number in the label. The bytes are outside ASCII, so they
                // need CharPointer_UTF8; juce::String does not accept them from a plain char
                // pointer.
                label = juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x93 ")) + block.steps[i];
                colour = theme.successText;
            }
            else if (current && block.currentFramed)
            {
                fill (g, cell, theme.warningFill);
                drawkit::outline (g, cell, colourOf (theme.warningBorder));
                colour = theme.warningText;
                weight = 3;
            }
            else if (current)
            {
                colour = theme.text;
                weight = 3;
                g.setColour (colourOf (theme.accent));
                // withTop keeps the bottom edge where it is, so this is a strip 3 high along the
                // foot of the cell.
                g.fillRect (cell.withTop (cell.getBottom() - 3.0f));
            }

            drawkit::drawText (
                g, label, cell, 14.0f, weight, colourOf (colour), juce::Justification::centred);
        }
    }

    // Placed 12 in from the Block's right edge (26 minus its own 14) and centred in height. It is
    // drawn over the finished button, so the label does not move when the button becomes busy.
    void paintSmallSpinner (juce::Graphics& g,
                            const Block& block,
                            juce::Colour colour,
                            const PaintContext& context)
    {
        const auto c = block.y + block.layoutHeight / 2.0f;
        // With reduced motion this spinner stands still, unlike the one in paintBusyLine, which
        // goes on turning slowly.
        const auto angle = context.reduceMotion ? 0.0f : spinnerAngle (context, 0.8);
        drawkit::drawSpinner (g,
                              { block.x + block.width - 26.0f, c - 7.0f, 14.0f, 14.0f },
                              colour.withMultipliedAlpha (0.25f),
                              colour,
                              angle);
    }

    // Has three separate paths: a text-only button is drawn as a link, secondary and small ones as
    // an outlined control, and the remaining styles as a filled primary button. The first two
    // return early, so the press and brightening effects further down apply to primary buttons.
    void paintButton (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto& theme = context.theme;
        const auto area = block.box();
        // A disabled button ignores hover and press, but busy is not tied to enabled, so a button
        // that is switched off while its action runs can still show the spinner.
        const auto hovered = block.enabled && regionMatches (context.hovered, block, block.action, block.arg);
        const auto pressed = block.enabled && regionMatches (context.pressed, block, block.action, block.arg);
        const auto busy = regionMatches (context.busy, block, block.action, block.arg);

        if (block.style == (int) ButtonStyle::textOnly)
        {
            // The label goes through the markup parser here, while the other styles draw it as
            // plain text. Hover, press, busy and enabled have no effect on this style.
            drawRich (linkText (block.label, context), g, block.x, block.y, context);
            return;
        }

        if (block.style == (int) ButtonStyle::secondary || block.style == (int) ButtonStyle::small)
        {
            fill (g, area, theme.control);
            // Hover and press share one look here, a stronger outline. The face keeps its size and
            // colour.
            drawkit::outline (g, area, colourOf (hovered || pressed ? theme.secondaryText : theme.boxBorder));
            const auto colour = block.enabled ? colourOf (theme.controlText)
                                              : colourOf (theme.secondaryText).withMultipliedAlpha (0.7f);
            drawkit::drawText (g,
                               block.label,
                               { block.x + 12.0f, block.y, block.width - 24.0f, block.layoutHeight },
                               block.style == (int) ButtonStyle::small ? 13.0f : 14.0f,
                               1,
                               colour,
                               juce::Justification::centred);

            if (busy)
                paintSmallSpinner (g, block, colour, context);
            return;
        }

        auto face = area;

        // Takes 0.75 percent off each side, so the face shrinks to 98.5 percent around its centre.
        // A button of 200 by 48 becomes 197 by 47.28. The label is centred in the shrunken face
        // and stays in the middle.
        if (pressed)
            face = face.reduced (0.0075f * area.getWidth(), 0.0075f * area.getHeight());

        auto faceColour = colourOf (block.enabled ? theme.primaryFill : theme.inset);

        // hovered is already false for a disabled button, so the inset colour chosen above is
        // never brightened. The light theme gets twice the step of the other.
        if (hovered)
            faceColour = faceColour.brighter (theme.light ? 0.12f : 0.06f);

        g.setColour (faceColour);
        g.fillRoundedRectangle (face, cornerRadius);

        // A theme switches this outline off by giving the border colour an alpha of 0. A disabled
        // button goes without it in either case.
        if (block.enabled && colourOf (theme.primaryBorder).getAlpha() != 0)
            drawkit::outline (g, face, colourOf (theme.primaryBorder));

        // The smaller text is used for the compact style and also for any button laid out less
        // than 50 high. A regular primary button squeezed to 48 therefore gets 15, and one of 52
        // gets 16.
        const auto size =
            block.style == (int) ButtonStyle::primaryCompact || block.layoutHeight < 50.0f ? 15.0f : 16.0f;
        const auto colour = colourOf (block.enabled ? theme.primaryText : theme.secondaryText);
        drawkit::drawText (g, block.label, face, size, 3, colour, juce::Justification::centred);

        if (busy)
            paintSmallSpinner (g, block, colour, context);
    }

    // Fills the card from both ends. The swatch, title and second line run from the left, while
    // "right" starts at the right edge and moves left past each part that is present: chip, cross,
    // tag, badge and time. The order of these blocks is therefore the order on screen, and a part
    // that is absent takes no room.
    void paintClipCard (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto& theme = context.theme;
        const auto x = block.x, c = block.y + block.layoutHeight / 2.0f;
        auto labelX = x;

        if (block.hasSwatch)
        {
            g.setColour (colourOf (block.swatch));
            g.fillRect (x, c - 6.0f, 12.0f, 12.0f);
            // The swatch is 12 wide and is followed by a gap of 10.
            labelX += 22.0f;
        }

        drawRich (block.title, g, labelX, c - block.title.height / 2.0f, context);

        if (! block.line2.isEmpty())
            drawRich (
                block.line2, g, labelX + block.title.width + 10.0f, c - block.line2.height / 2.0f, context);

        auto right = x + block.width;

        if (block.chip.isNotEmpty())
        {
            // The width comes from blocklayout, so measuring and drawing agree. A card 400 wide
            // with a chip of 60 draws it from 340 to 400, and the next part ends at 340.
            const auto width = blocklayout::chipWidth (block);
            const juce::Rectangle<float> chip (right - width, c - 16.0f, width, 32.0f);
            fill (g, chip, theme.control);
            drawkit::outline (g,
                              chip,
                              colourOf (regionOver (context.hovered, chip, block.chipAction, {})
                                            ? theme.secondaryText
                                            : theme.boxBorder));
            drawkit::drawText (
                g, block.chip, chip, 13.0f, 1, colourOf (theme.controlText), juce::Justification::centred);
            right -= width;
        }

        if (block.closeAction.isNotEmpty())
        {
            const juce::Rectangle<float> cross (right - 20.0f, c - 10.0f, 20.0f, 20.0f);
            const auto hovered = regionOver (context.hovered, cross, block.closeAction, block.closeArg);

            if (hovered)
                fill (g, cross, theme.inset);

            drawkit::drawText (g,
                               juce::String (juce::CharPointer_UTF8 ("\xc3\x97")),
                               cross,
                               16.0f,
                               0,
                               colourOf (hovered ? theme.text : theme.secondaryText),
                               juce::Justification::centred);
            // The cross takes 20 and leaves a gap of 8 before whatever stands to its left.
            right -= 28.0f;
        }

        // A tone of 0 means there is no tag. Tone 1 gives the success colours, 3 the warning
        // colours, and every other value the secondary text colour for both text and dot.
        if (block.tagTone != 0)
        {
            const auto text = block.tagTone == 1   ? theme.successText
                              : block.tagTone == 3 ? theme.warningText
                                                   : theme.secondaryText;
            const auto dot = block.tagTone == 1   ? theme.successMark
                             : block.tagTone == 3 ? theme.warningMark
                                                  : theme.secondaryText;
            // The colour depends on the tone, so a copy is coloured and laid out again. The large
            // width keeps it on one line, and its own width then places it against the right edge.
            auto status = recoloured (block.tagText, text);
            status.layout (1000.0f);
            drawRich (status, g, right - status.width, c - status.height / 2.0f, context);
            g.setColour (colourOf (dot));
            // The dot starts 14 before the text and is 8 wide, which leaves 6 between them. With
            // right at 312 and a text 50 wide, the text starts at 262 and the dot covers 248 to
            // 256.
            g.fillEllipse (right - status.width - 14.0f, c - 4.0f, 8.0f, 8.0f);
            // Moves past the text, the dot's 14 and the free space before the dot, the same parts
            // that blocklayout::tagWidth is described as covering. In the example above right
            // becomes 312 - 50 - 14 - 10 = 238.
            right -= status.width + 14.0f + blocklayout::tagLeadGap;
        }

        if (block.badge != 0)
        {
            const auto width = blocklayout::badgeWidth (block);
            blockpainter::paintBadge (block, g, { right - width, c - 11.0f, width, 22.0f }, context);
            right -= width + 8.0f;
        }

        if (! block.line3.isEmpty())
        {
            // Copied because the Block is const and the text has to be laid out on a single line
            // before its width can be used for right alignment.
            auto time = block.line3;
            time.layout (1000.0f);
            drawRich (time, g, right - time.width, c - time.height / 2.0f, context);
        }
    }

    void paintWaveform (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto area = block.box();

        // Skips the whole waveform when none of it is being repainted. The area is widened first
        // because the playhead reaches 3 above and below the box and may stick out sideways by 1.
        // Anything drawn further out than this margin would go missing in partial repaints.
        if (! area.expanded (2.0f, 6.0f).intersects (g.getClipBounds().toFloat()))
            return;

        drawkit::drawMiniWaveforms (g, area, block.waveCount, block.waves, block.swatch, 1.0f, context.peaks);

        // The marks are left out when several waveforms share the box.
        if (block.waveCount <= 1)
        {
            g.setColour (juce::Colours::black.withAlpha (0.6f));

            for (auto mark : block.marks)
            {
                // A mark is a share of the width, held within 0 and 1 and placed inside a margin
                // of 2 at both ends. Subtracting 0.75 centres the 1.5 wide line. In a box at 0
                // with width 204, a mark of 0.5 is drawn from 101.25 to 102.75, centred on 102.
                const auto mx = area.getX() + 2.0f
                                + (area.getWidth() - 4.0f) * (float) juce::jlimit (0.0, 1.0, mark) - 0.75f;
                g.fillRect (mx, area.getY(), 1.5f, 5.0f);
                g.fillRect (mx, area.getBottom() - 5.0f, 1.5f, 5.0f);
            }
        }

        if (block.showPlayhead && block.playheadKnown)
        {
            g.setColour (colourOf (context.theme.text));
            // Subtracting 1 centres the line, which is 2 wide, on the position. It stands out 3
            // above and below the waveform, which the clip test at the top allows for.
            g.fillRect ((float) (area.getX() + block.playheadPosition * area.getWidth()) - 1.0f,
                        area.getY() - 3.0f,
                        2.0f,
                        area.getHeight() + 6.0f);
        }
    }

    // Works like paintClipCard: the tick box, swatch and title run from the left, and "right"
    // moves left past the link, time, waveform and badge. Here the parts form columns, so some
    // take up room even where they are not drawn.
    void paintTickRow (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto& theme = context.theme;
        const auto x = block.x, c = block.y + block.layoutHeight / 2.0f;
        drawkit::drawTickBox (g, { x, c - 9.0f, 18.0f, 18.0f }, theme, block.checked, false, block.locked);
        auto labelX = x + 30.0f;

        if (block.hasSwatch)
        {
            g.setColour (colourOf (block.swatch));
            g.fillRect (x + 30.0f, c - 6.0f, 12.0f, 12.0f);
            labelX += 24.0f;
        }

        drawRich (block.title, g, labelX, c - block.title.height / 2.0f, context);
        auto right = x + block.width;

        if (block.link.isNotEmpty())
        {
            const auto link = linkText (block.link, context);
            drawRich (link, g, right - link.width, c - link.height / 2.0f, context);
            right -= link.width + 12.0f;
        }
        else if (block.linkSpace.isNotEmpty())
        {
            // Nothing is drawn, but the row keeps the room that a link with this text would take.
            // Its time and waveform then line up with those of rows that do show the link.
            right -= blocklayout::linkWidth (block.linkSpace) + 12.0f;
        }

        if (! block.line3.isEmpty())
        {
            auto time = block.line3;
            time.layout (1000.0f);
            drawRich (time, g, right - time.width, c - time.height / 2.0f, context);
            // The text is right-aligned by its own laid-out width, while the room it takes is
            // measured by drawkit::timeWidth, plus a gap of 12.
            right -= drawkit::timeWidth (block.line3) + 12.0f;
        }

        bool badgeDrawn = false;

        if (block.hasWave)
        {
            // The badge can stand in for the waveform and is then stretched to the waveform's 84
            // instead of its own width. badgeDrawn keeps it from being drawn a second time below.
            // Without a badge the waveform is drawn even if waveAsBadge is set.
            if (block.waveAsBadge && block.badge != 0)
            {
                blockpainter::paintBadge (block, g, { right - 84.0f, c - 11.0f, 84.0f, 22.0f }, context);
                badgeDrawn = true;
            }
            else
            {
                drawkit::drawMiniWaveforms (g,
                                            { right - 84.0f, c - 9.0f, 84.0f, 18.0f },
                                            juce::jmax (1, (int) block.waves.size()),
                                            block.waves,
                                            block.swatch,
                                            block.checked ? 1.0f : 0.45f,
                                            context.peaks);
            }

            // The column is 84 wide with a gap of 12, whichever of the two was drawn in it.
            right -= 96.0f;
        }

        if (block.badge != 0 && ! badgeDrawn)
        {
            const auto width = blocklayout::badgeWidth (block);
            blockpainter::paintBadge (block, g, { right - width, c - 11.0f, width, 22.0f }, context);
        }
    }

    // Draws a label on the left and a closed drop-down box on the right. The label gets 30 percent
    // of the width and the box at most 70 percent, so the two cannot run into each other.
    void paintMenuRow (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto& theme = context.theme;
        const auto x = block.x, y = block.y, w = block.width;
        drawkit::drawText (g,
                           block.menuLabel,
                           { x, y, w * 0.3f, 34.0f },
                           12.0f,
                           0,
                           colourOf (theme.secondaryText),
                           juce::Justification::centredLeft);

        const auto valueWidth = drawkit::textWidth (block.menuValue, 13.5f, 1);
        // The separator belongs to the note, so a row without a note shows the value alone and
        // adds no width for a status.
        const auto statusText = block.menuNote.isNotEmpty()
                                    ? juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + block.menuNote
                                    : juce::String();
        const auto statusWidth = statusText.isNotEmpty() ? drawkit::textWidth (statusText, 13.5f, 0) : 0.0f;
        // The 46 covers the 12 and 28 trimmed off the text area below, plus 6 to spare. In a row
        // 300 wide, a value of 80 and a status of 40 give a box of 166, while a value of 200 with
        // no status would need 246 and is held at 210.
        const auto boxWidth = juce::jmin (valueWidth + statusWidth + 46.0f, 0.7f * w);
        const juce::Rectangle<float> box (x + w - boxWidth, y, boxWidth, 34.0f);
        const auto hovered = block.enabled && regionMatches (context.hovered, block, block.action, block.arg);
        fill (g, box, theme.control);
        drawkit::outline (g, box, colourOf (hovered ? theme.secondaryText : theme.boxBorder));

        const auto valueColour = colourOf (block.enabled ? theme.text : theme.secondaryText);
        const auto textArea = box.withTrimmedLeft (12.0f).withTrimmedRight (28.0f);
        // When the box was held at its largest width, the text can be longer than its area. The
        // clip cuts it off before the chevron. The state has to be restored before the chevron is
        // drawn, as that lies outside the clipped area.
        g.saveState();
        g.reduceClipRegion (textArea.toNearestInt());
        drawkit::drawText (
            g, block.menuValue, textArea, 13.5f, 1, valueColour, juce::Justification::centredLeft);

        if (statusText.isNotEmpty())
            drawkit::drawText (g,
                               statusText,
                               textArea.withTrimmedLeft (valueWidth),
                               13.5f,
                               0,
                               colourOf (theme.secondaryText),
                               juce::Justification::centredLeft);

        g.restoreState();

        const auto cx = box.getRight() - 24.0f;
        const auto top = y + 14.5f, bottom = y + 19.5f;
        juce::Path chevron;
        // Swapping top and bottom turns the chevron over: it points down while the menu is closed
        // and up while it is open.
        chevron.startNewSubPath (cx - 4.0f, block.menuOpen ? bottom : top);
        chevron.lineTo (cx, block.menuOpen ? top : bottom);
        chevron.lineTo (cx + 4.0f, block.menuOpen ? bottom : top);
        g.setColour (valueColour);
        g.strokePath (chevron, { 1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    }

    // Draws the open list from top to bottom, with "top" as the running position. An item is a
    // heading, a rich text or a plain line with optional tick, detail and note, tested in that
    // order.
    void paintMenu (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto& theme = context.theme;
        const auto x = block.x, w = block.width;
        fill (g, block.box(), theme.surface);
        drawkit::outline (g, block.box(), colourOf (theme.boxBorder));
        auto top = block.y + 4.0f;

        // Each item is copied because menuItemHeight takes a non-const reference and the Block is
        // const. The same copy is then drawn, so whatever that call sets on the item is in place
        // by then.
        for (auto item : block.items)
        {
            if (item.separatorBefore)
            {
                g.setColour (colourOf (theme.outline));
                g.fillRect (x + 10.0f, top + 4.0f, w - 20.0f, 1.0f);
                // The separator takes 9 in all: 4 above the line, 1 for the line and 4 below.
                top += 9.0f;
            }

            // This height is also the step to the next item and the area tested for hover. A
            // change to item sizes therefore has to be made in blocklayout, not here.
            const auto height = blocklayout::menuItemHeight (item, w);
            const juce::Rectangle<float> area (x + 4.0f, top, w - 8.0f, height);

            if (item.heading)
            {
                drawkit::drawText (g,
                                   item.label,
                                   { x + 14.0f, top + 4.0f, w - 28.0f, 22.0f },
                                   12.0f,
                                   2,
                                   colourOf (theme.secondaryText),
                                   juce::Justification::centredLeft);
            }
            else if (! item.richText.isEmpty())
            {
                // A rich text without an action is plain information, so it gets no hover face.
                if (item.action.isNotEmpty() && regionOver (context.hovered, area, item.action, item.arg))
                    fill (g, area, theme.inset);

                drawRich (item.richText, g, x + 14.0f, top + 8.0f, context);
            }
            else
            {
                if (regionOver (context.hovered, area, item.action, item.arg))
                    fill (g, area, theme.inset);

                const auto line = item.note.isNotEmpty() ? juce::Rectangle<float> (x, top + 4.0f, w, 26.0f)
                                                         : juce::Rectangle<float> (x, top, w, height);

                if (item.checked)
                    drawkit::drawText (g,
                                       juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x93")),
                                       line.withX (x + 14.0f).withWidth (20.0f),
                                       14.0f,
                                       3,
                                       colourOf (theme.successText),
                                       juce::Justification::centredLeft);

                // The label starts at x + 38 whether or not the item is ticked, so the labels of
                // ticked and unticked items line up.
                drawkit::drawText (g,
                                   item.label,
                                   line.withX (x + 38.0f).withWidth (w - 48.0f),
                                   14.0f,
                                   0,
                                   colourOf (item.dimmed ? theme.secondaryText : theme.text),
                                   juce::Justification::centredLeft);

                if (item.detail.isNotEmpty())
                    drawkit::drawText (g,
                                       item.detail,
                                       line.withX (x + 4.0f).withWidth (w - 18.0f),
                                       14.0f,
                                       0,
                                       colourOf (theme.secondaryText),
                                       juce::Justification::centredRight);

                if (item.note.isNotEmpty())
                    drawkit::drawText (g,
                                       item.note,
                                       { x + 38.0f, top + 27.0f, w - 48.0f, 17.0f },
                                       12.5f,
                                       0,
                                       colourOf (theme.secondaryText),
                                       juce::Justification::centredLeft);
            }

            top += height;
        }
    }

    void paintProgress (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        fill (g, block.box(), context.theme.inset);
        const auto value = progressBarShare (block, context.now, context.sincePageChange);

        // A share of 0 or less draws just the empty track, and a share above 1 is held at the full
        // width. A share of 0.25 on a bar 400 wide fills 100.
        if (value > 0.0)
            fill (g, block.box().withWidth ((float) juce::jmin (value, 1.0) * block.width), block.barColour);
    }

    void paintBusyLine (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto& theme = context.theme;
        const auto c = block.y + block.layoutHeight / 2.0f;
        // With reduced motion the spinner still turns, at a third of the speed, so the line keeps
        // showing that work is going on.
        const auto angle = spinnerAngle (context, context.reduceMotion ? 2.4 : 0.8);
        drawkit::drawSpinner (
            g,
            { block.x, c - 9.0f, 18.0f, 18.0f },
            colourOf (theme.inset),
            colourOf (block.style == (int) ButtonStyle::small ? theme.bodyText : theme.text),
            angle);
        drawRich (block.text, g, block.x + 30.0f, c - block.text.height / 2.0f, context);
    }

    // Stacks an optional picture, the text and the detail. What the picture adds to y here has to
    // match the room that layout sets aside for it through blocklayout::pictureSpace, or the text
    // would leave its box.
    void paintDoneHeader (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto& theme = context.theme;
        const auto x = block.x, w = block.width;
        auto y = block.y + 10.0f;

        if (block.icon == 1)
        {
            // The mark grows from 0 to 1 while sincePageChange goes from 0 to 0.75, so at 0.3 it
            // stands at 0.4. With reduced motion it is complete from the first frame.
            const auto progress =
                context.reduceMotion ? 1.0f : (float) juce::jlimit (0.0, 1.0, context.sincePageChange / 0.75);
            drawkit::drawDoneMark (
                g, { x + w / 2.0f - 28.0f, y, 56.0f, 56.0f }, colourOf (theme.successMark), progress);
            // The picture's 56 plus a gap of 10; the arrows below use 48 plus 10. Any other icon
            // value leaves the text at the top.
            y += 66.0f;
        }
        else if (block.icon == 2)
        {
            drawkit::drawRevertArrows (g, { x + w / 2.0f - 24.0f, y, 48.0f, 48.0f }, colourOf (theme.text));
            y += 58.0f;
        }

        drawRich (block.text, g, x, y, context);
        drawRich (block.detail,
                  g,
                  x + w / 2.0f - block.balancedWidth / 2.0f,
                  y + block.text.height + 10.0f,
                  context);
    }

    void paintList (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto& theme = context.theme;
        int number = 0;

        for (const auto& child : block.children)
        {
            // Skipped before the number goes up, so hidden entries leave no hole: with the second
            // of three hidden, the others read 1 and 2.
            if (! child->hasArea())
                continue;

            ++number;
            // The marker is aligned to the height of one line, not to that of the whole text, so
            // it stays beside the first line when an entry wraps.
            const auto lineHeight = child->text.style.lineHeight;

            if (block.chevrons)
            {
                // Centres a chevron box of 12 in the first line: a line height of 20 puts its top
                // 4 below the entry's top.
                const auto t = child->y + (lineHeight - 12.0f) / 2.0f;
                juce::Path chevron;
                chevron.startNewSubPath (block.x + 4.5f, t + 2.0f);
                chevron.lineTo (block.x + 8.5f, t + 6.0f);
                chevron.lineTo (block.x + 4.5f, t + 10.0f);
                g.setColour (colourOf (theme.secondaryText));
                g.strokePath (chevron, { 1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
            }
            else
            {
                drawkit::drawText (g,
                                   juce::String (number) + ".",
                                   { block.x - 4.0f, child->y, 20.0f, lineHeight },
                                   14.0f,
                                   0,
                                   colourOf (theme.bodyText),
                                   juce::Justification::centredRight);
            }

            // Draws the child's text directly and not through paint, so a child's kind and its own
            // children play no part in a list.
            drawRich (child->text, g, child->x, child->y, context);
        }
    }

    void paintOption (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        drawkit::drawTickBox (
            g, { block.x, block.y + 2.0f, 16.0f, 16.0f }, context.theme, block.checked, block.radio, false);
        drawRich (block.title, g, block.x + 26.0f, block.y, context);

        // The detail is drawn when it has a laid-out height and the Block is more than 1 taller
        // than its title. If layout left the detail out, the Block is about as high as the title,
        // and drawing it would spill over what follows.
        if (! block.detail.isEmpty() && block.detail.height > 0.0f
            && block.layoutHeight > block.title.height + 1.0f)
            drawRich (block.detail, g, block.x + 26.0f, block.y + block.title.height, context);
    }

    void paintTitledText (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto mark = colourOf (context.theme.warningMark);
        const auto x = block.x, c = block.y + block.layoutHeight / 2.0f;

        // A single line without detail is centred together with the triangle. Anything longer is
        // aligned to the top, so the triangle stays beside the title's first line. Both forms
        // start the text at 34, which is the triangle's 22 and a gap of 12.
        if (block.detail.isEmpty() && block.title.lineCount() <= 1)
        {
            drawkit::drawWarningTriangle (g, { x, c - 11.0f, 22.0f, 22.0f }, mark);
            drawRich (block.title, g, x + 34.0f, c - block.title.height / 2.0f, context);
            return;
        }

        drawkit::drawWarningTriangle (g, { x, block.y + 1.0f, 22.0f, 22.0f }, mark);
        drawRich (block.title, g, x + 34.0f, block.y, context);
        drawRich (block.detail, g, x + 34.0f, block.y + block.title.height + 4.0f, context);
    }

    void paintCompareSwitch (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto& theme = context.theme;
        fill (g, block.box(), theme.inset);
        // The 12 is a margin of 4 at both ends and a gap of 4 between the halves. A width of 312
        // gives halves of 150, from 4 to 154 and from 158 to 308.
        const auto half = (block.width - 12.0f) / 2.0f;
        const juce::Rectangle<float> left (block.x + 4.0f, block.y + 4.0f, half, 40.0f);
        const auto right = left.translated (half + 4.0f, 0.0f);
        // The Block's label names the first half and its link text the second, with a fixed word
        // for whichever is empty. The link is drawn as plain text here.
        const juce::String labels[] = { block.label.isNotEmpty() ? block.label : juce::String ("Edited"),
                                        block.link.isNotEmpty() ? block.link : juce::String ("Original") };
        const juce::Rectangle<float> halves[] = { left, right };

        for (int i = 0; i < 2; ++i)
        {
            // checked selects the second half, and unchecked the first, so exactly one of the two
            // is selected.
            const auto selected = (i == 1) == block.checked;

            if (selected)
            {
                fill (g, halves[i], theme.surface);
                drawkit::outline (g, halves[i], colourOf (theme.boxBorder));
            }
            else if (regionOver (context.hovered, halves[i], block.action, juce::String (i)))
            {
                g.setColour (colourOf (theme.surface).withMultipliedAlpha (0.4f));
                g.fillRoundedRectangle (halves[i], cornerRadius);
            }

            drawkit::drawText (g,
                               labels[i],
                               halves[i],
                               14.0f,
                               selected ? 2 : 1,
                               colourOf (selected ? theme.text : theme.secondaryText),
                               juce::Justification::centred);
        }
    }
} // namespace

// Tests against the Block's whole box. As overlap is enough, a region that covers just part of the
// Block matches too.
bool regionMatches (const std::optional<ButtonRegion>& region,
                    const Block& block,
                    const juce::String& id,
                    const juce::String& arg)
{
    return regionOver (region, block.box(), id, arg);
}

namespace blockpainter
{
    // Paints in list order, so a later child covers an earlier one where they overlap. Invisible
    // children were given an empty box by layout and drop out here, together with everything below
    // them.
    void paintChildren (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        for (const auto& child : block.children)
            if (child->hasArea())
                paint (*child, g, context);
    }

    // Takes its area from the caller, as a badge may have its own width or fill the waveform
    // column of a tick row. Badge 2 uses the success colours, 3 the warning colours with a filled
    // face, and the others a neutral outline.
    void paintBadge (const Block& block,
                     juce::Graphics& g,
                     juce::Rectangle<float> area,
                     const PaintContext& context)
    {
        const auto& theme = context.theme;
        juce::uint32 edge = theme.boxBorder, text = theme.secondaryText;

        if (block.badge == 2)
        {
            edge = theme.successBorder;
            text = theme.successText;
        }
        else if (block.badge == 3)
        {
            fill (g, area, theme.warningFill);
            edge = theme.warningBorder;
            text = theme.warningText;
        }

        drawkit::outline (g, area, colourOf (edge));
        auto label = recoloured (block.badgeText, text);
        // Leaves 7 free on both sides. In an area as wide as blocklayout::badgeWidth, which adds
        // 16 to the text, that gives the label 2 more than it needs, so it stays on one line.
        label.layout (area.getWidth() - 14.0f);
        const auto hasLinks = ! label.linkAreas().empty();
        // A label that contains links sits 1 higher while dotted links are on. The links are known
        // once the label has been laid out, so this has to come after layout.
        const auto lift = hasLinks && context.dottedLinks ? 1.0f : 0.0f;
        drawRich (label, g, area.getX() + 7.0f, area.getCentreY() - label.height / 2.0f - lift, context);
    }

    // Draws one Block and, for container kinds, everything inside it. It does not test for an area
    // itself; paintChildren does that for children, so whoever calls it for a root Block decides
    // whether that Block is shown. A new kind needs a case here, since the switch has no default
    // and would draw nothing.
    void paint (const Block& block, juce::Graphics& g, const PaintContext& context)
    {
        const auto& theme = context.theme;

        switch (block.kind)
        {
            case BlockKind::stack:
            case BlockKind::pair:
                paintChildren (block, g, context);
                break;
            case BlockKind::card:
            case BlockKind::roomyCard:
                paintBox (block, g, context, theme.surface, 0);
                break;
            case BlockKind::box:
            case BlockKind::promptBox:
                paintBox (block, g, context, theme.surface, theme.boxBorder);
                break;
            case BlockKind::warningBox:
                paintBox (block, g, context, theme.warningFill, theme.warningBorder);
                break;
            case BlockKind::doneNote:
                paintDoneNote (block, g, context);
                break;
            case BlockKind::stepTracker:
                paintSteps (block, g, context);
                break;
            case BlockKind::text:
                drawRich (block.text,
                          g,
                          block.maxWidth > 0.0f ? block.x + block.width / 2.0f - block.balancedWidth / 2.0f
                                                : block.x,
                          block.y,
                          context);
                break;
            case BlockKind::clipCard:
                paintClipCard (block, g, context);
                break;
            case BlockKind::waveform:
                paintWaveform (block, g, context);
                break;
            case BlockKind::button:
                paintButton (block, g, context);
                break;
            case BlockKind::tickRow:
                paintTickRow (block, g, context);
                break;
            case BlockKind::menuRow:
                paintMenuRow (block, g, context);
                break;
            case BlockKind::menu:
                paintMenu (block, g, context);
                break;
            case BlockKind::progressBar:
                paintProgress (block, g, context);
                break;
            case BlockKind::busyLine:
                paintBusyLine (block, g, context);
                break;
            case BlockKind::doneHeader:
                paintDoneHeader (block, g, context);
                break;
            case BlockKind::list:
                paintList (block, g, context);
                break;
            case BlockKind::option:
                paintOption (block, g, context);
                break;
            case BlockKind::note:
                // For a note, badge serves as the tone: 3 gives the warning look, and no badge is
                // drawn.
                if (block.badge == 3)
                {
                    fill (g, block.box(), theme.warningFill);
                    drawkit::outline (g, block.box(), colourOf (theme.warningBorder));
                }
                else
                {
                    fill (g, block.box(), theme.inset);
                }
                drawRich (block.text, g, block.x + 12.0f, block.y + 9.0f, context);
                break;
            // The braces are required: c is initialised inside this case, and C++ does not allow a
            // jump to a later case past an initialisation in the same scope.
            case BlockKind::labelLine:
            {
                const auto c = block.y + block.layoutHeight / 2.0f;
                drawRich (block.text, g, block.x, c - block.text.height / 2.0f, context);

                if (block.link.isNotEmpty())
                {
                    const auto link = linkText (block.link, context);
                    drawRich (link, g, block.x + block.width - link.width, c - link.height / 2.0f, context);
                }
                break;
            }
            // A spacer acts through the height it has in the layout, so there is nothing to draw.
            case BlockKind::spacer:
                break;
            case BlockKind::titledText:
                paintTitledText (block, g, context);
                break;
            case BlockKind::compareSwitch:
                paintCompareSwitch (block, g, context);
                break;
        }
    }
} // namespace blockpainter
} // namespace orvantide::panel
