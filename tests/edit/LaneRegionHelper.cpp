// The other process of the lane-region tests, built like the bridge plug-in's side of a lane:
// the mapping layer and the region layout alone, no JUCE.
//
//   orv_lane_region_helper <object name> <generation>
//
// Waits until the region is valid, checks its first bytes and session block for the generation,
// then publishes a transport block (Live playing at 48,000 Hz) and ends.

#include "LaneRegionHelper.h"
#include "platform/NamedFileMapping.h"
#include "shared/EditLaneRegion.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace orvantide;

int main (int argc, char** argv)
{
    if (argc != 3)
        return orvtest::lanes::helperUsage;

    const std::string objectName = argv[1];
    const auto generation = std::strtoull (argv[2], nullptr, 0);

    platform::NamedFileMapping mapping;

    if (! mapping.open (objectName, shared::laneRegionBytes))
        return orvtest::lanes::helperOpenFailed;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (! shared::isLaneRegionValid (mapping.data()))
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return orvtest::lanes::helperNeverValid;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    const unsigned char expected[] = { 'O', 'V', 'I', 'K', 'N', 'V', 'R', 'O', 5, 0, 0, 0, 1, 0, 0, 0 };
    shared::LaneSessionValues session;

    if (std::memcmp (mapping.data(), expected, sizeof (expected)) != 0 || mapping.size() != 802184
        || ! shared::readLaneSession (mapping.data(), session, 16) || session.generation != generation
        || session.sessionState != 0 || session.engaged != 0)
        return orvtest::lanes::helperWrongBytes;

    shared::BridgeTransportSnapshot transport;
    transport.transportVersion = shared::laneTransportVersion;
    transport.publishCounter = 1;
    transport.secondPublishCounter = 1;
    transport.projectSampleRate = 48000.0;
    transport.projectSamplePosition = orvtest::lanes::childPosition;
    transport.playing = true;
    transport.discontinuityCounter = 1;
    transport.discontinuityPosition = orvtest::lanes::childPosition;
    transport.bridgeRelease = shared::editBuildRelease();
    transport.laneParameter = 3;
    shared::writeBridgeTransport (mapping.data(), transport);
    return orvtest::lanes::helperDone;
}
