#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace orvantide::messages
{
/** One step handed to the message thread by the runner below, shared by the waiting thread and
    the closure posted to the message thread; whichever lets go last frees it. The state leaves
    "pending" only once, so a job either runs or is cancelled, never both. */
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

/** What becomes of a step still waiting for the message thread when its wait ends. */
enum class LateStep
{
    cancelled, // it never runs
    stillRuns  // it runs whenever the message thread reaches it; its outcome goes to nobody
};

/** The limits of one runOnMessageThreadBounded. */
struct BoundedRunRules
{
    int timeoutMs = 0;
    /** How much longer a step that started before the limit may take. */
    int graceMs = 250;
    LateStep late = LateStep::cancelled;
};

/** Outcomes of runOnMessageThreadBounded. */
enum BoundedRunOutcome : int32_t
{
    boundedRunDone = 0,       // the step ran to its end
    boundedRunNotStarted = 1, // the step never started and now never will
    boundedRunUnfinished = 2, // started, but not finished at the end of the grace
    boundedRunLate = 3        // not started in time; it still runs later (LateStep::stillRuns)
};

/** Runs one step on the message thread and waits for it for at most the time limit, plus the
    grace once the step has started. Tells how far the step got: done (error untouched), never
    started (nothing happened; error says Orvantide took too long), started but unfinished (the
    step may still finish later and its effects are not undone; error is the catalogue's
    "consolidate-too-long" text), or late: with LateStep::stillRuns a step that did not finish
    within the limit is left to the message thread, and error says Orvantide took too long.
    Called on the message thread, the step runs at once and the result is done. When the
    message loop is gone, the step cannot start: never started, at once. [any thread] */
int32_t
runOnMessageThreadBounded (std::function<void()> step, const BoundedRunRules& rules, juce::String& error);

/** The same with the default grace, a late step cancelled. [any thread] */
int32_t runOnMessageThreadBounded (std::function<void()> step, int timeoutMs, juce::String& error);

/** How a handOverAndWait ended. */
enum class HandOverEnd
{
    finished, // the work signalled its end
    stopped,  // stopEarly held first
    timedOut  // the limit passed first, or the message loop is gone
};

/** Hands `start` to the message thread and waits for `finished`, which the work that `start`
    began signals when it ends (perhaps later, on another thread). The wait ends early when
    `stopEarly` holds or the limit passes; both are read again every 200 ms, since the work may
    change its limit once it knows more. What becomes of a `start` that has not reached the
    message thread by then is `late`'s. [any thread but the message thread] */
HandOverEnd handOverAndWait (std::function<void()> start,
                             juce::WaitableEvent& finished,
                             const std::function<int()>& limitMs,
                             const std::function<bool()>& stopEarly,
                             LateStep late);
} // namespace orvantide::messages
