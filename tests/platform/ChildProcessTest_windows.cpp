/*
 * Drives ChildProcess on Windows with a helper program that lies beside the test program. Two
 * tests go through runProgram, which gives back the output, the error output and the exit in one
 * result; the others hold a ChildProcess themselves, because they must read, wait or kill at a
 * chosen moment. In those, start comes first, then waits and reads, and kill before the exit
 * status is looked at. The tests for the grandchild and for the inherited file judge by what the
 * system shows from outside, a process handle and a file lock, and not by what ChildProcess says
 * of itself.
 */
#include "platform/ChildProcess.h"
#include "WindowsTestProcess.h"

#include "support/MessageLoop.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using orvantide::platform::ChildProcess;

namespace
{
// The wide path goes through juce::String to become UTF-8, so a build folder with letters outside
// ASCII still names the helper in the std::string commands below.
std::string helperPath()
{
    const auto wide = orvtest::besideThisProgram (L"orv_platform_test_helper.exe");
    return juce::String (wide.c_str()).toStdString();
}

} // namespace

TEST (ChildProcessWindows, ArgumentsArriveWholeWithoutAShell)
{
    // Windows hands a new process one command line, not a list, so each argument must survive
    // being joined and split again. The risky ones are a space, an inner quote, backslashes at the
    // end (which would escape a closing quote if not doubled), an empty argument (which vanishes
    // unless quoted) and UTF-8 text. %PATH%, * and & would change only if a shell read them.
    const std::vector<std::string> arguments = {
        "two words",
        "it's \"quoted\"",
        "back\\slash\\",
        "ends in two\\\\",
        "%PATH%",
        "*",
        "a & b | c",
        "",
        "Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac",
    };

    std::vector<std::string> command = { helperPath(), "echo" };
    command.insert (command.end(), arguments.begin(), arguments.end());
    const auto run = orvtest::runProgram (command);

    ASSERT_TRUE (run.finishedInTime);
    EXPECT_TRUE (run.exit.exitedNormally);
    EXPECT_EQ (run.exit.code, 0);

    // The brackets make the edges visible: the empty argument must come back as a line of its own,
    // "[]", and a lost or split argument changes the number of lines.
    std::string expected;
    for (const auto& argument : arguments)
        expected += "[" + argument + "]\n";
    EXPECT_EQ (run.output, expected);
}

TEST (ChildProcessWindows, ReportsExitCodesCrashesAndStartFailures)
{
    const auto exited = orvtest::runProgram ({ helperPath(), "exit", "3" });
    ASSERT_TRUE (exited.finishedInTime);
    EXPECT_EQ (exited.output, "out\n");
    EXPECT_EQ (exited.errorOutput, "err\n");
    EXPECT_TRUE (exited.exit.exitedNormally);
    EXPECT_EQ (exited.exit.code, 3);

    const auto crashed = orvtest::runProgram ({ helperPath(), "crash" });
    ASSERT_TRUE (crashed.finishedInTime);
    EXPECT_FALSE (crashed.exit.exitedNormally);
    // Compared as unsigned because a status with its top bit set is negative in a signed int. The
    // value is the system's access violation status, passed on unchanged as the code.
    EXPECT_EQ ((unsigned) crashed.exit.code, 0xc0000005u);

    // A program that cannot be started is told by start itself, at once, and leaves nothing
    // running; there is no exit status to wait for.
    ChildProcess missing;
    EXPECT_FALSE (missing.start ({ "C:\\no\\such\\program.exe" }));
    EXPECT_FALSE (missing.isRunning());

    ChildProcess empty;
    EXPECT_FALSE (empty.start ({}));
}

