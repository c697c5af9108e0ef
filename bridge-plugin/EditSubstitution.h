#pragma once

#include "shared/EditLaneRegion.h"

#include <cstdint>

namespace orvantide::bridge
{
/** One stretch of a block that a clip range covers. */
struct BlockPiece
{
    int offset = 0;
    int length = 0;
    bool substituted = false;
};

/** The stretches of a block that clip ranges cover, at most four, in range order. */
struct BlockPieces
{
    static constexpr int maxPieces = 4;

    BlockPiece pieces[maxPieces];
    int count = 0;

    bool anySubstituted() const noexcept;
};

/** Finds the pieces of a block and copies the edited audio of each out of the lane's ring.
    Every value taken from the region is checked before it is used: ranges that overflow are
    skipped, ring positions are bounded, and a copy the renderer overwrote meanwhile (its write
    head or epoch moved) is thrown away. Audio thread only; no allocation, no waiting. */
class EditSubstitution
{
public:
    /** The clip ranges' overlaps with [position, position + sampleCount). */
    static BlockPieces
    findPieces (const shared::LaneSessionValues& session, std::int64_t position, int sampleCount) noexcept;

    /** Where a piece is played from, as the realtime renderer describes its ring. */
    struct PieceSource
    {
        const void* view = nullptr;
        std::int64_t blockPosition = 0;
        std::uint32_t epoch = 0;
        std::uint64_t sessionGeneration = 0;
        double projectRate = 0.0;
    };

    /** Copies one piece's edited samples into edited[c][0..length) for c below channelCount,
        then into output[c][offset..]; the piece's reason (0 when it played). */
    static std::uint32_t playPiece (const PieceSource& source,
                                    BlockPiece& piece,
                                    float* const* edited,
                                    float* const* output,
                                    int channelCount) noexcept;
};
} // namespace orvantide::bridge
