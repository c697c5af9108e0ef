#pragma once

#include <cstdint>

/** What the program's focus hand-over needs of the system beyond JUCE.
    Linux: WindowFocus_linux.cpp; Windows: WindowFocus_windows.cpp. */
namespace orvantide::platform
{
/** Lets whichever process runs next take the foreground (a second launch hands the focus to
    the running instance this way on Windows). Nothing to do on Linux. [message thread] */
void allowAnyProcessToTakeForeground();

/** The window calls that bring one window to the front against the system's foreground lock,
    in portable types (a window is its native handle, a thread its id). Windows: user32 in
    WindowFocus_windows.cpp. X11 has no such lock, so Linux has none: the JUCE layer raises the
    program's own windows there. Tests record the calls with a fake. [message thread] */
class IForegroundCalls
{
public:
    virtual ~IForegroundCalls() = default;

    virtual bool isWindow (std::uintptr_t window) = 0;
    virtual bool isMinimised (std::uintptr_t window) = 0;
    virtual void restore (std::uintptr_t window) = 0;
    /** True when the system accepted the window as the foreground window. */
    virtual bool setForeground (std::uintptr_t window) = 0;
    /** 0 when no window is in the foreground. */
    virtual std::uintptr_t foregroundWindow() = 0;
    /** The thread that made the window; 0 when it cannot be told. */
    virtual std::uint32_t windowThread (std::uintptr_t window) = 0;
    virtual std::uint32_t currentThread() = 0;
    /** Joins (or parts) the input of one thread with another's; true when the system did. */
    virtual bool attachThreadInput (std::uint32_t thread, std::uint32_t toThread, bool attach) = 0;
    virtual void bringToTop (std::uintptr_t window) = 0;
    virtual void setActive (std::uintptr_t window) = 0;
};

/** Brings a window to the front: a handle that is no longer a window is left alone; a
    minimised one is restored; when making it the foreground window does not take, and
    another thread owns the foreground window, this thread's input is joined to that thread's
    while the window is brought to the top and made the foreground and the active window, and
    parted again; otherwise it is brought to the top and made foreground and active as it is.
    [message thread] */
void forceToForeground (std::uintptr_t window, IForegroundCalls& calls);

/** The system's calls: user32 on Windows; null on Linux. */
IForegroundCalls* systemForegroundCalls();
} // namespace orvantide::platform
