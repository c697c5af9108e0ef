#pragma once

#include "edit/EditModule.h"
#include "panel/TransportSample.h"

#include <cstdint>
#include <vector>

namespace orvantide::app
{
/** Builds the transport sample the panels poll to follow Live's transport over the KIVO
    session: whether a session is open and engaged, and, from the lanes' Bridges, where Live
    plays and whether that news is fresh (a lane's publish counter changed within 100 ms).
    It keeps, per lane, the counter it saw last and when it changed, and reads the engine's
    track summary at most every 250 ms. [message thread] */
class TransportSampler final
{
public:
    /** What the sample is made from, as the engine reports it. */
    struct EngineFacts
    {
        bool sessionOpen = false;
        bool multiClip = false;
        bool engaged = false;
        bool everyClipReady = false;
        std::int64_t clipStart = 0;
        std::int64_t clipLength = 0;
        std::vector<edit::EditModule::LaneStatus> lanes;
    };

    static constexpr double freshMs = 100.0;
    static constexpr double summaryRefreshMs = 250.0;

    /** The sample of the engine now (an empty one without an engine or an open session). */
    panel::TransportSample sampleTransport (edit::EditModule* engine);

    /** The sample of these facts at that time (ms of the high-resolution counter); the track
        counts are those last read. */
    panel::TransportSample sampleTransport (const EngineFacts& facts, double nowMs);

    static EngineFacts factsOf (edit::EditModule& engine);

private:
    struct LaneSeen
    {
        std::uint64_t counter = 0;
        double changedMs = -1.0e12;
    };

    /** Notes the lane's counter; whether it changed within the fresh time. */
    bool isFresh (std::size_t lane, std::uint64_t counter, double nowMs);

    std::vector<LaneSeen> seen;
    std::vector<panel::TrackCount> trackCounts;
    double trackCountsReadMs = -1.0e12;
};
} // namespace orvantide::app
