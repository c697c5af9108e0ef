#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::app
{
/** The single-instance rule of the windowed program over the platform's per-user lock and
    hand-over channel (the framework's own lock is machine-wide and its hand-over does nothing
    on Linux). */
enum class InstanceDecision
{
    runHere,    ///< this process is the running instance (or the rule cannot be applied here)
    handedOver, ///< another instance of this user runs and has been given this command line
};

/** Takes the lock, or hands this launch's command-line parameters to the instance that holds
    it. The running instance then receives further launches: their command lines reach the
    application's anotherInstanceStarted on the message thread, their opened-by-person
    signals noteOpenedByPersonSignal. [message thread, once, before initialise] */
InstanceDecision decideSingleInstance (const juce::String& commandLineParameters);

/** Whether this process holds the lock and listens for further launches. */
bool isRunningInstance();
} // namespace orvantide::app
