/*
 * Runs a step on the message thread while another thread waits for a limited time. The posted
 * closure and the waiting thread compete to move the job's atomic state out of pending, and the
 * winner decides whether the step runs or is dropped. Shared ownership keeps the job valid for a
 * closure that arrives after the waiter has left.
 */
#include "messages/MessageThreadJob.h"

#include "messages/ProblemCatalogueLink.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace orvantide::messages
{
bool MessageThreadJob::tryStart() noexcept
{
    auto expected = int32_t (pending);
    return state.compare_exchange_strong (expected, running);
}

void MessageThreadJob::markFinished() noexcept { state.exchange (finished); }

bool MessageThreadJob::cancelIfNotStarted() noexcept
{
    auto expected = int32_t (pending);
    return state.compare_exchange_strong (expected, timedOut);
}

namespace
{
    constexpr int gracePeriodMs = 250;

    int32_t notStarted (juce::String& error)
    {
        error = "Orvantide took too long to answer. Check the clip in Live, then try again.";
        return boundedRunNotStarted;
    }
} // namespace

int32_t runOnMessageThreadBounded (std::function<void()> step, int timeoutMs, juce::String& error)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // Posting and then waiting here would block the very thread that has to run the step.
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        step();
        return boundedRunDone;
    }

    auto job = std::make_shared<MessageThreadJob> (std::move (step));

    const bool posted = messageManager != nullptr
                        && juce::MessageManager::callAsync (
                            [job]
                            {
                                if (! job->tryStart())
                                    return;

                                job->step();
                                job->markFinished();
                                job->done.signal();
                            });

    // A message loop that is gone will never run the step: no point in waiting for it.
    if (! posted)
    {
        job->cancelIfNotStarted();
        return notStarted (error);
    }

    // A negative wait would mean forever to WaitableEvent, hence the floor of 0.
    if (job->done.wait (juce::jmax (0, timeoutMs)))
        return boundedRunDone;

    // The step may start just as the wait ends, so only a successful cancel proves it never ran. A
    // failed one means it has started and earns the grace period.
    if (job->cancelIfNotStarted())
        return notStarted (error);

    if (job->done.wait (gracePeriodMs))
        return boundedRunDone;

    error = orvantide::messages::problemCatalogueText ("consolidate-too-long");
    return boundedRunUnfinished;
}
} // namespace orvantide::messages
