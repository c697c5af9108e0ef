#pragma once

#include <juce_core/juce_core.h>

/** Hooks for the tests that start the built program; each does nothing unless its environment
    variable is set (see the README's testing section).

    ORVANTIDE_TEST_EVENTS_FILE      a file to which the program appends one line per lifecycle event,
                                    each beginning with the process id
    ORVANTIDE_TEST_RESTART_AFTER_MS asks for a restart that many milliseconds after start-up, as
                                    the panels' restart action does; read once and removed from the
                                    environment, so that the restarted program does not repeat it */
namespace testhooks
{
    /** Appends the line to the events file. [any thread] */
    void noteEvent (const juce::String& line);

    /** The restart delay, or -1 when none was asked for. */
    int takeRestartDelayMs();
}
