#pragma once

#include "panel/Block.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace orvantide::panel
{
/** What a page builder returns: the Block tree and the page's header and summary fields.
    The first-wins fields (stepName, summary, the default action) are set only by the first
    builder call that sets them. */
struct PanelPage
{
    /** The page's Block tree, a stack. */
    std::unique_ptr<Block> root = std::make_unique<Block> (BlockKind::stack);
    /** An open menu drawn above the page; none when no menu is open. */
    std::unique_ptr<Block> overlay;
    /** The product word of the header ("TELVA", "KIVO"). */
    juce::String product;
    /** "Live connected" or "Not connected". */
    juce::String status;
    bool connected = false;
    /** Something needs the user: a compact panel opens in full. */
    bool needsYou = false;
    juce::String stepName;
    juce::String summary;
    /** The first enabled primary button's label, action and argument. */
    juce::String defaultLabel;
    juce::String defaultAction;
    juce::String defaultArg;
    /** A busy line is on the page. */
    bool busy = false;
};
} // namespace orvantide::panel
