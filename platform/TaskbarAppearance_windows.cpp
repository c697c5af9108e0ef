/*
 * Answers the tray icon's questions from the Windows registry and the system metrics, with a
 * forced theme answer taken first.
 */
#include "platform/TaskbarAppearance.h"

#include <algorithm>

#include <windows.h>

namespace orvantide::platform
{
namespace detail
{
    std::optional<bool>& taskbarAppearanceOverride();
}

bool taskbarUsesLightTheme()
{
    if (const auto forced = detail::taskbarAppearanceOverride())
        return *forced;

    DWORD value = 0;
    DWORD size = sizeof (value);
    // Only a DWORD is accepted; a missing value or another type returns an error, which the last
    // line turns into dark.
    const auto status = ::RegGetValueW (HKEY_CURRENT_USER,
                                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"SystemUsesLightTheme",
                                        RRF_RT_REG_DWORD,
                                        nullptr,
                                        &value,
                                        &size);

    return status == ERROR_SUCCESS && value != 0;
}

int smallIconSize()
{
    using MetricsForDpi = int (WINAPI*) (int, UINT);
    using DpiForSystem = UINT (WINAPI*)();

    // The fallback, kept when the DPI functions are not found.
    int size = ::GetSystemMetrics (SM_CXSMICON);

    // Looked up at run time, because a direct import would keep the program from loading on a
    // Windows whose user32 lacks these functions.
    if (auto* user = ::GetModuleHandleW (L"user32.dll"))
    {
        const auto metrics = reinterpret_cast<MetricsForDpi> (
            reinterpret_cast<void*> (::GetProcAddress (user, "GetSystemMetricsForDpi")));
        const auto dpi = reinterpret_cast<DpiForSystem> (
            reinterpret_cast<void*> (::GetProcAddress (user, "GetDpiForSystem")));

        // Both are needed, as the metric is asked for the system's DPI: 96 normally gives 16, and
        // 144 gives 24.
        if (metrics != nullptr && dpi != nullptr)
            size = metrics (SM_CXSMICON, dpi());
    }

    return std::max (16, size);
}
} // namespace orvantide::platform
