// Times the masking of diagnostics text where its cost depends on the input's shape: one line
// made of a run of slashes (the unquoted-path pass looks for a path at each of them), and the
// shown troubleshooting text when each appended piece teaches a new clip name (every known name
// is brought into the text kept so far). Both should grow in step with the text.
// Usage: orv_diagnostics_bench [slashes ...] [--names=N,N,...]
//        (default 40000 80000 and --names=500,1000,2000)

#include "BenchSupport.h"

#include "app/status/ShownDiagnostics.h"
#include "shared/PrivacySanitizer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Sanitizes one line of slashes both ways the program does: as diagnostics and as a line of
    the failure log. */
void timeSlashRun (int slashes)
{
    const juce::String line (std::string ((size_t) slashes, '/'));

    for (const auto* way : { "sanitizeDiagnostics", "maskPathsInLine" })
    {
        const auto cpuBefore = orvantide::bench::threadProcessorSeconds();
        const auto start = std::chrono::steady_clock::now();
        const auto result = std::string (way) == "maskPathsInLine"
                                ? orvantide::shared::maskPathsInLine (line)
                                : orvantide::shared::sanitizeDiagnostics (line);
        const auto wall = secondsSince (start);
        const auto cpu = orvantide::bench::threadProcessorSeconds() - cpuBefore;
        std::printf ("%-20s %7d slashes: %8.3f s (processor %.3f s)%s\n",
                     way,
                     slashes,
                     wall,
                     cpu,
                     result == line ? "" : "  (the text changed)");
    }
}

/** Appends one line per clip name to a fresh shown text, as Live's replies add them to the
    runtime log: each teaches the sanitizer a name it did not know. */
void timeNewNames (int names)
{
    orvantide::app::ShownDiagnostics shown;
    const auto cpuBefore = orvantide::bench::threadProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    double slowest = 0.0;

    for (int i = 0; i < names; ++i)
    {
        const auto appendStart = std::chrono::steady_clock::now();
        shown.appendLogPiece ("\nLive bridge: Commit verified for Vocal take "
                              + juce::String (i).paddedLeft ('0', 5) + ".");
        slowest = std::max (slowest, secondsSince (appendStart));
    }

    const auto wall = secondsSince (start);
    const auto cpu = orvantide::bench::threadProcessorSeconds() - cpuBefore;
    const auto text = shown.text();
    std::printf ("appendLogPiece      %7d names:   %8.3f s (processor %.3f s), slowest append %.2f ms, "
                 "%d characters kept%s\n",
                 names,
                 wall,
                 cpu,
                 slowest * 1000.0,
                 text.length(),
                 text.contains ("Vocal take") ? "  (a name is still shown)" : "");
}

std::vector<int> numbersIn (const std::string& list)
{
    std::vector<int> numbers;

    for (size_t at = 0; at < list.size();)
    {
        const auto comma = list.find (',', at);
        numbers.push_back (std::atoi (list.substr (at, comma - at).c_str()));
        at = comma == std::string::npos ? list.size() : comma + 1;
    }

    return numbers;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<int> slashRuns, nameCounts{ 500, 1000, 2000 };

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);

        if (argument.rfind ("--names=", 0) == 0)
            nameCounts = numbersIn (argument.substr (8));
        else
            slashRuns.push_back (std::atoi (argument.c_str()));
    }

    if (slashRuns.empty())
        slashRuns = { 40000, 80000 };

    for (const auto slashes : slashRuns)
        if (slashes > 0)
            timeSlashRun (slashes);

    for (const auto names : nameCounts)
        if (names > 0)
            timeNewNames (names);

    return 0;
}
