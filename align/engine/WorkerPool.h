#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvantide::align::engine
{
/** A few named threads that each run the same job once. JUCE's ThreadPool names its threads
    itself, so the aligner keeps this small pool to have its threads show up under its own name
    (in debuggers, profilers and crash reports) and at the priority it asks for.

    The destructor waits for every thread to finish its job; jobs must end by themselves (the
    aligner's jobs end when the work runs out or its cancel token is set). */
class WorkerPool
{
public:
    WorkerPool (const juce::String& threadName, int threadCount, juce::Thread::Priority priority);
    ~WorkerPool();

    WorkerPool (const WorkerPool&) = delete;
    WorkerPool& operator= (const WorkerPool&) = delete;

    /** Starts every thread on the job and returns how many started (a thread the system
        refuses never runs it). Call once. */
    int start (std::function<void()> job);

    /** Waits until every started thread has returned from its job. */
    void waitForAll();

    int size() const { return (int) threads.size(); }

private:
    class Worker;

    juce::Thread::Priority threadPriority;
    std::vector<std::unique_ptr<Worker>> threads;
};
} // namespace orvantide::align::engine
