#include "platform/ProcessControl.h"
#include "platform/RestartWaiter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// What each system tests in its own way: on Linux terminateSelf in a forked child, and the
// restart waiter.

using namespace orvantide::platform;

namespace
{
/** Waits (bounded) for a child to end; its wait status, or -1 when it did not end in time. */
int waitForChild (pid_t child, std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    int status = 0;
    if (orvtest::waitUntil ([&] { return ::waitpid (child, &status, WNOHANG) == child; }, limit))
        return status;
    ::kill (child, SIGKILL);
    ::waitpid (child, &status, 0);
    return -1;
}

/** A program for the waiter to start: a script that writes its pid into a marker file. */
juce::File writeMarkerProgram (const juce::File& folder, const juce::File& marker)
{
    auto program = folder.getChildFile ("Program O\xe2\x80\x99"
                                        "Brien's \"quoted\" $(x)");
    program.replaceWithText ("#!/bin/sh\necho $$ > '" + marker.getFullPathName() + "'\n", false, false, "\n");
    program.setExecutePermission (true);
    return program;
}

bool waitForFile (const juce::File& file, std::chrono::milliseconds limit)
{
    return orvtest::waitUntil ([&file] { return file.existsAsFile() && file.getSize() > 0; }, limit);
}

/** A child of this process that runs the restart waiter and has begun its wait: it holds a
    pidfd of the awaited process (what it polls on until that one ends). */
bool aWaiterIsWaiting()
{
    const auto ownPid = std::to_string (::getpid());

    for (const auto& process : std::filesystem::directory_iterator ("/proc"))
    {
        std::ifstream stat (process.path() / "stat");
        std::string line;
        if (! std::getline (stat, line))
            continue;

        // "<pid> (<name>) <state> <parent pid> ...": the name may hold spaces and brackets.
        const auto close = line.rfind (')');
        const auto open = line.find ('(');
        if (close == std::string::npos || open == std::string::npos)
            continue;

        std::istringstream rest (line.substr (close + 2));
        std::string state, parent;
        rest >> state >> parent;
        if (parent != ownPid || line.substr (open + 1, close - open - 1).rfind ("orvantide-resta", 0) != 0)
            continue;

        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator (process.path() / "fd", error))
            if (std::filesystem::read_symlink (fd.path(), error).string() == "anon_inode:[pidfd]")
                return true;
    }

    return false;
}

} // namespace

TEST (TerminateSelf, EndsTheProcessWithTheExitCodeAndWithoutCleanUp)
{
    int pipeFds[2];
    ASSERT_EQ (::pipe (pipeFds), 0);

    const pid_t child = ::fork();
    if (child == 0)
    {
        // A static destructor would write into the pipe; terminateSelf must not run it.
        struct Witness
        {
            int fd;
            ~Witness() { [[maybe_unused]] auto w = ::write (fd, "d", 1); }
        };
        static Witness witness{ pipeFds[1] };
        ::close (pipeFds[0]);
        terminateSelf (7);
    }

    ::close (pipeFds[1]);
    const int status = waitForChild (child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 7);

    char byte = 0;
    EXPECT_EQ (::read (pipeFds[0], &byte, 1), 0);
    ::close (pipeFds[0]);
}

TEST (RestartWaiter, StartsTheProgramOnlyAfterTheProcessEnded)
{
    orvtest::TemporaryFolder temp;
    const juce::File folder (temp.path());
    const auto marker = folder.getChildFile ("started.txt");
    const auto program = writeMarkerProgram (folder, marker);

    // The awaited process runs until the test closes its end of the pipe.
    int hold[2];
    ASSERT_EQ (::pipe (hold), 0);
    const pid_t awaited = ::fork();
    if (awaited == 0)
    {
        ::close (hold[1]);
        char byte = 0;
        [[maybe_unused]] const auto ended = ::read (hold[0], &byte, 1);
        ::_exit (0);
    }
    ::close (hold[0]);

    ASSERT_TRUE (
        startRestartWaiter (ORV_RESTART_WAITER_PATH, awaited, program.getFullPathName().toStdString()));

    const auto waiting = orvtest::waitUntil (aWaiterIsWaiting);
    EXPECT_TRUE (waiting) << "the waiter never began its wait";
    EXPECT_FALSE (marker.exists()) << "the program started while the old process still ran";

    ::close (hold[1]);
    EXPECT_NE (waitForChild (awaited), -1);
    EXPECT_TRUE (waitForFile (marker, std::chrono::seconds (5)));
}

