#pragma once

#include <juce_core/juce_core.h>

namespace orvsim
{
class LeaseDevice;
}

namespace orvantide::bench
{
/** The folders of one run of the built program with a home of its own. */
struct BenchHome
{
    juce::File root;     ///< everything of the run, removed by the caller at the end
    juce::File home;     ///< the program's home folder
    juce::File settings; ///< the program's application-data folder ("Orvantide")
};

/** Sets this process's environment so that a program started from it runs with a fresh home
    under a new temporary folder (and, on Linux, a runtime folder of its own, so that its
    single-instance rule meets no other run) and with its link ports at `portBase`. */
BenchHome prepareBenchHome (const juce::String& name, int portBase);

/** Sets one variable of this process's environment. */
void setEnvironmentVariable (const char* name, const juce::String& value);

/** Starts the built program at the path; false, said on stderr, when it does not start. */
bool startBenchProgram (juce::ChildProcess& program, const char* path);

/** Claims the lease until the started program answers it (it is up then; at most 100 claims,
    200 ms apart), then keeps it renewed every 200 ms. */
void claimLeaseOnceUp (orvsim::LeaseDevice& lease);
} // namespace orvantide::bench
