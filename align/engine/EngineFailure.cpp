/*
 * Keeps one checkpoint pointer per thread, null until one is installed; the exchange returns the
 * old pointer so its caller can put it back later.
 */
#include "align/engine/EngineFailure.h"

namespace orvantide::align::engine
{
namespace
{
    thread_local const std::function<void()>* threadCheckpoint = nullptr;
}

const std::function<void()>* currentCheckpoint() noexcept { return threadCheckpoint; }

const std::function<void()>* exchangeCurrentCheckpoint (const std::function<void()>* checkpoint) noexcept
{
    const auto* previous = threadCheckpoint;
    threadCheckpoint = checkpoint;
    return previous;
}
} // namespace orvantide::align::engine
