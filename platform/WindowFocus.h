#pragma once

/** What the program's focus hand-over needs of the system beyond JUCE.
    Linux: WindowFocus_linux.cpp; Windows: WindowFocus_windows.cpp. */
namespace orvantide::platform
{
/** Lets whichever process runs next take the foreground (a second launch hands the focus to
    the running instance this way on Windows). Nothing to do on Linux. [message thread] */
void allowAnyProcessToTakeForeground();
} // namespace orvantide::platform
