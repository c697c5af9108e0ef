#pragma once

#include "shared/TempoMap.h"

#include <cstdint>

namespace orvantide::bridge
{
/** The bridge's own copy of the tempo map the main program keeps in a lane region, so that
    the audio thread converts Live's beats to project samples exactly as the renderer does.

    Two maps whose segment lists hold room for every piece a region can carry: a copy fills the
    back map within that room (no allocation) and becomes the front one only when the region's
    sequence counter was even and unchanged around it. Audio thread only, after prepare. */
class LaneTempoCopy
{
public:
    LaneTempoCopy();

    /** Forgets the copied version, so the next refresh copies again. */
    void forgetVersion() noexcept { cachedVersion = -1; }

    /** One attempt to take the region's map when its version differs from the copy's. True
        when the new copy changed what the bridge converts with (either map had pieces). */
    bool refresh (const void* view) noexcept;

    int pieceCount() const noexcept { return static_cast<int> (front().segments.size()); }
    std::uint32_t version() const noexcept
    {
        return static_cast<std::uint32_t> (cachedVersion < 0 ? 0 : cachedVersion);
    }

    double beatsToSeconds (double beat) const noexcept { return front().beatsToSeconds (beat); }

private:
    const shared::orvedit::TempoMap& front() const noexcept { return maps[frontIndex]; }

    shared::orvedit::TempoMap maps[2];
    int frontIndex = 0;
    std::int64_t cachedVersion = -1;
};
} // namespace orvantide::bridge
