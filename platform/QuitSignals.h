#pragma once

#include <functional>

/** The system's quit request (the application's systemRequestedQuit) as the platform delivers it.
    Linux: SIGINT and SIGTERM. A Windows implementation goes beside QuitSignals_linux.cpp. */
namespace orvantide::platform
{
/** From now on a quit request of the system calls the function on the message thread.
    The signal handler itself only writes one byte to a pipe; the work runs later in the
    message loop. A second call replaces the function. [message thread] */
bool installQuitRequestHandler (std::function<void()> onQuitRequested);

/** Gives the signals back to their default action and forgets the function. [message thread] */
void removeQuitRequestHandler();
} // namespace orvantide::platform
