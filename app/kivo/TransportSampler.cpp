/*
 * Turns the engine's state into one transport sample for each poll. The overload that takes the
 * engine rereads the track counts when they are old, gathers the rest with `factsOf` and passes it
 * on with the current time. The other overload builds the sample from those arguments and from
 * what `isFresh` remembers about each lane between calls.
 */
#include "app/kivo/TransportSampler.h"

namespace orvantide::app
{
TransportSampler::EngineFacts TransportSampler::factsOf (edit::EditModule& engine)
{
    EngineFacts facts;
    facts.sessionOpen = engine.isSessionOpen();
    facts.multiClip = engine.isMultiClipSession();
    facts.engaged = engine.isEngaged();
    facts.everyClipReady = engine.allClipsAnalysed();

    // With several clips the ranges come with the lanes, so `clipStart` and `clipLength` stay 0.
    if (facts.multiClip)
    {
        facts.lanes = engine.laneStatus();
        return facts;
    }

    // The single clip plays on lane 0.
    const auto spec = engine.sessionSpec();
    facts.clipStart = spec.clipStart;
    facts.clipLength = spec.clipLength;
    facts.lanes.push_back (engine.oneClipLaneStatus());
    return facts;
}

panel::TransportSample TransportSampler::sampleTransport (edit::EditModule* engine)
{
    if (engine == nullptr || ! engine->isSessionOpen())
        return {};

    const auto now = juce::Time::getMillisecondCounterHiRes();

    // The far negative starting value makes the first poll read the counts at once.
    if (now - trackCountsReadMs >= summaryRefreshMs)
    {
        trackCountsReadMs = now;
        trackCounts.clear();

        for (const auto& track : engine->trackSummaries())
            trackCounts.push_back ({ track.trackName, track.clipCount, 0, 0 });
    }

    return sampleTransport (factsOf (*engine), now);
}

bool TransportSampler::isFresh (std::size_t lane, std::uint64_t counter, double nowMs)
{
    if (seen.size() <= lane)
        seen.resize (lane + 1);

    auto& lastSeen = seen[lane];

    // A counter of 0 means nothing published yet. If it goes from 7 to 8 at 1,000 ms and then
    // stands still, the lane is fresh at 1,099 ms and stale at 1,100 ms.
    if (counter != 0 && counter != lastSeen.counter)
    {
        lastSeen.counter = counter;
        lastSeen.changedMs = nowMs;
    }

    return lastSeen.counter != 0 && nowMs - lastSeen.changedMs < freshMs;
}

panel::TransportSample TransportSampler::sampleTransport (const EngineFacts& facts, double nowMs)
{
    panel::TransportSample sample;

    if (! facts.sessionOpen)
        return sample;

    sample.sessionOpen = true;
    sample.singleClip = ! facts.multiClip;
    sample.engaged = facts.engaged;
    sample.trackCounts = trackCounts;

    if (sample.singleClip)
    {
        if (facts.lanes.empty())
            return sample;

        const auto& transport = facts.lanes.front().transport;
        const auto fresh = isFresh (0, transport.publishCounter, nowMs);
        sample.transportHeard = transport.projectSampleRate > 0.5;
        // The position is filled in even when it is stale; `positionFresh` says whether to rely on
        // it.
        sample.position = transport.projectSamplePosition;
        sample.playing = transport.playing;
        sample.positionFresh = fresh && facts.everyClipReady;
        sample.clipStart = facts.clipStart;
        sample.clipLength = facts.clipLength;
        return sample;
    }

    for (std::size_t lane = 0; lane < facts.lanes.size(); ++lane)
    {
        const auto& status = facts.lanes[lane];
        const auto fresh = isFresh (lane, status.transport.publishCounter, nowMs);

        panel::TransportSample::Row row;
        row.hasPosition = fresh && status.transport.projectSampleRate > 0.5;
        row.position = status.transport.projectSamplePosition;

        for (const auto& range : status.clipRanges)
            row.segments.push_back ({ range.start, range.length });

        // Stale lanes keep their row but have no say in `playing`; one fresh lane that plays is
        // enough.
        if (row.hasPosition)
        {
            sample.transportHeard = true;
            sample.playing = sample.playing || status.transport.playing;
        }

        sample.rows.push_back (std::move (row));
    }

    return sample;
}
} // namespace orvantide::app
