#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace orvantide::threads
{
/** What error says when a step was not done within its limit and nothing of it is left to wait for. */
inline constexpr const char* tooLongText =
    "Orvantide took too long to answer. Check the clip in Live, then try again.";

/** What becomes of a step still waiting for the message thread when its wait ends. Every use
    names its rule: cancelled, it never runs; stillRuns, it runs whenever the message thread
    reaches it and nothing cancels it, and its outcome goes to nobody. */
enum class LateStep
{
    cancelled,
    stillRuns
};

/** The limits of one runOnMessageThreadBounded; the rule for a late step comes first and has no
    default. */
struct BoundedRunRules
{
    LateStep late;
    int timeoutMs = 0;
    /** How much longer a step that started before the limit may take (LateStep::cancelled only). */
    int graceMs = 250;
    /** What error says when the step started but had not finished at the end of the grace. */
    juce::String unfinishedText{};
};

/** Outcomes of runOnMessageThreadBounded. */
enum BoundedRunOutcome : int32_t
{
    boundedRunDone = 0,       // the step ran to its end
    boundedRunNotStarted = 1, // the step never started and now never will
    boundedRunUnfinished = 2, // started, but not finished at the end of the grace
    boundedRunLate = 3        // not done in time; it still runs later (LateStep::stillRuns)
};

/** Runs one step on the message thread and waits for it for at most the time limit, plus the
    grace once the step has started. Tells how far the step got: done (error untouched), never
    started (nothing happened; error is tooLongText), started but unfinished (the step may still
    finish later and its effects are not undone; error is the rules' unfinishedText), or late:
    with LateStep::stillRuns a step that did not finish within the limit is left to the message
    thread, and error is tooLongText. Called on the message thread, the step runs at once and the
    result is done. When the message loop is gone, the step cannot start: never started, at once.
    [any thread] */
int32_t
runOnMessageThreadBounded (std::function<void()> step, const BoundedRunRules& rules, juce::String& error);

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
} // namespace orvantide::threads
