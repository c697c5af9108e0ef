/*
 * Turns a tree of Blocks into positions and then into clickable and hoverable areas. The layout
 * pass hands x, y and width down the tree, writes the results into each Block it visits and
 * returns heights upward, so a container grows with its shown children. The regions pass only
 * reads those results, so it has to run after layout and with the same context. Both passes share
 * the width and height helpers and repeat the same offsets; a number changed in one pass must be
 * changed in the other, or areas drift away from the room reserved for them.
 */
#include "panel/BlockLayout.h"

#include "panel/PanelDrawKit.h"

#include <cmath>

namespace orvantide::panel::blocklayout
{
namespace
{
    struct Padding
    {
        float horizontal = 0.0f, vertical = 0.0f, gap = 0.0f;
    };

    // From level 3 on, fixed tight values replace the Block's own gap. Below that, card and
    // roomyCard use block.gap, with 10 standing in for zero or less, while the other boxes ignore
    // it. Kinds without a frame keep block.gap at every level.
    Padding paddingFor (const Block& block, int level)
    {
        const auto squeezed = level >= 3;
        const auto gapOr10 = block.gap <= 0.0f ? 10.0f : block.gap;

        switch (block.kind)
        {
            case BlockKind::card:
                return squeezed ? Padding{ 12, 10, 8 } : Padding{ 16, 14, gapOr10 };
            case BlockKind::box:
                return squeezed ? Padding{ 12, 10, 8 } : Padding{ 16, 16, 12 };
            case BlockKind::warningBox:
                return squeezed ? Padding{ 12, 10, 8 } : Padding{ 16, 16, 14 };
            case BlockKind::promptBox:
                return squeezed ? Padding{ 12, 10, 8 } : Padding{ 16, 14, 12 };
            case BlockKind::roomyCard:
                return squeezed ? Padding{ 12, 26, 8 } : Padding{ 16, 26, gapOr10 };
            default:
                return { 0, 0, block.gap };
        }
    }

    /** The width of a text on one line. */
    float laidOutWidth (PanelText text)
    {
        // The text is a by-value copy, so measuring it on one huge line leaves the caller's line
        // breaks as they were.
        text.layout (100000.0f);
        return text.width;
    }

    /** Number of words on the last line, words joined without a blank counting as one. */
    int wordsOnLastLine (const PanelText& text)
    {
        const auto last = text.lineCount() - 1;
        int count = 0;

        // The first word of the last line counts even without a blank before it; later words count
        // only when a blank separates them.
        for (const auto& word : text.words)
            if (word.line == last && (count == 0 || word.spaceBefore))
                ++count;

        return count;
    }

    // Saves the row's texts on the first layout and restores them on each later one, so a row that
    // was cut while narrow gets its whole texts back when it widens. It must run before anything
    // is measured. A title, line2 or line3 assigned after the first layout is overwritten here
    // unless originalsKept is cleared.
    void keepOriginals (Block& block)
    {
        if (! block.originalsKept)
        {
            block.originalTitle = block.title;
            block.originalLine2 = block.line2;
            block.originalLine3 = block.line3;
            block.originalsKept = true;
        }

        block.title = block.originalTitle;
        block.line2 = block.originalLine2;
        block.line3 = block.originalLine3;
        block.titleShortened = false;

        // A fullTitle set beforehand wins; otherwise it is taken from the title while that is
        // still whole.
        if (block.fullTitle.isEmpty())
            block.fullTitle = block.title.plainText();
    }

    // Cuts from fullTitle and not from the current title, so a second call with a smaller width
    // never shortens an already shortened text.
    void shortenTitle (Block& block, float width)
    {
        const auto& style = block.originalTitle.style;
        block.title = drawkit::plainPanelText (
            style, drawkit::shortenWithEllipsis (block.fullTitle, width, style.size, style.weight));
        block.title.layout (width);
        block.titleShortened = true;
    }

