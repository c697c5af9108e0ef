/*
 * Copies a tempo map out of shared memory that may be rewritten during the copy. refresh fills the
 * map that is not in front and swaps the two by index only once the sequence counter shows the
 * copy is whole, so a torn copy stays in the back map for a later attempt to overwrite. A call
 * makes one attempt and does not wait.
 */
#include "bridge-plugin/LaneTempoCopy.h"

#include "shared/EditLaneRegion.h"

#include <atomic>

namespace orvantide::bridge
{
namespace
{
    template <typename T>
    T loadShared (const T& field, std::memory_order order = std::memory_order_relaxed) noexcept
    {
        return std::atomic_ref<T> (const_cast<T&> (field)).load (order);
    }
} // namespace

LaneTempoCopy::LaneTempoCopy()
{
    for (auto& map : maps)
    {
        map.segments.reserve (shared::laneMaxTempoPieces);
        map.segments.clear();
    }
}

bool LaneTempoCopy::refresh (const void* view) noexcept
{
    if (view == nullptr)
        return false;

    const auto& block = static_cast<const shared::EditLaneRegionLayout*> (view)->tempo;
    const auto sequence = loadShared (block.sequence, std::memory_order_acquire);

    // An odd counter marks a write in progress.
    if ((sequence & 1u) != 0)
        return false;

    const auto version = loadShared (block.version);

    if (static_cast<std::int64_t> (version) == cachedVersion)
        return false;

    // A count beyond what the block can hold is no map at all.
    const auto stored = loadShared (block.pieceCount);
    const auto count = stored <= std::uint32_t (shared::laneMaxTempoPieces) ? stored : 0u;

    auto& back = maps[1 - frontIndex];
    back.segments.resize (count); // within the reserved room: no allocation

    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto& piece = block.pieces[i];
        back.segments[i] = { loadShared (piece.startBeat),
                             loadShared (piece.startSeconds),
                             loadShared (piece.startBpm),
                             loadShared (piece.endBpm) };
    }

    // Keeps the relaxed piece loads ahead of the second look at the counter; without it a torn
    // copy could pass.
    std::atomic_thread_fence (std::memory_order_acquire);

    if (loadShared (block.sequence) != sequence)
        return false;

    // pieceCount reads the front map, so this must come before the swap: 3 pieces to 0 is a
    // change, 0 to 0 is not.
    const bool changed = pieceCount() > 0 || count > 0;
    frontIndex = 1 - frontIndex;
    cachedVersion = version;
    return changed;
}
} // namespace orvantide::bridge
