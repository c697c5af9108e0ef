#pragma once

#include "panel/PageBuilder.h"
#include "panel/PageInput.h"
#include "panel/PanelPage.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace orvantide::panel
{
/** Appends a product's body to the page's root stack. */
using PageBody = std::function<void (PageBuilder& builder, Block& root)>;

/** The frame every panel page has: the product word, the connection status ("Not connected"
    unless the input is connected), a root stack of gap 16 filled by the body, and a closing
    button stack (gap 10) set apart from the content above. [message thread] */
PanelPage buildPanelPage (const PageInput& input,
                          const juce::String& product,
                          const juce::String& connectedStatus,
                          const juce::String& toast,
                          const PageBody& body);
} // namespace orvantide::panel
