#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace orvantide::app
{
/** Running a step on the message thread from a thread that must wait for its outcome.

    A bridge thread that has to answer Live needs some work done on the message thread first. The
    hop hands the step over and waits with a time limit; when the message thread does not answer
    in time the waiting thread gets a fixed user text instead of an outcome. The step of this plain
    hop still runs later when it missed the time limit; a step that must then never run goes
    through the bounded runner instead (messages/messages::MessageThreadJob.h). */

/** The sentence a waiting thread gets when the message thread did not answer in time. */
inline const char* const messageHopTimeoutText =
    "Orvantide took too long to answer. Check the clip in Live, then try again.";

/** A step that the plain hop runs: the time limit is in milliseconds; on time-out the error
    text is set and the result is false. */
using MessageHopFunction =
    std::function<bool (std::function<void()> step, int timeLimitMs, juce::String& error)>;

/** The plain hop as a function object. On the message thread the step runs at once, inline, and
    the result is true whatever the limit. Elsewhere the step is posted and the caller waits for
    it; a step that misses the limit still runs whenever the message thread reaches it, and its
    outcome then goes to nobody. An empty step throws std::bad_function_call where it is called.
    [any thread] */
MessageHopFunction messageThreadHop();
} // namespace orvantide::app
