/*
 * Judges from publish counters whether each lane's Bridge is alive and of this build, and words
 * the changes. look compares a snapshot with the lane's remembered counter and times, updates the
 * lane under lanesLock and returns at most one change, which the sentence functions turn into
 * text. The status view keeps its own region, counter and time, outside that lock, so its reads
 * don't disturb the lanes.
 */
#include "edit/lanes/BridgeWatch.h"

namespace orvantide::edit
{
// Leaves dry and otherBuild alone, because the callers need different values: a reset clears both,
// while a Bridge of another build keeps its lane dry.
void BridgeWatch::startOver (Lane& lane, std::int64_t nowMs)
{
    lane.lastPublishSeen = 0;
    lane.lastHeardMs = nowMs;
    lane.openedMs = nowMs;
    lane.heardSinceOpen = false;
    lane.notHeardWarned = false;
    lane.present = false;
}

// Returns null for an index out of range. The pointer leads into lanes, so lanesLock must be held
// while it is used.
BridgeWatch::Lane* BridgeWatch::laneAt (int lane)
{
    return lane >= 0 && lane < static_cast<int> (lanes.size()) ? &lanes[static_cast<std::size_t> (lane)]
                                                               : nullptr;
}

const BridgeWatch::Lane* BridgeWatch::laneAt (int lane) const
{
    return const_cast<BridgeWatch*> (this)->laneAt (lane);
}

void BridgeWatch::resetLane (int lane, std::int64_t nowMs)
{
    const std::lock_guard<std::mutex> guard (lanesLock);

    if (auto* found = laneAt (lane))
    {
        startOver (*found, nowMs);
        found->dry = false;
        found->otherBuild = false;
    }
}

void BridgeWatch::resetAll (std::int64_t nowMs)
{
    {
        const std::lock_guard<std::mutex> guard (lanesLock);

        for (auto& lane : lanes)
        {
            startOver (lane, nowMs);
            lane.dry = false;
            lane.otherBuild = false;
        }
    }

    // The flag is atomic and belongs to no single lane, so it is cleared outside the lock.
    anotherBuild = false;
}

bool BridgeWatch::isOfOtherBuild (const shared::BridgeTransportSnapshot& snapshot) noexcept
{
    // A second counter of 0 is not judged at all, so a region without it does not count as another
    // build.
    return snapshot.secondPublishCounter != 0 && snapshot.bridgeRelease != shared::editBuildRelease();
}

BridgeWatch::Change
BridgeWatch::look (int index, const shared::BridgeTransportSnapshot& snapshot, std::int64_t nowMs)
{
    const std::lock_guard<std::mutex> guard (lanesLock);
    auto* const found = laneAt (index);

    if (found == nullptr)
        return Change::none;

    auto& lane = *found;
    const bool other = isOfOtherBuild (snapshot);

    if (other != lane.otherBuild)
    {
        lane.otherBuild = other;

        // The lane starts over and plays dry; nothing more is judged from this look.
        if (other)
        {
            startOver (lane, nowMs);
            lane.dry = true;
            return Change::otherBuild;
        }
    }

    // A Bridge of another build counts as silent, so it can't become present. When one of this
    // build follows, lastPublishSeen is still 0 from startOver, and its first nonzero counter
    // reports restored.
    const auto counter = other ? 0 : snapshot.publishCounter;

    if (counter != 0 && counter != lane.lastPublishSeen)
    {
        lane.lastPublishSeen = counter;
        lane.lastHeardMs = nowMs;
        lane.heardSinceOpen = true;

        // A moving counter is news only when the lane was not present; the first time a Bridge is
        // heard after a reset therefore also reports restored.
        if (lane.present)
            return Change::none;

        lane.present = true;
        lane.dry = false;
        return Change::restored;
    }

    // A present Bridge was heard since the lane started, so it is never also "not heard".
    if (lane.present && nowMs - lane.lastHeardMs > missingAfterMs)
    {
        lane.present = false;
        lane.dry = true;
        return Change::missing;
    }

    // Opened at 0, a silent lane is reported at the first look after 4000. notHeardWarned stops a
    // repeat until the lane starts over.
    if (! other && ! lane.heardSinceOpen && ! lane.notHeardWarned && nowMs - lane.openedMs > notHeardAfterMs)
    {
        lane.notHeardWarned = true;
        return Change::notHeard;
    }

    return Change::none;
}

bool BridgeWatch::isPresent (int lane) const
{
    const std::lock_guard<std::mutex> guard (lanesLock);
    const auto* found = laneAt (lane);
    return found != nullptr && found->present;
}

bool BridgeWatch::isDry (int lane) const
{
    const std::lock_guard<std::mutex> guard (lanesLock);
    const auto* found = laneAt (lane);
    return found != nullptr && found->dry;
}

bool BridgeWatch::isOtherBuild (int lane) const
{
    const std::lock_guard<std::mutex> guard (lanesLock);
    const auto* found = laneAt (lane);
    return found != nullptr && found->otherBuild;
}

bool BridgeWatch::isUnheard (int lane) const
{
    const std::lock_guard<std::mutex> guard (lanesLock);
    const auto* found = laneAt (lane);
    // A Bridge heard after the warning sets heardSinceOpen, which ends this state although
    // notHeardWarned stays set.
    return found != nullptr && found->notHeardWarned && ! found->heardSinceOpen && ! found->otherBuild;
}

juce::String BridgeWatch::sentenceFor (Change change)
{
    switch (change)
    {
        case Change::otherBuild:
            return needsUpdateText;
        case Change::restored:
            return restoredText;
        case Change::missing:
            return missingText;
        case Change::notHeard:
            return notHeardText;
        case Change::none:
            break;
    }

    return {};
}

juce::String BridgeWatch::trackSentenceFor (Change change, const juce::String& trackName)
{
    switch (change)
    {
        case Change::otherBuild:
            return trackName
                   + ": this KIVO Bridge and Orvantide are different versions. That track plays the original "
                     "audio.";
        case Change::restored:
            return trackName + ": KIVO Bridge restored.";
        case Change::missing:
            return trackName + ": KIVO Bridge missing. That track plays the original audio.";
        case Change::notHeard:
            return trackName
                   + ": KIVO Bridge not heard since the clip opened (none on the track, or another "
                     "protocol).";
        case Change::none:
            break;
    }

    return {};
}

//==============================================================================
BridgeWatch::Status BridgeWatch::readStatus (const std::string& regionName, std::int64_t nowMs)
{
    // The name matters only while the region is closed; after that the mapping is reused until
    // closeStatusRegion.
    if (! statusRegion.isOpen())
        statusRegion.open (regionName);

    if (! statusRegion.isOpen())
        return notSeen;

    shared::BridgeTransportSnapshot snapshot;

    // A failed read counts as no news rather than as no Bridge, so an earlier sighting holds until
    // statusFreshMs has passed.
    if (! statusRegion.readBridgeStatus (snapshot, 64))
        return statusAfter (0, 0, nowMs);

    return statusAfter (snapshot.publishCounter, snapshot.bridgeRelease, nowMs);
}

BridgeWatch::Status
BridgeWatch::statusAfter (std::uint64_t publishCounter, std::uint32_t release, std::int64_t nowMs)
{
    // The build is judged only when the counter moves, so the release passed with an unchanged or
    // zero counter is ignored.
    if (publishCounter != 0 && publishCounter != statusCounterSeen)
    {
        statusCounterSeen = publishCounter;
        statusChangedMs = nowMs;
        statusOtherBuild = release != shared::editBuildRelease();
    }

    // A counter that last moved at 10000 still counts at 13000 and no longer at 13001. The test
    // for 0 is needed because statusChangedMs also starts at 0, and a clock below 3000 would
    // otherwise show a Bridge that was never seen.
    if (statusCounterSeen == 0 || nowMs - statusChangedMs > statusFreshMs)
        return notSeen;

    return statusOtherBuild ? ofAnotherBuild : ofThisBuild;
}
} // namespace orvantide::edit