    // Moves a cursor down through the children and returns the height including both vertical
    // paddings. A card at level 0 with gap 0 and two children 20 and 30 high gives 14 + 20 + 10 +
    // 30 + 14 = 88; without shown children it is still 28 high.
    float stackChildren (Block& block, float x, float y, float w, const LayoutContext& context)
    {
        const auto padding = paddingFor (block, context.densityLevel);
        const auto innerX = x + padding.horizontal;
        const auto innerW = w - 2.0f * padding.horizontal;
        auto cursor = y + padding.vertical;
        bool first = true;

        for (auto& child : block.children)
        {
            if (! isVisible (*child, context))
            {
                // Laying out a hidden child only zeroes its size, so no area from an earlier
                // layout remains. The cursor stays put and no gap is spent on it.
                layout (*child, innerX, cursor, innerW, context);
                continue;
            }

            // The gap belongs between shown children, so hidden ones at the start do not push the
            // first visible one down.
            if (! first)
                cursor += padding.gap + child->spaceBefore;

            cursor += layout (*child, innerX, cursor, innerW, context);
            first = false;
        }

        return cursor - y + padding.vertical;
    }

    /** A right-hand text (a clip label from Live) that would crowd the title out takes at most
        half of the room the row leaves for both, shortened with an ellipsis. */
    void fitLine3 (Block& block, float room)
    {
        const auto wanted = laidOutWidth (block.line3);
        const auto titleWidth = laidOutWidth (block.title);

        // Nothing is cut if both texts fit with 10 between them, or if this text stays within half
        // the room.
        if (wanted + 10.0f + titleWidth <= room || wanted <= room / 2.0f)
            return;

        // With room 200, a title of 60 and a wanted width of 160, the text gets max(130, 100) =
        // 130. With a title of 150 it gets max(40, 100) = 100, and the title has to give way.
        const auto& style = block.originalLine3.style;
        block.line3 = drawkit::plainPanelText (
            style,
            drawkit::shortenWithEllipsis (block.originalLine3.plainText(),
                                          juce::jmax (room - titleWidth - 10.0f, room / 2.0f),
                                          style.size,
                                          style.weight));
    }

