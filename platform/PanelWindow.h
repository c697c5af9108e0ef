#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
class Component;
}

/** The native window of one floating panel: borderless, above other windows, never taking the
    keyboard focus from Live, placed in logical (scaled) coordinates. It is also the program's eye
    on the desktop: which application is in front, the displays, and the display that shows Live.
    Windows: PanelWindow_windows.cpp (a top-most, no-activate tool window of its own class).
    Linux: PanelWindow_linux.cpp (a JUCE top-level window kept above the others whose clicks never
    move the focus; the front application from the X11 active or focused window).
    Everything here runs on the message thread. */
namespace orvantide::platform
{
/** A rectangle or a point in logical coordinates. */
struct LogicalRect
{
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

struct LogicalPoint
{
    double x = 0.0, y = 0.0;
};

/** One display: a name that stays the same while the displays do, and its work area (the
    part the task bar leaves free). */
struct DisplayArea
{
    std::string name;
    LogicalRect bounds;
};

enum class MouseKind : int
{
    move = 0,
    down = 1,
    drag = 2,
    up = 3
};

/** What the system told the window; any of them may be empty. */
struct PanelWindowCallbacks
{
    std::function<void (MouseKind kind, double x, double y)> onMouse;
    /** What is in front changed: its application id (empty where the system has none), its
        process name, and whether it is this program. */
    std::function<void (const std::string& appId, const std::string& processName, bool ownProcess)>
        onForeground;
    std::function<void()> onMoved;
    std::function<void()> onDisplaysChanged;
    std::function<void()> onCloseRequested;
};

/** A snapshot of a window's activation and visibility, for diagnosis. */
struct PanelWindowState
{
    bool visible = false;
    bool focused = false;
    bool foreground = false;
    bool noActivate = false;
    bool topMost = false;
    bool toolWindow = false;
    std::string appId;
    std::string processName;
    LogicalRect bounds;
};

/** What is in front now. */
struct ForegroundApp
{
    std::string appId;
    std::string processName;
    bool ownProcess = false;
};

class PanelWindow
{
public:
    virtual ~PanelWindow() = default;

    /** The native window (HWND; on Linux the X11 window id). */
    virtual void* nativeHandle() = 0;
    /** UTF-8. */
    virtual void setTitle (const std::string& title) = 0;
    /** Moves and sizes without changing the stacking order or activating. */
    virtual void setBounds (const LogicalRect& bounds) = 0;
    virtual LogicalRect getBounds() = 0;
    virtual LogicalPoint getCursorPosition() = 0;
    /** The height the native window adds around the content: 0, there is no frame. */
    virtual double extraHeight() = 0;
    /** Shows without activating, and puts the window at the top of the top-most windows
        again without moving it. */
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual bool isVisible() = 0;
    virtual std::vector<DisplayArea> listDisplays() = 0;
    /** The name of the display that shows Live's largest visible window; empty when none. */
    virtual std::string displayUnderLive() = 0;
    virtual void foregroundApp (std::string& appId, std::string& processName, bool& ownProcess) = 0;
    virtual PanelWindowState describeState() = 0;
    /** A synthesised click on the content at a logical point. */
    virtual void clickAt (float x, float y) = 0;
};

/** A new panel window of the given size in logical pixels (hidden), or null when the system
    refuses to make one. */
std::unique_ptr<PanelWindow> createPanelWindow (int width, int height, PanelWindowCallbacks callbacks);

/** Places a JUCE component as the panel's content, filling the window. */
void attachPanelContent (PanelWindow& window, juce::Component& content);

/** The system asks windows not to animate. */
bool systemReducesMotion();

/** Whether an application is Live: its id starts with "com.ableton.live", or its process name
    is "Live", starts with "Live " or starts with "Ableton Live". */
bool isLiveApp (const std::string& appId, const std::string& processName);

/** The file name after the last "/" or "\\". */
std::string processNameFromPath (const std::string& path);
} // namespace orvantide::platform
