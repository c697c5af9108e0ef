/*
 * Gives a program started from this process a home of its own and waits for it to answer. The
 * environment has to be prepared before the program is started, since a child takes its copy at
 * the start, and the lease is claimed after that. The changed variables stay set in this process,
 * so a second preparation replaces the first.
 */
#include "BenchProgram.h"

#include "sim/SimLease.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace orvantide::bench
{
void setEnvironmentVariable (const char* name, const juce::String& value)
{
#ifdef _WIN32
    _putenv_s (name, value.toRawUTF8());
#else
    setenv (name, value.toRawUTF8(), 1);
#endif
}

BenchHome prepareBenchHome (const juce::String& name, int portBase)
{
    BenchHome run;
    run.root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "");
    run.home = run.root.getChildFile ("home");
    run.home.createDirectory();

#ifdef _WIN32
    run.settings = run.home.getChildFile ("AppData/Roaming/Orvantide");
    setEnvironmentVariable ("APPDATA", run.home.getChildFile ("AppData/Roaming").getFullPathName());
    setEnvironmentVariable ("ORVANTIDE_TEST_MUSIC_FOLDER", run.home.getChildFile ("Music").getFullPathName());
#else
    run.settings = run.home.getChildFile (".config/Orvantide");
    setEnvironmentVariable ("HOME", run.home.getFullPathName());
    setEnvironmentVariable ("XDG_CONFIG_HOME", run.home.getChildFile (".config").getFullPathName());
    // The XDG rules want a runtime folder that only its owner can enter, hence mode 0700.
    const auto runtime = run.home.getChildFile ("run");
    runtime.createDirectory();
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    setEnvironmentVariable ("XDG_RUNTIME_DIR", runtime.getFullPathName());
#endif
    setEnvironmentVariable ("ORVANTIDE_TEST_PORT_BASE", juce::String (portBase));
    run.settings.createDirectory();
    return run;
}

bool startBenchProgram (juce::ChildProcess& program, const char* path)
{
    // With stream flags of 0 no output is collected, so the program cannot stall on a pipe nobody
    // reads.
    if (program.start (juce::StringArray{ path }, 0))
        return true;

    std::fprintf (stderr, "could not start %s\n", path);
    return false;
}

void claimLeaseOnceUp (orvsim::LeaseDevice& lease)
{
    using namespace std::chrono_literals;

    for (int tries = 0; tries < 100; ++tries)
    {
        lease.claim();

        if (lease.waitForAnswer (200ms))
            break;
    }

    // Reached after 100 unanswered claims too, so renewing starts either way.
    lease.startRenewing (200ms, 5000);
}
} // namespace orvantide::bench
