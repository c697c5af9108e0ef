#pragma once

#include <atomic>
#include <cstdint>

namespace orvantide::bridge
{
/** What the bridge's audio thread tells its window: seven counters and a snapshot of the last
    block. The audio thread writes every field as one relaxed atomic word; the window reads
    them on the message thread and tolerates fields of different blocks. */
struct BridgeStats
{
    std::atomic<std::uint64_t> blocksProcessed{ 0 };
    std::atomic<std::uint64_t> blocksSubstituted{ 0 };
    std::atomic<std::uint64_t> fallbacks{ 0 };
    std::atomic<std::uint64_t> dropouts{ 0 };
    std::atomic<std::uint64_t> staleRejections{ 0 };
    std::atomic<std::uint64_t> discontinuities{ 0 };
    std::atomic<std::uint64_t> tornReads{ 0 };

    std::atomic<std::int64_t> projectSample{ 0 };
    std::atomic<std::int64_t> returnedSample{ 0 };
    std::atomic<std::uint32_t> discontinuityEpoch{ 0 };
    std::atomic<std::uint32_t> lastReason{ 0 };
    std::atomic<std::uint32_t> renderLead{ 0 };
    std::atomic<std::uint32_t> playing{ 0 };
    std::atomic<std::uint32_t> looping{ 0 };
    std::atomic<std::uint32_t> fresh{ 0 };
    std::atomic<std::uint32_t> bufferSize{ 0 };
    std::atomic<double> sampleRate{ 0.0 };
    std::atomic<std::uint64_t> heartbeat{ 0 };
    std::atomic<std::uint32_t> sessionState{ 0 };
    std::atomic<std::uint32_t> editorLoaded{ 0 };
    std::atomic<std::uint32_t> araReady{ 0 };
    std::atomic<std::uint64_t> sessionGeneration{ 0 };
    std::atomic<std::uint32_t> positionUnknown{ 0 };
    std::atomic<std::uint32_t> leaseOwned{ 1 };
    std::atomic<std::uint64_t> instanceToken{ 0 };
    std::atomic<std::uint32_t> differentRelease{ 0 };
    std::atomic<std::uint32_t> listeningOriginal{ 0 };
    std::atomic<std::uint32_t> clipsOnLane{ 0 };
    std::atomic<std::uint32_t> engaged{ 0 };

    /** One relaxed store, the way every field is written. */
    template <typename T, typename V>
    static void set (std::atomic<T>& field, V value) noexcept
    {
        field.store (static_cast<T> (value), std::memory_order_relaxed);
    }

    template <typename T>
    static void count (std::atomic<T>& counter) noexcept
    {
        counter.fetch_add (1, std::memory_order_relaxed);
    }
};
} // namespace orvantide::bridge
