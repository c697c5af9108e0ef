// The main program's side of a lane, as far as the bridge harness needs it, in a process of its
// own: it writes a valid header and an engaged session with one clip range, beats the session's
// heartbeat every millisecond, and renders a ring of constant audio for every discontinuity
// epoch the lease holder publishes. Runs until it is killed or its time is up; once the stop file
// exists it leaves the session as it is, its heartbeat standing still, as a program that hangs,
// and says so by creating "<stop file>.seen" after its last beat.
//
//   orv_bridge_lane_writer <region name> <clip start> <clip length> <seconds> <stop file>
#include "tests/bridge-plugin/BridgeLaneWriter.h"

#include "platform/NamedFileMapping.h"
#include "shared/EditLaneRegion.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace orvantide;

shared::LaneSessionValues engagedSession (long long clipStart, long long clipLength, std::uint64_t heartbeat)
{
    shared::LaneSessionValues session;
    session.generation = orvtest::bridge::writerGeneration;
    session.heartbeat = heartbeat;
    session.sessionState = static_cast<std::uint32_t> (shared::EditSessionState::realtimePlayback);
    session.editorLoaded = 1;
    session.araReady = 1;
    session.engaged = 1;
    session.firstRangeStart = clipStart;
    session.firstRangeLength = clipLength;
    session.mainRelease = shared::editBuildRelease();
    session.laneIndex = 0;
    session.laneCount = 1;
    session.clipRangeCount = 1;
    session.clipRanges[0] = { clipStart, clipLength };
    return session;
}

void renderRing (void* view, double rate, std::uint32_t epoch)
{
    shared::beginLaneOrigin (view, 0, orvtest::bridge::writerGeneration, 2, rate, epoch);
    std::vector<float> samples (shared::laneBlockFrames, orvtest::bridge::ringValue);
    const float* channels[2] = { samples.data(), samples.data() };

    for (int frame = 0; frame < orvtest::bridge::renderedFrames; frame += shared::laneBlockFrames)
        shared::appendLaneBlock (view, channels, 2);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        std::fputs (
            "usage: orv_bridge_lane_writer <region name> <clip start> <clip length> <seconds> <stop file>\n",
            stderr);
        return orvtest::bridge::writerUsage;
    }

    const std::string regionName = argv[1];
    const auto clipStart = std::atoll (argv[2]);
    const auto clipLength = std::atoll (argv[3]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (std::atoi (argv[4]));
    const std::filesystem::path stopFile = argv[5];

    platform::NamedFileMapping region;

    if (! region.open (shared::sharedRegionObjectName (regionName), shared::laneRegionBytes))
    {
        std::fprintf (stderr, "writer: %s\n", region.lastError().c_str());
        return orvtest::bridge::writerOpenFailed;
    }

    auto* view = region.data();
    shared::resetLaneHeader (view, orvtest::bridge::writerGeneration);

    std::uint64_t heartbeat = 1;
    shared::writeLaneSession (view, engagedSession (clipStart, clipLength, heartbeat));
    std::uint32_t renderedEpoch = 0;
    bool stopSeen = false;

    while (std::chrono::steady_clock::now() < deadline)
    {
        shared::BridgeTransportSnapshot transport;

        if (shared::readBridgeTransport (view, transport, 16) && transport.discontinuityCounter != 0
            && transport.discontinuityCounter != renderedEpoch && transport.projectSampleRate > 0.0)
        {
            renderedEpoch = transport.discontinuityCounter;
            renderRing (view, transport.projectSampleRate, renderedEpoch);
        }

        if (! stopSeen && std::filesystem::exists (stopFile))
        {
            stopSeen = true;
            std::FILE* seen = std::fopen ((stopFile.string() + ".seen").c_str(), "w");
            if (seen != nullptr)
                std::fclose (seen);
        }

        if (! stopSeen)
            shared::writeLaneSession (view, engagedSession (clipStart, clipLength, ++heartbeat));
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return orvtest::bridge::writerDone;
}
