/*
 * Decides from the command line or the parent process whether a person started this launch, and
 * passes that on. A second launch sends a signal to the running instance, where the receipt only
 * sets a flag. The flag becomes a callback when reportOpenedAgainByPerson() runs later, so
 * watchOpenedByPerson() must have installed the callback by then.
 */
#include "app/OpenedByPerson.h"

#include "platform/InstanceChannel.h"
#include "platform/ProcessFinder.h"
#include "platform/WindowFocus.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>

namespace orvantide::app
{
namespace
{
    // Atomic because the channel thread sets it while the message thread clears it; the two
    // variables below belong to the message thread alone.
    std::atomic<bool> signalled{ false };
    bool watching = false;
    OpenedByPersonCallback openedCallback;
} // namespace

std::string parentProcessName (orvantide::platform::IProcessFinder& processes)
{
    const auto list = processes.snapshot();

    if (! list)
        return {};

    const auto ownId = processes.currentProcessId();
    const auto own =
        std::find_if (list->begin(), list->end(), [ownId] (const auto& entry) { return entry.id == ownId; });

    if (own == list->end())
        return {};

    const auto parentId = own->parentId;
    const auto parent = std::find_if (
        list->begin(), list->end(), [parentId] (const auto& entry) { return entry.id == parentId; });

    return parent != list->end() ? parent->executableName : std::string();
}

bool describeLaunchOrigin (const juce::String& parameters,
                           juce::String& origin,
                           orvantide::platform::IProcessFinder& processes)
{
    // The parameter wins over the parent process, so no process snapshot is taken in this case.
    if (parameters.contains ("--opened-by-person"))
    {
        origin = "started from the installer";
        return true;
    }

    const auto parent = parentProcessName (processes);
    const auto name = juce::String::fromUTF8 (parent.c_str());
    origin = "started by " + (name.isNotEmpty() ? name : juce::String ("a program that has gone"));

    // An unknown parent never counts as a person, although origin still gets its text.
    return ! parent.empty() && orvantide::platform::isDesktopShellName (parent);
}

bool describeLaunchOrigin (const juce::String& parameters, juce::String& origin)
{
    return describeLaunchOrigin (parameters, origin, orvantide::platform::systemProcessFinder());
}

bool describeLaunchOrigin (juce::String& origin)
{
    return describeLaunchOrigin (juce::JUCEApplicationBase::getCommandLineParameters(), origin);
}

void signalOpenedByPerson()
{
    juce::String origin;
    if (! describeLaunchOrigin (origin))
        return;

    orvantide::platform::InstanceChannel::send (
        "Orvantide", orvantide::platform::InstanceMessage::openedByPerson, {});
    orvantide::platform::allowAnyProcessToTakeForeground();
}

void watchOpenedByPerson (OpenedByPersonCallback callback)
{
    openedCallback = std::move (callback);
    watching = true;
    // Cleared before the first report, so an older signal cannot count as a new launch.
    signalled.exchange (false);

    juce::String origin;
    const bool byPerson = describeLaunchOrigin (origin);
    if (openedCallback)
        openedCallback (byPerson, origin);
}

void reportOpenedAgainByPerson()
{
    // The exchange consumes the signal, so one signal gives at most one report. Before watching
    // starts, the flag is left untouched.
    if (watching && signalled.exchange (false) && openedCallback)
        openedCallback (true, "started again by a person");
}

void noteOpenedByPersonSignal() { signalled = true; }
} // namespace orvantide::app
