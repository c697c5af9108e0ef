#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvantide::platform
{
/** How a child process ended. */
struct ChildExit
{
    /** True when the process returned or called exit; false when a signal or fault ended it. */
    bool exitedNormally = false;

    /** The exit status when it exited normally, else what ended it: the signal number on Linux,
        the failure status (0xC0000000 and above) on Windows. */
    int code = 0;
};

/** One child process started from a program file with its arguments as a list: no shell, no
    search of PATH, nothing re-quoted, so every argument arrives whole.

    The child gets nothing of this process but its environment: standard input reads from the
    null device, standard output goes to a pipe that this object reads, standard error to a
    second pipe or to the null device, and nothing else is handed down: on Linux every other
    descriptor is closed in the child, even where one lacks close-on-exec; on Windows the child
    inherits only those three handles. The child leads its own process group (a job object on
    Windows), so that kill() also ends what it started.

    The child never outlives this process, however it ends (kill -9 included): on Linux it is
    killed when the thread that started it ends, on Windows when the last handle of its
    kill-on-close job goes with this process. So the thread that calls start() waits for the
    child itself; one object is used by one thread at a time; separate objects run concurrently. */
class ChildProcess
{
public:
    struct Options
    {
        /** Keep standard error on its own pipe (readErrorOutput) instead of discarding it. */
        bool captureStandardError = false;
    };

    ChildProcess();

    /** Kills the child when it still runs, and reaps it. */
    ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    /** Starts arguments[0] (a program file path) with the whole list as its argument vector.
        False when it could not be started (no such file, not executable, no resources). */
    bool start (const std::vector<std::string>& arguments, Options options);
    bool start (const std::vector<std::string>& arguments) { return start (arguments, Options{}); }

    /** Reads what standard output holds now, without waiting: the number of bytes read, 0 when
        nothing is waiting, -1 once the pipe is closed and empty. */
    int readOutput (char* buffer, int maxBytes);

    /** The same for standard error, when it was captured; -1 otherwise. */
    int readErrorOutput (char* buffer, int maxBytes);

    /** True while the child has not ended. Reaps it once it has. */
    bool isRunning();

    /** Waits at most the given time for the child to end; true when it has ended. */
    bool waitForExit (int timeoutMs);

    /** Ends the child (and its process group) at once, and reaps it. */
    void kill();

    /** How the child ended, once it has. */
    std::optional<ChildExit> exitStatus() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace orvantide::platform
