#include "platform/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

#include <windows.h>

namespace orvantide::platform
{
namespace
{
    /** The function lives on the message thread; the console's handler thread only posts. */
    std::function<void()> onQuit;
    std::atomic<bool> installed{ false };

    /** Called by the system on a thread of its own for Ctrl+C, Ctrl+Break and closing the
        console window. The session-end messages reach the application through the
        framework's window instead (WM_QUERYENDSESSION calls systemRequestedQuit). */
    BOOL WINAPI consoleControlHandler (DWORD event)
    {
        switch (event)
        {
            case CTRL_C_EVENT:
            case CTRL_BREAK_EVENT:
            case CTRL_CLOSE_EVENT:
                break;
            default:
                return FALSE;
        }

        if (! installed.load())
            return FALSE;

        // The system's handler thread must return at once; the installed flag drops a quit
        // that comes after the handler was removed.
        juce::MessageManager::callAsync (
            []
            {
                if (installed.load() && onQuit)
                {
                    auto call = onQuit;
                    call();
                }
            });
        return TRUE;
    }
} // namespace

bool installQuitRequestHandler (std::function<void()> onQuitRequested)
{
    onQuit = std::move (onQuitRequested);
    if (installed.load())
        return true;

    if (! ::SetConsoleCtrlHandler (consoleControlHandler, TRUE))
        return false;

    installed = true;
    return true;
}

void removeQuitRequestHandler()
{
    if (! installed.exchange (false))
        return;

    ::SetConsoleCtrlHandler (consoleControlHandler, FALSE);
    onQuit = nullptr;
}
} // namespace orvantide::platform
