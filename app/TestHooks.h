#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::app
{
/** Hooks for the tests that start the built program; each does nothing unless its environment
    variable is set (see the README's testing section).

    ORVANTIDE_TEST_EVENTS_FILE      a file to which the program appends one line per lifecycle event,
                                    each beginning with the process id
    ORVANTIDE_TEST_RESTART_AFTER_MS asks for a restart that many milliseconds after start-up, as
                                    the panels' restart action does; read once and removed from the
                                    environment, so that the restarted program does not repeat it
    ORVANTIDE_TEST_PORT_BASE        N (1024 to 65000) moves the local ports of the channels with
                                    Live's side to N to N+5, in the order of LinkPorts, so that a
                                    test run never takes the product's own ports */
namespace testhooks
{
    /** Appends the line to the events file. [any thread] */
    void noteEvent (const juce::String& line);

    /** The restart delay, or -1 when none was asked for. */
    int takeRestartDelayMs();

    /** The local UDP and TCP ports of the channels with Live's side, all on 127.0.0.1. */
    struct LinkPorts
    {
        int request = 47150;
        int reply = 47151;
        int deviceMessages = 47152;
        int lease = 47153;
        int leaseReply = 47154;
        int script = 47155;
    };

    /** The product's ports, or those ORVANTIDE_TEST_PORT_BASE asks for. */
    LinkPorts linkPorts();
} // namespace testhooks
} // namespace orvantide::app
