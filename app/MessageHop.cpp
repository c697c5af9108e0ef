/*
 * Runs a step on the message thread, either inline or by posting it and waiting on an event for
 * its completion.
 */
#include "app/MessageHop.h"

#include <memory>

namespace orvantide::app
{
namespace
{
    /** What the plain hop's two sides share: the step and the event that says it ran. */
    struct PlainHop
    {
        std::function<void()> step;
        juce::WaitableEvent done{ false };
    };

    bool isMessageThread()
    {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        return manager != nullptr && manager->isThisTheMessageThread();
    }
} // namespace

MessageHopFunction messageThreadHop()
{
    return [] (std::function<void()> step, int timeLimitMs, juce::String& error)
    {
        // Waiting here on the message thread would block the very thread that has to run the
        // posted step.
        if (isMessageThread())
        {
            step();
            return true;
        }

        // Shared ownership keeps the step and the event alive for the posted call after a
        // timed-out caller has returned.
        auto hop = std::make_shared<PlainHop>();
        hop->step = std::move (step);
        juce::MessageManager::callAsync (
            [hop]
            {
                hop->step();
                hop->done.signal();
            });

        if (hop->done.wait (timeLimitMs))
            return true;

        error = messageHopTimeoutText;
        return false;
    };
}
} // namespace orvantide::app
