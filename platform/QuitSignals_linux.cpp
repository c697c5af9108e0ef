/*
 * Carries SIGINT and SIGTERM from the signal handler to the message thread through a pipe. The
 * handler writes a byte, the message loop sees the read end become ready, empties it and calls the
 * stored function. The pipe's two ends and the function are shared state, and an open read end
 * marks the handler as installed.
 */
#include "platform/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orvantide::platform
{
namespace
{
    int pipeRead = -1;
    // Read inside the signal handler, hence the type that the language allows there; -1 means that
    // there is no pipe to write to.
    volatile sig_atomic_t pipeWrite = -1;
    std::function<void()> onQuit;

    void quitSignalHandler (int)
    {
        // write may change errno, and the interrupted code may be about to read its own value.
        const int savedErrno = errno;
        const char byte = 1;
        if (pipeWrite >= 0) [[maybe_unused]]
            const auto written = ::write (pipeWrite, &byte, 1);
        errno = savedErrno;
    }

    void setHandler (void (*handler) (int))
    {
        struct sigaction action
        {
        };
        action.sa_handler = handler;
        sigemptyset (&action.sa_mask);
        // System calls interrupted by these signals are restarted where possible instead of
        // failing with EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction (SIGINT, &action, nullptr);
        ::sigaction (SIGTERM, &action, nullptr);
    }
} // namespace

bool installQuitRequestHandler (std::function<void()> onQuitRequested)
{
    onQuit = std::move (onQuitRequested);
    // The pipe and handlers are already in place, so replacing the function was enough.
    if (pipeRead >= 0)
        return true;

    int fds[2] = { -1, -1 };
    // Non-blocking ends keep the signal handler from hanging on a full pipe and let the read loop
    // below stop once the pipe is empty.
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    pipeRead = fds[0];
    pipeWrite = fds[1];

    juce::LinuxEventLoop::registerFdCallback (pipeRead,
                                              [] (int fd)
                                              {
                                                  char bytes[64];
                                                  // Signals that arrived close together are drained at
                                                  // once and lead to one call.
                                                  while (::read (fd, bytes, sizeof (bytes)) > 0)
                                                  {
                                                  }

                                                  if (onQuit)
                                                  {
                                                      // The copy stays alive even if the call removes or
                                                      // replaces the handler and so changes onQuit.
                                                      auto call = onQuit;
                                                      call();
                                                  }
                                              });

    // Replaces the framework's own SIGINT handler, which would quit without asking.
    setHandler (quitSignalHandler);
    return true;
}

void removeQuitRequestHandler()
{
    if (pipeRead < 0)
        return;

    // The signals are detached first, so that no new one reaches the handler while the pipe is
    // taken down.
    setHandler (SIG_DFL);
    juce::LinuxEventLoop::unregisterFdCallback (pipeRead);

    const int writeEnd = pipeWrite;
    // Cleared before the close, so the handler cannot write to a closed descriptor number.
    pipeWrite = -1;
    ::close (writeEnd);
    ::close (pipeRead);
    pipeRead = -1;
    onQuit = nullptr;
}
} // namespace orvantide::platform
