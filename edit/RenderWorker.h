#pragma once

#include <functional>

namespace orvantide::edit
{
/** Runs one offline render on a thread of its own while the caller waits for it with a time
    limit, so that an editor that never comes back from its processing cannot hold the caller
    (the message thread) for good. A render that outlives its limit keeps its thread and the
    little state it reports into; what it reports afterwards is dropped. The caller must then
    leave alone everything the render uses, for as long as the process runs.
    [message thread] */
class RenderWorker
{
public:
    enum class Outcome
    {
        rendered,
        failed,
        timedOut
    };

    /** Runs render on a new thread and waits for it at most limitMs. */
    static Outcome run (std::function<bool()> render, int limitMs);
};
} // namespace orvantide::edit
