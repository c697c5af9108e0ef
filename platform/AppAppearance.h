#pragma once

#include <optional>

/** Which appearance the system asks of application windows. Linux: AppAppearance_linux.cpp;
    Windows: AppAppearance_windows.cpp. Changes are announced by JUCE's dark-mode listeners.
    [message thread] */
namespace orvantide::platform
{
/** True when applications are to draw dark: the user's "AppsUseLightTheme" value is 0 on
    Windows (light when it cannot be read), JUCE's dark-mode query on Linux. A test override
    set with overrideAppAppearance comes first. */
bool appsUseDarkTheme();

/** Makes appsUseDarkTheme answer the given value (dark = true) until it is cleared with an
    empty value. For tests and the widget gallery. */
void overrideAppAppearance (std::optional<bool> dark);
} // namespace orvantide::platform
