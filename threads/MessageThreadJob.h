#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace orvantide::threads
{
/** One step handed to the message thread by the runner (MessageThreadRunner.h), shared by the
    waiting thread and the closure posted to the message thread; whichever lets go last frees it.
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
} // namespace orvantide::threads
