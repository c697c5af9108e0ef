#pragma once

#include "panel/Block.h"
#include "panel/BlockLayout.h"
#include "panel/PanelDrawKit.h"
#include "panel/PanelPeaks.h"
#include "panel/PanelTheme.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace orvantide::panel
{
/** What one paint of a panel hands to every Block it paints. */
struct PaintContext
{
    PanelTheme theme;
    /** The enabled region under the pointer, and the one it went down on. */
    std::optional<ButtonRegion> hovered;
    std::optional<ButtonRegion> pressed;
    /** Seconds on the high-resolution clock. */
    double now = 0.0;
    double sincePageChange = 0.0;
    bool reduceMotion = false;
    PanelPeaks* peaks = nullptr;
    /** The button whose action waits for Live. */
    std::optional<ButtonRegion> busy;
    /** Explanation links get their dotted underline (explanations are not short). */
    bool dottedLinks = true;
    drawkit::LetterHeights* letterHeights = nullptr;
};

/** True when the region exists, carries the id and argument, and overlaps the Block's box,
    both with positive size. */
bool regionMatches (const std::optional<ButtonRegion>& region,
                    const Block& block,
                    const juce::String& id,
                    const juce::String& arg);

/** Paints Blocks as their kinds say, children included where the kind has them; a Block of
    an unknown kind paints nothing. [message thread] */
namespace blockpainter
{
    void paint (const Block& block, juce::Graphics& g, const PaintContext& context);

    /** Every child with a positive width and height. */
    void paintChildren (const Block& block, juce::Graphics& g, const PaintContext& context);

    /** The badge of a row in its rectangle. */
    void paintBadge (const Block& block,
                     juce::Graphics& g,
                     juce::Rectangle<float> area,
                     const PaintContext& context);
} // namespace blockpainter
} // namespace orvantide::panel
