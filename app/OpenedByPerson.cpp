#include "app/OpenedByPerson.h"

#include "platform/InstanceChannel.h"
#include "platform/ProcessControl.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace
{
    std::atomic<bool> signalled { false };
    bool watching = false;
    OpenedByPersonCallback openedCallback;
}

bool describeLaunchOrigin (const juce::String& parameters, juce::String& origin)
{
    if (parameters.contains ("--opened-by-person"))
    {
        origin = "started from the installer";
        return true;
    }

    const auto parent = juce::String::fromUTF8 (orvantide::platform::parentProcessName().c_str());
    origin = "started by " + (parent.isNotEmpty() ? parent : juce::String ("a program that has gone"));

    // A launch from the Windows shell (Explorer) is a person's. The name never matches on Linux,
    // where the process list gives names without ".exe".
    return parent.equalsIgnoreCase ("explorer.exe");
}

bool describeLaunchOrigin (juce::String& origin)
{
    return describeLaunchOrigin (juce::JUCEApplicationBase::getCommandLineParameters(), origin);
}

void signalOpenedByPerson()
{
    juce::String origin;
    if (describeLaunchOrigin (origin))
        orvantide::platform::InstanceChannel::send ("Orvantide", orvantide::platform::InstanceMessage::openedByPerson, {});
}

void watchOpenedByPerson (OpenedByPersonCallback callback)
{
    openedCallback = std::move (callback);
    watching = true;
    signalled.exchange (false);

    juce::String origin;
    const bool byPerson = describeLaunchOrigin (origin);
    if (openedCallback)
        openedCallback (byPerson, origin);
}

void reportOpenedAgainByPerson()
{
    if (watching && signalled.exchange (false) && openedCallback)
        openedCallback (true, "started again by a person");
}

void noteOpenedByPersonSignal()
{
    signalled = true;
}