    // Reserves the right-hand parts first, then shares what is left between title and second text.
    // The order matters: line3 is fitted against the whole title, and the title's final width
    // decides the room for line2.
    float layoutClipCard (Block& block, float w)
    {
        keepOriginals (block);

        // Sum of the widths taken at the right end.
        float r = 0.0f;

        // The 8 after the badge and the 20 of a close mark together make the 28 by which
        // clipCardRegions moves the badge left.
        if (block.badge != 0)
            r += badgeWidth (block) + 8.0f;
        if (block.tagTone != 0)
            r += tagWidth (block) + (block.closeAction.isNotEmpty() ? 28.0f : 0.0f);
        else if (block.closeAction.isNotEmpty())
            r += 20.0f;
        if (block.chip.isNotEmpty())
            r += chipWidth (block);

        if (! block.line3.isEmpty())
        {
            fitLine3 (block, w - r - 10.0f - (block.hasSwatch ? 22.0f : 0.0f));
            r += laidOutWidth (block.line3);
        }

        // Room for title and second text together. It can fall below zero on a narrow card, so the
        // title is laid out at no less than 40.
        const auto t = w - r - 10.0f - (block.hasSwatch ? 22.0f : 0.0f);
        const auto labelWidth = juce::jmax (t, 40.0f);
        block.title.layout (labelWidth);

        // The half pixel absorbs rounding in the measured widths. At 24 or less there is no useful
        // room for an ellipsis, so the title is left whole.
        if (laidOutWidth (block.title) > labelWidth + 0.5f && t > 24.0f)
            shortenTitle (block, t);

        if (! block.line2.isEmpty() || block.detailPlain.isNotEmpty())
        {
            // Kept across layouts, so the second text is always measured and cut from its full
            // wording.
            if (block.detailPlain.isEmpty())
                block.detailPlain = block.line2.plainText();

            const auto& detailStyle = block.originalLine2.style;

            if (block.titleShortened)
            {
                // The title was cut to all of t, but now it must share t with the second text, so
                // the decision starts again from the whole title.
                block.title = block.originalTitle;
                block.title.layout (labelWidth);
                block.titleShortened = false;
            }

            // The title may use what the whole second text leaves, but is granted up to 120 even
            // if that text then has to be cut. With t = 300 and a second text of 100 the limit is
            // max(120, 178) = 178; with a second text of 250 it is max(120, 28) = 120.
            const auto limit = juce::jmax (
                juce::jmin (t - 62.0f, 120.0f),
                t - 22.0f - drawkit::textWidth (block.detailPlain, detailStyle.size, detailStyle.weight));

            if (laidOutWidth (block.title) > limit + 0.5f && limit > 24.0f)
                shortenTitle (block, limit);

            // The 10 and 12 here are the 22 taken off in the limit. A title of 178 in t = 300
            // therefore leaves exactly 100 for the second text.
            const auto room = t - (block.title.isEmpty() ? 0.0f : block.title.width + 10.0f) - 12.0f;
            const auto plainWidth =
                drawkit::textWidth (block.detailPlain, detailStyle.size, detailStyle.weight);

            // Too little room even for a shortened text, so line2 is dropped but keeps its style.
            // detailPlain still holds the wording, and keepOriginals brings line2 back on the next
            // layout.
            if (room <= 24.0f)
            {
                block.line2 = PanelText();
                block.line2.style = detailStyle;
            }
            else if (room < plainWidth)
                block.line2 = drawkit::plainPanelText (
                    detailStyle,
                    drawkit::shortenWithEllipsis (
                        block.detailPlain, room, detailStyle.size, detailStyle.weight));

            block.line2.layout (juce::jmax (room, 1.0f));
        }

        auto height = juce::jmax (block.title.height, 19.0f);

        // Leaves room for the 32 high chip button that clipCardRegions places around the centre
        // line.
        if (block.chip.isNotEmpty())
            height = juce::jmax (height, 32.0f);

        return height;
    }

    // Adds up the parts right of the title, each with a gap of 12; the 96 of a wave is 84 plus
    // that gap. A wave that serves as the badge takes the badge's place, so the badge width is not
    // added. linkSpace reserves the width of a link the row does not have.
    float tickRowRightSpace (const Block& block)
    {
        float r = 0.0f;

        if (! (block.hasWave && block.waveAsBadge))
            r += block.badge != 0 ? badgeWidth (block) + 12.0f : 0.0f;

        if (block.link.isNotEmpty())
            r += linkWidth (block.link) + 12.0f;
        else if (block.linkSpace.isNotEmpty())
            r += linkWidth (block.linkSpace) + 12.0f;

        if (! block.line3.isEmpty())
            r += drawkit::timeWidth (block.line3) + 12.0f;

        if (block.hasWave)
            r += 96.0f;

        return r;
    }

    float layoutTickRow (Block& block, float w, const LayoutContext& context)
    {
        keepOriginals (block);
        const auto padding = context.densityLevel >= 3 ? 1.0f : 4.0f;
        // Room for the title after an 18 tick box, a 12 gap and the optional swatch. With w = 300,
        // no swatch and a link 50 wide it is 300 - 30 - 62 = 208.
        const auto u = w - 18.0f - 12.0f - (block.hasSwatch ? 24.0f : 0.0f) - tickRowRightSpace (block);
        const auto& style = block.title.style;

        // The whole title is measured, not a cut one. With 24 or less to spare it is laid out
        // uncut and may wrap, which makes the row taller.
        if (drawkit::textWidth (block.fullTitle, style.size, style.weight) > u && u > 24.0f)
            shortenTitle (block, u);
        else
            block.title.layout (u);

        return 2.0f * padding + juce::jmax (block.title.height, 19.0f);
    }

