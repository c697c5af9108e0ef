/*
 * Answers the forced value if there is one, and otherwise reads the user's theme value from the
 * registry on each call.
 */
#include "platform/AppAppearance.h"

#include <windows.h>

namespace orvantide::platform
{
namespace detail
{
    std::optional<bool>& appAppearanceOverride();
}

bool appsUseDarkTheme()
{
    if (const auto forced = detail::appAppearanceOverride())
        return *forced;

    DWORD value = 1;
    DWORD size = sizeof (value);
    // The type flag makes the read fail for anything but a DWORD, which is what fits the buffer.
    const auto status = ::RegGetValueW (HKEY_CURRENT_USER,
                                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme",
                                        RRF_RT_REG_DWORD,
                                        nullptr,
                                        &value,
                                        &size);

    // Both tests are needed: a failed read must answer light.
    return status == ERROR_SUCCESS && value == 0;
}
} // namespace orvantide::platform
