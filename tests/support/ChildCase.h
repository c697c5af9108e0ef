#pragma once

#include "support/ProgramRun.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvtest
{
/** A piece of a test that runs in a new process of the test program itself, so that a test can
    end the program at a chosen step (the stop point of the shared code) and then look at what
    a restart finds. The child is a fresh start of the same executable (posix_spawn on Linux,
    CreateProcess on Windows): no thread, lock, descriptor or loaded module of the parent comes
    with it, so it behaves the same whatever the parent ran before, on both targets.

    The body gets the arguments the parent gave and runs on the child's message thread (JUCE is
    initialised as in every test program); what it returns is the child's exit code, and a
    failed test assertion inside it makes that code 1 at least. */
using ChildCaseBody = int (*) (const std::vector<std::string>& arguments);

/** Registers a body under a name at static initialisation (see ORVTEST_CHILD_CASE). */
class ChildCaseRegistration
{
public:
    ChildCaseRegistration (const char* name, ChildCaseBody body);
};

/** Defines the body of a child case; the block that follows receives `arguments`. */
#define ORVTEST_CHILD_CASE(name)                                                        \
    static int orvtestChildCase_##name (const std::vector<std::string>& arguments);     \
    static const ::orvtest::ChildCaseRegistration orvtestChildCaseRegistration_##name ( \
        #name, &orvtestChildCase_##name);                                               \
    static int orvtestChildCase_##name (const std::vector<std::string>& arguments)

/** How long a child may run before the parent kills it. */
inline constexpr std::chrono::milliseconds childCaseLimit{ 120000 };

/** Runs the named case in a new process of this test program with the arguments, the stop
    point (ORVANTIDE_TEST_STOP_AT) set in the child alone when stopAt is not empty, and waits at
    most the limit (then kills the child and its processes). */
ProgramRun runChildCase (const std::string& name,
                         const std::vector<std::string>& arguments,
                         const std::string& stopAt = {},
                         std::chrono::milliseconds limit = childCaseLimit);

/** The command line that runs the named case in a new process of this test program, for a
    test that starts it itself (and so can end it while it runs). */
std::vector<std::string> childCaseCommandLine (const std::string& name,
                                               const std::vector<std::string>& arguments);

/** Whether a run ended by itself with the exit code. */
inline bool endedWith (const ProgramRun& run, int code)
{
    return run.started && run.finishedInTime && run.exit.exitedNormally && run.exit.code == code;
}

/** What a run printed and how it ended, for a failure message. */
std::string describeRun (const ProgramRun& run);

/** For the test main: the command line (program first) asks for a child case. */
bool isChildCaseCommandLine (const std::vector<std::string>& arguments);

/** For the test main: runs the child case the command line names and gives its exit code
    (2 for a name no case has). */
int runChildCaseCommandLine (const std::vector<std::string>& arguments);
} // namespace orvtest
