#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace orvantide::edit
{
/** How long the message thread waits for a Route B worker to end after asking it to stop. The
    workers look at their stop request between chunks of a few megabytes, so they end well
    within it unless the disk hangs. */
inline constexpr int routeBStopLimitMs = 2000;

/** Asks a worker thread to end and waits for it at most limitMs. When it ended, runs afterEnd
    and deletes it here; otherwise hands both to a small detached thread that waits for the
    worker without a limit, then runs afterEnd and deletes it, so the caller never blocks past
    the limit and the worker is never deleted while it runs. Returns whether it ended in time.
    [message thread] */
bool releaseWorkerThread (std::unique_ptr<juce::Thread> worker,
                          int limitMs,
                          std::function<void()> afterEnd = {});
} // namespace orvantide::edit
