#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvtest
{
/** The top-level window of type Window that the program has put on the desktop and that
    matches, or nullptr: what the user would find on screen, looked up without asking the part
    that made it. The newest such window is found first. [message thread] */
template <typename Window, typename Matches>
Window* windowOnDesktop (Matches&& matches)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<Window*> (desktop.getComponent (i));
            window != nullptr && matches (*window))
            return window;

    return nullptr;
}
} // namespace orvtest
