#pragma once

#include "ui/widgets/AbletonButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace orvantide::ui
{
/** Lays out a section's title, optional description and buttons at the top of `area` (the
    buttons beside the title when there is room, else below), moves the area's top below them
    and returns that y. Places only when `apply`. */
int layoutSectionHeading (juce::Rectangle<int>& area,
                          juce::Label& title,
                          juce::Label* description,
                          const std::vector<AbletonButton*>& actions,
                          bool apply);

/** Re-colours the text roles below `component` and repaints it. */
void restyleTree (juce::Component& component);
} // namespace orvantide::ui
