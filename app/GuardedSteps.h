#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvantide::app
{
/** The guards of every step the main program posts to the message thread or arms for later:
    an alive token that each step holds its own copy of, and a shutdown flag. A step that
    comes after the token went false, or after shutdown began, does nothing, so no step ever
    reaches an owner that is going away. Posting works from any thread; the steps run on the
    message thread. */
class GuardedSteps final
{
public:
    /** The clock delayed steps are due by and the one-shot timer they are armed on: the
        high-resolution millisecond counter and the framework's one-shot timer unless a test
        gives its own. The timer calls its function once, on the message thread, after about
        the delay. */
    struct StepTimer
    {
        std::function<double()> nowMs;
        std::function<void (int delayMs, std::function<void()> fire)> callAfter;
    };

    explicit GuardedSteps (StepTimer timer = {});

    /** Ends every step still queued, as beginShutdown does. */
    ~GuardedSteps();

    /** Posts a step to the message thread. It does nothing once the alive token reads false
        and, unless evenWhileShuttingDown, once shutdown has begun. [any thread] */
    void postStep (std::function<void()> step, bool evenWhileShuttingDown = false) const;

    /** Arms a one-shot step on the message thread after the delay, with the guard of
        postStep. [message thread] */
    void armDelayedStep (int delayMs, std::function<void()> step) const;

    /** Arms a step due at a time of the step clock (nowMs). The framework's one-shot timer
        may fire somewhat early; a step that comes before its time is armed again for the
        rest, so every delay holds. [message thread] */
    void armStepDue (double dueMs, std::function<void()> step) const;

    /** The step clock's time in milliseconds. [any thread] */
    double nowMs() const { return timer->nowMs(); }

    /** Sets the shutdown flag and the alive token to false; true only for the first call. */
    bool beginShutdown();

    bool isShuttingDown() const { return shuttingDown->load(); }
    bool isAlive() const { return alive->load(); }

    /** Alive and not shutting down: what a step of an owner checks before it acts. */
    bool isLive() const { return isAlive() && ! isShuttingDown(); }

    /** The alive token, for closures that guard themselves (a copy keeps it readable after
        this object is gone). */
    std::shared_ptr<std::atomic<bool>> aliveToken() const { return alive; }

private:
    static void armDue (std::shared_ptr<const StepTimer> timer,
                        std::shared_ptr<std::atomic<bool>> alive,
                        std::shared_ptr<std::atomic<bool>> shuttingDown,
                        double dueMs,
                        std::function<void()> step);

    // Shared with the armed steps, which may outlive this object.
    std::shared_ptr<const StepTimer> timer;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    std::shared_ptr<std::atomic<bool>> shuttingDown = std::make_shared<std::atomic<bool>> (false);

    JUCE_DECLARE_NON_COPYABLE (GuardedSteps)
};
} // namespace orvantide::app
