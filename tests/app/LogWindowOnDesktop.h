#pragma once

#include "ui/DiagnosticsWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvtest
{
/** The troubleshooting log window the program has put on the desktop, or nullptr: what the
    user would find on screen, looked up without asking the window that made it. */
inline orvantide::ui::DiagnosticsWindow* logWindowOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* log = dynamic_cast<orvantide::ui::DiagnosticsWindow*> (desktop.getComponent (i)))
            return log;
    return nullptr;
}
} // namespace orvtest
