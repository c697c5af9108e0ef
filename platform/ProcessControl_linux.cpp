/*
 * Gives the process services on POSIX calls and /proc. Scheduling is a pair: enabling packs the
 * thread's former policy and priority into the returned handle, and reverting unpacks it, so no
 * state is kept here between the two calls. Restarting finds this program's own folder, then forks
 * and execs the waiter that lies there, handing it this process's id and the program path. A pipe
 * tells the parent whether the exec worked.
 */
#include "platform/ProcessControl.h"
#include "platform/RestartWaiter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvantide::platform
{
void configureProcessTiming()
{
    // Linux has no per-process power throttling to turn off and its timers are already fine.
}

// Reads the current scheduling before changing it, because that is what the handle must bring
// back.
ProAudioRegistration enableProAudioThread()
{
    const auto thread = ::pthread_self();
    int previousPolicy = 0;
    sched_param previous{};
    if (::pthread_getschedparam (thread, &previousPolicy, &previous) != 0)
        return 0;

    sched_param wanted{};
    // The lowest SCHED_RR priority on Linux is 1, so this asks for 10.
    wanted.sched_priority = std::max (1, ::sched_get_priority_min (SCHED_RR) + 9);
    if (::pthread_setschedparam (thread, SCHED_RR, &wanted) != 0)
        return 0;

    // The handle carries what to go back to: (policy + 1) in the high bits, priority low.
    return (static_cast<ProAudioRegistration> (previousPolicy + 1) << 16)
           | static_cast<ProAudioRegistration> (previous.sched_priority & 0xffff);
}

void revertProAudioThread (ProAudioRegistration registration)
{
    if (registration == 0)
        return;

    sched_param previous{};
    previous.sched_priority = static_cast<int> (registration & 0xffff);
    // Undoes the packing: SCHED_OTHER (0) with priority 0 was stored as 1 << 16 = 65536, which
    // gives policy 0 again. The added 1 keeps that common case apart from 0, the failure value.
    const int policy = static_cast<int> (registration >> 16) - 1;
    ::pthread_setschedparam (::pthread_self(), policy, &previous);
}

double processCpuSeconds()
{
    rusage usage{};
    if (::getrusage (RUSAGE_SELF, &usage) != 0)
        return -1.0;

    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec / 1.0e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

void removeEnvironmentVariable (const std::string& name) { ::unsetenv (name.c_str()); }

int currentProcessId() { return static_cast<int> (::getpid()); }

std::string parentProcessName()
{
    const auto parent = ::getppid();
    // An orphan is usually handed to process 1, so that id does not name the real starter.
    if (parent <= 1)
        return {};

    const auto base = "/proc/" + std::to_string (parent);
    char target[PATH_MAX + 1] = {};
    const auto length = ::readlink ((base + "/exe").c_str(), target, PATH_MAX);
    if (length > 0)
    {
        // readlink writes no terminator, so the returned length bounds the text. Of
        // "/usr/bin/bash" only "bash" is kept.
        const std::string path (target, static_cast<std::size_t> (length));
        return path.substr (path.find_last_of ('/') + 1);
    }

    // Another user's process hides its executable; its short name is still readable.
    std::string name;
    if (std::FILE* comm = std::fopen ((base + "/comm").c_str(), "re"))
    {
        char line[64] = {};
        if (std::fgets (line, sizeof (line), comm) != nullptr)
            name = line;
        std::fclose (comm);
    }
    // fgets keeps the line end that the kernel puts after the name.
    while (! name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    return name;
}

void terminateSelf (int exitCode)
{
    // _exit does not flush stdio buffers, so pending output is written out first.
    std::fflush (nullptr);
    ::_exit (exitCode);
}

bool startRestartWaiter (const std::string& waiterPath, int pidToAwait, const std::string& programPath)
{
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    const auto pidText = std::to_string (pidToAwait);
    char* const arguments[] = { const_cast<char*> (waiterPath.c_str()),
                                const_cast<char*> (pidText.c_str()),
                                const_cast<char*> (programPath.c_str()),
                                nullptr };

    // The child reports a failed exec through this pipe; a successful exec closes it.
    int report[2] = { -1, -1 };
    if (::pipe2 (report, O_CLOEXEC) != 0)
        return false;

    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close (report[0]);
        ::close (report[1]);
        return false;
    }

    if (child == 0)
    {
        ::setsid();

        // The signal mask and ignored signals survive exec; without this reset the waiter would
        // inherit them from this process.
        sigset_t none;
        ::sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        for (int sig : { SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD })
            ::signal (sig, SIG_DFL);

        const int devNull = ::open ("/dev/null", O_RDWR);
        if (devNull >= 0)
        {
            ::dup2 (devNull, 0);
            ::dup2 (devNull, 1);
            ::dup2 (devNull, 2);
        }

        // Keep only the standard streams and the report pipe (moved to 3); close the rest.
        if (report[1] != 3)
        {
            ::dup2 (report[1], 3);
            ::fcntl (3, F_SETFD, FD_CLOEXEC);
        }
        // Where the kernel refuses close_range, the loop closes descriptors 4 to 65535 one by one.
        if (::syscall (SYS_close_range, 4u, ~0u, 0u) != 0)
            for (int fd = 4; fd < 65536; ++fd)
                ::close (fd);

        ::execv (arguments[0], arguments);

        // Reached only when execv failed; errno is saved before another call can change it.
        const int error = errno;
        [[maybe_unused]] const auto written = ::write (3, &error, sizeof (error));
        ::_exit (127);
    }

    ::close (report[1]);
    // With the parent's write end closed, read sees end of file once exec closes the child's;
    // otherwise it would block forever.
    int childError = 0;
    ssize_t got;
    do
        got = ::read (report[0], &childError, sizeof (childError));
    while (got < 0 && errno == EINTR);
    ::close (report[0]);

    // Received bytes are the child's errno: the exec failed and the child is exiting, so it is
    // reaped here.
    if (got > 0)
    {
        ::waitpid (child, nullptr, 0);
        return false;
    }

    return true;
}

bool restartSelf (const std::string& programPath)
{
    char self[PATH_MAX + 1] = {};
    const auto length = ::readlink ("/proc/self/exe", self, PATH_MAX);
    if (length <= 0)
        return false;

    std::string folder (self, static_cast<std::size_t> (length));
    // "/opt/app/main" becomes "/opt/app", where the waiter is expected.
    folder = folder.substr (0, folder.find_last_of ('/'));

    return startRestartWaiter (
        folder + "/" + restartWaiterFileName, static_cast<int> (::getpid()), programPath);
}
} // namespace orvantide::platform
