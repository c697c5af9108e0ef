#pragma once

#include "panel/PanelPage.h"

#include <juce_core/juce_core.h>

namespace orvantide::panel
{
/** A page as JSON, for tests and for the page-dump tool: the header fields, the default
    action and the Block tree with each Block's kind, plain texts, labels, actions,
    arguments and flags. Fields at their defaults are left out. */
juce::var pageToJson (const PanelPage& page);
juce::var blockToJson (const Block& block);
} // namespace orvantide::panel
