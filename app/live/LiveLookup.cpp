/*
 * Finds the program that opens Live Sets, starts it, and tells whether a Live process runs. The
 * lookup keeps its result in one static path that the registration test and the launch share. The
 * process watch is separate: it holds the process it found and asks that one before it takes a new
 * snapshot of the list.
 */
#include "app/live/LiveLookup.h"

#include "platform/DesktopOpen.h"
#include "platform/FileAssociation.h"
#include "platform/ProcessFinder.h"

namespace orvantide::app
{
class LiveProcessHold
{
public:
    explicit LiveProcessHold (std::unique_ptr<orvantide::platform::HeldProcess> process)
        : held (std::move (process))
    {
    }
    bool stillRuns() { return held != nullptr && held->stillRuns(); }

private:
    std::unique_ptr<orvantide::platform::HeldProcess> held;
};

namespace
{
    juce::File& cachedLiveProgram()
    {
        static juce::File program;
        return program;
    }
} // namespace

juce::File findLiveForSets()
{
    auto& cached = cachedLiveProgram();

    // A cached program that has been removed fails this test and is looked up again. If that finds
    // nothing, the old path is still returned, so callers test existsAsFile themselves.
    if (cached != juce::File() && cached.existsAsFile())
        return cached;

    const auto associated = orvantide::platform::programForFileType (".als");

    if (! associated.empty())
    {
        const auto path = juce::String::fromUTF8 (associated.c_str());

        if (juce::File::isAbsolutePath (path))
        {
            const juce::File program (path);

            if (program.getFileName().startsWithIgnoreCase ("Ableton Live") && program.existsAsFile())
                cached = program;
        }
    }

    return cached;
}

bool isLiveRegisteredForSets()
{
    const auto program = findLiveForSets();
    return program != juce::File() && program.existsAsFile();
}

bool launchLive()
{
    const auto program = findLiveForSets();

    if (program == juce::File() || ! program.existsAsFile())
        return false;

    return orvantide::platform::startProgram (program.getFullPathName().toStdString());
}

LiveProcessWatch::LiveProcessWatch (orvantide::platform::IProcessFinder& processList)
    : processes (processList)
{
}

// Defined here, where LiveProcessHold is complete; unique_ptr cannot delete a type that the header
// merely names.
LiveProcessWatch::~LiveProcessWatch() = default;

bool LiveProcessWatch::isLiveExecutableName (const juce::String& name)
{
    const auto suffix = juce::String::fromUTF8 (orvantide::platform::executableSuffix().c_str());
    return name.startsWithIgnoreCase ("Ableton Live")
           && (suffix.isEmpty() || name.endsWithIgnoreCase (suffix));
}

bool LiveProcessWatch::isLiveRunning()
{
    if (held != nullptr)
    {
        if (held->stillRuns())
            return true;

        held.reset();
    }

    const auto list = processes.snapshot();

    // A failed snapshot reads as Live not running.
    if (! list)
        return false;

    for (const auto& entry : *list)
    {
        if (isLiveExecutableName (juce::String::fromUTF8 (entry.executableName.c_str())))
        {
            // A failed hold still counts as running; the next call then takes a snapshot again.
            if (auto process = processes.hold (entry.id))
                held = std::make_unique<LiveProcessHold> (std::move (process));

            return true;
        }
    }

    return false;
}
} // namespace orvantide::app
