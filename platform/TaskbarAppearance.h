#pragma once

#include <optional>

/** What the tray icon needs to know of the system's taskbar. Linux: TaskbarAppearance_linux.cpp;
    Windows: TaskbarAppearance_windows.cpp. [message thread] */
namespace orvantide::platform
{
/** True when the taskbar is light (the icon is then drawn dark): the user's
    "SystemUsesLightTheme" value on Windows (dark when it cannot be read), JUCE's dark-mode
    query on Linux. A test override set with overrideTaskbarAppearance comes first. */
bool taskbarUsesLightTheme();

/** Makes taskbarUsesLightTheme answer the given value (light = true) until it is cleared
    with an empty value. For tests. */
void overrideTaskbarAppearance (std::optional<bool> light);

/** The width in pixels of a small icon in the notification area, at least 16: the system's
    small-icon metric for its DPI on Windows; 16 times the primary display's scale on Linux. */
int smallIconSize();
} // namespace orvantide::platform
