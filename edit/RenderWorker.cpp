/*
 * Runs a render on its own thread and reports through state that both threads own, so a finish
 * after the detach still writes to live memory.
 */
#include "edit/RenderWorker.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <thread>

namespace orvantide::edit
{
RenderWorker::Outcome RenderWorker::run (std::function<bool()> render, int limitMs)
{
    struct Report
    {
        juce::WaitableEvent done{ true };
        std::atomic<bool> rendered{ false };
    };

    const auto report = std::make_shared<Report>();
    std::thread worker (
        [report, render = std::move (render)]
        {
            // The result is stored before the signal, so a waiter that wakes in time reads this
            // render's answer.
            report->rendered = render();
            report->done.signal();
        });

    if (! report->done.wait (limitMs))
    {
        // It may never return: it runs on without anyone waiting for it.
        worker.detach();
        return Outcome::timedOut;
    }

    worker.join();
    return report->rendered.load() ? Outcome::rendered : Outcome::failed;
}
} // namespace orvantide::edit
