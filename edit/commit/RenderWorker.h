#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace orvantide::edit
{
/** Runs one offline render on a thread of its own while the caller waits for it with a time
    limit, so that an editor that never comes back from its processing cannot hold the caller
    (the message thread) for good.

    The render writes into a temporary of its own beside the target; only the caller, while it
    still waits, moves that over the target. A render that outlives its limit is asked to stop
    and left to end by itself: it never writes the target, and when it ends it deletes its
    temporary. Its result text crosses to the caller under a lock, and only while the caller
    waits. The owner keeps what the render uses until waitForAbandoned says it ended.
    [message thread] */
class RenderWorker final
{
public:
    enum class Outcome
    {
        rendered,
        failed,
        timedOut
    };

    /** Writes the whole render into the file, leaves its result text in status, and may give
        up once stop is set. [the render's thread] */
    using Render =
        std::function<bool (const juce::File& into, const std::atomic<bool>& stop, juce::String& status)>;

    struct Result
    {
        Outcome outcome = Outcome::failed;
        /** The render's result text; empty when it outlived its limit. */
        juce::String status;
    };

    /** How long an owner that goes waits for a render that outlived its limit: asked to stop,
        it ends at its next block unless the plug-in never returns from the one it is in. */
    static constexpr int abandonedEndLimitMs = 2000;

    RenderWorker() = default;

    /** A render that outlived its limit and still runs runs on without anyone waiting for it:
        the owner waits for it first (waitForAbandoned), or keeps for good what it uses. */
    ~RenderWorker();

    /** Runs render into temporaryFor (target) on a new thread and waits for it at most limitMs.
        A render that ended in time and rendered is moved over the target here. While a render
        that outlived its limit still runs, no other starts (failed at once). */
    Result run (const juce::File& target, Render render, int limitMs);

    /** Waits at most limitMs for a render that outlived its limit to end (its temporary gone);
        true when none runs. */
    bool waitForAbandoned (int limitMs);

    /** Where the render of the target writes before it is moved into place. */
    static juce::File temporaryFor (const juce::File& target);

private:
    struct Run;

    static Result placeFinished (const Run& run, const juce::File& target);

    std::shared_ptr<Run> abandoned;
    std::thread abandonedThread;

    JUCE_DECLARE_NON_COPYABLE (RenderWorker)
};
} // namespace orvantide::edit
