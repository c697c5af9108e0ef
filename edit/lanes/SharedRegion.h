#pragma once

#include "platform/NamedFileMapping.h"
#include "shared/EditLaneRegion.h"

#include <string>

namespace orvantide::edit
{
/** One mapped view of a KIVO lane region, opened by its region name ("/ovedit.v1", ...).
    Creating and opening are not told apart; a region nobody had mapped comes up zero-filled
    and so invalid until its header is reset. Regions are per user: the mapping layer names
    the object per user and refuses one another user owns.

    Open and close make system calls: message thread or engine steps only. The view itself is
    read and written lock-free by the lane renderer and the bridge plug-in. */
class SharedRegion
{
public:
    SharedRegion() = default;
    ~SharedRegion() = default;

    SharedRegion (const SharedRegion&) = delete;
    SharedRegion& operator= (const SharedRegion&) = delete;

    /** Closes whatever was open, then opens the region of this name; false with the last
        error set ("invalid shared region name", or the failing call and its code). */
    bool open (const std::string& regionName);

    void close();

    bool isOpen() const noexcept { return mapping.isOpen(); }
    void* view() const noexcept { return mapping.data(); }
    const std::string& name() const noexcept { return regionName; }
    const std::string& lastError() const noexcept { return error; }

    /** The transport block with at most that many tries; false leaves the snapshot as it
        was (no good copy, another transport version, or nothing mapped). */
    bool readBridgeStatus (shared::BridgeTransportSnapshot& snapshot, int tries) const noexcept;

    /** How long chooseProjectSampleRate may wait for a Bridge to publish twice. */
    struct RateWait
    {
        int polls = 300;
        int intervalMs = 10;
    };

    /** Live's project rate for a session: the device's when it gave one (noting a Bridge that
        says otherwise), else the rate a Bridge publishes while its counter moves, else the rate
        a Bridge published earlier, else the clip's. source names where it came from. Waits up
        to polls x intervalMs: callers on the message thread pass { 1, 0 }. */
    double
    chooseProjectSampleRate (double deviceRate, double clipRate, std::string& source, RateWait wait) const;

    /** The last rate a Bridge published (read whole, else the field alone), or 0. */
    double lastBridgeSampleRate() const noexcept;

    /** Rewrites the header for the generation (0 = idle); nothing when not mapped. */
    void resetHeader (std::uint64_t generation) noexcept;

private:
    platform::NamedFileMapping mapping;
    std::string regionName;
    std::string error;
};
} // namespace orvantide::edit
