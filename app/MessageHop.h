#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** Running a step on the message thread from a thread that must wait for its outcome.

    A bridge thread that has to answer Live needs some work done on the message thread first. The
    hop hands the step over and waits with a time limit; when the message thread does not answer
    in time the waiting thread gets a fixed user text instead of an outcome.

    Two forms: the plain hop, whose step still runs later when it missed the time limit, and the
    cancellable hop, whose step never runs when it had not started by then. */

/** The sentence a waiting thread gets when the message thread did not answer in time. */
inline const char* const messageHopTimeoutText
    = "Orvantide took too long to answer. Check the clip in Live, then try again.";

/** A step that the plain hop runs: the time limit is in milliseconds; on time-out the error
    text is set and the result is false. */
using MessageHopFunction = std::function<bool (std::function<void()> step, int timeLimitMs, juce::String& error)>;

/** The plain hop as a function object. On the message thread the step runs at once, inline, and
    the result is true whatever the limit. Elsewhere the step is posted and the caller waits for
    it; a step that misses the limit still runs whenever the message thread reaches it, and its
    outcome then goes to nobody. An empty step throws std::bad_function_call where it is called.
    [any thread] */
MessageHopFunction messageThreadHop();

/** The outcome of a cancellable hop. */
enum class MessageHopResult : int
{
    done = 0,                   ///< the step ran to its end in time
    timedOutBeforeStart = 1,    ///< the limit passed before the step began; it will never run
    startedButNotFinished = 2,  ///< the step began but had not ended 250 ms after the limit
};

/** The job that the waiting thread and the posted step of a cancellable hop share. Either side
    may be the last to let go. Its state changes only by compare-and-exchange (pending to running
    on the message thread, pending to cancelled on the waiting thread) and one exchange to done,
    so exactly one of "run" and "cancel" wins. */
struct MessageHopJob
{
    enum State : int
    {
        pending = 0,
        running = 1,
        finished = 2,
        cancelled = 3,
    };

    std::atomic<int> state { pending };
    std::function<void()> step;
    juce::WaitableEvent done { false };

    /** The posted side: runs the step unless the waiter cancelled it first, then marks the job
        done and wakes the waiter. [message thread] */
    void runPosted();

    /** The waiting side's cancel: true when the step had not started and now never will. */
    bool cancelIfNotStarted();
};

/** How long a cancellable hop waits beyond its limit for a step that has already started. */
constexpr int messageHopGraceMs = 250;

/** The cancellable hop. On the message thread the step runs at once (done). Elsewhere it is
    posted as a shared job and the caller waits up to the limit; when the limit passes before the
    step began the job is cancelled (timedOutBeforeStart, with the time-out sentence); when it
    began, the caller waits a further 250 ms (done, or startedButNotFinished with the
    still-running text). [any thread] */
MessageHopResult runCancellableMessageHop (std::function<void()> step, int timeLimitMs, juce::String& error);

/** The text a cancellable hop gives when its step started but did not finish in time: Live may
    be running a Consolidate that nobody can tell the end of. */
juce::String messageHopStillRunningText();