    // Narrows the Block itself, so block.box() later gives a click area that fits the button and
    // not the full row. textOnly takes precedence over fitToText, and centred only has an effect
    // once the button is narrower than w.
    float layoutButton (Block& block, float x, float w, int level)
    {
        float width = w;

        if (block.style == (int) ButtonStyle::textOnly)
            width = linkWidth (block.label);
        else if (block.fitToText)
            width =
                drawkit::textWidth (block.label, block.style == (int) ButtonStyle::small ? 13.0f : 14.0f, 1)
                + 26.0f;

        block.x = block.centred ? x + (w - width) / 2.0f : x;
        block.width = width;
        return buttonHeight (block.style, level);
    }

    // Places the children's texts directly without calling layout on them, so a child's kind and
    // its own padding play no part here. The 20 at the left is kept free for the number or
    // chevron.
    float layoutList (Block& block, float x, float y, float w, const LayoutContext& context)
    {
        auto cursor = y;
        bool first = true;

        for (auto& child : block.children)
        {
            if (! isVisible (*child, context))
            {
                child->x = child->y = child->width = child->layoutHeight = 0.0f;
                continue;
            }

            if (! first)
                cursor += block.chevrons ? 8.0f : 4.0f;

            // balancedWidth also leaves the text laid out at the width it returns, so text.height
            // is valid below in both branches.
            if (block.chevrons)
                child->balancedWidth = balancedWidth (child->text, w - 20.0f);
            else
                child->text.layout (w - 20.0f);

            child->x = x + 20.0f;
            child->y = cursor;
            child->width = w - 20.0f;
            child->layoutHeight = child->text.height;
            cursor += child->text.height;
            first = false;
        }

        return cursor - y;
    }

    // Returns the height for one kind and lays out its texts on the way. The fixed insets
    // subtracted here are the ones ownRegions uses to place links.
    float layoutKind (Block& block, float x, float y, float w, const LayoutContext& context)
    {
        const auto level = context.densityLevel;

        switch (block.kind)
        {
            case BlockKind::stack:
            case BlockKind::card:
            case BlockKind::box:
            case BlockKind::warningBox:
            case BlockKind::promptBox:
            case BlockKind::roomyCard:
                return stackChildren (block, x, y, w, context);

            case BlockKind::doneNote:
                // Of the 64, 48 lie left of the text, where ownRegions places its links, and 16
                // remain at the right.
                block.text.layout (w - 64.0f);
                return juce::jmax (block.text.height, 20.0f) + 28.0f;

            case BlockKind::stepTracker:
                return 39.0f;

            case BlockKind::text:
                if (block.maxWidth > 0.0f)
                    block.balancedWidth = balancedWidth (block.text, juce::jmin (block.maxWidth, w));
                else
                    block.text.layout (w);
                return block.text.height;

            case BlockKind::clipCard:
                return layoutClipCard (block, w);

            case BlockKind::waveform:
                return block.height;

            case BlockKind::button:
                return layoutButton (block, x, w, level);

            case BlockKind::pair:
            {
                // A pair with fewer than two children takes no height, and regions does not
                // descend into it.
                if (block.children.size() < 2)
                    return 0.0f;

                // With w = 310 each side gets 150. A hidden side returns height 0, but the other
                // keeps its half width.
                const auto half = (w - 10.0f) / 2.0f;
                const auto left = layout (*block.children[0], x, y, half, context);
                const auto right = layout (*block.children[1], x + half + 10.0f, y, half, context);
                return juce::jmax (left, right);
            }

            case BlockKind::tickRow:
                return layoutTickRow (block, w, context);

            case BlockKind::menuRow:
                return 34.0f;

            case BlockKind::menu:
            {
                // 4 above and 4 below the items. ownRegions starts at the same 4 and adds the same
                // 9 per separator, so each click area meets its item.
                float height = 8.0f;

                for (auto& item : block.items)
                    height += menuItemHeight (item, w) + (item.separatorBefore ? 9.0f : 0.0f);

                return height;
            }

            case BlockKind::progressBar:
                return 6.0f;

            case BlockKind::busyLine:
                block.text.layout (w - 30.0f);
                return juce::jmax (block.text.height, 18.0f);

            case BlockKind::doneHeader:
                block.text.layout (w);
                // The detail is laid out inside balancedWidth, so this call must come before
                // detail.height is read.
                block.balancedWidth = balancedWidth (block.detail, juce::jmin (400.0f, w));
                return pictureSpace (block.icon) + 10.0f + block.text.height + 10.0f + block.detail.height
                       + 4.0f;

            case BlockKind::list:
                return layoutList (block, x, y, w, context);

            case BlockKind::option:
            {
                block.title.layout (w - 26.0f);
                auto height = block.title.height;
                block.detail.layout (w - 26.0f);

                // The detail is laid out at every level but adds height only on a roomy page with
                // full explanations.
                if (! block.detail.isEmpty() && level == 0 && ! context.shortExplanations)
                    height += block.detail.height;

                return height;
            }

            case BlockKind::note:
                block.text.layout (w - 24.0f);
                return block.text.height + 18.0f;

            case BlockKind::labelLine:
                block.text.layout (w);
                return 18.0f;

            case BlockKind::spacer:
                return block.gap;

            case BlockKind::titledText:
                block.title.layout (w - 34.0f);
                block.detail.layout (w - 34.0f);

                // A single line without detail gets at least 24 in height. ownRegions repeats this
                // test to decide whether the title's links are centred vertically or start at the
                // top.
                if (block.detail.isEmpty() && block.title.lineCount() <= 1)
                    return juce::jmax (24.0f, block.title.height);

                return block.title.height + 4.0f + block.detail.height;

            case BlockKind::compareSwitch:
                return 48.0f;
        }

        // Reached only by a value outside the enum, since each named kind returns above.
        return 0.0f;
    }

