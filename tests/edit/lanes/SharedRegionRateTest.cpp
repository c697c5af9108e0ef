#include "edit/lanes/SharedRegion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lanes = orvantide::shared;
using orvantide::edit::SharedRegion;

namespace
{
/** Lane 0 of a region of its own, with a Bridge side that publishes a rate in this process. */
struct RateRegion
{
    RateRegion()
    {
        EXPECT_TRUE (
            region.open ("/ovedit.rtest." + juce::Uuid().toString().substring (0, 12).toStdString()));
        lanes::resetLaneHeader (region.view(), 3);
    }

    void publish (double rate, std::uint64_t counter)
    {
        lanes::BridgeTransportSnapshot transport;
        transport.transportVersion = lanes::laneTransportVersion;
        transport.publishCounter = counter;
        transport.secondPublishCounter = counter;
        transport.projectSampleRate = rate;
        lanes::writeBridgeTransport (region.view(), transport);
    }

    SharedRegion region;
};
} // namespace

TEST (SharedRegionRate, TheDevicesRateComesFirstAndABridgeThatDisagreesIsNoted)
{
    RateRegion lane;
    lane.publish (44100.0, 5);
    std::string source;
    EXPECT_EQ (lane.region.chooseProjectSampleRate (48000.0, 22050.0, source, { 3, 1 }), 48000.0);
    EXPECT_EQ (source, "the Orvantide device (the KIVO Bridge said 44100 Hz)");

    lane.publish (48000.6, 6);
    EXPECT_EQ (lane.region.chooseProjectSampleRate (48000.0, 22050.0, source, { 3, 1 }), 48000.0);
    EXPECT_EQ (source, "the Orvantide device");
}

TEST (SharedRegionRate, WithoutTheDeviceAPublishingBridgeDecidesElseItsEarlierRateElseTheClip)
{
    RateRegion lane;
    std::string source;

    // Nobody on the lane: the clip's rate, after the polls.
    EXPECT_EQ (lane.region.chooseProjectSampleRate (0.0, 44100.0, source, { 5, 1 }), 44100.0);
    EXPECT_EQ (source, "the clip, no KIVO Bridge answered");

    // A counter that stands still (Live's engine not running): the rate it published.
    lane.publish (96000.0, 9);
    EXPECT_EQ (lane.region.chooseProjectSampleRate (0.0, 44100.0, source, { 5, 1 }), 96000.0);
    EXPECT_EQ (source, "the KIVO Bridge, earlier");

    // A Bridge that publishes on every block decides.
    std::atomic<bool> stop{ false };
    std::thread bridge (
        [&]
        {
            for (std::uint64_t counter = 10; ! stop.load(); ++counter)
            {
                lane.publish (88200.0, counter);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    EXPECT_EQ (lane.region.chooseProjectSampleRate (0.0, 44100.0, source, { 300, 10 }), 88200.0);
    EXPECT_EQ (source, "the KIVO Bridge");
    stop = true;
    bridge.join();

    // A transport block of another version never counts, but its rate field is still read.
    auto& layout = *static_cast<lanes::EditLaneRegionLayout*> (lane.region.view());
    layout.transport.version = 4;
    EXPECT_EQ (lane.region.chooseProjectSampleRate (0.0, 44100.0, source, { 3, 1 }), 88200.0);
    EXPECT_EQ (source, "the KIVO Bridge, earlier");
}
