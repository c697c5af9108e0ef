/*
 * Keeps a lock-free table of thread ids in which a Mark claims one slot when built and empties it
 * when destroyed, while includesThisThread scans for the caller's id.
 */
#include "bridge-plugin/HostChangeThreads.h"

namespace orvantide::bridge
{
HostChangeThreads::Mark::Mark (HostChangeThreads& threads) noexcept
    : slot (threads.claim())
{
}

HostChangeThreads::Mark::~Mark()
{
    // Null means the table was full, so there is nothing to give back.
    if (slot != nullptr)
        slot->store (nullptr, std::memory_order_release);
}

bool HostChangeThreads::includesThisThread() const noexcept
{
    // Only the calling thread writes its own id: a relaxed read sees its own writes.
    const auto self = juce::Thread::getCurrentThreadId();

    for (const auto& slot : slots)
        if (slot.load (std::memory_order_relaxed) == self)
            return true;

    return false;
}

std::atomic<juce::Thread::ThreadID>* HostChangeThreads::claim() noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();

    for (auto& slot : slots)
    {
        juce::Thread::ThreadID expected = nullptr;

        // Succeeds only on an empty slot; nested marks take one each.
        if (slot.compare_exchange_strong (expected, self, std::memory_order_acq_rel))
            return &slot;
    }

    return nullptr;
}
} // namespace orvantide::bridge
