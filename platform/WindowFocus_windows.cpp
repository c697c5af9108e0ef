/*
 * Passes the portable window calls on to user32, turning integers into handles and BOOL results
 * into bool. One stateless object serves the whole process, and forceToForeground decides the
 * order in which its calls are made.
 */
#include "platform/WindowFocus.h"

#include <windows.h>

namespace orvantide::platform
{
namespace
{
    HWND handleOf (std::uintptr_t window) { return reinterpret_cast<HWND> (window); }

    class User32ForegroundCalls final : public IForegroundCalls
    {
    public:
        bool isWindow (std::uintptr_t window) override { return ::IsWindow (handleOf (window)) != FALSE; }
        bool isMinimised (std::uintptr_t window) override { return ::IsIconic (handleOf (window)) != FALSE; }
        void restore (std::uintptr_t window) override { ::ShowWindow (handleOf (window), SW_RESTORE); }

        // Windows may refuse this while another process holds the foreground, which is what sends
        // forceToForeground on to joining the thread inputs.
        bool setForeground (std::uintptr_t window) override
        {
            return ::SetForegroundWindow (handleOf (window)) != FALSE;
        }

        std::uintptr_t foregroundWindow() override
        {
            return reinterpret_cast<std::uintptr_t> (::GetForegroundWindow());
        }

        std::uint32_t windowThread (std::uintptr_t window) override
        {
            // Only the thread is wanted, so no place for the process id is given.
            return (std::uint32_t)::GetWindowThreadProcessId (handleOf (window), nullptr);
        }

        std::uint32_t currentThread() override { return (std::uint32_t)::GetCurrentThreadId(); }

        bool attachThreadInput (std::uint32_t thread, std::uint32_t toThread, bool attach) override
        {
            return ::AttachThreadInput ((DWORD) thread, (DWORD) toThread, attach ? TRUE : FALSE) != FALSE;
        }

        void bringToTop (std::uintptr_t window) override { ::BringWindowToTop (handleOf (window)); }
        // Reaches only a window attached to the calling thread's input, so it has to be called
        // before the inputs are parted.
        void setActive (std::uintptr_t window) override { ::SetActiveWindow (handleOf (window)); }
    };
} // namespace

// Takes effect only while this process may itself set the foreground window.
void allowAnyProcessToTakeForeground() { ::AllowSetForegroundWindow (ASFW_ANY); }

IForegroundCalls* systemForegroundCalls()
{
    // Lives until the program ends, so callers share the pointer and must not delete it.
    static User32ForegroundCalls calls;
    return &calls;
}
} // namespace orvantide::platform
