/*
 * Settles by compare-and-swap from pending who wins a step: the first of tryStart and
 * cancelIfNotStarted succeeds, the other gets false.
 */
#include "edit/MessageThreadJob.h"

namespace orvantide::edit
{
bool MessageThreadJob::tryStart()
{
    int32_t expected = pending;
    return state.compare_exchange_strong (expected, running);
}

bool MessageThreadJob::cancelIfNotStarted()
{
    int32_t expected = pending;
    return state.compare_exchange_strong (expected, timedOut);
}

void MessageThreadJob::markFinished() { state.store (finished); }
} // namespace orvantide::edit
