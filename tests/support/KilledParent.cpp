/*
 * Starts a child case, reads the case's own id from its output, looks up the program among that
 * id's children, kills the case and watches whether the program ends too. Each stage needs the one
 * before: without an id there is no lookup and no kill, and without a program the run returns with
 * its end not recorded. The orphan has to become a child of this process before it can be reaped,
 * so the subreaper setting comes before the case is started.
 */
#include "support/KilledParent.h"

#include "platform/ChildProcess.h"
#include "platform/ProcessFinder.h"
#include "support/ChildCase.h"
#include "support/MessageLoop.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvtest
{
namespace
{
    /** The id after "pid " on a whole line of the case's output, once it has come. */
    std::optional<int> announcedId (orvantide::platform::ChildProcess& parent, std::string& output)
    {
        char buffer[4096];

        for (int n; (n = parent.readOutput (buffer, sizeof (buffer))) > 0;)
            output.append (buffer, static_cast<std::size_t> (n));

        const auto at = output.find ("pid ");
        // The line has to be complete, or half an id could be read. With "pid 4711\n" at the
        // start, at is 0 and end is 8, so the four characters from index 4 are taken.
        const auto end = at == std::string::npos ? at : output.find ('\n', at);

        if (end == std::string::npos)
            return std::nullopt;

        return std::stoi (output.substr (at + 4, end - at - 4));
    }

    std::optional<int> childNamed (int parentId, const std::string& executableName)
    {
        if (const auto processes = orvantide::platform::systemProcessFinder().snapshot())
            for (const auto& process : *processes)
                if (process.parentId == parentId && process.executableName == executableName)
                    return process.id;

        return std::nullopt;
    }

    /** A process that is gone, or has ended and waits to be reaped. */
    bool hasEnded (int pid)
    {
        std::string state;

        if (std::FILE* stat = std::fopen (("/proc/" + std::to_string (pid) + "/stat").c_str(), "re"))
        {
            char line[512] = {};
            if (std::fgets (line, sizeof (line), stat) != nullptr)
                state = line;
            std::fclose (stat);
        }

        // The state letter stands two characters after the bracket that closes the executable's
        // name. The last bracket is searched for because the name may hold brackets itself. An
        // empty text, from a process that is gone, counts as ended.
        const auto close = state.rfind (')');
        return close == std::string::npos || close + 2 >= state.size() || state[close + 2] == 'Z';
    }

    bool waitForEnd (int pid, std::chrono::milliseconds limit)
    {
        const auto pidfd = static_cast<int> (::syscall (SYS_pidfd_open, pid, 0));

        // Without a pidfd, because the kernel has none to give or the process is gone, the end is
        // looked for in /proc instead.
        if (pidfd < 0)
            return waitUntil ([pid] { return hasEnded (pid); }, limit);

        pollfd entry{ pidfd, POLLIN, 0 };
        int ready = 0;
        do
            ready = ::poll (&entry, 1, static_cast<int> (limit.count()));
        while (ready < 0 && errno == EINTR);
        ::close (pidfd);
        return ready > 0;
    }
} // namespace

KilledParentRun killParentOfRunningProgram (const std::string& caseName,
                                            const std::vector<std::string>& caseArguments,
                                            const std::string& programExecutableName,
                                            std::chrono::milliseconds endLimit)
{
    KilledParentRun run;

    // The orphan comes to this process, which can then reap it whatever became of it.
    ::prctl (PR_SET_CHILD_SUBREAPER, 1);

    orvantide::platform::ChildProcess parent;

    if (! parent.start (childCaseCommandLine (caseName, caseArguments)))
        return run;

    std::optional<int> parentId, programId;
    waitUntil ([&] { return (parentId = announcedId (parent, run.parentOutput)).has_value(); },
               std::chrono::seconds (30));

    if (parentId)
        waitUntil ([&] { return (programId = childNamed (*parentId, programExecutableName)).has_value(); },
                   std::chrono::seconds (30));

    run.programSeen = programId.has_value();

    if (parentId)
        ::kill (*parentId, SIGKILL);

    // The program passes to this process when the case has ended, so the wait comes before
    // anything is reaped.
    parent.waitForExit (10000);

    if (! programId)
        return run;

    run.programEnded = waitForEnd (*programId, endLimit);

    if (! run.programEnded)
        ::kill (*programId, SIGKILL);

    // This collects the exit status whether the program ended by itself or by the kill above. A
    // signal can interrupt the call, which is then made again.
    while (::waitpid (*programId, nullptr, 0) < 0 && errno == EINTR)
        ;

    return run;
}
} // namespace orvtest
