/*
 * Starting and cancelling both swap the state from pending atomically, so whichever comes first
 * wins and the other returns false.
 */
#include "threads/MessageThreadJob.h"

namespace orvantide::threads
{
bool MessageThreadJob::tryStart() noexcept
{
    auto expected = int32_t (pending);
    return state.compare_exchange_strong (expected, running);
}

void MessageThreadJob::markFinished() noexcept { state.exchange (finished); }

bool MessageThreadJob::cancelIfNotStarted() noexcept
{
    auto expected = int32_t (pending);
    return state.compare_exchange_strong (expected, timedOut);
}
} // namespace orvantide::threads
