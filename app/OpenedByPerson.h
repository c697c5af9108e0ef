#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The opened-by-person signal: whether a launch was made by a person, and how a second launch
    by a person makes the running instance show its window. The signal travels over the same
    per-user channel as the single-instance hand-over (app/SingleInstance.h). */

/** Called with (opened by a person, origin text). [message thread] */
using OpenedByPersonCallback = std::function<void (bool openedByPerson, const juce::String& origin)>;

/** Was the launch with these command-line parameters made by a person; the origin text says
    how it was started ("started from the installer", "started by " + the parent program). */
bool describeLaunchOrigin (const juce::String& parameters, juce::String& origin);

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
