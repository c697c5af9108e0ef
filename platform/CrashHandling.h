#pragma once

#include <chrono>

namespace orvantide::platform
{
/** Makes a fault in this process end it at once, with no error box or debugger waiting for a
    person (Windows shows one for a crash or a missing library unless told not to). For
    programs that run unattended, such as the probe. [main thread, at start] */
void endAtOnceOnFaults();

/** Ends this process at once with the exit code once it has run for the time limit, whatever
    its other threads are doing (a plug-in that hangs or spins included), so that it never
    outlives its work even when the program that started it is gone. A thread of its own waits
    out the limit. [main thread, at start] */
void endAtOnceAfter (std::chrono::milliseconds limit, int exitCode);
} // namespace orvantide::platform
