#pragma once

#include <atomic>
#include <memory>

namespace orvantide::align
{
/** The life of the program around the workflow as TELVA's steps meet it: the guards of every
    posted step, and the quit that may follow the end of an operation. */
class TelvaLifecycle
{
public:
    virtual ~TelvaLifecycle() = default;

    /** The program began to go away. [any thread] */
    virtual bool isShuttingDown() = 0;

    /** True while the program around the workflow exists; posted steps hold a copy.
        [any thread] */
    virtual std::shared_ptr<std::atomic<bool>> aliveToken() = 0;

    /** A TELVA operation ended: the program quits when nothing is left for it to do.
        [message thread, or the request thread] */
    virtual void maybeQuitAfterClose() = 0;
};
} // namespace orvantide::align
