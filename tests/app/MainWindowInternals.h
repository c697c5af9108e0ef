#pragma once

#include "app/MainWindow.h"

namespace orvtest
{
/** The parts of a whole window that a test of the window's own wiring looks at or sets up,
    where nothing the program shows or sends would tell. A test of one part builds that part
    instead; this is for the tests whose subject is the whole program. */
struct MainWindowInternals
{
    using Window = orvantide::app::MainWindow;

    static auto& alignerEditor (Window& w) { return w.alignerEditor; }
};
} // namespace orvtest
