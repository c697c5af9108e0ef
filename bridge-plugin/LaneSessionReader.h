#pragma once

#include "shared/EditLaneRegion.h"

#include <cstdint>

namespace orvantide::bridge
{
/** The bridge's copy of the main program's session block and whether that program is still
    alive: the session is fresh while its heartbeat moved within the last 32 blocks. The copy
    lives here, so the audio thread reads the 1.1 KiB block without allocating. */
class LaneSessionReader
{
public:
    static constexpr std::uint64_t staleAfterBlocks = 32;

    /** One block's read: a valid region's session block under its sequence counter (at most
        16 tries), or nothing (stale at once) when the region is not valid. */
    void read (const void* validView) noexcept;

    bool sessionRead() const noexcept { return wasRead; }
    bool fresh() const noexcept { return staleBlocks < staleAfterBlocks; }
    const shared::LaneSessionValues& snapshot() const noexcept { return values; }

private:
    shared::LaneSessionValues values;
    bool wasRead = false;
    std::uint64_t lastHeartbeat = 0;
    std::uint64_t staleBlocks = staleAfterBlocks;
};
} // namespace orvantide::bridge
