#pragma once

#include <cstdint>
#include <string>

namespace orvantide::app
{
/** Bringing the program's windows to the front, through JUCE. */

/** Brings the program's first showing top-level window to the front (restored when it was
    minimised). The tray icon's own window is not one of them. [message thread] */
void takeApplicationFocus();

/** Posts takeApplicationFocus to the message thread. [any thread] */
void takeApplicationFocusDeferred();

/** Brings one window, given by its native handle, to the front, restoring it when minimised.
    No handle: takeApplicationFocus. On Windows, also against the foreground lock (through the
    foreground window's thread when another thread owns it, platform::forceToForeground); a
    handle that is no longer a window: nothing. Elsewhere one of the program's own windows is
    raised through JUCE, and any other handle is left alone. [message thread] */
void forceForegroundWindow (void* nativeWindow);

/** The search record of findJuceChildWindowAtPoint: the point in screen coordinates, then the
    best window found so far and its area. */
struct ChildWindowSearch
{
    std::int32_t x = 0, y = 0;
    void* bestWindow = nullptr;
    std::int64_t bestArea = INT64_MAX;
};

/** What the enumeration knows of one child window. */
struct ChildWindowFacts
{
    void* window = nullptr;
    bool visible = false;
    std::string className; ///< as the system gives it (the first 63 characters are looked at)
    bool hasRectangle = false;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

/** One step of the search for the JUCE child window under a point: a visible window whose class
    name begins with "JUCE_" and whose rectangle holds the point (left and top inclusive, right
    and bottom exclusive) becomes the best one when its area is not larger than the best so far,
    so the smallest wins and, among equal areas, the last one enumerated. Always asks to go on
    (true). [message thread] */
bool findJuceChildWindowAtPoint (const ChildWindowFacts& window, ChildWindowSearch& search);
} // namespace orvantide::app
