#pragma once

#include <cstdint>
#include <string>

/** Process-level services of the main program, in portable types.
    Linux: ProcessControl_linux.cpp; a Windows implementation goes beside it. */
namespace orvantide::platform
{
/** Process power throttling off and a 1 ms system timer resolution for this process.
    Nothing to do on Linux; it succeeds. [message thread, once, windowed mode] */
void configureProcessTiming();

/** A thread's registration for audio scheduling; 0 means none (the registration failed). */
using ProAudioRegistration = std::uintptr_t;

/** Asks for audio scheduling of the calling thread (MMCSS "Pro Audio" on Windows, real-time
    priority on Linux). A refusal gives 0 and does not stop the caller. [calling thread] */
ProAudioRegistration enableProAudioThread();

/** Ends a registration of the calling thread; 0 is ignored. [calling thread] */
void revertProAudioThread (ProAudioRegistration registration);

/** Kernel plus user CPU time of this process in seconds; -1 when it cannot be read. [any thread] */
double processCpuSeconds();

/** Removes a variable from this process's environment, so that programs it starts from now
    on do not inherit it. [message thread] */
void removeEnvironmentVariable (const std::string& name);

/** This process's id. */
int currentProcessId();

/** The executable name of the process that started this one ("explorer.exe" on Windows),
    or empty when that process is gone or cannot be read. */
std::string parentProcessName();

/** Ends this process at once with the exit code: no clean-up, no static destruction. */
[[noreturn]] void terminateSelf (int exitCode);

/** Starts the restart command: a detached waiter that waits up to 60 s for this process to
    end and then starts the program at the given full path (UTF-8) with no arguments.
    The path travels as one argument, never through a shell. True when the waiter started.
    [message thread, at the end of shutdown] */
bool restartSelf (const std::string& programPath);
} // namespace orvantide::platform
