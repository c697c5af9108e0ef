/*
 * Carries figures from an audio thread to a window without a lock. The writer stores or counts
 * single atomic words in BridgeStats; the reader calls BridgeStatsSnapshot::of and works on the
 * plain copy. A new field needs three entries: the atomic, its plain twin and a load in of(). If
 * the load is left out, the copy silently keeps its default.
 */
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
    // These only grow, through count(), so a reader sees change by comparing two snapshots.
    std::atomic<std::uint64_t> blocksProcessed{ 0 };
    std::atomic<std::uint64_t> blocksSubstituted{ 0 };
    std::atomic<std::uint64_t> fallbacks{ 0 };
    std::atomic<std::uint64_t> dropouts{ 0 };
    std::atomic<std::uint64_t> staleRejections{ 0 };
    std::atomic<std::uint64_t> discontinuities{ 0 };
    std::atomic<std::uint64_t> tornReads{ 0 };

    // From here on the fields hold the latest value rather than a total. Relaxed order makes each
    // word whole but orders nothing else: seeing a flag set does not mean that other data written
    // before it is visible yet.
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
    // The one flag that starts at 1. The snapshot's default is true to match, so both read the
    // same before the first write.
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
        // The cast lets callers pass a bool, stored as 0 or 1. It does not check the range: -1 in
        // a 32-bit unsigned field becomes 4294967295.
        field.store (static_cast<T> (value), std::memory_order_relaxed);
    }

    // An atomic add rather than a load and a store, so no step is lost even if two threads count
    // at once. Past the largest value the counter wraps to 0.
    template <typename T>
    static void count (std::atomic<T>& counter) noexcept
    {
        counter.fetch_add (1, std::memory_order_relaxed);
    }
};

/** A plain copy of the statistics, taken field by field with relaxed loads: what the window's
    texts are built from. Taking it never waits for the audio thread. [message thread] */
struct BridgeStatsSnapshot
{
    // The defaults repeat the initial values of BridgeStats, so a default snapshot equals one
    // taken before anything was written.
    std::uint64_t blocksProcessed = 0, blocksSubstituted = 0, fallbacks = 0, dropouts = 0,
                  staleRejections = 0, discontinuities = 0, tornReads = 0;
    std::int64_t projectSample = 0, returnedSample = 0;
    std::uint32_t discontinuityEpoch = 0, lastReason = 0, renderLead = 0;
    // Flags are 32-bit words in BridgeStats and become bool here; of() reads any value but 0 as
    // true.
    bool playing = false, looping = false, fresh = false;
    std::uint32_t bufferSize = 0;
    double sampleRate = 0.0;
    std::uint64_t heartbeat = 0;
    std::uint32_t sessionState = 0;
    bool editorLoaded = false, araReady = false;
    std::uint64_t sessionGeneration = 0;
    bool positionUnknown = false, leaseOwned = true;
    std::uint64_t instanceToken = 0;
    bool differentRelease = false, listeningOriginal = false;
    std::uint32_t clipsOnLane = 0;
    bool engaged = false;

    // The fields are loaded one after another while the writer may go on, so they need not agree.
    // If blocksProcessed is read as 100 and one more block is then counted in both,
    // blocksSubstituted can read 101; subtracting the two as unsigned would give a huge number
    // instead of -1. Code that compares fields must allow for this.
    static BridgeStatsSnapshot of (const BridgeStats& stats) noexcept
    {
        constexpr auto relaxed = std::memory_order_relaxed;
        BridgeStatsSnapshot s;
        s.blocksProcessed = stats.blocksProcessed.load (relaxed);
        s.blocksSubstituted = stats.blocksSubstituted.load (relaxed);
        s.fallbacks = stats.fallbacks.load (relaxed);
        s.dropouts = stats.dropouts.load (relaxed);
        s.staleRejections = stats.staleRejections.load (relaxed);
        s.discontinuities = stats.discontinuities.load (relaxed);
        s.tornReads = stats.tornReads.load (relaxed);
        s.projectSample = stats.projectSample.load (relaxed);
        s.returnedSample = stats.returnedSample.load (relaxed);
        s.discontinuityEpoch = stats.discontinuityEpoch.load (relaxed);
        s.lastReason = stats.lastReason.load (relaxed);
        s.renderLead = stats.renderLead.load (relaxed);
        s.playing = stats.playing.load (relaxed) != 0;
        s.looping = stats.looping.load (relaxed) != 0;
        s.fresh = stats.fresh.load (relaxed) != 0;
        s.bufferSize = stats.bufferSize.load (relaxed);
        s.sampleRate = stats.sampleRate.load (relaxed);
        s.heartbeat = stats.heartbeat.load (relaxed);
        s.sessionState = stats.sessionState.load (relaxed);
        s.editorLoaded = stats.editorLoaded.load (relaxed) != 0;
        s.araReady = stats.araReady.load (relaxed) != 0;
        s.sessionGeneration = stats.sessionGeneration.load (relaxed);
        s.positionUnknown = stats.positionUnknown.load (relaxed) != 0;
        s.leaseOwned = stats.leaseOwned.load (relaxed) != 0;
        s.instanceToken = stats.instanceToken.load (relaxed);
        s.differentRelease = stats.differentRelease.load (relaxed) != 0;
        s.listeningOriginal = stats.listeningOriginal.load (relaxed) != 0;
        s.clipsOnLane = stats.clipsOnLane.load (relaxed);
        s.engaged = stats.engaged.load (relaxed) != 0;
        return s;
    }
};
} // namespace orvantide::bridge
