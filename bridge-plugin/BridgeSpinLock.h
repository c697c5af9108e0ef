#pragma once

#include <atomic>
#include <cstdint>

namespace orvantide::bridge
{
/** The lock between the bridge's message thread (which re-opens the lane region) and its
    audio thread (which reads it). The audio thread only ever tries once and plays the
    original audio when the lock is taken; the message thread spins, then yields, until the
    audio thread lets go at the end of its block. */
class BridgeSpinLock
{
public:
    /** Audio thread: one compare-and-swap, never waits. */
    bool tryTake() noexcept;

    /** Message thread: a tight burst of attempts, then attempts with a yield in between. */
    void take() noexcept;

    void release() noexcept;

    bool isTaken() const noexcept { return state.load (std::memory_order_relaxed) != 0; }

private:
    std::atomic<std::uint32_t> state{ 0 };
};

/** Takes the lock for a scope on the message thread. */
class ScopedBridgeLock
{
public:
    explicit ScopedBridgeLock (BridgeSpinLock& lockIn)
        : lock (lockIn)
    {
        lock.take();
    }
    ~ScopedBridgeLock() { lock.release(); }

    ScopedBridgeLock (const ScopedBridgeLock&) = delete;
    ScopedBridgeLock& operator= (const ScopedBridgeLock&) = delete;

private:
    BridgeSpinLock& lock;
};
} // namespace orvantide::bridge
