/*
 * Wraps every posted or delayed function in a check of two shared flags, held by shared pointer so
 * the check still works after the owner is destroyed. A delay becomes a due time in armDelayedStep
 * and goes through armStepDue to armDue, which re-arms itself until the clock reaches that time.
 * Shutdown flips the flags and empties no queue: a late step still fires, but returns at once.
 */
#include "app/GuardedSteps.h"

#include <cmath>

namespace orvantide::app
{
namespace
{
    GuardedSteps::StepTimer withSystemDefaults (GuardedSteps::StepTimer timer)
    {
        // Clock and timer are filled in separately, so a caller may replace just one; calling an
        // empty std::function would throw.
        if (! timer.nowMs)
            timer.nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

        if (! timer.callAfter)
            timer.callAfter = [] (int delayMs, std::function<void()> fire)
            { juce::Timer::callAfterDelay (delayMs, std::move (fire)); };

        return timer;
    }
} // namespace

GuardedSteps::GuardedSteps (StepTimer timerToUse)
    : timer (std::make_shared<const StepTimer> (withSystemDefaults (std::move (timerToUse))))
{
}

GuardedSteps::~GuardedSteps() { beginShutdown(); }

void GuardedSteps::postStep (std::function<void()> step, bool evenWhileShuttingDown) const
{
    // The program's fire-and-forget post: its callers are threads that must not wait for the
    // message thread, or the message thread asking for a later turn. The alive token and the
    // shutdown flag drop a step that comes late.
    juce::MessageManager::callAsync (
        [alive = alive, shuttingDown = shuttingDown, step = std::move (step), evenWhileShuttingDown]
        {
            if (! alive->load() || (shuttingDown->load() && ! evenWhileShuttingDown))
                return;

            step();
        });
}

void GuardedSteps::armDelayedStep (int delayMs, std::function<void()> step) const
{
    armStepDue (nowMs() + juce::jmax (0, delayMs), std::move (step));
}

void GuardedSteps::armStepDue (double dueMs, std::function<void()> step) const
{
    armDue (timer, alive, shuttingDown, dueMs, std::move (step));
}

void GuardedSteps::armDue (std::shared_ptr<const StepTimer> timer,
                           std::shared_ptr<std::atomic<bool>> alive,
                           std::shared_ptr<std::atomic<bool>> shuttingDown,
                           double dueMs,
                           std::function<void()> step)
{
    // Rounded up, since cutting 10.6 ms to 10 would wake before the due time; an overdue step gets
    // 0.
    const auto remaining = juce::jmax (0, (int) std::ceil (dueMs - timer->nowMs()));

    timer->callAfter (remaining,
                      [timer, alive, shuttingDown, dueMs, step = std::move (step)]
                      {
                          if (! alive->load() || shuttingDown->load())
                              return;

                          // Due at 1000 but woken at 998.5, the step is armed again for 2 ms.
                          if (timer->nowMs() < dueMs)
                              armDue (timer, alive, shuttingDown, dueMs, step);
                          else
                              step();
                      });
}

bool GuardedSteps::beginShutdown()
{
    // The exchange lets exactly one of several callers go on, so the destructor may follow an
    // explicit shutdown.
    if (shuttingDown->exchange (true))
        return false;

    alive->store (false);
    return true;
}
} // namespace orvantide::app
