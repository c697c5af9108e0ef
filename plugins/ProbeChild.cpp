/*
 * Runs the probe program once as a child process and reports how that run ended. The calling
 * thread polls the child, collecting output between checks of the time limit and of a request to
 * end; after the child has exited, the rest of its output and its exit status are fetched. Text
 * for the probe's own limit is also parsed here, with the full limit as fallback.
 */
#include "plugins/ProbeChild.h"

#include <cstdlib>
#include <thread>

namespace orvantide::plugins
{
namespace
{
    /** The output a probe child may leave in memory: its result is the last line, so only
        the tail is kept when a chatty plug-in prints more than this. */
    constexpr std::size_t outputTailLimit = 1 << 20;

    void appendKeepingTail (std::string& output, const char* bytes, int count)
    {
        output.append (bytes, static_cast<std::size_t> (count));

        // Trimming follows the append, so the oldest bytes go first: 1,048,000 held plus 4,096
        // read makes 1,052,096, and 3,520 are erased from the front.
        if (output.size() > outputTailLimit)
            output.erase (0, output.size() - outputTailLimit);
    }

    /** The program is quitting: the thread that waits for the child, or its pool job, was
        asked to end. */
    bool callerAskedToEnd()
    {
        if (juce::Thread::currentThreadShouldExit())
            return true;

        // A pool can ask a single job to end without ending its thread, which the check above
        // would miss.
        const auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
        return job != nullptr && job->shouldExit();
    }

    void drainOutput (platform::ChildProcess& child, std::string& output)
    {
        char buffer[4096];

        for (;;)
        {
            const auto n = child.readOutput (buffer, sizeof (buffer));

            if (n <= 0)
                return;

            appendKeepingTail (output, buffer, n);
        }
    }
} // namespace

ProbeChildRun runProbeChild (const juce::File& probeProgram,
                             const std::vector<juce::String>& arguments,
                             std::chrono::milliseconds timeLimit)
{
    ProbeChildRun run;

    if (probeProgram == juce::File() || ! probeProgram.existsAsFile())
        return run;

    std::vector<std::string> argv{ probeProgram.getFullPathName().toStdString() };

    for (const auto& argument : arguments)
        argv.push_back (argument.toStdString());

    platform::ChildProcess child;

    if (! child.start (argv))
        return run;

    const auto startedAt = std::chrono::steady_clock::now();
    char buffer[4096];

    while (child.isRunning() && std::chrono::steady_clock::now() - startedAt < timeLimit)
    {
        if (callerAskedToEnd())
        {
            child.kill();
            run.end = ProbeChildEnd::stopped;
            return run;
        }

        const auto n = child.readOutput (buffer, sizeof (buffer));

        if (n > 0)
            appendKeepingTail (run.output, buffer, n);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    // Asked again instead of judged by the clock, so a child that ended just at the limit still
    // counts as ended.
    if (child.isRunning())
    {
        child.kill();
        run.end = ProbeChildEnd::timedOut;
        return run;
    }

    // Bytes printed between the last read and the exit are still unread, and the result line is
    // among the last.
    drainOutput (child, run.output);
    run.end = ProbeChildEnd::ended;
    run.exit = child.exitStatus().value_or (platform::ChildExit{});
    return run;
}
std::chrono::milliseconds probeSelfLimitFrom (const char* variableText)
{
    if (variableText == nullptr || *variableText == '\0')
        return probeSelfLimit;

    char* end = nullptr;
    const auto milliseconds = std::strtoll (variableText, &end, 10);
    const bool wholeNumber = end != nullptr && *end == '\0';

    // "500" gives 500 ms; "500ms", "-5" and "20000" leave the full limit, as does an overflowing
    // number, which strtoll clamps to its largest value.
    if (! wholeNumber || milliseconds <= 0 || milliseconds >= probeSelfLimit.count())
        return probeSelfLimit;

    return std::chrono::milliseconds (milliseconds);
}
} // namespace orvantide::plugins
