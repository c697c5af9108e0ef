// The Bridge side of a KIVO lane in a process of its own, as the bridge plug-in that holds the
// lane's lease publishes it: every few milliseconds a transport block with a new publish
// counter (both copies), Live's rate and play state and this build's release (or another),
// and the lease's heartbeat. Runs until it is killed or its time is up.
//
//   orv_test_bridge_side <region name> <self|other> <rate> <playing 0|1> <seconds>
#include "tests/edit/TestBridgeSide.h"

#include "platform/NamedFileMapping.h"
#include "shared/EditLaneRegion.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace orvantide;

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        std::fputs ("usage: orv_test_bridge_side <region name> <self|other> <rate> <playing 0|1> <seconds>\n",
                    stderr);
        return orvtest::bridgeside::usage;
    }

    const std::string regionName = argv[1];
    const bool ownRelease = std::string (argv[2]) == "self";
    const double rate = std::atof (argv[3]);
    const bool playing = std::atoi (argv[4]) != 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (std::atoi (argv[5]));

    platform::NamedFileMapping region;

    if (! region.open (shared::sharedRegionObjectName (regionName), shared::laneRegionBytes))
    {
        std::fprintf (stderr, "bridge side: %s\n", region.lastError().c_str());
        return orvtest::bridgeside::openFailed;
    }

    auto* layout = static_cast<shared::EditLaneRegionLayout*> (region.data());
    shared::BridgeTransportSnapshot transport;
    transport.transportVersion = shared::laneTransportVersion;
    transport.projectSampleRate = rate;
    transport.hostMaximumBlock = 512;
    transport.playing = playing;
    transport.tempo = 120.0;
    transport.signatureNumerator = 4;
    transport.signatureDenominator = 4;
    transport.discontinuityCounter = 1;
    transport.bridgeRelease = ownRelease ? shared::editBuildRelease() : orvtest::bridgeside::otherRelease;

    // Counters start from the clock, so a restarted Bridge never repeats its predecessor's.
    auto counter = static_cast<std::uint64_t> (std::chrono::duration_cast<std::chrono::milliseconds> (
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count());

    while (std::chrono::steady_clock::now() < deadline)
    {
        ++counter;
        transport.publishCounter = counter;
        transport.secondPublishCounter = counter;

        if (playing)
            transport.projectSamplePosition += 240;

        shared::writeBridgeTransport (region.data(), transport);
        std::atomic_ref<std::uint64_t> (layout->lease.heartbeat).fetch_add (1, std::memory_order_release);
        std::this_thread::sleep_for (std::chrono::milliseconds (orvtest::bridgeside::publishIntervalMs));
    }

    return orvtest::bridgeside::done;
}
