#pragma once

#include "edit/lanes/SharedRegion.h"
#include "shared/EditLaneRegion.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace orvantide::edit
{
/** Whether each lane's KIVO Bridge is there and of this build, judged from the lane's
    transport snapshots against the times the caller gives (the engine's 30 ms tick, or a
    test's own clock). A Bridge is present from the look its publish counter moved on; it goes
    missing once the counter stood still for missingAfterMs; a lane whose counter never moved
    within notHeardAfterMs of its start is reported not heard, once; a Bridge of another
    release holds its lane dry and starts the lane over until it is replaced and heard again.

    Threads: the looks and the resets run on the message thread; the queries may come from any
    thread. A small lock of its own guards the lanes and is never held while calling out. */
class BridgeWatch
{
public:
    static constexpr std::int64_t missingAfterMs = 750;
    static constexpr std::int64_t notHeardAfterMs = 4000;
    static constexpr std::int64_t statusFreshMs = 3000;

    /** What one look at a lane found. A look changes at most one thing. */
    enum class Change
    {
        none,
        otherBuild,
        restored,
        missing,
        notHeard
    };

    /** What readStatus says of lane 0's Bridge. */
    enum Status : int
    {
        notSeen = 0,
        ofThisBuild = 1,
        ofAnotherBuild = 2
    };

    static constexpr const char* restoredText = "KIVO Bridge restored. Session engaged.";
    static constexpr const char* missingText =
        "KIVO Bridge missing. Audio is dry; restore one Bridge on this track.";
    static constexpr const char* notHeardText =
        "KIVO Bridge not heard since the clip opened (none on the track, or another protocol).";
    static constexpr const char* needsUpdateText =
        "KIVO Bridge needs an update. This KIVO Bridge and Orvantide are different versions.";

    /** The lane starts over at nowMs: nothing heard, not present, not dry, of no known build. */
    void resetLane (int lane, std::int64_t nowMs);

    /** Every lane starts over at nowMs, and no Bridge holds the lanes dry. */
    void resetAll (std::int64_t nowMs);

    /** One look at the lane's Bridge through its latest transport snapshot. */
    Change look (int lane, const shared::BridgeTransportSnapshot& snapshot, std::int64_t nowMs);

    /** The lane's Bridge was heard and has not gone missing since. [any thread] */
    bool isPresent (int lane) const;

    /** The lane plays its original audio: its Bridge went missing or is of another build. */
    bool isDry (int lane) const;

    /** The lane's Bridge is of another release. [any thread] */
    bool isOtherBuild (int lane) const;

    /** The lane was reported not heard and still was not. [any thread] */
    bool isUnheard (int lane) const;

    /** A Bridge of another build holds the session's lanes dry. [any thread] */
    bool needsUpdate() const noexcept { return anotherBuild.load(); }
    void setNeedsUpdate (bool needed) noexcept { anotherBuild = needed; }

    /** The single-clip session's sentence for a change of lane 0; empty for none. */
    static juce::String sentenceFor (Change change);

    /** A multi-clip session's sentence for a change of that track's lane; empty for none. */
    static juce::String trackSentenceFor (Change change, const juce::String& trackName);

    /** Whether the snapshot comes from a Bridge of another release. */
    static bool isOfOtherBuild (const shared::BridgeTransportSnapshot& snapshot) noexcept;

    //==============================================================================
    /** Lane 0's Bridge for a status view: one bounded read of the lane's region under that
        name (mapped on first use), judged at nowMs. [message thread] */
    Status readStatus (const std::string& regionName, std::int64_t nowMs);

    /** The status after a read that found that publish counter and release (a counter of 0:
        nothing published): the Bridge counts as seen for statusFreshMs after its counter last
        moved. */
    Status statusAfter (std::uint64_t publishCounter, std::uint32_t release, std::int64_t nowMs);

    /** Lets go of the status view's mapping. */
    void closeStatusRegion() { statusRegion.close(); }

private:
    struct Lane
    {
        std::uint64_t lastPublishSeen = 0;
        std::int64_t lastHeardMs = 0;
        std::int64_t openedMs = 0;
        bool heardSinceOpen = false;
        bool notHeardWarned = false;
        bool present = false;
        bool dry = false;
        bool otherBuild = false;
    };

    static void startOver (Lane& lane, std::int64_t nowMs);
    Lane* laneAt (int lane);
    const Lane* laneAt (int lane) const;

    mutable std::mutex lanesLock;
    std::array<Lane, shared::laneRegionCount> lanes{};
    std::atomic<bool> anotherBuild{ false };

    SharedRegion statusRegion;
    std::uint64_t statusCounterSeen = 0;
    std::int64_t statusChangedMs = 0;
    bool statusOtherBuild = false;
};
} // namespace orvantide::edit
