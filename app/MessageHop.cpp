#include "app/MessageHop.h"

#include "messages/ProblemCatalogueLink.h"

namespace
{
    /** What the plain hop's two sides share: the step and the event that says it ran. */
    struct PlainHop
    {
        std::function<void()> step;
        juce::WaitableEvent done { false };
    };

    bool isMessageThread()
    {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        return manager != nullptr && manager->isThisTheMessageThread();
    }
}

MessageHopFunction messageThreadHop()
{
    return [] (std::function<void()> step, int timeLimitMs, juce::String& error) {
        if (isMessageThread())
        {
            step();
            return true;
        }

        auto hop = std::make_shared<PlainHop>();
        hop->step = std::move (step);
        juce::MessageManager::callAsync ([hop] {
            hop->step();
            hop->done.signal();
        });

        if (hop->done.wait (timeLimitMs))
            return true;

        error = messageHopTimeoutText;
        return false;
    };
}

void MessageHopJob::runPosted()
{
    int expected = pending;
    if (! state.compare_exchange_strong (expected, running))
        return;

    step();
    state.exchange (finished);
    done.signal();
}

bool MessageHopJob::cancelIfNotStarted()
{
    int expected = pending;
    return state.compare_exchange_strong (expected, cancelled);
}

MessageHopResult runCancellableMessageHop (std::function<void()> step, int timeLimitMs, juce::String& error)
{
    if (isMessageThread())
    {
        step();
        return MessageHopResult::done;
    }

    auto job = std::make_shared<MessageHopJob>();
    job->step = std::move (step);
    juce::MessageManager::callAsync ([job] { job->runPosted(); });

    if (job->done.wait (timeLimitMs))
        return MessageHopResult::done;

    if (job->cancelIfNotStarted())
    {
        error = messageHopTimeoutText;
        return MessageHopResult::timedOutBeforeStart;
    }

    if (job->done.wait (messageHopGraceMs))
        return MessageHopResult::done;

    error = messageHopStillRunningText();
    return MessageHopResult::startedButNotFinished;
}

juce::String messageHopStillRunningText()
{
    return orvantide::messages::problemCatalogueText ("consolidate-too-long");
}
