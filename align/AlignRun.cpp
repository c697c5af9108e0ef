#include "align/AlignRun.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace orvantide::align
{
namespace
{
    constexpr int waitSliceMs = 200;

    juce::uint32 msSince (juce::uint32 start) { return juce::Time::getMillisecondCounter() - start; }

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
    stopRequested = false;

    if (onMessageThread())
    {
        start (true);

        if (job.builtIn && ! job.done.wait (0))
        {
            job.requestStop();
            return AlignWait::builtInBusy;
        }

        return AlignWait::finished;
    }

    juce::MessageManager::callAsync ([start] { start (false); });
    const auto startMs = juce::Time::getMillisecondCounter();

    while (! job.done.wait (waitSliceMs))
    {
        const auto builtIn = job.builtIn.load() || builtInAlignerActive.load();

        if (shuttingDown() && builtIn)
        {
            job.giveUp = true;
            job.requestStop();
            return AlignWait::shuttingDown;
        }

        if (msSince (startMs) > (juce::uint32) std::max (0, job.timeLimitMs.load()))
        {
            job.giveUp = true;

            if (! builtIn)
                return AlignWait::editorNotOpened;

            job.requestStop();
            return AlignWait::builtInTooLong;
        }
    }

    return AlignWait::finished;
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

    juce::MessageManager::callAsync ([step] { step (false); });
    const auto startMs = juce::Time::getMillisecondCounter();

    while (! job.done.wait (waitSliceMs))
    {
        if (shuttingDown())
            return ApplyWait::shuttingDown;

        if (msSince (startMs) > (juce::uint32) limitMs)
        {
            // The job may still finish; nobody reads its result any more.
            markRecoveryUncertain();
            return ApplyWait::timedOut;
        }
    }

    return ApplyWait::finished;
}
} // namespace orvantide::align
