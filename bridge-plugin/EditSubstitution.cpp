/*
 * Replaces the parts of an audio block that lie inside a session's clip ranges with edited samples
 * from a ring in shared memory. findPieces turns the ranges into block-relative pieces, and
 * playPiece handles one piece per call, returning a reason code when it declines. Samples land in
 * the edited buffers first and reach output only after the render block has been read a second
 * time, so a declined piece leaves output as it was.
 */
#include "bridge-plugin/EditSubstitution.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace orvantide::bridge
{
namespace
{
    using Reason = shared::FallbackReason;

    constexpr std::uint32_t code (Reason reason) noexcept { return static_cast<std::uint32_t> (reason); }

    // Tests the upper end only: findPieces refuses lengths below 1 before calling it, so b is
    // positive there and the sum cannot underflow.
    bool addOverflows (std::int64_t a, std::int64_t b) noexcept
    {
        return a > 0 && b > std::numeric_limits<std::int64_t>::max() - a;
    }

    float loadSample (const float& sample) noexcept
    {
        // atomic_ref needs a non-const object, hence the cast; nothing is written. Relaxed loads
        // suffice because the fence in playPiece supplies the ordering.
        return std::atomic_ref<float> (const_cast<float&> (sample)).load (std::memory_order_relaxed);
    }

    /** The ring position lies more than one ring behind the writer: overwritten already. */
    bool behindWriteHead (std::int64_t ringPos, std::uint64_t writeHead) noexcept
    {
        // The first test keeps the unsigned subtraction from wrapping while the writer is still in
        // its first lap. Once writeHead is laneRingFrames + 10, positions 0 to 9 are lost and 10
        // is still readable.
        return writeHead > static_cast<std::uint64_t> (shared::laneRingFrames)
               && static_cast<std::uint64_t> (ringPos)
                      < writeHead - static_cast<std::uint64_t> (shared::laneRingFrames);
    }
} // namespace

bool BlockPieces::anySubstituted() const noexcept
{
    for (int i = 0; i < count; ++i)
        if (pieces[i].substituted)
            return true;

    return false;
}

// Ranges are neither sorted nor merged, so overlapping ranges give overlapping pieces.
BlockPieces EditSubstitution::findPieces (const shared::LaneSessionValues& session,
                                          std::int64_t position,
                                          int sampleCount) noexcept
{
    BlockPieces found;
    const auto rangeCount = std::min<std::uint32_t> (session.clipRangeCount, shared::laneMaxClipRanges);

    for (std::uint32_t i = 0; i < rangeCount && found.count < BlockPieces::maxPieces; ++i)
    {
        const auto& range = session.clipRanges[i];

        if (sampleCount < 1 || range.length < 1 || addOverflows (range.start, range.length)
            || addOverflows (position, sampleCount))
            continue;

        // A block at 1000 with 512 samples and a range at 1200 of length 100 give from 1200 and to
        // 1300, hence offset 200 and length 100.
        const auto from = std::max (range.start, position);
        const auto to = std::min (position + sampleCount, range.start + range.length);

        if (from >= to)
            continue;

        const auto offset = from - position;
        const auto length = to - from;

        if (offset >= 0 && length >= 1 && offset <= sampleCount - length)
            found.pieces[found.count++] = { static_cast<int> (offset), static_cast<int> (length), false };
    }

    return found;
}

std::uint32_t EditSubstitution::playPiece (const PieceSource& source,
                                           BlockPiece& piece,
                                           float* const* edited,
                                           float* const* output,
                                           int channelCount) noexcept
{
    if (piece.length < 1 || edited == nullptr || channelCount < 1)
        return code (Reason::differentAudioFormat);

    const auto& region = *static_cast<const shared::EditLaneRegionLayout*> (source.view);
    const auto render = shared::readLaneRenderBlock (source.view);

    if (render.restarting != 0 || source.epoch == 0 || render.renderEpoch != source.epoch)
        return code (Reason::editWasChanging);

    if (render.renderGeneration != source.sessionGeneration)
        return code (Reason::differentClip);

    if ((render.channels != 1 && render.channels != 2) || render.renderRate != source.projectRate)
        return code (Reason::differentAudioFormat);

    // Positions from the other process may be anything: a sum that does not fit is no place
    // in the ring.
    std::int64_t pieceStart = 0, ringPos = 0;

    if (__builtin_add_overflow (source.blockPosition, static_cast<std::int64_t> (piece.offset), &pieceStart)
        || __builtin_sub_overflow (pieceStart, render.renderOrigin, &ringPos))
        return code (Reason::beforeTheClip);

    if (ringPos < 0)
        return code (Reason::beforeTheClip);

    // The whole piece must be rendered, not just its start: ringPos 4800 with length 256 needs
    // framesComplete of at least 5056.
    if (render.framesComplete
        < static_cast<std::uint64_t> (ringPos) + static_cast<std::uint64_t> (piece.length))
        return code (Reason::editNotReadyInTime);

    if (behindWriteHead (ringPos, render.writeHead))
        return code (Reason::editArrivedLate);

    const auto channels = std::min (channelCount, 2);

    for (int c = 0; c < channels; ++c)
    {
        // A mono render feeds both output channels from ring 0. The earlier check that channels is
        // 1 or 2 keeps the subtraction from wrapping.
        const auto& ring =
            region.rings[std::min<std::uint32_t> (static_cast<std::uint32_t> (c), render.channels - 1)];
        auto slot = static_cast<int> (ringPos % shared::laneRingFrames);

        for (int i = 0; i < piece.length; ++i)
        {
            edited[c][i] = loadSample (ring[slot]);

            if (++slot == shared::laneRingFrames)
                slot = 0;
        }
    }

    // The ring is read without a lock: what the renderer overwrote meanwhile is never played.
    std::atomic_thread_fence (std::memory_order_acquire);
    // The fence keeps the sample loads above from moving past this second read. Testing the first
    // copy again would miss an overwrite that happened during the loop.
    const auto after = shared::readLaneRenderBlock (source.view);

    if (behindWriteHead (ringPos, after.writeHead) || after.renderEpoch != source.epoch)
        return code (Reason::editChangedWhileRead);

    // Output channels beyond the second keep what they held.
    for (int c = 0; c < channels; ++c)
        std::memcpy (
            output[c] + piece.offset, edited[c], sizeof (float) * static_cast<std::size_t> (piece.length));

    piece.substituted = true;
    return code (Reason::none);
}
} // namespace orvantide::bridge
