#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace orvantide::messages
{
/** One step handed to the message thread by runOnMessageThreadBounded, shared by the waiting
    thread and the closure posted to the message thread; whichever lets go last frees it.
    The state leaves "pending" only once, so a job either runs or is cancelled, never both. */
struct MessageThreadJob
{
    enum State : int32_t
    {
        pending = 0,
        running = 1,
        finished = 2,
        timedOut = 3 // cancelled before it started
    };

    explicit MessageThreadJob (std::function<void()> stepToRun)
        : step (std::move (stepToRun))
    {
    }

    /** pending to running. [message thread] */
    bool tryStart() noexcept;

    /** to finished. [message thread] */
    void markFinished() noexcept;

    /** pending to timed out; true when it succeeded, and the step will then never run. [waiting thread] */
    bool cancelIfNotStarted() noexcept;

    std::atomic<int32_t> state{ pending };
    std::function<void()> step;
    juce::WaitableEvent done; // auto-reset; signalled when the step has finished
};

/** Outcomes of runOnMessageThreadBounded. */
enum BoundedRunOutcome : int32_t
{
    boundedRunDone = 0,       // the step ran to its end
    boundedRunNotStarted = 1, // the step never started and now never will
    boundedRunUnfinished = 2  // started, but not finished 250 ms after the time limit
};

/** Runs one step on the message thread and waits for it for at most timeoutMs, plus a grace of
    250 ms once the step has started. Tells how far the step got: 0 done (error untouched), 1 never
    started (nothing happened; error says Orvantide took too long), 2 started but unfinished (the
    step may still finish later and its effects are not undone; error is the catalogue's
    "consolidate-too-long" text). Called on the message thread, the step runs at once and the
    result is 0. When the message loop is gone, the step cannot start: 1 at once.
    [any thread] */
int32_t runOnMessageThreadBounded (std::function<void()> step, int timeoutMs, juce::String& error);
} // namespace orvantide::messages
