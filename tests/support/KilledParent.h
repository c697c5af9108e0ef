#pragma once

#include <chrono>
#include <string>
#include <vector>

/** Linux: what becomes of a program when the process that started it is killed with SIGKILL. */
namespace orvtest
{
struct KilledParentRun
{
    /** The program ran as a child of the child case before the case was killed. */
    bool programSeen = false;

    /** The program had ended when the wait after the kill was over. */
    bool programEnded = false;

    /** What the child case printed, for a failure message. */
    std::string parentOutput;
};

/** Runs the named child case of this test program with the arguments. The case starts a
    program and prints "pid <its own id>" on a line; once a process of that executable name
    runs as its child, the case is killed with SIGKILL and the program's end is awaited for at
    most endLimit (through a pidfd, an event of the kernel). This test process takes in the
    orphan (it becomes a child subreaper), so a program that is still there afterwards is
    killed and reaped here and nothing is left running. */
KilledParentRun killParentOfRunningProgram (const std::string& caseName,
                                            const std::vector<std::string>& caseArguments,
                                            const std::string& programExecutableName,
                                            std::chrono::milliseconds endLimit);
} // namespace orvtest
