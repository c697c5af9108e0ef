/*
 * Maps a lane region by name and works out a sample rate from what a Bridge wrote there. The name
 * is turned into an object name before mapping, and the readers then work on that one mapping.
 * Rate lookups go from strict to lenient: a whole snapshot first, then the bare rate field, and
 * the clip's rate when nothing else is left.
 */
#include "edit/lanes/SharedRegion.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace orvantide::edit
{
bool SharedRegion::open (const std::string& nameToOpen)
{
    // The old mapping goes first, so a failed open leaves nothing mapped, although name() already
    // gives the new name.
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

double SharedRegion::lastBridgeSampleRate() const noexcept
{
    if (! isOpen())
        return 0.0;

    shared::BridgeTransportSnapshot snapshot;

    if (readBridgeStatus (snapshot, 64) && snapshot.projectSampleRate > 0.5)
        return snapshot.projectSampleRate;

    // With no usable whole snapshot, the rate field is read alone. The atomic_ref keeps the load
    // from seeing half a double, and relaxed order is enough because no other field is read with
    // it.
    auto& layout = *static_cast<shared::EditLaneRegionLayout*> (view());
    const auto rate =
        std::atomic_ref<double> (layout.transport.projectSampleRate).load (std::memory_order_relaxed);
    return std::isfinite (rate) && rate > 0.5 ? rate : 0.0;
}

double SharedRegion::chooseProjectSampleRate (double deviceRate,
                                              double clipRate,
                                              std::string& source,
                                              RateWait wait) const
{
    if (deviceRate > 0.5)
    {
        source = "the Orvantide device";
        const auto bridge = lastBridgeSampleRate();

        if (bridge > 0.5 && std::abs (bridge - deviceRate) > 1.0)
            source += " (the KIVO Bridge said " + std::to_string (std::llround (bridge)) + " Hz)";

        return deviceRate;
    }

    // A region can still hold the numbers of a Bridge that has stopped, so a rate counts as live
    // only once the publish counter differs from the first one seen: 7 on each poll does not
    // qualify, 7 and then 8 does. A single poll can only record the first value, so { 1, 0 } ends
    // in the fallbacks below.
    bool counted = false;
    std::uint64_t firstCounter = 0;

    for (int poll = 0; poll < wait.polls; ++poll)
    {
        shared::BridgeTransportSnapshot snapshot;

        if (isOpen() && readBridgeStatus (snapshot, 64) && snapshot.projectSampleRate > 0.5
            && std::isfinite (snapshot.projectSampleRate))
        {
            if (! counted)
            {
                counted = true;
                firstCounter = snapshot.publishCounter;
            }
            else if (snapshot.publishCounter != firstCounter)
            {
                source = "the KIVO Bridge";
                return snapshot.projectSampleRate;
            }
        }

        if (wait.intervalMs > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (wait.intervalMs));
    }

    if (const auto bridge = lastBridgeSampleRate(); bridge > 0.5)
    {
        source = "the KIVO Bridge, earlier";
        return bridge;
    }

    source = "the clip, no KIVO Bridge answered";
    return clipRate;
}

void SharedRegion::resetHeader (std::uint64_t generation) noexcept
{
    shared::resetLaneHeader (view(), generation);
}
} // namespace orvantide::edit