    // Link areas are relative to their text, so the text must already be laid out and the origin
    // must be its top left corner on the panel.
    void addLinks (const PanelText& text, float originX, float originY, std::vector<HoverRegion>& hovers)
    {
        for (const auto& link : text.linkAreas())
            hovers.push_back ({ originX + link.area.getX(),
                                originY + link.area.getY(),
                                link.area.getWidth(),
                                link.area.getHeight(),
                                link.id });
    }

    void addButton (std::vector<ButtonRegion>& buttons,
                    juce::Rectangle<float> area,
                    const juce::String& id,
                    const juce::String& arg,
                    bool enabled)
    {
        buttons.push_back ({ area.getX(), area.getY(), area.getWidth(), area.getHeight(), id, arg, enabled });
    }

    // Works inward from the right edge with the widths layoutClipCard reserved, and places every
    // part around the row's vertical centre.
    void
    clipCardRegions (const Block& block, std::vector<ButtonRegion>& buttons, std::vector<HoverRegion>& hovers)
    {
        const auto c = block.y + block.layoutHeight / 2.0f;
        auto right = block.x + block.width;

        if (block.chip.isNotEmpty())
        {
            const auto width = chipWidth (block);
            addButton (buttons, { right - width, c - 16.0f, width, 32.0f }, block.chipAction, {}, true);
            right -= width;
        }

        if (block.closeAction.isNotEmpty())
            addButton (
                buttons, { right - 20.0f, c - 10.0f, 20.0f, 20.0f }, block.closeAction, block.closeArg, true);

        // The badge position takes no tag into account, so the hover area is added only for a card
        // without one.
        if (block.hoverId.isNotEmpty() && block.badge != 0 && block.tagTone == 0)
        {
            const auto width = badgeWidth (block);
            const auto badgeX = right - (block.closeAction.isNotEmpty() ? 28.0f : 0.0f) - width;
            hovers.push_back ({ badgeX, c - 11.0f, width, 22.0f, block.hoverId });
        }

        // The swatch takes the same 22 here as in layoutClipCard.
        const auto labelX = block.x + (block.hasSwatch ? 22.0f : 0.0f);
        const auto labelY = c - block.title.height / 2.0f;
        addLinks (block.title, labelX, labelY, hovers);

        // The id carries the wording itself after "text:", where other hover areas carry an
        // explanation id.
        if (block.titleShortened)
            hovers.push_back (
                { labelX, labelY, block.title.width, block.title.height, "text:" + block.fullTitle });

        if (! block.line2.isEmpty())
            addLinks (block.line2, labelX + block.title.width + 10.0f, c - block.line2.height / 2.0f, hovers);
    }

