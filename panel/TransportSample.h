#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace orvantide::panel
{
/** One track's clip tallies as the KIVO edit engine reports them. */
struct TrackCount
{
    juce::String name;
    int32_t clips = 0;
    int32_t firstTally = 0;
    int32_t secondTally = 0;

    bool operator== (const TrackCount&) const = default;
};

/** Live's transport as the KIVO engine sees it. Page builders only pass it on to waveform
    Blocks, whose painter draws the playhead from it. Positions are in samples. */
struct TransportSample
{
    struct Segment
    {
        int64_t start = 0;
        int64_t length = 0;

        bool operator== (const Segment&) const = default;
    };

    /** One row of a session of several clips. */
    struct Row
    {
        bool hasPosition = false;
        int64_t position = 0;
        std::vector<Segment> segments;

        bool operator== (const Row&) const = default;
    };

    bool sessionOpen = false;
    bool singleClip = false;
    bool engaged = false;
    bool transportHeard = false;
    bool positionFresh = false;
    bool playing = false;
    int64_t position = 0;
    int64_t clipStart = 0;
    int64_t clipLength = 0;
    std::vector<Row> rows;
    int32_t clipCounts[3]{};
    std::vector<TrackCount> trackCounts;
};
} // namespace orvantide::panel
