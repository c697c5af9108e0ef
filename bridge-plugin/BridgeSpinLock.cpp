/*
 * One atomic word, 0 when free and 1 when taken, guards data shared by two threads: the acquire in
 * tryTake pairs with the release store, so a new holder sees the previous holder's writes.
 */
#include "bridge-plugin/BridgeSpinLock.h"

#include <thread>

namespace orvantide::bridge
{
bool BridgeSpinLock::tryTake() noexcept
{
    // Set afresh for each attempt, because a failed exchange overwrites it with the value found.
    std::uint32_t expected = 0;
    return state.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

void BridgeSpinLock::take() noexcept
{
    constexpr int tightAttempts = 20;

    if (tryTake())
        return;

    for (int i = 0; i < tightAttempts; ++i)
        if (tryTake())
            return;

    while (! tryTake())
        std::this_thread::yield();
}

void BridgeSpinLock::release() noexcept { state.exchange (0, std::memory_order_release); }
} // namespace orvantide::bridge
