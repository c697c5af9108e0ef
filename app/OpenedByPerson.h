#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvantide::app
{
/** The opened-by-person signal: whether a launch was made by a person, and how a second launch
    by a person makes the running instance show its window. The signal travels over the same
    per-user channel as the single-instance hand-over (app/SingleInstance.h). */

/** Called with (opened by a person, origin text). [message thread] */
using OpenedByPersonCallback = std::function<void (bool openedByPerson, const juce::String& origin)>;
} // namespace orvantide::app

namespace orvantide::platform
{
class IProcessFinder;
}

namespace orvantide::app
{
/** Was the launch with these command-line parameters made by a person: "--opened-by-person"
    among them (the setup program's launch), or a parent process that is the desktop's shell
    (orvantide::platform::isDesktopShellName). The origin text says how it was started: "started
    from the installer", "started by " + the parent's executable name, or "started by a program
    that has gone" when the parent is no longer listed. */
bool describeLaunchOrigin (const juce::String& parameters,
                           juce::String& origin,
                           orvantide::platform::IProcessFinder& processes);

/** The same with the system's process list. */
bool describeLaunchOrigin (const juce::String& parameters, juce::String& origin);

/** The executable name of this process's parent from one snapshot of the list; empty when the
    snapshot fails or the parent is not listed. */
std::string parentProcessName (orvantide::platform::IProcessFinder& processes);

/** The same for this launch. */
bool describeLaunchOrigin (juce::String& origin);

/** In a launch made by a person: tells the running instance of this user. [message thread] */
void signalOpenedByPerson();

/** Installs the callback, clears a signal left from before and reports this launch once at
    once. [message thread] */
void watchOpenedByPerson (OpenedByPersonCallback callback);

/** After another launch handed over its command line: when that launch signalled first, the
    callback gets (true, "started again by a person"). Otherwise nothing. [message thread] */
void reportOpenedAgainByPerson();

/** The channel's receipt of the signal from another launch. [channel thread] */
void noteOpenedByPersonSignal();
} // namespace orvantide::app
