/*
 * Tells whether a window is shown stretched by comparing two facts: the window's own DPI awareness
 * and the real DPI of its monitor. The functions for both are looked up on the first call and kept
 * for the process. The monitor's DPI has to be asked under a changed thread setting, which is put
 * back before the answer is given.
 */
#include "platform/WindowScaling.h"

#include <cstdint>

#include <windows.h>

namespace orvantide::platform
{
namespace
{
    // The DPI functions of Windows 10 1607 and later, taken by address so that the module
    // still loads on a system without them.
    using GetWindowContextFn = void*(WINAPI*) (HWND);
    using GetAwarenessFn = int (WINAPI*) (void*);
    using SetThreadContextFn = void*(WINAPI*) (void*);
    using MonitorFromWindowFn = HMONITOR (WINAPI*) (HWND, DWORD);
    using GetDpiForMonitorFn = HRESULT (WINAPI*) (HMONITOR, int, UINT*, UINT*);

    // The values below are those of the Windows headers, written out because the functions are
    // declared here with plain integers and pointers.
    constexpr int unawareAwareness = 0;
    constexpr int effectiveDpi = 0;
    constexpr DWORD nearestMonitor = 2;
    // A marker value and not an address: it is only passed on and must not be dereferenced. The
    // cast from an integer is why it is const and not constexpr.
    void* const perMonitorAwareV2 = reinterpret_cast<void*> (static_cast<std::intptr_t> (-4));

    struct DpiFunctions
    {
        GetWindowContextFn windowContext = nullptr;
        GetAwarenessFn awareness = nullptr;
        SetThreadContextFn setThreadContext = nullptr;
        MonitorFromWindowFn monitorFromWindow = nullptr;
        GetDpiForMonitorFn dpiForMonitor = nullptr;

        // All or nothing: a system that has only some of the functions is treated as having none.
        bool complete() const noexcept
        {
            return windowContext != nullptr && awareness != nullptr && setThreadContext != nullptr
                   && monitorFromWindow != nullptr && dpiForMonitor != nullptr;
        }
    };

    template <typename Function>
    Function lookUp (HMODULE module, const char* name)
    {
        // A library that could not be loaded leaves its functions null, which complete() then
        // reports.
        if (module == nullptr)
            return nullptr;

        return reinterpret_cast<Function> (reinterpret_cast<void*> (::GetProcAddress (module, name)));
    }

    DpiFunctions findDpiFunctions()
    {
        // Both libraries only from the system folder, never from the host's own.
        const HMODULE user32 = ::LoadLibraryExW (L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        // Neither library is freed, because the addresses taken from them are kept until the
        // process ends.
        const HMODULE shcore = ::LoadLibraryExW (L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);

        DpiFunctions functions;
        functions.windowContext = lookUp<GetWindowContextFn> (user32, "GetWindowDpiAwarenessContext");
        functions.awareness = lookUp<GetAwarenessFn> (user32, "GetAwarenessFromDpiAwarenessContext");
        functions.setThreadContext = lookUp<SetThreadContextFn> (user32, "SetThreadDpiAwarenessContext");
        functions.monitorFromWindow = lookUp<MonitorFromWindowFn> (user32, "MonitorFromWindow");
        functions.dpiForMonitor = lookUp<GetDpiForMonitorFn> (shcore, "GetDpiForMonitor");
        return functions;
    }
} // namespace

bool isHostStretchingWindow (void* nativeWindow)
{
    // Filled by the first call only; C++ makes other threads wait until that is done.
    static const DpiFunctions functions = findDpiFunctions();

    if (nativeWindow == nullptr || ! functions.complete())
        return false;

    const auto window = static_cast<HWND> (nativeWindow);

    // A handle that is no window has no valid awareness, which differs from 0, so it ends here as
    // not stretched.
    if (functions.awareness (functions.windowContext (window)) != unawareAwareness)
        return false;

    // The unaware window is told 96 whatever the monitor says: ask as a per-monitor aware thread.
    void* const previous = functions.setThreadContext (perMonitorAwareV2);
    // Both start at the unscaled value, so a call that writes nothing cannot look like scaling.
    UINT dpiX = 96, dpiY = 96;
    const HRESULT result = functions.dpiForMonitor (
        functions.monitorFromWindow (window, nearestMonitor), effectiveDpi, &dpiX, &dpiY);

    // Null means the switch did not take place, so there is nothing to put back. Otherwise the
    // thread is the host's and must not keep the changed setting.
    if (previous != nullptr)
        functions.setThreadContext (previous);

    // A monitor at 150 % reports 144 and gives true; one at 100 % reports 96 and gives false.
    return SUCCEEDED (result) && dpiX > 96;
}
} // namespace orvantide::platform
