// The Linux child process, with the shell tools of the system; the Windows one is exercised by
// the probe tests, which start the probe program through it.

#include "platform/ChildProcess.h"

#include "support/ChildCase.h"
#include "support/KilledParent.h"
#include "support/MessageLoop.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

using orvantide::platform::ChildProcess;

namespace
{
/** A descriptor opened the careless way, without close-on-exec, closed when the test ends. */
struct CarelessDescriptor
{
    explicit CarelessDescriptor (int fdIn)
        : fd (fdIn)
    {
    }
    ~CarelessDescriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    int fd;
};

/** The end of a process this test did not start, through a descriptor that is readable once
    the process ended (a process id alone may be given to another process by then). */
class ProcessEnd
{
public:
    static ProcessEnd of (const std::string& processId)
    {
        const auto pid = std::atoi (processId.c_str());
        return ProcessEnd (pid > 0 ? (int) ::syscall (SYS_pidfd_open, pid, 0) : -1);
    }

    ProcessEnd (ProcessEnd&& other) noexcept
        : fd (std::exchange (other.fd, -1))
    {
    }

    ~ProcessEnd()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isOpen() const { return fd >= 0; }

    bool waitForEnd (std::chrono::milliseconds limit) const
    {
        pollfd watched{ fd, POLLIN, 0 };
        return ::poll (&watched, 1, (int) limit.count()) == 1;
    }

private:
    explicit ProcessEnd (int descriptor)
        : fd (descriptor)
    {
    }

    int fd;
};
} // namespace

// Starts the program its arguments name, says its own id, and waits for the program.
ORVTEST_CHILD_CASE (startsAProgramAndWaitsForIt)
{
    ChildProcess child;

    if (! child.start (arguments))
        return 3;

    std::printf ("pid %d\n", (int) ::getpid());
    std::fflush (stdout);
    child.waitForExit ((int) orvtest::childCaseLimit.count());
    return 0;
}

TEST (ChildProcess, ArgumentsArriveWholeWithoutAShell)
{
    const auto run =
        orvtest::runProgram ({ "/bin/echo", "two words", "it's \"quoted\"", "$HOME", "*", ";true" });

    ASSERT_TRUE (run.finishedInTime);
    EXPECT_TRUE (run.exit.exitedNormally);
    EXPECT_EQ (run.exit.code, 0);
    EXPECT_EQ (run.output, "two words it's \"quoted\" $HOME * ;true\n");
}

TEST (ChildProcess, ReportsExitStatusSignalsAndStartFailures)
{
    const auto exited = orvtest::runProgram ({ "/bin/sh", "-c", "echo out; echo err >&2; exit 3" });
    ASSERT_TRUE (exited.finishedInTime);
    EXPECT_EQ (exited.output, "out\n");
    EXPECT_EQ (exited.errorOutput, "err\n");
    EXPECT_TRUE (exited.exit.exitedNormally);
    EXPECT_EQ (exited.exit.code, 3);

    const auto signalled = orvtest::runProgram ({ "/bin/sh", "-c", "kill -SEGV $$" });
    ASSERT_TRUE (signalled.finishedInTime);
    EXPECT_FALSE (signalled.exit.exitedNormally);
    EXPECT_EQ (signalled.exit.code, SIGSEGV);

    ChildProcess missing;
    EXPECT_FALSE (missing.start ({ "/no/such/program" }));
    EXPECT_FALSE (missing.isRunning());

    ChildProcess empty;
    EXPECT_FALSE (empty.start ({}));
}

TEST (ChildProcess, StandardErrorIsDiscardedUnlessCaptured)
{
    ChildProcess child;
    ASSERT_TRUE (child.start ({ "/bin/sh", "-c", "echo err >&2" }));
    ASSERT_TRUE (child.waitForExit (10000));

    char buffer[64];
    EXPECT_EQ (child.readErrorOutput (buffer, sizeof (buffer)), -1);
    EXPECT_EQ (child.readOutput (buffer, sizeof (buffer)), -1);
}

