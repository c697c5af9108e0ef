#include "platform/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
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

    class SpawnSettings
    {
    public:
        SpawnSettings()
        {
            ok = ::posix_spawn_file_actions_init (&actions) == 0;
            ok = ::posix_spawnattr_init (&attributes) == 0 && ok;
        }

        ~SpawnSettings()
        {
            ::posix_spawn_file_actions_destroy (&actions);
            ::posix_spawnattr_destroy (&attributes);
        }

        bool prepare (int outputWriteEnd, int errorWriteEnd)
        {
            if (! ok)
                return false;

            bool done = ::posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
            done = done && ::posix_spawn_file_actions_adddup2 (&actions, outputWriteEnd, 1) == 0;

            if (errorWriteEnd >= 0)
                done = done && ::posix_spawn_file_actions_adddup2 (&actions, errorWriteEnd, 2) == 0;
            else
                done =
                    done && ::posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0) == 0;

            // Whatever else this process has open, close-on-exec or not, stays here.
            done = done && ::posix_spawn_file_actions_addclosefrom_np (&actions, 3) == 0;

            sigset_t noSignals, allSignals;
            sigemptyset (&noSignals);
            sigfillset (&allSignals);
            done = done && ::posix_spawnattr_setsigmask (&attributes, &noSignals) == 0;
            done = done && ::posix_spawnattr_setsigdefault (&attributes, &allSignals) == 0;
            done = done && ::posix_spawnattr_setpgroup (&attributes, 0) == 0;
            done = done
                   && ::posix_spawnattr_setflags (
                          &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)
                          == 0;
            return done;
        }

        posix_spawn_file_actions_t actions{};
        posix_spawnattr_t attributes{};

    private:
        bool ok = false;
    };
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

    SpawnSettings settings;
    pid_t pid = -1;
    const bool spawned =
        settings.prepare (outputPipe[1], errorPipe[1])
        && ::posix_spawn (
               &pid, arguments.front().c_str(), &settings.actions, &settings.attributes, argv.data(), environ)
               == 0;

    closeDescriptor (outputPipe[1]);
    closeDescriptor (errorPipe[1]);

    if (! spawned)
    {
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
