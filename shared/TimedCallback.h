#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace orvantide
{
/** A timer that calls a stored function: start it with an interval, stop it, or let its owner
    go (the destructor stops it). The function runs on the message thread at each tick.
    [message thread] */
class TimedCallback final : private juce::Timer
{
public:
    TimedCallback() = default;
    explicit TimedCallback (std::function<void()> callbackToUse)
        : callback (std::move (callbackToUse))
    {
    }
    ~TimedCallback() override { stopTimer(); }

    using juce::Timer::getTimerInterval;
    using juce::Timer::isTimerRunning;
    using juce::Timer::startTimer;
    using juce::Timer::startTimerHz;
    using juce::Timer::stopTimer;

    /** Called at each tick; may be replaced while the timer is stopped or from within itself. */
    std::function<void()> callback;

private:
    void timerCallback() override
    {
        if (callback)
            callback();
    }
};
} // namespace orvantide
