#include "platform/WindowFocus.h"

namespace orvantide::platform
{
void forceToForeground (std::uintptr_t window, IForegroundCalls& calls)
{
    if (window == 0 || ! calls.isWindow (window))
        return;

    if (calls.isMinimised (window))
        calls.restore (window);

    if (calls.setForeground (window) && calls.foregroundWindow() == window)
        return;

    const auto front = calls.foregroundWindow();
    const auto frontThread = front != 0 ? calls.windowThread (front) : 0u;
    const auto thisThread = calls.currentThread();

    // The foreground lock lets only the thread that owns the foreground window hand it on: with
    // its input joined to ours, our window may take it.
    const auto joined = frontThread != 0 && frontThread != thisThread
                        && calls.attachThreadInput (thisThread, frontThread, true);

    calls.bringToTop (window);
    calls.setForeground (window);
    calls.setActive (window);

    if (joined)
        calls.attachThreadInput (thisThread, frontThread, false);
}
} // namespace orvantide::platform
