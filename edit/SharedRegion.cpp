/*
 * Opens a named shared mapping of fixed size, keeps a text for why that failed, and passes status
 * reads and header resets to the lane functions on its view.
 */
#include "edit/SharedRegion.h"

namespace orvantide::edit
{
bool SharedRegion::open (const std::string& nameToOpen)
{
    // Closing first means a failed open leaves no earlier mapping behind, though regionName
    // already holds the new name.
    close();
    error.clear();
    regionName = nameToOpen;

    const auto objectName = shared::sharedRegionObjectName (nameToOpen);

    if (objectName.empty())
    {
        error = "invalid shared region name";
        return false;
    }

    if (! mapping.open (objectName, shared::laneRegionBytes))
    {
        error = mapping.lastError();
        return false;
    }

    return true;
}

void SharedRegion::close() { mapping.close(); }

bool SharedRegion::readBridgeStatus (shared::BridgeTransportSnapshot& snapshot, int tries) const noexcept
{
    return shared::readBridgeTransport (view(), snapshot, tries);
}

void SharedRegion::resetHeader (std::uint64_t generation) noexcept
{
    shared::resetLaneHeader (view(), generation);
}
} // namespace orvantide::edit
