#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::platform
{
class IProcessFinder;
}

namespace orvantide::app
{
/** Finding Ableton Live: the program registered for Live Sets, starting it, and whether it runs.
    The cached program path is touched on the message thread only; the held Live process belongs
    to the LiveProcessWatch that found it. */

/** The program that opens ".als" files when its file name begins with "Ableton Live" and it
    exists; cached once found. Empty when there is none (always on Linux, which has no such
    association). */
juce::File findLiveForSets();

/** Whether findLiveForSets gives an existing file. */
bool isLiveRegisteredForSets();

/** Starts the program of findLiveForSets through the system's shell with no parameters; false at
    once when there is none, else whether the shell accepted it. */
bool launchLive();

/** Whether Live runs: a process whose executable name begins with "Ableton Live" (and ends with
    ".exe" on Windows); both tests ignore case. The process found is held, and checked first the
    next time. Its owner passes the process list in (the system's, or a test's). [message thread] */
class LiveProcessWatch
{
public:
    explicit LiveProcessWatch (orvantide::platform::IProcessFinder& processes);
    ~LiveProcessWatch();

    bool isLiveRunning();

    /** Whether an executable name is Live's. */
    static bool isLiveExecutableName (const juce::String& name);

private:
    orvantide::platform::IProcessFinder& processes;
    std::unique_ptr<class LiveProcessHold> held;
};
} // namespace orvantide::app
