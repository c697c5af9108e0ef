#pragma once

#include "platform/ChildProcess.h"
#include "support/MessageLoop.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace orvtest
{
/** Everything one run of a program printed, and how it ended. */
struct ProgramRun
{
    bool started = false;
    bool finishedInTime = false;
    orvantide::platform::ChildExit exit;
    std::string output;
    std::string errorOutput;
};

/** Runs a program to its end, at most for the time limit (then kills it), keeping standard
    output and standard error apart. */
inline ProgramRun runProgram (const std::vector<std::string>& arguments,
                              std::chrono::milliseconds timeLimit = std::chrono::seconds (30))
{
    ProgramRun run;
    orvantide::platform::ChildProcess child;
    run.started = child.start (arguments, { .captureStandardError = true });

    if (! run.started)
        return run;

    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    char buffer[4096];
    bool outputOpen = true, errorOpen = true;

    while (outputOpen || errorOpen || child.isRunning())
    {
        const auto out = outputOpen ? child.readOutput (buffer, sizeof (buffer)) : -1;

        if (out > 0)
            run.output.append (buffer, static_cast<std::size_t> (out));

        const auto err = errorOpen ? child.readErrorOutput (buffer, sizeof (buffer)) : -1;

        if (err > 0)
            run.errorOutput.append (buffer, static_cast<std::size_t> (err));

        outputOpen = out >= 0;
        errorOpen = err >= 0;

        if (std::chrono::steady_clock::now() >= deadline)
        {
            child.kill();
            return run;
        }

        if (out <= 0 && err <= 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    run.finishedInTime = true;
    run.exit = child.exitStatus().value_or (orvantide::platform::ChildExit{});
    return run;
}

/** The first line a running child prints, without its line end, read as it comes for the time
    limit at most; what it printed by then when no whole line came. [any thread] */
inline std::string firstOutputLine (orvantide::platform::ChildProcess& child,
                                    std::chrono::milliseconds timeLimit)
{
    std::string text;
    waitUntil (
        [&]
        {
            char buffer[64];
            const auto got = child.readOutput (buffer, sizeof (buffer));

            if (got > 0)
                text.append (buffer, static_cast<std::size_t> (got));

            return got < 0 || text.find ('\n') != std::string::npos;
        },
        timeLimit);
    return text.substr (0, text.find_first_of ("\r\n"));
}
} // namespace orvtest
