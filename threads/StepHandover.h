#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <optional>

namespace orvantide::threads
{
/** A message-thread step's result, handed to the thread that waits for it once, by value and
    under a lock. The step offers the result as its last act; the waiting thread takes it when its
    wait ends, in time or not. A result offered after the waiting thread gave up is dropped, so
    the waiting thread never reads what a late step (LateStep::stillRuns) is still writing. Shared
    by the two. [the step's thread and the waiting thread] */
template <typename Result>
class StepHandover
{
public:
    /** [step] False when the waiting thread gave up already: nobody takes the result. */
    bool offer (Result result)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);

            if (abandoned)
                return false;

            value = std::move (result);
        }

        done.signal();
        return true;
    }

    /** [waiting thread] Waits at most the limit: the result when it came by then, else nothing;
        either way no later offer is taken. Called once. */
    std::optional<Result> take (int limitMs)
    {
        done.wait (limitMs);
        const std::lock_guard<std::mutex> guard (lock);
        abandoned = true;
        return std::move (value);
    }

private:
    std::mutex lock;
    bool abandoned = false;
    std::optional<Result> value;
    juce::WaitableEvent done{ true };
};
} // namespace orvantide::threads
