#include "platform/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvantide::platform
{
namespace
{
    void closeDescriptor (int& fd)
    {
        if (fd >= 0)
            ::close (fd);

        fd = -1;
    }

    /** A pipe whose two ends are close-on-exec from the start, so that a child started by
        another thread at the same moment cannot inherit them. */
    bool makePipe (int (&ends)[2]) { return ::pipe2 (ends, O_CLOEXEC) == 0; }

    int readAvailable (int& fd, char* buffer, int maxBytes)
    {
        if (fd < 0)
            return -1;

        for (;;)
        {
            const auto n = ::read (fd, buffer, static_cast<size_t> (maxBytes));

            if (n > 0)
                return static_cast<int> (n);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return 0;

            closeDescriptor (fd); // end of file, or a read error that will not go away
            return -1;
        }
    }

    /** Moves a descriptor to 10 or above, so that putting the pipes at 0, 1, 2 and 3 never
        overwrites one that is still to be moved. [the child, between fork and exec] */
    int movedHigh (int fd) { return fd < 0 ? -1 : ::fcntl (fd, F_DUPFD_CLOEXEC, 10); }

    /** Ends the child before its exec, telling the parent why through the report pipe. */
    [[noreturn]] void failBeforeExec (int reportWriteEnd)
    {
        const int error = errno;
        [[maybe_unused]] const auto written = ::write (reportWriteEnd, &error, sizeof (error));
        ::_exit (127);
    }

    /** The child's side of start(): only async-signal-safe calls, then exec. A failure is
        reported as errno through the report pipe, which exec closes on success. */
    [[noreturn]] void becomeChild (const char* program,
                                   char* const* argv,
                                   pid_t parent,
                                   int outputWriteEnd,
                                   int errorWriteEnd,
                                   int reportWriteEnd)
    {
        // Killed when the starting thread ends, with its process too (a kill -9 included); a
        // parent that died before the request took hold shows as another parent id.
        if (::prctl (PR_SET_PDEATHSIG, SIGKILL) != 0)
            failBeforeExec (reportWriteEnd);

        if (::getppid() != parent)
            ::_exit (127);

        ::setpgid (0, 0);

        sigset_t noSignals;
        sigemptyset (&noSignals);
        ::sigprocmask (SIG_SETMASK, &noSignals, nullptr);

        struct sigaction defaultAction
        {
        };
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset (&defaultAction.sa_mask);

        for (int signal = 1; signal < NSIG; ++signal)
            ::sigaction (signal, &defaultAction, nullptr);

        const int output = movedHigh (outputWriteEnd);
        const int error = movedHigh (errorWriteEnd);
        const int report = movedHigh (reportWriteEnd);
        const int input = movedHigh (::open ("/dev/null", O_RDONLY | O_CLOEXEC));
        const int discard = error < 0 ? movedHigh (::open ("/dev/null", O_WRONLY | O_CLOEXEC)) : -1;

        if (output < 0 || report < 0 || input < 0 || (error < 0 && discard < 0))
            failBeforeExec (reportWriteEnd);

        reportWriteEnd = report;

        if (::dup2 (input, 0) < 0 || ::dup2 (output, 1) < 0 || ::dup2 (error >= 0 ? error : discard, 2) < 0
            || ::dup3 (report, 3, O_CLOEXEC) < 0)
            failBeforeExec (reportWriteEnd);

        reportWriteEnd = 3;

        // Whatever else this process has open, close-on-exec or not, stays here.
        if (::syscall (SYS_close_range, 4u, ~0u, 0u) != 0)
            for (int fd = 4; fd < 65536; ++fd)
                ::close (fd);

        ::execve (program, argv, environ);
        failBeforeExec (reportWriteEnd);
    }
} // namespace

struct ChildProcess::Impl
{
    pid_t pid = -1;
    bool reaped = false;
    int outputFd = -1;
    int errorFd = -1;
    std::optional<ChildExit> exit;

    ~Impl()
    {
        closeDescriptor (outputFd);
        closeDescriptor (errorFd);
    }

    void noteStatus (int status)
    {
        reaped = true;

        if (WIFEXITED (status))
            exit = ChildExit{ true, WEXITSTATUS (status) };
        else if (WIFSIGNALED (status))
            exit = ChildExit{ false, WTERMSIG (status) };
        else
            exit = ChildExit{ false, 0 };
    }

    /** Reaps the child when it has ended; true once it has. */
    bool poll (bool block)
    {
        if (pid <= 0 || reaped)
            return true;

        for (;;)
        {
            int status = 0;
            const auto result = ::waitpid (pid, &status, block ? 0 : WNOHANG);

            if (result == pid)
            {
                noteStatus (status);
                return true;
            }

            if (result == 0)
                return false;

            if (errno == EINTR)
                continue;

            // Someone else reaped it; all that is known is that it ended.
            reaped = true;
            exit = ChildExit{ false, 0 };
            return true;
        }
    }
};

ChildProcess::ChildProcess()
    : impl (std::make_unique<Impl>())
{
}

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::start (const std::vector<std::string>& arguments, Options options)
{
    if (impl->pid > 0 || arguments.empty() || arguments.front().empty())
        return false;

    int outputPipe[2] = { -1, -1 };
    int errorPipe[2] = { -1, -1 };

    if (! makePipe (outputPipe))
        return false;

    if (options.captureStandardError && ! makePipe (errorPipe))
    {
        closeDescriptor (outputPipe[0]);
        closeDescriptor (outputPipe[1]);
        return false;
    }

    std::vector<char*> argv;

    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);

    // The child reports a failed exec through this pipe; a successful exec closes it.
    int reportPipe[2] = { -1, -1 };

    if (! makePipe (reportPipe))
    {
        for (auto* fd : { &outputPipe[0], &outputPipe[1], &errorPipe[0], &errorPipe[1] })
            closeDescriptor (*fd);
        return false;
    }

    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    const auto parent = ::getpid();
    const pid_t pid = ::fork();

    if (pid == 0)
        becomeChild (
            arguments.front().c_str(), argv.data(), parent, outputPipe[1], errorPipe[1], reportPipe[1]);

    closeDescriptor (outputPipe[1]);
    closeDescriptor (errorPipe[1]);
    closeDescriptor (reportPipe[1]);

    int childError = 0;
    ssize_t reported = -1;

    if (pid > 0)
        do
            reported = ::read (reportPipe[0], &childError, sizeof (childError));
        while (reported < 0 && errno == EINTR);

    closeDescriptor (reportPipe[0]);

    if (pid < 0 || reported != 0)
    {
        if (pid > 0)
        {
            if (reported < 0)
                ::kill (pid, SIGKILL); // no word from the child: it may be running

            while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
                ;
        }

        closeDescriptor (outputPipe[0]);
        closeDescriptor (errorPipe[0]);
        return false;
    }

    impl->pid = pid;
    impl->outputFd = outputPipe[0];
    impl->errorFd = errorPipe[0];

    for (const auto fd : { impl->outputFd, impl->errorFd })
        if (fd >= 0)
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);

    return true;
}

int ChildProcess::readOutput (char* buffer, int maxBytes)
{
    return readAvailable (impl->outputFd, buffer, maxBytes);
}

int ChildProcess::readErrorOutput (char* buffer, int maxBytes)
{
    return readAvailable (impl->errorFd, buffer, maxBytes);
}

bool ChildProcess::isRunning() { return impl->pid > 0 && ! impl->poll (false); }

bool ChildProcess::waitForExit (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (isRunning())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

void ChildProcess::kill()
{
    if (impl->pid <= 0 || impl->reaped)
        return;

    ::kill (-impl->pid, SIGKILL);
    ::kill (impl->pid, SIGKILL);
    impl->poll (true);
}

std::optional<ChildExit> ChildProcess::exitStatus() const { return impl->exit; }
} // namespace orvantide::platform
