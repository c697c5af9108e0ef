#pragma once

#include "app/GuardedSteps.h"
#include "support/MessageLoop.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

namespace orvtest
{
/** A step clock for GuardedSteps whose time stands still until the test moves it: a delayed
    step comes when the time passes its due time, at that time, in the order the steps are due
    (and in the order they were armed when due together). So a test shows a step that must not
    come yet, or never, by moving the time past its delay instead of waiting it out.
    The fake must outlive the steps given its timer. [message thread] */
class FakeStepTimer
{
public:
    using Milliseconds = std::chrono::duration<double, std::milli>;

    orvantide::app::GuardedSteps::StepTimer timer()
    {
        return { [this] { return now; },
                 [this] (int delayMs, std::function<void()> fire)
                 { armed.emplace (now + delayMs, std::move (fire)); } };
    }

    /** Moves the time on, calling each step that comes due on the way at its own time; a step
        armed meanwhile comes too when it is due within the move. */
    void advanceBy (Milliseconds duration)
    {
        const auto target = now + duration.count();

        while (callNextDueBy (target))
        {
        }

        now = target;
    }

    /** Runs the posted calls and the steps together, as time passing would bring them: the
        calls posted so far first, then the next step due, until the condition holds. False
        when it does not hold once nothing more is armed within the time limit (of this
        clock). */
    bool runUntil (const std::function<bool()>& condition, Milliseconds timeLimit)
    {
        const auto end = now + timeLimit.count();

        for (;;)
        {
            if (! runPostedMessages())
                return false;

            if (condition())
                return true;

            if (! callNextDueBy (end))
                return false;
        }
    }

    /** The same for a stretch of this clock's time: the posted calls and the steps due within
        it, then the time is at its end. */
    void runFor (Milliseconds duration)
    {
        const auto end = now + duration.count();
        runUntil ([] { return false; }, duration);
        now = std::max (now, end);
    }

private:
    bool callNextDueBy (double limit)
    {
        if (armed.empty() || armed.begin()->first > limit)
            return false;

        const auto first = armed.begin();
        now = std::max (now, first->first);
        auto fire = std::move (first->second);
        armed.erase (first);
        fire();
        return true;
    }

    double now = 1000.0;
    std::multimap<double, std::function<void()>> armed;
};
} // namespace orvtest
