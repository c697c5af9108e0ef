// The accessible search of VocAlign 7's editor, which the capture automation runs on its lookup
// worker thread; declared here so that it can be run with another UI Automation object.
#pragma once

#include "platform/UiAutomationClient_windows.h"

#include <juce_core/juce_core.h>

namespace orvantide::platform
{
/** What the search found: the JUCE child window under the lane's Capture button, the button's
    centre in that window's client coordinates (packed as a mouse-message position), and
    whether the Capture was invoked. */
struct AccessibleCaptureFound
{
    HWND child = nullptr;
    LPARAM point = 0;
    bool invoked = false;
};

/** Finds the lane's Capture button and track-role selector among the accessible elements of
    the editor window, checks them against the measured lane column, invokes the Capture and
    steps the selector to the lane's role with Right-arrow keys. False with the reason when any
    step fails; `found.invoked` tells whether the Capture was pressed before that. [a thread in
    a COM apartment, never the editor's own thread, which must keep answering] */
bool findAccessibleCaptureControls (uia::IUIAutomation& automation,
                                    HWND editor,
                                    int lane,
                                    AccessibleCaptureFound& found,
                                    juce::String& error);
} // namespace orvantide::platform
