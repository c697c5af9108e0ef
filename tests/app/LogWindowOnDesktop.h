#pragma once

#include "WindowOnDesktop.h"
#include "ui/DiagnosticsWindow.h"

namespace orvtest
{
/** The troubleshooting log window the program has put on the desktop, or nullptr: what the
    user would find on screen, looked up without asking the window that made it. */
inline orvantide::ui::DiagnosticsWindow* logWindowOnDesktop()
{
    return windowOnDesktop<orvantide::ui::DiagnosticsWindow> ([] (auto&) { return true; });
}
} // namespace orvtest