    // The area of the whole row is pushed first, and the link and badge areas that lie over it
    // follow. Keep that order, because the areas overlap.
    void
    tickRowRegions (const Block& block, std::vector<ButtonRegion>& buttons, std::vector<HoverRegion>& hovers)
    {
        const auto c = block.y + block.layoutHeight / 2.0f;
        const auto h = block.layoutHeight;

        // A locked row never offers its normal action, even when it has no whyNot to show instead.
        if (block.locked)
        {
            if (block.whyNot.isNotEmpty())
                addButton (buttons, block.box(), "whyNot", block.whyNot, true);
        }
        else if (block.action.isNotEmpty())
        {
            addButton (buttons, block.box(), block.action, block.arg, true);
        }

        // Each step left from here must match an amount in tickRowRightSpace, or the badge area
        // slides off its badge.
        auto right = block.x + block.width;

        if (block.link.isNotEmpty())
        {
            const auto width = linkWidth (block.link);
            addButton (buttons, { right - width, block.y, width, h }, block.linkAction, block.linkArg, true);
            right -= width + 12.0f;
        }
        else if (block.linkSpace.isNotEmpty())
        {
            right -= linkWidth (block.linkSpace) + 12.0f;
        }

        if (! block.line3.isEmpty())
            right -= drawkit::timeWidth (block.line3) + 12.0f;

        float badgeX = 0.0f, width = 0.0f;

        // The wave stands in for the badge, so the badge's click or hover area covers its 84
        // pixels.
        if (block.hasWave && block.waveAsBadge)
        {
            width = 84.0f;
            badgeX = right - 84.0f;
        }
        else
        {
            if (block.hasWave)
                right -= 96.0f;

            width = badgeWidth (block);
            badgeX = right - width;
        }

        // An action takes precedence: a badge that can be clicked gets no hover area.
        if (block.badge != 0)
        {
            if (block.badgeAction.isNotEmpty())
                addButton (
                    buttons, { badgeX, c - 11.0f, width, 22.0f }, block.badgeAction, block.badgeArg, true);
            else if (block.hoverId.isNotEmpty())
                hovers.push_back ({ badgeX, c - 11.0f, width, 22.0f, block.hoverId });
        }

        // An explicit tooltip replaces the full title, even when the title is shortened.
        const auto tip = block.tooltip.isNotEmpty() ? block.tooltip
                         : block.titleShortened     ? block.fullTitle
                                                    : juce::String();

        // 30 is the tick box of 18 plus its gap of 12 in layoutTickRow.
        if (tip.isNotEmpty())
            hovers.push_back ({ block.x + 30.0f + (block.hasSwatch ? 24.0f : 0.0f),
                                c - block.title.height / 2.0f,
                                block.title.width,
                                block.title.height,
                                "text:" + tip });
    }

