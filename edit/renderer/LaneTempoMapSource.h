#pragma once

#include "shared/EditLaneRegion.h"

#include <cstdint>

namespace orvantide::edit
{
/** Where a lane renderer takes the Set's tempo map from, to copy it into its lane region.
    The owner keeps the process-wide map behind it (and reloads any override file on its own
    thread): the renderer thread only asks for a newer copy. [renderer thread] */
class LaneTempoMapSource
{
public:
    virtual ~LaneTempoMapSource() = default;

    /** The version of the map as it is now. Never blocks. */
    virtual std::uint32_t currentVersion() const noexcept = 0;

    /** Copies the map's segments into pieces (room for capacity) and sets its version and
        its true segment count, which may exceed capacity. False when no copy could be taken
        without waiting; the renderer then asks again on its next pass. Never blocks and
        never allocates. */
    virtual bool copyPieces (shared::LaneTempoPiece* pieces,
                             int capacity,
                             int& segmentCount,
                             std::uint32_t& version) noexcept = 0;
};
} // namespace orvantide::edit
