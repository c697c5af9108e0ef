#include "edit/commit/RenderWorker.h"

#include <mutex>

namespace orvantide::edit
{
/** One render as its thread and its caller share it. The lock guards the four fields below it:
    whichever side takes it first decides whether the caller still waits. */
struct RenderWorker::Run
{
    juce::File temporary;
    std::atomic<bool> stop{ false };
    juce::WaitableEvent ended{ true };

    std::mutex lock;
    bool finished = false;
    bool abandoned = false;
    bool rendered = false;
    juce::String status;
};

RenderWorker::~RenderWorker()
{
    if (! waitForAbandoned (0))
        abandonedThread.detach(); // it holds its own share of what it reports into
}

juce::File RenderWorker::temporaryFor (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + ".rendering");
}

RenderWorker::Result RenderWorker::run (const juce::File& target, Render render, int limitMs)
{
    if (! waitForAbandoned (0))
        return { Outcome::failed, "An earlier render that ran past its limit is still running." };

    const auto shared = std::make_shared<Run>();
    shared->temporary = temporaryFor (target);
    std::thread worker (
        [shared, render = std::move (render)]
        {
            juce::String status;
            const bool rendered = render (shared->temporary, shared->stop, status);
            bool late = false;
            {
                const std::lock_guard<std::mutex> guard (shared->lock);
                shared->finished = true;
                late = shared->abandoned;
                shared->rendered = rendered;
                shared->status = status;
            }

            // Nobody waits for it any more: nothing of it stays.
            if (late)
                shared->temporary.deleteFile();

            shared->ended.signal();
        });

    if (! shared->ended.wait (limitMs))
    {
        const std::lock_guard<std::mutex> guard (shared->lock);

        if (! shared->finished)
        {
            // It may never return: it runs on, asked to stop, and its result goes to nobody.
            shared->abandoned = true;
            shared->stop = true;
            abandoned = shared;
            abandonedThread = std::move (worker);
            return { Outcome::timedOut, {} };
        }
    }

    worker.join();
    return placeFinished (*shared, target);
}

RenderWorker::Result RenderWorker::placeFinished (const Run& run, const juce::File& target)
{
    if (! run.rendered)
    {
        run.temporary.deleteFile();
        return { Outcome::failed, run.status };
    }

    if (! run.temporary.replaceFileIn (target))
    {
        run.temporary.deleteFile();
        return { Outcome::failed, "Could not move the render into " + target.getFullPathName() };
    }

    return { Outcome::rendered,
             run.status.replace (run.temporary.getFullPathName(), target.getFullPathName()) };
}

bool RenderWorker::waitForAbandoned (int limitMs)
{
    if (abandoned == nullptr)
        return true;

    if (! abandoned->ended.wait (limitMs))
        return false;

    abandonedThread.join();
    abandoned.reset();
    return true;
}
} // namespace orvantide::edit