TEST (RestartWaiter, StartsAtOnceWhenTheProcessIsAlreadyGone)
{
    orvtest::TemporaryFolder temp;
    const juce::File folder (temp.path());
    const auto marker = folder.getChildFile ("started.txt");
    const auto program = writeMarkerProgram (folder, marker);

    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit (0);
    ASSERT_NE (waitForChild (gone), -1);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE (startRestartWaiter (ORV_RESTART_WAITER_PATH, gone, program.getFullPathName().toStdString()));
    EXPECT_TRUE (waitForFile (marker, std::chrono::seconds (5)));
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (3));
}

TEST (RestartWaiter, TheWaiterIsDetachedAndInheritsNoFiles)
{
    orvtest::TemporaryFolder temp;
    const juce::File folder (temp.path());
    const auto report = folder.getChildFile ("report.txt");
    auto program = folder.getChildFile ("report");
    // The report is written beside its place and renamed into it: it appears whole.
    program.replaceWithText ("#!/bin/sh\n{ cut -d' ' -f6 /proc/$$/stat; ls /proc/$$/fd; } > '"
                                 + report.getFullPathName() + ".part' && mv '" + report.getFullPathName()
                                 + ".part' '" + report.getFullPathName() + "'\n",
                             false,
                             false,
                             "\n");
    program.setExecutePermission (true);

    int leaked[2];
    ASSERT_EQ (::pipe (leaked), 0); // not close-on-exec: the waiter must close it anyway

    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit (0);
    ASSERT_NE (waitForChild (gone), -1);

    ASSERT_TRUE (startRestartWaiter (ORV_RESTART_WAITER_PATH, gone, program.getFullPathName().toStdString()));
    ASSERT_TRUE (waitForFile (report, std::chrono::seconds (5)));

    const auto lines = juce::StringArray::fromLines (report.loadFileAsString().trim());
    ASSERT_GE (lines.size(), 1);
    EXPECT_NE (lines[0].trim().getIntValue(), (int) ::getsid (0)) << "the waiter shares our session";

    // The shell's own files are its standard streams and those it opens at 10 and above for the
    // redirection; nothing of ours (the pipe, the test's files) may be among them.
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fd = lines[i].trim().getIntValue();
        EXPECT_TRUE (fd <= 2 || fd >= 10)
            << "inherited file " << fd << "; the pipe was " << leaked[0] << ", " << leaked[1];
    }

    ::close (leaked[0]);
    ::close (leaked[1]);
}

TEST (RestartWaiter, AMissingWaiterIsReportedAsFailure)
{
    EXPECT_FALSE (
        startRestartWaiter ("/nonexistent/orvantide-restart-waiter", (int) ::getpid(), "/bin/true"));
}

TEST (RestartWaiter, RefusesBadArguments)
{
    for (const auto& arguments : { juce::StringArray{ ORV_RESTART_WAITER_PATH },
                                   juce::StringArray{ ORV_RESTART_WAITER_PATH, "12x", "/bin/true" },
                                   juce::StringArray{ ORV_RESTART_WAITER_PATH, "1", "/bin/true" } })
    {
        juce::ChildProcess waiter;
        ASSERT_TRUE (waiter.start (arguments));
        ASSERT_TRUE (waiter.waitForProcessToFinish (5000));
        EXPECT_EQ (waiter.getExitCode(), 64u) << arguments.joinIntoString (" ");
    }
}
