#include "threads/MessageThreadRunner.h"

#include "threads/MessageThreadJob.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace orvantide::threads
{
namespace
{
    /** How often a handOverAndWait reads its limit and its stop condition again. */
    constexpr int handOverSliceMs = 200;

    int32_t notStarted (juce::String& error)
    {
        error = tooLongText;
        return boundedRunNotStarted;
    }

    bool onMessageThread()
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager != nullptr && messageManager->isThisTheMessageThread();
    }

    /** Posts the job's step; false when the message loop is gone (the job is then cancelled,
        since its step can never run). The one hop of the program's waits to the message thread:
        the waiting thread holds the job, and a step that comes late finds it cancelled or still
        alive. */
    bool post (const std::shared_ptr<MessageThreadJob>& job)
    {
        const bool posted = juce::MessageManager::getInstanceWithoutCreating() != nullptr
                            && juce::MessageManager::callAsync (
                                [job]
                                {
                                    if (! job->tryStart())
                                        return;

                                    job->step();
                                    job->markFinished();
                                    job->done.signal();
                                });

        if (! posted)
            job->cancelIfNotStarted();

        return posted;
    }

    juce::uint32 msSince (juce::uint32 start) { return juce::Time::getMillisecondCounter() - start; }
} // namespace

int32_t
runOnMessageThreadBounded (std::function<void()> step, const BoundedRunRules& rules, juce::String& error)
{
    if (onMessageThread())
    {
        step();
        return boundedRunDone;
    }

    auto job = std::make_shared<MessageThreadJob> (std::move (step));

    // A message loop that is gone will never run the step: no point in waiting for it.
    if (! post (job))
        return notStarted (error);

    if (job->done.wait (juce::jmax (0, rules.timeoutMs)))
        return boundedRunDone;

    if (rules.late == LateStep::stillRuns)
    {
        error = tooLongText;
        return boundedRunLate;
    }

    if (job->cancelIfNotStarted())
        return notStarted (error);

    if (job->done.wait (juce::jmax (0, rules.graceMs)) || job->state.load() == MessageThreadJob::finished)
        return boundedRunDone;

    error = rules.unfinishedText;
    return boundedRunUnfinished;
}

HandOverEnd handOverAndWait (std::function<void()> start,
                             juce::WaitableEvent& finished,
                             const std::function<int()>& limitMs,
                             const std::function<bool()>& stopEarly,
                             LateStep late)
{
    auto job = std::make_shared<MessageThreadJob> (std::move (start));

    if (! post (job))
        return HandOverEnd::timedOut;

    const auto startMs = juce::Time::getMillisecondCounter();

    while (! finished.wait (handOverSliceMs))
    {
        const auto stop = stopEarly();

        if (! stop && msSince (startMs) <= (juce::uint32) juce::jmax (0, limitMs()))
            continue;

        if (late == LateStep::cancelled)
            job->cancelIfNotStarted();

        return stop ? HandOverEnd::stopped : HandOverEnd::timedOut;
    }

    return HandOverEnd::finished;
}
} // namespace orvantide::threads
