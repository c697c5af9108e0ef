#pragma once

#include <juce_core/juce_core.h>

#include "platform/ChildProcess.h"

#include <chrono>
#include <string>
#include <vector>

namespace orvantide::plugins
{
/** How one run of the probe program ended. */
enum class ProbeChildEnd
{
    notStarted, // no probe program, or it could not be started
    timedOut,   // still running at the time limit: killed
    stopped,    // the calling thread was asked to end (the program is quitting): killed
    ended       // ended on its own; see exit
};

/** What a probe child left: how it ended, its exit, and the tail of its standard output. */
struct ProbeChildRun
{
    ProbeChildEnd end = ProbeChildEnd::notStarted;
    platform::ChildExit exit;
    std::string output;
};

/** Runs the probe program with the given arguments after its own path, reads its standard
    output while it runs (the last megabyte is kept) and kills it when it is still running at
    the time limit, or as soon as the calling thread (a framework thread, or the job of a thread
    pool) is asked to end. Any thread; each call has its own child. */
ProbeChildRun runProbeChild (const juce::File& probeProgram,
                             const std::vector<juce::String>& arguments,
                             std::chrono::milliseconds timeLimit);

/** The time limit of every probe child of the program. */
inline constexpr std::chrono::milliseconds probeTimeLimit{ 10000 };

/** The probe program's own time limit: it ends itself then, whether the program that started
    it is still there or not. Above every limit a caller gives, so that the caller's limit
    always comes first while the caller runs. */
inline constexpr std::chrono::milliseconds probeSelfLimit{ 20000 };
static_assert (probeSelfLimit > probeTimeLimit);

/** The environment variable that may shorten the probe program's own limit to the number of
    milliseconds it holds, for the tests that see the probe end itself; it never lengthens it. */
inline constexpr const char* probeSelfLimitVariable = "ORVANTIDE_PROBE_SELF_LIMIT_MS";

/** The probe program's own limit, given what probeSelfLimitVariable holds (nullptr when it is
    not set): a whole number of milliseconds below probeSelfLimit shortens it; anything else
    leaves probeSelfLimit. */
std::chrono::milliseconds probeSelfLimitFrom (const char* variableText);

/** The exit code of a probe program that ended itself at its own time limit. */
inline constexpr int probeSelfLimitExitCode = 124;
} // namespace orvantide::plugins
