#include "platform/DesktopOpen.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orvantide::platform
{
namespace
{
    /** Ends the process before the program's exec, telling the caller why. */
    [[noreturn]] void failBeforeExec (int reportWriteEnd)
    {
        const int error = errno;
        [[maybe_unused]] const auto written = ::write (reportWriteEnd, &error, sizeof (error));
        ::_exit (127);
    }

    /** The program's side: only async-signal-safe calls, then exec. */
    [[noreturn]] void becomeProgram (char* const* argv, int reportWriteEnd)
    {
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

        // The report pipe goes to 3 (close-on-exec) by way of a high number, so that the
        // standard streams never overwrite it.
        const int report = ::fcntl (reportWriteEnd, F_DUPFD_CLOEXEC, 10);
        const int devNull = ::open ("/dev/null", O_RDWR | O_CLOEXEC);

        if (report < 0 || devNull < 0)
            failBeforeExec (reportWriteEnd);

        if (::dup2 (devNull, 0) < 0 || ::dup2 (devNull, 1) < 0 || ::dup2 (devNull, 2) < 0
            || ::dup3 (report, 3, O_CLOEXEC) < 0)
            failBeforeExec (report);

        if (::syscall (SYS_close_range, 4u, ~0u, 0u) != 0)
            for (int fd = 4; fd < 65536; ++fd)
                ::close (fd);

        ::execve (argv[0], argv, environ);
        failBeforeExec (3);
    }

    /** Starts arguments[0] (a program file path) with the whole list as its argument vector:
        no shell, no search of PATH, every argument whole. It runs detached: in a session of its
        own, not a child of this process (nothing to wait for, and it outlives this process),
        its standard streams on /dev/null and no other file of this process open. True when its
        exec succeeded. */
    bool startDetached (const std::vector<std::string>& arguments)
    {
        if (arguments.empty() || arguments.front().empty())
            return false;

        // Everything the child needs is made before fork: after it only async-signal-safe calls.
        std::vector<char*> argv;

        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));

        argv.push_back (nullptr);

        // The program reports a failed exec through this pipe; a successful exec closes it.
        int report[2] = { -1, -1 };

        if (::pipe2 (report, O_CLOEXEC) != 0)
            return false;

        // The first child only leaves the session and starts the program; it ends at once, so the
        // program has no parent here to wait for it.
        const pid_t child = ::fork();

        if (child == 0)
        {
            ::setsid();
            const pid_t program = ::_Fork();

            if (program < 0)
                failBeforeExec (report[1]);

            if (program == 0)
                becomeProgram (argv.data(), report[1]);

            ::_exit (0);
        }

        ::close (report[1]);

        if (child < 0)
        {
            ::close (report[0]);
            return false;
        }

        while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR)
            ;

        int childError = 0;
        ssize_t reported = -1;
        do
            reported = ::read (report[0], &childError, sizeof (childError));
        while (reported < 0 && errno == EINTR);
        ::close (report[0]);

        return reported == 0;
    }

    bool isExecutableFile (const std::string& path)
    {
        struct stat info
        {
        };
        return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode)
               && ::access (path.c_str(), X_OK) == 0;
    }

    /** The program's path in the folders of PATH (empty and relative entries are skipped: the
        current folder is nobody's choice of opener), or empty. */
    std::string programOnPath (const std::string& name)
    {
        const char* variable = std::getenv ("PATH");
        const std::string folders = variable != nullptr ? variable : "/usr/local/bin:/usr/bin:/bin";

        for (std::size_t start = 0; start <= folders.size();)
        {
            const auto end = std::min (folders.find (':', start), folders.size());
            const auto folder = folders.substr (start, end - start);
            start = end + 1;

            if (! folder.empty() && folder.front() == '/' && isExecutableFile (folder + "/" + name))
                return folder + "/" + name;
        }

        return {};
    }

    bool isFolder (const std::string& path)
    {
        struct stat info
        {
        };
        return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }
} // namespace

bool openWithDesktop (const std::string& pathOrAddress)
{
    if (pathOrAddress.empty())
        return false;

    const auto opener = programOnPath ("xdg-open");
    return ! opener.empty() && startDetached ({ opener, pathOrAddress });
}

bool revealInFileManager (const std::string& utf8Path)
{
    if (isFolder (utf8Path))
        return openWithDesktop (utf8Path);

    const auto slash = utf8Path.find_last_of ('/');
    return slash != std::string::npos && slash > 0 && openWithDesktop (utf8Path.substr (0, slash));
}

bool startProgram (const std::string& utf8ProgramPath) { return startDetached ({ utf8ProgramPath }); }
} // namespace orvantide::platform
