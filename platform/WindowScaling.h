#pragma once

/** Whether the host scales a plug-in window up as a bitmap: Windows stretches the pixels of a
    window that is not aware of the monitor's DPI when that monitor is set above 100 %, which
    makes its text look blurry. Linux: WindowScaling_linux.cpp (no such scaling, always false);
    Windows: WindowScaling_windows.cpp. [message thread] */
namespace orvantide::platform
{
/** True when the window (a native window handle, HWND on Windows) is DPI unaware and its
    monitor's effective DPI is above 96; false for a DPI-aware window, a null handle, or when
    the system lacks one of the functions the answer needs (they are looked up once per
    process). */
bool isHostStretchingWindow (void* nativeWindow);
} // namespace orvantide::platform