TEST (ChildProcessWindows, StandardErrorIsDiscardedUnlessCaptured)
{
    ChildProcess child;
    ASSERT_TRUE (child.start ({ helperPath(), "exit", "0" }));
    ASSERT_TRUE (child.waitForExit (20000));

    char buffer[64];
    // Error output was not asked for at the start, so there is no pipe to read and the answer is
    // -1, though the helper wrote "err" as in the test above.
    EXPECT_EQ (child.readErrorOutput (buffer, sizeof (buffer)), -1);
    // What the child wrote stays readable after its end: "out\n" is 4 bytes, with no carriage
    // return added.
    EXPECT_EQ (child.readOutput (buffer, sizeof (buffer)), 4);

    // The pipe reads as closed once the system has closed the child's end (just after it ended).
    int last = 0;
    // A read of 0 means nothing is there yet and -1 means closed, so only 0 is tried again. 500
    // tries with 2 ms between them give the system about a second or more.
    for (int tries = 0; tries < 500 && last == 0; ++tries)
    {
        last = child.readOutput (buffer, sizeof (buffer));
        if (last == 0)
            ::Sleep (2);
    }
    EXPECT_EQ (last, -1);
}

TEST (ChildProcessWindows, KillEndsTheChildAndWhatItStarted)
{
    const orvtest::TemporaryFolder temp;
    const auto marker = juce::File (temp.path()).getChildFile ("grandchild-ran");

    // The grandchild creates the marker a second after it started, then ends; the child says
    // its process id. Its handle, taken at once, tells when it ended.
    ChildProcess child;
    ASSERT_TRUE (child.start ({ helperPath(), "grandchild", marker.getFullPathName().toStdString() }));
    EXPECT_TRUE (child.isRunning());
    const auto said = orvtest::firstOutputLine (child, std::chrono::seconds (20));
    const auto grandchildId = (DWORD) std::strtoul (said.c_str(), nullptr, 10);
    // SYNCHRONIZE is the right that waiting needs. The open handle also keeps the process id from
    // being given to another process. If the line was no number, strtoul gives 0, OpenProcess
    // fails and the assertion below shows the id.
    const HANDLE grandchild = ::OpenProcess (SYNCHRONIZE, FALSE, grandchildId);
    ASSERT_NE (grandchild, nullptr) << grandchildId;
    // Shows that the child is still running before the kill; 300 ms is also well short of the
    // second after which the marker would appear.
    EXPECT_FALSE (child.waitForExit (300));

    child.kill();
    EXPECT_FALSE (child.isRunning());
    ASSERT_TRUE (child.exitStatus().has_value());
    EXPECT_FALSE (child.exitStatus()->exitedNormally);
    EXPECT_GE ((unsigned) child.exitStatus()->code, 0xc0000000u) << "a failure status tells what ended it";

    // Its end is what comes after the file it would have made.
    const auto ended = ::WaitForSingleObject (grandchild, 20000);
    ::CloseHandle (grandchild);
    // Asserted after the handle is closed, since a failed ASSERT leaves the test at once. Without
    // a proven end, a missing marker would only mean that it had not been made yet.
    ASSERT_EQ (ended, WAIT_OBJECT_0);
    EXPECT_FALSE (marker.exists());
}

TEST (ChildProcessWindows, ChildInheritsNoHandleOfTheProgram)
{
    // A file opened the careless way: inheritable, shared with nobody. Were the child to inherit
    // it, the file would stay open (and locked) after this process closed its own handle.
    const orvtest::TemporaryFolder temp;
    const auto canary =
        orvtest::widen (juce::File (temp.path()).getChildFile ("canary").getFullPathName().toStdString());
    SECURITY_ATTRIBUTES inheritable{ sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    // The share mode 0 makes the later open fail for as long as any handle to this file is left,
    // in whichever process, which is how an inherited handle shows itself.
    HANDLE careless = ::CreateFileW (
        canary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inheritable, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE (careless, INVALID_HANDLE_VALUE);

    ChildProcess child;
    // The child must still be alive when the file is opened again, as its end would close an
    // inherited handle and hide the mistake. The kill at the end saves waiting for the sleep.
    ASSERT_TRUE (child.start ({ helperPath(), "sleep", "5000" }));
    ::CloseHandle (careless);

    const HANDLE again =
        ::CreateFileW (canary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE (again, INVALID_HANDLE_VALUE) << "the child holds the file";
    if (again != INVALID_HANDLE_VALUE)
        ::CloseHandle (again);

    child.kill();
}
