/*
 * Brings an Align or an Apply to the message thread and turns the way its wait ended into an
 * answer for the request. On the message thread the step runs inline, since waiting there would
 * block the thread the step needs; elsewhere handOverAndWait queues it and waits on the job's done
 * event. The stop flag and the built-in aligner flag are atomics, while the last selection, a
 * string, has its own lock.
 */
#include "align/AlignRun.h"

#include "threads/MessageThreadRunner.h"

#include <juce_events/juce_events.h>

namespace orvantide::align
{
using threads::HandOverEnd;
using threads::LateStep;

namespace
{
    bool onMessageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }
} // namespace

void AlignRun::setLastAlignedSelection (const juce::String& key)
{
    const std::lock_guard<std::mutex> guard (selectionLock);
    lastAlignedSelection = key;
}

juce::String AlignRun::getLastAlignedSelection() const
{
    const std::lock_guard<std::mutex> guard (selectionLock);
    return lastAlignedSelection;
}

AlignRun::AlignWait AlignRun::runAlign (AlignJob& job,
                                        const std::function<void (bool)>& start,
                                        const std::function<bool()>& shuttingDown)
{
    // Cleared before the start, so that a cancel meant for an earlier Align does not stop this
    // one, while one arriving from here on is kept.
    stopRequested = false;

    if (onMessageThread())
    {
        start (true);

        // A wait of 0 only polls. The event resets itself, so a successful poll uses up the signal
        // and nobody may wait for it again. Without the built-in aligner, finished means only that
        // start returned.
        if (job.builtIn && ! job.done.wait (0))
        {
            job.requestStop();
            return AlignWait::builtInBusy;
        }

        return AlignWait::finished;
    }

    // Either flag is enough: the job's own or the one shared by the whole run. Shutdown ends the
    // wait below only while one of them is set.
    const auto builtIn = [this, &job] { return job.builtIn.load() || builtInAlignerActive.load(); };

    // A start that comes late still runs: it sees the job given up and ends the operation.
    const auto end = threads::handOverAndWait ([start] { start (false); },
                                               job.done,
                                               [&job] { return job.timeLimitMs.load(); },
                                               [&] { return builtIn() && shuttingDown(); },
                                               LateStep::stillRuns);

    if (end == HandOverEnd::finished)
        return AlignWait::finished;

    // Set before requestStop wakes the alignment, so that the woken code already finds the request
    // gone.
    job.giveUp = true;

    if (end == HandOverEnd::stopped)
    {
        job.requestStop();
        return AlignWait::shuttingDown;
    }

    if (! builtIn())
        return AlignWait::editorNotOpened;

    job.requestStop();
    return AlignWait::builtInTooLong;
}

AlignRun::ApplyWait AlignRun::runApply (CommitJob& job,
                                        int limitMs,
                                        const std::function<void (bool)>& step,
                                        const std::function<bool()>& shuttingDown)
{
    if (onMessageThread())
    {
        step (true);
        return ApplyWait::answeredInline;
    }

    // The step is captured by copy because it may still run after this call has returned; whatever
    // it uses must stay alive that long.
    const auto end = threads::handOverAndWait (
        [step] { step (false); }, job.done, [limitMs] { return limitMs; }, shuttingDown, LateStep::stillRuns);

    if (end == HandOverEnd::stopped)
        return ApplyWait::shuttingDown;

    if (end == HandOverEnd::timedOut)
    {
        // The job may still finish; nobody reads its result any more.
        markRecoveryUncertain();
        return ApplyWait::timedOut;
    }

    return ApplyWait::finished;
}
} // namespace orvantide::align
