/*
 * Combines one session-wide engaged flag with each lane's dry state and hands the outcome to the
 * renderers. Marking sets the flag and publishing carries it out: a multi-clip session goes track
 * by track, any other goes through lane 0 and the commit phase. Lanes without a renderer are
 * skipped, so a lane set up later needs its own refresh. Renderer lookups happen under the
 * engine's lock, which is re-entrant, so the nested calls here may take it again.
 */
#include "edit/lanes/LaneEngagement.h"

#include "edit/renderer/EditRealtimeRenderer.h"

#include <algorithm>

namespace orvantide::edit
{
using shared::EditSessionState;

LaneEngagement::LaneEngagement (juce::CriticalSection& engineLock,
                                EditLaneBank& laneBank,
                                const SessionTracks& sessionToRead,
                                const BridgeWatch& watchToRead,
                                const EditCommitController& oneClipCommit,
                                FileLaneSet& fileLanes,
                                std::function<void()> listenChangedCallback)
    : lock (engineLock)
    , lanes (laneBank)
    , session (sessionToRead)
    , watch (watchToRead)
    , commit (oneClipCommit)
    , fileLaneSet (fileLanes)
    , listenChanged (std::move (listenChangedCallback))
{
}

// A refused on is not remembered: engaged stays false until a later call asks again with
// needsUpdate cleared.
void LaneEngagement::markEngaged (bool on) noexcept { engaged = on && ! watch.needsUpdate(); }

void LaneEngagement::setEngaged (bool on)
{
    markEngaged (on);
    publish();
}

void LaneEngagement::publish()
{
    if (session.isMultiClip())
        applyToLanes();
    else
        publishLaneZero();
}

void LaneEngagement::publishLaneZero()
{
    const juce::ScopedLock sl (lock);

    if (auto* renderer = lanes.renderer (0))
    {
        const bool on = engaged.load();
        renderer->setEngaged (on);
        // Engaged outranks committed: after an Apply the lane shows committed while engagement is
        // off, and editing in any other phase.
        renderer->setSessionState (on ? EditSessionState::realtimePlayback
                                   : commit.phase() == EditCommitController::Phase::committed
                                       ? EditSessionState::committed
                                       : EditSessionState::editing);
    }
}

void LaneEngagement::applyToLanes()
{
    const juce::ScopedLock sl (lock);

    for (const auto& track : session)
        refreshLane (track->lane);
}

void LaneEngagement::refreshLane (int lane)
{
    const juce::ScopedLock sl (lock);
    auto* renderer = lanes.renderer (lane);

    if (renderer == nullptr)
        return;

    const auto found =
        std::find_if (session.begin(), session.end(), [lane] (const auto& t) { return t->lane == lane; });
    // A lane with no track in the session is not checked for dryness and follows the flag alone.
    const bool dry = found != session.end() && watch.isDry (lane);
    const auto state =
        ! engaged.load() || dry ? EditSessionState::editing : EditSessionState::realtimePlayback;
    renderer->setEngaged (state == EditSessionState::realtimePlayback);
    renderer->setSessionState (state);
}

void LaneEngagement::setListenOriginal (bool on)
{
    listenOriginal = on;

    // The request thread calls this while the message thread may drop renderers: both sides
    // touch the lookups only under the lock.
    const juce::ScopedLock sl (lock);
    fileLaneSet.setPlayEdits (! on);

    for (int lane = 0; lane < EditLaneBank::maxLanes; ++lane)
        if (auto* renderer = lanes.renderer (lane))
            renderer->setFlags (on ? 1u : 0u);

    if (listenChanged != nullptr)
        listenChanged();
}

void LaneEngagement::setCompareBefore (bool on)
{
    if (! session.isFileLanes())
        return;

    {
        const juce::ScopedLock sl (lock);
        fileLaneSet.setPlayEdits (! on);
    }

    listenOriginal = false;
    // Comparing is heard through the lanes, so turning it on engages them and turning it off
    // disengages them.
    setEngaged (on);
}
} // namespace orvantide::edit
