// The restart waiter: waits up to 60 s for one process to end, then starts a program.
//
//   orvantide-restart-waiter <pid> <program path>
//
// Started detached by restartSelf (ProcessControl_linux.cpp) at the end of the main program's
// shutdown. The program path is one argument and is executed directly: no shell, no quoting.
// The program starts with no arguments and this waiter's environment.

#include "platform/RestartWaiter.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
/** A process that is gone or has ended (a zombie that nobody has collected yet counts). */
bool hasEnded (pid_t pid)
{
    if (::kill (pid, 0) != 0 && errno == ESRCH)
        return true;

    std::FILE* status = std::fopen (("/proc/" + std::to_string (pid) + "/stat").c_str(), "r");
    if (status == nullptr)
        return true;

    char line[512] = {};
    const bool read = std::fgets (line, sizeof (line), status) != nullptr;
    std::fclose (status);
    if (! read)
        return true;

    // The state follows the last ')' of the command name.
    const std::string text (line);
    const auto close = text.rfind (')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

void waitForEnd (pid_t pid, int limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);

    // A pidfd becomes readable when the process ends, collected or not.
    const long pidfd = ::syscall (SYS_pidfd_open, pid, 0);
    if (pidfd >= 0)
    {
        pollfd entry{ static_cast<int> (pidfd), POLLIN, 0 };
        while (::poll (&entry, 1, limitMs) < 0 && errno == EINTR)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (
                deadline - std::chrono::steady_clock::now());
            limitMs = (int) std::max<long long> (0, left.count());
        }
        ::close (static_cast<int> (pidfd));
        return;
    }

    if (errno == ESRCH)
        return;

    while (! hasEnded (pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return 64;

    char* end = nullptr;
    const long pid = std::strtol (argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || pid <= 1)
        return 64;

    waitForEnd (static_cast<pid_t> (pid), orvantide::platform::restartWaitLimitMs);

    char* const arguments[] = { argv[2], nullptr };
    ::execv (argv[2], arguments);
    return 1;
}
