/*
 * Hand-built engine facts and explicit times in milliseconds go into the sampler, and the sample
 * it returns is compared field by field. The sampler remembers between calls which publish counter
 * it last saw and when, so each test keeps one sampler and the order and times of its calls decide
 * the result. Two small builders supply the facts, one for a lane's transport and one for a
 * session with a single clip.
 */
#include "app/kivo/TransportSampler.h"

#include <gtest/gtest.h>

using orvantide::app::TransportSampler;

namespace
{
orvantide::edit::EditModule::LaneStatus lane (std::uint64_t counter,
                                              std::int64_t position,
                                              bool playing,
                                              double rate = 48000.0,
                                              std::vector<orvantide::shared::LaneClipRange> ranges = {})
{
    orvantide::edit::EditModule::LaneStatus status;
    status.hasRenderer = true;
    status.transport.publishCounter = counter;
    status.transport.projectSamplePosition = position;
    status.transport.playing = playing;
    status.transport.projectSampleRate = rate;
    status.clipRanges = std::move (ranges);
    return status;
}

// The clip covers samples 96000 to 144000, so the position 123456 used below lies inside it.
// Leaving multiClip at its default is what makes the sample report a single clip.
TransportSampler::EngineFacts singleClip (orvantide::edit::EditModule::LaneStatus laneZero, bool ready = true)
{
    TransportSampler::EngineFacts facts;
    facts.sessionOpen = true;
    facts.engaged = true;
    facts.everyClipReady = ready;
    facts.clipStart = 96000;
    facts.clipLength = 48000;
    facts.lanes = { std::move (laneZero) };
    return facts;
}
} // namespace

TEST (TransportSampler, WithoutAnOpenSessionEverythingIsOff)
{
    TransportSampler sampler;
    const auto sample = sampler.sampleTransport (TransportSampler::EngineFacts{}, 1000.0);
    EXPECT_FALSE (sample.sessionOpen);
    EXPECT_FALSE (sample.engaged);
    EXPECT_TRUE (sample.rows.empty());
    // The overload without facts takes a module pointer and no time; null has to give a closed
    // session, not a crash.
    EXPECT_EQ (sampler.sampleTransport (nullptr).sessionOpen, false);
}

TEST (TransportSampler, TheSingleClipsPositionIsFreshOnlyWhileItsBridgeKeepsPublishing)
{
    TransportSampler sampler;

    struct Step
    {
        double atMs;
        std::uint64_t counter;
        bool ready;
        bool fresh;
    };

    // The counter changes at 1000 ms; 99 ms later it is still fresh, at 100 ms it no longer is;
    // a change while a clip is not ready yet is no fresh position.
    for (const auto& step : std::vector<Step>{ { 1000.0, 5, true, true },
                                               { 1099.0, 5, true, true },
                                               { 1100.0, 5, true, false },
                                               { 1200.0, 6, false, false },
                                               { 1250.0, 6, true, true } })
    {
        // Counter 6 first arrives at 1200 ms while the clip is not ready. At 1250 ms the counter
        // is the same, yet the position is fresh, so a step that is not ready must not use up the
        // change.
        const auto sample =
            sampler.sampleTransport (singleClip (lane (step.counter, 123456, true), step.ready), step.atMs);
        EXPECT_TRUE (sample.sessionOpen);
        EXPECT_TRUE (sample.singleClip);
        EXPECT_TRUE (sample.engaged);
        EXPECT_TRUE (sample.transportHeard);
        EXPECT_TRUE (sample.playing);
        // A stale position is still reported; just positionFresh tells the two apart.
        EXPECT_EQ (sample.position, 123456);
        EXPECT_EQ (sample.clipStart, 96000);
        EXPECT_EQ (sample.clipLength, 48000);
        EXPECT_EQ (sample.positionFresh, step.fresh) << step.atMs;
    }

    // The counter goes from 6 to 0, which is a change, but a lane with rate 0 has not been heard
    // and gets no fresh position.
    const auto unheard = sampler.sampleTransport (singleClip (lane (0, 0, false, 0.0)), 2000.0);
    EXPECT_FALSE (unheard.transportHeard);
    EXPECT_FALSE (unheard.positionFresh);
}

TEST (TransportSampler, SeveralLanesShowAPositionOnlyWhereTheirBridgePublishes)
{
    TransportSampler sampler;
    TransportSampler::EngineFacts facts;
    facts.sessionOpen = true;
    facts.multiClip = true;
    facts.engaged = true;
    facts.lanes = { lane (7, 1000, false, 48000.0, { { 0, 480 }, { 960, 480 } }), lane (3, 2000, true) };
    // This call makes both counters known at 0 ms. Without it lane 1's counter would be new at 100
    // ms and would pass as fresh.
    sampler.sampleTransport (facts, 0.0);

    // Lane 0 publishes again; lane 1 has been silent for 100 ms, though Live plays.
    facts.lanes[0].transport.publishCounter = 8;
    const auto sample = sampler.sampleTransport (facts, 100.0);

    EXPECT_FALSE (sample.singleClip);
    ASSERT_EQ (sample.rows.size(), 2u);
    EXPECT_TRUE (sample.rows[0].hasPosition);
    EXPECT_EQ (sample.rows[0].position, 1000);
    EXPECT_EQ (sample.rows[0].segments,
               (std::vector<orvantide::panel::TransportSample::Segment>{ { 0, 480 }, { 960, 480 } }));
    EXPECT_FALSE (sample.rows[1].hasPosition);
    EXPECT_TRUE (sample.transportHeard);
    EXPECT_FALSE (sample.playing); // the only playing lane is not fresh
}
