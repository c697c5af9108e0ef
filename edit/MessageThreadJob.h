#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace orvantide::edit
{
/** The hand-off record of a step that a waiting thread gives to the message thread with a time
    limit. Both sides hold it (shared), and the state decides who wins: the message thread runs
    the step only after tryStart, the waiter gives up only through cancelIfNotStarted, so a step
    either runs completely or not at all. */
struct MessageThreadJob
{
    enum State : int32_t
    {
        pending = 0,
        running = 1,
        finished = 2,
        timedOut = 3
    };

    std::atomic<int32_t> state{ pending };
    std::function<void()> step;
    juce::WaitableEvent done; // auto-reset: the waiter blocks on it

    /** pending to running; false when the waiter gave up first. [message thread] */
    bool tryStart();

    /** pending to timed out; false when the step has started (or ended). [waiting thread] */
    bool cancelIfNotStarted();

    /** The step has ended. [message thread] */
    void markFinished();
};
} // namespace orvantide::edit
