/*
 * Stops a worker thread within a bounded wait and passes a slow one to a helper thread.
 */
#include "edit/groupcommit/WorkerThreadRelease.h"

namespace orvantide::edit
{
bool releaseWorkerThread (std::unique_ptr<juce::Thread> worker, int limitMs, std::function<void()> afterEnd)
{
    if (worker == nullptr)
        return true;

    worker->signalThreadShouldExit();

    if (worker->waitForThreadToExit (limitMs))
    {
        if (afterEnd != nullptr)
            afterEnd();
        return true;
    }

    // Shared ownership lets the copyable lambda keep the worker alive; afterEnd runs only once the
    // worker has ended, so it may delete files the worker used.
    std::shared_ptr<juce::Thread> held (worker.release());
    const bool launched = juce::Thread::launch (
        [held, afterEnd]
        {
            held->waitForThreadToExit (-1);

            if (afterEnd != nullptr)
                afterEnd();
        });

    if (! launched)
    {
        // No thread to wait on it: the last resort is to wait here.
        held->waitForThreadToExit (-1);

        if (afterEnd != nullptr)
            afterEnd();
    }

    return false;
}
} // namespace orvantide::edit