TEST (ChildProcess, KillEndsTheChildAndWhatItStarted)
{
    const orvtest::TemporaryFolder temp;
    const auto marker =
        juce::File (temp.path()).getChildFile ("grandchild-ran").getFullPathName().toStdString();

    // The grandchild touches the marker a second after it started, then ends; the child says
    // its process id.
    ChildProcess child;
    ASSERT_TRUE (child.start ({ "/bin/sh", "-c", "(sleep 1; touch '" + marker + "') & echo $!; sleep 30" }));
    EXPECT_TRUE (child.isRunning());
    const auto grandchild = ProcessEnd::of (orvtest::firstOutputLine (child, std::chrono::seconds (10)));
    ASSERT_TRUE (grandchild.isOpen());
    EXPECT_FALSE (child.waitForExit (100));

    child.kill();
    EXPECT_FALSE (child.isRunning());
    ASSERT_TRUE (child.exitStatus().has_value());
    EXPECT_FALSE (child.exitStatus()->exitedNormally);
    EXPECT_EQ (child.exitStatus()->code, SIGKILL);

    // Its end is what comes after the touch it would have made.
    ASSERT_TRUE (grandchild.waitForEnd (std::chrono::seconds (10)));
    EXPECT_FALSE (juce::File (marker).exists());
}

TEST (ChildProcess, ChildInheritsNoFileOrSocketOfTheProgram)
{
    const orvtest::TemporaryFolder temp;
    const auto canary =
        juce::File (temp.path()).getChildFile ("inheritance-canary").getFullPathName().toStdString();

    const CarelessDescriptor file (::open (canary.c_str(), O_CREAT | O_RDWR, 0600));
    const CarelessDescriptor socket (::socket (AF_INET, SOCK_STREAM, 0));
    ASSERT_GE (file.fd, 0);
    ASSERT_GE (socket.fd, 0);
    ASSERT_EQ (::fcntl (file.fd, F_GETFD) & FD_CLOEXEC, 0);

    struct stat socketState
    {
    };
    ASSERT_EQ (::fstat (socket.fd, &socketState), 0);
    const auto socketTarget = "socket:[" + std::to_string (socketState.st_ino) + "]";

    // The test module lists every descriptor it finds open while the probe program loads it.
    const auto module = std::string (ORV_TEST_VST3_FOLDER) + "/Probe Descriptor Report.vst3";
    const auto run = orvtest::runProgram ({ ORV_PROBE_PROGRAM, module });

    ASSERT_TRUE (run.finishedInTime);
    ASSERT_NE (run.output.find ("open descriptors:"), std::string::npos) << run.output;
    EXPECT_EQ (run.output.find (canary), std::string::npos) << run.output;
    EXPECT_EQ (run.output.find (socketTarget), std::string::npos) << run.output;
    EXPECT_NE (run.output.find ("fd 0 -> /dev/null"), std::string::npos) << run.output;
    EXPECT_NE (run.output.find ("fd 1 -> pipe:"), std::string::npos) << run.output;
}

TEST (ChildProcess, AChildDiesWithTheProgramThatStartedItEvenByKillMinusNine)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> program;
        std::string executableName;
    };

    const auto hangingModule = std::string (ORV_TEST_VST3_FOLDER) + "/Probe Hang.vst3";

    for (const auto& c : { Case{ "a command", { "/bin/sleep", "300" }, "sleep" },
                           Case{ "the probe holding a plug-in that hangs",
                                 { ORV_PROBE_PROGRAM, "--types", hangingModule },
                                 "Orvantide Plug-in Probe" } })
    {
        SCOPED_TRACE (c.what);
        // Well within the probe's own time limit, so that only its parent's end can end it.
        const auto run = orvtest::killParentOfRunningProgram (
            "startsAProgramAndWaitsForIt", c.program, c.executableName, std::chrono::seconds (10));

        ASSERT_TRUE (run.programSeen) << run.parentOutput;
        EXPECT_TRUE (run.programEnded) << "it went on without the program that started it";
    }
}
