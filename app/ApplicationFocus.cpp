/*
 * Raises windows either through their JUCE peers or, where the platform offers them, through the
 * system's own foreground calls. A request without a handle falls back to the first suitable
 * desktop window. The child-window search stands apart: it judges one window per call and keeps
 * its best hit in the caller's record.
 */
#include "app/ApplicationFocus.h"

#include "platform/WindowFocus.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvantide::app
{
namespace
{
    void bringToFront (juce::ComponentPeer& peer)
    {
        juce::Process::makeForegroundProcess();

        if (peer.isMinimised())
            peer.setMinimised (false);

        peer.getComponent().toFront (true);
    }

    bool isTrayIconWindow (juce::Component& window)
    {
        return dynamic_cast<juce::SystemTrayIconComponent*> (&window) != nullptr;
    }
} // namespace

void takeApplicationFocus()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || ! window->isShowing() || isTrayIconWindow (*window))
            continue;

        // A showing window can lack a native handle, and then the loop goes on to the next one.
        if (auto* peer = window->getPeer(); peer != nullptr && peer->getNativeHandle() != nullptr)
        {
            bringToFront (*peer);
            return;
        }
    }
}

void takeApplicationFocusDeferred()
{
    // Fire and forget, after the current message: it reaches only the desktop's windows as
    // they are then, so a late call needs no guard.
    juce::MessageManager::callAsync ([] { takeApplicationFocus(); });
}

void forceForegroundWindow (void* nativeWindow)
{
    if (nativeWindow == nullptr)
    {
        takeApplicationFocus();
        return;
    }

    // Where the system keeps a foreground lock (Windows), its own calls get past it.
    if (auto* calls = platform::systemForegroundCalls())
    {
        platform::forceToForeground (reinterpret_cast<std::uintptr_t> (nativeWindow), *calls);
        return;
    }

    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
    {
        if (auto* peer = juce::ComponentPeer::getPeer (i);
            peer != nullptr && peer->getNativeHandle() == nativeWindow)
        {
            bringToFront (*peer);
            return;
        }
    }
}

bool findJuceChildWindowAtPoint (const ChildWindowFacts& window, ChildWindowSearch& search)
{
    // rfind with position 0 can match only at the very start, so "MyJUCE_" does not pass.
    if (! window.visible || window.className.substr (0, 63).rfind ("JUCE_", 0) != 0 || ! window.hasRectangle)
        return true;

    // With half-open edges, a point at x = 100 between windows 0 to 100 and 100 to 200 belongs to
    // the right one only.
    const bool holdsPoint = search.x >= window.left && search.x < window.right && search.y >= window.top
                            && search.y < window.bottom;

    if (! holdsPoint)
        return true;

    // Multiplied in 64 bits: 50000 by 50000 is 2500000000, more than 32 signed bits hold.
    const auto area =
        (std::int64_t) (window.right - window.left) * (std::int64_t) (window.bottom - window.top);

    // bestArea starts at INT64_MAX, so the first hit is taken.
    if (search.bestArea >= area)
    {
        search.bestWindow = window.window;
        search.bestArea = area;
    }

    return true;
}
} // namespace orvantide::app
