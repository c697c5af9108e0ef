/*
 * Runs one job on several threads at once: construction only creates them, start hands out the job
 * and launches them, waitForAll joins them.
 */
#include "align/engine/WorkerPool.h"

namespace orvantide::align::engine
{
class WorkerPool::Worker : public juce::Thread
{
public:
    explicit Worker (const juce::String& name)
        : juce::Thread (name)
    {
    }

    std::function<void()> job;

    void run() override
    {
        if (job)
            job();
    }
};

WorkerPool::WorkerPool (const juce::String& threadName, int threadCount, juce::Thread::Priority priority)
    : threadPriority (priority)
{
    for (int i = 0; i < threadCount; ++i)
        threads.push_back (std::make_unique<Worker> (threadName));
}

WorkerPool::~WorkerPool() { waitForAll(); }

int WorkerPool::start (std::function<void()> job)
{
    int started = 0;
    for (auto& thread : threads)
    {
        // Set before the launch because run reads it without a lock; each thread calls its own
        // copy.
        thread->job = job;
        if (thread->startThread (threadPriority))
            ++started;
    }
    return started;
}

void WorkerPool::waitForAll()
{
    // -1 sets no time limit; threads not running return at once, so repeated waits are harmless.
    for (auto& thread : threads)
        thread->waitForThreadToExit (-1);
}
} // namespace orvantide::align::engine
