#include "bridge-plugin/LaneSessionReader.h"

namespace orvantide::bridge
{
void LaneSessionReader::read (const void* validView) noexcept
{
    constexpr int tries = 16;

    if (validView == nullptr)
    {
        staleBlocks = staleAfterBlocks;
        wasRead = false;
        return;
    }

    // A failed read (torn every time, or another block version) keeps the old copy.
    wasRead = shared::readLaneSession (validView, values, tries);

    if (! wasRead || values.heartbeat == lastHeartbeat)
    {
        if (staleBlocks < staleAfterBlocks)
            ++staleBlocks;

        return;
    }

    lastHeartbeat = values.heartbeat;
    staleBlocks = 0;
}
} // namespace orvantide::bridge