    // Adds the areas of one Block without its children. Kinds not listed have none of their own.
    void ownRegions (const Block& block, std::vector<ButtonRegion>& buttons, std::vector<HoverRegion>& hovers)
    {
        const auto x = block.x, y = block.y, w = block.width, h = block.layoutHeight;
        const auto c = y + h / 2.0f;

        switch (block.kind)
        {
            case BlockKind::doneNote:
                addLinks (block.text, x + 48.0f, c - block.text.height / 2.0f, hovers);
                break;

            case BlockKind::text:
                // A narrowed text is centred by its balanced width: with w = 400 and a balanced
                // width of 300 its links start 50 to the right of x.
                addLinks (block.text,
                          block.maxWidth > 0.0f ? x + w / 2.0f - block.balancedWidth / 2.0f : x,
                          y,
                          hovers);
                break;

            case BlockKind::clipCard:
                clipCardRegions (block, buttons, hovers);
                break;

            case BlockKind::button:
                addButton (buttons, block.box(), block.action, block.arg, block.enabled);
                break;

            case BlockKind::tickRow:
                tickRowRegions (block, buttons, hovers);
                break;

            case BlockKind::menuRow:
            {
                const auto width = selectBoxWidth (block);
                const juce::Rectangle<float> area (x + w - width, y, width, 34.0f);
                addButton (buttons, area, block.action, block.arg, block.enabled);

                if (block.hoverId.isNotEmpty())
                    hovers.push_back (
                        { area.getX(), area.getY(), area.getWidth(), area.getHeight(), block.hoverId });
                break;
            }

            case BlockKind::menu:
            {
                auto top = y + 4.0f;

                // Copied because menuItemHeight lays out the item's rich text and so needs one it
                // can change, while the Block is const here.
                for (auto item : block.items)
                {
                    if (item.separatorBefore)
                        top += 9.0f;

                    const auto height = menuItemHeight (item, w);

                    // Headings and items without an action get no area, but their height still
                    // moves the next item down.
                    if (! item.heading && item.action.isNotEmpty())
                        addButton (buttons, { x + 4.0f, top, w - 8.0f, height }, item.action, item.arg, true);

                    top += height;
                }
                break;
            }

            case BlockKind::doneHeader:
                addLinks (block.detail,
                          x + w / 2.0f - block.balancedWidth / 2.0f,
                          y + 10.0f + pictureSpace (block.icon) + block.text.height + 10.0f,
                          hovers);
                break;

            case BlockKind::option:
                if (block.action.isNotEmpty())
                    addButton (buttons, block.box(), block.action, block.arg, true);
                break;

            case BlockKind::note:
                addLinks (block.text, x + 12.0f, y + 9.0f, hovers);
                break;

            case BlockKind::labelLine:
                if (block.link.isNotEmpty())
                {
                    const auto width = std::ceil (linkWidth (block.link));
                    addButton (
                        buttons, { x + w - width, y, width, h }, block.linkAction, block.linkArg, true);
                }
                break;

            case BlockKind::titledText:
            {
                const auto singleLine = block.detail.isEmpty() && block.title.lineCount() <= 1;
                addLinks (block.title, x + 34.0f, singleLine ? c - block.title.height / 2.0f : y, hovers);
                break;
            }

            case BlockKind::compareSwitch:
            {
                // Margins of 4 at both ends and 4 between the halves: with w = 212 each half is
                // 100, at x + 4 and x + 108. The argument tells the first half ("0") from the
                // second ("1").
                const auto half = (w - 12.0f) / 2.0f;
                addButton (buttons, { x + 4.0f, y + 4.0f, half, 40.0f }, block.action, "0", true);
                addButton (buttons, { x + 8.0f + half, y + 4.0f, half, 40.0f }, block.action, "1", true);
                break;
            }

            default:
                break;
        }
    }
} // namespace

bool isVisible (const Block& block, const LayoutContext& context)
{
    return isBlockShown (block, context.densityLevel, context.shortExplanations);
}

float layout (Block& block, float x, float y, float w, const LayoutContext& context)
{
    // A hidden Block keeps a position but no size. Its descendants are not visited and may hold
    // old results, which is why regions stops at hidden Blocks too.
    if (! isVisible (block, context))
    {
        block.x = x;
        block.y = y;
        block.width = block.layoutHeight = 0.0f;
        return 0.0f;
    }

    // Written before layoutKind because a button replaces x and width with its own; setting them
    // afterwards would undo that.
    block.x = x;
    block.y = y;
    block.width = w;
    const auto height = layoutKind (block, x, y, w, context);
    block.layoutHeight = height;
    return height;
}

void regions (const Block& block,
              std::vector<ButtonRegion>& buttons,
              std::vector<HoverRegion>& hovers,
              const LayoutContext& context)
{
    if (! isVisible (block, context))
        return;

    // A parent's areas come before those of its children in both lists.
    ownRegions (block, buttons, hovers);

    if (block.kind == BlockKind::pair && block.children.size() < 2)
        return;

    for (const auto& child : block.children)
        regions (*child, buttons, hovers, context);
}

// Counts enabled buttons of the two primary styles. A hidden Block hides its whole subtree from
// the count. Only visibility is consulted, so this also works before layout.
int countPrimaryButtons (const Block& block, const LayoutContext& context)
{
    if (! isVisible (block, context))
        return 0;

    int count = block.kind == BlockKind::button && block.enabled
                        && (block.style == (int) ButtonStyle::primary
                            || block.style == (int) ButtonStyle::primaryCompact)
                    ? 1
                    : 0;

    for (const auto& child : block.children)
        count += countPrimaryButtons (*child, context);

    return count;
}

// Avoids a single word alone on the last line by narrowing the text without adding a line. The
// text is left laid out at the returned width, which callers rely on when they read its height or
// centre it.
float balancedWidth (PanelText& text, float width)
{
    text.layout (width);

    if (text.lineCount() <= 1 || wordsOnLastLine (text) >= 2)
        return width;

    const auto height = text.height;

    // Tries steps of 4 down to just above half: for 300 that is 296, 292 and so on, staying above
    // 150.
    for (auto tried = width - 4.0f; tried > width / 2.0f; tried -= 4.0f)
    {
        text.layout (tried);

        // One more line would make the text taller, and narrower widths would not take it back.
        if (text.height > height)
            break;

        if (wordsOnLastLine (text) > 1)
            return tried;
    }

    // The last try left the text at a narrower width, so the full width has to be laid out again.
    text.layout (width);
    return width;
}

float badgeWidth (const Block& block)
{
    return std::ceil (drawkit::textWidth (block.badgeText.plainText(), 12.0f, 0)) + 16.0f;
}

float chipWidth (const Block& block) { return std::ceil (drawkit::textWidth (block.chip, 13.0f, 1)) + 26.0f; }

float tagWidth (const Block& block) { return laidOutWidth (block.tagText) + 14.0f + tagLeadGap; }

// Parses the markup before measuring, so the width is that of the laid out text and not of the raw
// string.
float linkWidth (const juce::String& markup)
{
    TextStyle style;
    style.size = 13.5f;
    style.lineHeight = 18.0f;
    return laidOutWidth (panelMarkupParse (style, markup));
}

// Needs block.width from layout. In a row 200 wide the cap is 140, so a value 120 wide gets 140
// and not 166.
float selectBoxWidth (const Block& block)
{
    return juce::jmin (drawkit::textWidth (block.menuValue, 13.5f, 1) + 46.0f, 0.7f * block.width);
}

// A heading outranks rich text, and rich text outranks a note. For rich text the call also lays it
// out inside the item, so the item changes and its height follows the line count.
float menuItemHeight (MenuItem& item, float w)
{
    if (item.heading)
        return 26.0f;

    if (! item.richText.isEmpty())
        return item.richText.layout (w - 28.0f).height + 16.0f;

    return item.note.isNotEmpty() ? 48.0f : 38.0f;
}

// Only the primary style shrinks at level 3. An unknown style number gets the height of a
// secondary button.
float buttonHeight (int style, int level)
{
    switch (style)
    {
        case (int) ButtonStyle::primary:
            return level >= 3 ? 44.0f : 52.0f;
        case (int) ButtonStyle::secondary:
            return 44.0f;
        case (int) ButtonStyle::small:
            return 32.0f;
        case (int) ButtonStyle::textOnly:
            return 18.0f;
        case (int) ButtonStyle::primaryCompact:
            return 46.0f;
        default:
            return 44.0f;
    }
}

float pictureSpace (int icon) { return icon == 1 ? 66.0f : icon == 2 ? 58.0f : 0.0f; }
} // namespace orvantide::panel::blocklayout
