#pragma once

#include "panel/Block.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvantide::panel
{
/** A clickable area of a panel, in content coordinates. */
struct ButtonRegion
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    juce::String id;
    juce::String arg;
    bool enabled = true;

    juce::Rectangle<float> area() const { return { x, y, width, height }; }
    bool contains (float px, float py) const
    {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

/** An area that shows a tooltip while the pointer rests on it. */
struct HoverRegion
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    juce::String id;

    juce::Rectangle<float> area() const { return { x, y, width, height }; }
};

/** The squeeze level a page is laid out at (0 roomy .. 3 most squeezed) and whether
    explanations are short. */
struct LayoutContext
{
    int densityLevel = 0;
    bool shortExplanations = false;
};

/** Measures and places Blocks: each kind's padding, height and the boxes of its children,
    and the regions that react to the pointer. [message thread] */
namespace blocklayout
{
    /** Lays the Block out at (x, y) in width w, writes its box, and returns its height. An
        invisible Block gets an empty box and height 0. */
    float layout (Block& block, float x, float y, float w, const LayoutContext& context);

    bool isVisible (const Block& block, const LayoutContext& context);

    /** Appends the Block's regions, then those of its children, skipping invisible Blocks. */
    void regions (const Block& block,
                  std::vector<ButtonRegion>& buttons,
                  std::vector<HoverRegion>& hovers,
                  const LayoutContext& context);

    /** Visible, enabled primary (and primary compact) buttons in the subtree. */
    int countPrimaryButtons (const Block& block, const LayoutContext& context);

    /** The width at which the text's last line does not stand alone as one word, trying
        4-unit steps down to half the width; the text is left laid out at the answer. */
    float balancedWidth (PanelText& text, float width);

    /** The width of a badge: its text at 12 regular, rounded up, + 16. */
    float badgeWidth (const Block& block);
    /** The width of a chip: its label at 13 medium, rounded up, + 26. */
    float chipWidth (const Block& block);
    /** The free space a clip card keeps left of its tag's dot, so that the dot never touches
        the text before it. */
    inline constexpr float tagLeadGap = 10.0f;
    /** The room a clip card's tag takes at its right end: its text on one line, the dot 14
        before it and the free space before the dot. */
    float tagWidth (const Block& block);
    /** The width of a right-hand link text at 13.5 regular. */
    float linkWidth (const juce::String& markup);
    /** The width of a drop-down box of a menu row, without its status text. */
    float selectBoxWidth (const Block& block);
    /** The height of one item of a menu Block laid out at width w. */
    float menuItemHeight (MenuItem& item, float w);
    /** The height of a button of a style at a squeeze level. */
    float buttonHeight (int style, int level);
    /** The vertical space a done header's picture takes. */
    float pictureSpace (int icon);
} // namespace blocklayout
} // namespace orvantide::panel
