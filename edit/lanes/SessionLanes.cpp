/*
 * Sets up the renderers of a session's lanes, then watches their Bridges from a repeating timer. A
 * configured lane starts disengaged, with one source object for both realtime and preview; for a
 * new track lane, clip ranges, start and engagement follow in that order. Each tick reads
 * transport snapshots from the renderers, lets the watch judge them, passes changes to the
 * engagement and the status sink, and finally mirrors one lane's transport into the ARA host. The
 * engine's lock guards the shared lookups, but renderers are stopped outside it, and a tick merely
 * tries for it before working the host.
 */
#include "edit/lanes/SessionLanes.h"

#include "edit/renderer/OneClipLaneSource.h"
#include "edit/renderer/TrackLaneSource.h"
#include "shared/EditPreviewRegion.h"

#include <algorithm>
#include <cmath>

namespace orvantide::edit
{
using orvantide::shared::EditSessionState;

namespace
{
    constexpr std::int64_t clipCheckIntervalMs = 500;
    constexpr double tracksPerBlockSeconds = 0.021333333333333333;
    constexpr double leastBlockSeconds = 0.042666666666666665;
    constexpr int realtimeBlockFrames = 2048;

    std::int64_t wallClockMs() { return juce::Time::currentTimeMillis(); }
} // namespace

//==============================================================================
/** The watch's timer: runs the lanes' check every 30 ms. [message thread] */
class SessionLanes::WatchTimer final : public juce::Timer
{
public:
    explicit WatchTimer (SessionLanes& lanesToWatch)
        : owner (lanesToWatch)
    {
    }

    ~WatchTimer() override { stopTimer(); }

    void timerCallback() override { owner.checkBridgesAt (wallClockMs()); }

private:
    SessionLanes& owner;
};

//==============================================================================
SessionLanes::SessionLanes (juce::CriticalSection& engineLock,
                            EditLaneBank& laneBank,
                            SessionTracks& sessionToRead,
                            BridgeWatch& bridgeWatch,
                            ara::EditAraHost& hostToUse,
                            LaneEngagement& laneEngagement,
                            EditCommitController& oneClipCommit,
                            GroupCommit& groupCommit,
                            const std::atomic<bool>& stuck,
                            const juce::File& diagnosticsFolder,
                            StatusSink statusSink)
    : lock (engineLock)
    , lanes (laneBank)
    , session (sessionToRead)
    , watch (bridgeWatch)
    , host (hostToUse)
    , engagement (laneEngagement)
    , commit (oneClipCommit)
    , group (groupCommit)
    , editorStuck (stuck)
    , status (std::move (statusSink))
    , previewLog (diagnosticsFolder)
    , previewObjectName (orvantide::shared::EditPreviewRegion::objectName)
{
}

// Defined here because WatchTimer is complete in this .cpp alone, and deleting it through the
// owning pointer needs the full type.
SessionLanes::~SessionLanes() = default;

void SessionLanes::setUnchangedMovedCallback (std::function<void()> callback)
{
    unchangedMovedCallback = std::move (callback);
}

//==============================================================================
// Setting the lanes up

void SessionLanes::startLanes (std::uint64_t base)
{
    generationBase = base;
    lanes.startLanes (generationBase);
}

void SessionLanes::configureOneClipLane()
{
    if (auto* renderer = lanes.renderer (0))
    {
        renderer->setSingleClipRange (session.spec().clipStart, session.spec().clipLength);
        renderer->setChannels (std::clamp (session.spec().channelCount, 1, 2));
        renderer->setBlockHint (2048);
        renderer->setSessionState (EditSessionState::loadingEditor);
        renderer->setEngaged (false);
        renderer->setFlags (engagement.isListeningToOriginal() ? 1u : 0u);
        const auto source = std::make_shared<OneClipLaneSource> (lock, host, session, editorStuck);
        renderer->setRealtimeSource (source);
        renderer->setPreviewSource (source);
        renderer->setPreviewObjectName (previewObjectName);
    }
}

void SessionLanes::configureTrackLane (int lane)
{
    const juce::ScopedLock sl (lock);
    auto* renderer = lanes.renderer (lane);

    if (renderer == nullptr)
        return;

    renderer->setChannels (session.channelsOf (lane));
    renderer->setBlockHint (renderBlockHint());
    // Half a second of pre-roll is asked for when the host renders non-realtime; file lanes and
    // realtime hosts get none.
    renderer->setPreRollSeconds (! session.isFileLanes() && host.isNonRealtime() ? 0.5 : 0.0);
    renderer->setSessionState (EditSessionState::loadingEditor);
    renderer->setEngaged (false);
    renderer->setFlags (engagement.isListeningToOriginal() ? 1u : 0u);
    const auto source = std::make_shared<TrackLaneSource> (lock, host, session, editorStuck, lane);
    renderer->setRealtimeSource (source);
    renderer->setPreviewSource (source);
    renderer->setPreviewObjectName (previewObjectName);
}

void SessionLanes::startNewTrackLane (int lane)
{
    if (auto* renderer = lanes.renderer (lane))
    {
        renderer->setEditorLoaded (true);
        renderer->setAraReady (true);
    }

    {
        const juce::ScopedLock sl (lock);

        if (lane < static_cast<int> (session.size()))
            watch.resetLane (lane, juce::Time::currentTimeMillis());
    }

    // Ranges go in before start, so the renderer does not begin without knowing its clips.
    updateClipRanges (lane);

    if (auto* renderer = lanes.renderer (lane))
        renderer->start();

    // Replaces the loading state set by configureTrackLane with editing or realtime playback, as
    // the session's engagement stands now.
    engagement.refreshLane (lane);
}

void SessionLanes::updateClipRanges (int lane)
{
    const juce::ScopedLock sl (lock);
    auto* renderer = lanes.renderer (lane);

    if (renderer == nullptr)
        return;

    // Clips not yet ready are left out, so this has to run again once their ready flag changes.
    for (const auto& track : session)
        if (track->lane == lane)
            renderer->setClipRanges (SessionTracks::readyRangesOf (*track));
}

void SessionLanes::stopRenderers()
{
    EditLaneBank::RendererSet detached;
    {
        // The lock covers just the hand-over: afterwards renderer() returns null, so lock holders
        // can no longer reach a renderer that is about to stop.
        const juce::ScopedLock sl (lock);
        detached = lanes.detachRenderers();
    }

    // Outside the lock: a renderer may be waiting for it inside its source.
    EditLaneBank::stopDetached (detached);
}

int SessionLanes::renderBlockHint() const
{
    if (session.isFileLanes() || ! host.isNonRealtime())
        return realtimeBlockFrames;

    const auto trackCount = std::max<std::size_t> (1, session.size());
    // Non-realtime blocks grow with the track count but do not fall below 2048 frames. At 48000
    // Hz, 2 tracks need 0.0427 s or 2048 frames and 4 tracks 0.0853 s or 4096; 1 track at 96000 Hz
    // takes the least time, 0.0427 s, which is 4096 frames.
    const auto seconds =
        std::max (leastBlockSeconds, static_cast<double> (trackCount) * tracksPerBlockSeconds);
    const auto rate = session.clipRate() > 0.0 ? session.clipRate() : 48000.0;
    // The tiny subtraction keeps a floating-point excess from making ceil turn an exact 4096 into
    // 4097.
    return std::max (realtimeBlockFrames, static_cast<int> (std::ceil (seconds * rate - 1.0e-9)));
}

void SessionLanes::restartWatch()
{
    // The assignment deletes an earlier timer, whose destructor stops it, so repeated calls leave
    // one timer running.
    watchTimer = std::make_unique<WatchTimer> (*this);
    watchTimer->startTimer (watchIntervalMs);
}

void SessionLanes::stopWatch() { watchTimer.reset(); }

bool SessionLanes::disengage()
{
    // Comes first, while the lanes still have renderers to publish the off state through.
    engagement.setEngaged (false);

    // The renderers stop before the headers are rewritten, so none writes the old state back.
    stopRenderers();
    // Each lane's value moves by one, for example from 100 to 101 on lane 0 with base 100.
    // generationBase itself is kept, so a second call writes the same values again.
    lanes.setGeneration (generationBase + 1);
    return session.exchangeOpen (false);
}

//==============================================================================
// Status

int SessionLanes::readBridgeStatus()
{
    return watch.readStatus (orvantide::shared::laneRegionName (lanes.baseName(), 0), wallClockMs());
}

std::vector<LaneStatus> SessionLanes::laneStatus() const
{
    const juce::ScopedLock sl (lock);
    std::vector<LaneStatus> result;

    for (const auto& track : session)
    {
        LaneStatus lane;
        auto* renderer = lanes.renderer (track->lane);
        lane.hasRenderer = renderer != nullptr;

        if (renderer != nullptr)
            lane.transport = renderer->transportSnapshot();

        lane.clipRanges = SessionTracks::clipRangesOf (*track);
        result.push_back (std::move (lane));
    }

    return result;
}

LaneStatus SessionLanes::oneClipLaneStatus() const
{
    LaneStatus lane;

    if (auto* renderer = lanes.renderer (0))
    {
        lane.hasRenderer = true;
        lane.transport = renderer->transportSnapshot();
    }

    return lane;
}

std::vector<TrackSummary> SessionLanes::trackSummaries() const
{
    const juce::ScopedLock sl (lock);
    std::vector<TrackSummary> summaries;

    // The last value follows refreshLane's rule: a dry lane counts as not engaged even while the
    // session is engaged.
    for (const auto& track : session)
        summaries.push_back ({ track->lane,
                               track->trackIndex,
                               track->trackName,
                               static_cast<std::int32_t> (track->clips.size()),
                               watch.isPresent (track->lane),
                               watch.isOtherBuild (track->lane),
                               watch.isUnheard (track->lane),
                               engagement.isEngaged() && ! watch.isDry (track->lane) });

    return summaries;
}

bool SessionLanes::allBridgesPresent() const
{
    if (! session.isMultiClip())
        return watch.isPresent (0);

    const juce::ScopedLock sl (lock);
    // all_of is true for an empty range, so a session without tracks is ruled out first.
    return ! session.empty()
           && std::all_of (session.begin(),
                           session.end(),
                           [this] (const auto& track) { return watch.isPresent (track->lane); });
}

//==============================================================================
// The watch

void SessionLanes::checkBridgesAt (std::int64_t nowMs)
{
    // Both kinds of session check for an overdue Live answer before looking at the Bridges, and
    // share one nowMs for the whole tick.
    if (session.isMultiClip())
    {
        commit.liveAnswerTimedOut (nowMs, EditCommitController::answerLimitMs);
        group.checkGroupDeadline (nowMs);
        checkTrackBridges (nowMs);
        return;
    }

    previewLog.writePreviewLog (0, lanes.renderer (0));
    commit.liveAnswerTimedOut (nowMs, EditCommitController::answerLimitMs);
    checkLaneZeroBridge (nowMs);
    mirrorTransport (0);
}

void SessionLanes::checkLaneZeroBridge (std::int64_t nowMs)
{
    auto* renderer = lanes.renderer (0);

    if (renderer == nullptr)
        return;

    const auto change = watch.look (0, renderer->transportSnapshot(), nowMs);
    // Set before setEngaged below, because markEngaged reads needsUpdate: a lane of another build
    // cannot be engaged by a restored change in the same tick.
    watch.setNeedsUpdate (watch.isOtherBuild (0));

    if (change == BridgeWatch::Change::none)
        return;

    // A notHeard change leaves the engagement as it was but is still reported; any other change
    // besides restored turns it off.
    if (change == BridgeWatch::Change::restored)
        engagement.setEngaged (true);
    else if (change != BridgeWatch::Change::notHeard)
        engagement.setEngaged (false);

    status (BridgeWatch::sentenceFor (change));
}

void SessionLanes::checkTrackBridges (std::int64_t nowMs)
{
    for (const auto& track : session)
        previewLog.writePreviewLog (track->lane, lanes.renderer (track->lane));

    // Ticks come about 30 ms apart: after a check at 1000, a tick at 1480 is 480 ms on and waits,
    // while one at 1510 runs the check.
    if (nowMs - lastClipCheckMs >= clipCheckIntervalMs)
    {
        lastClipCheckMs = nowMs;
        bool report = false;
        {
            const juce::ScopedLock sl (lock);
            report = session.takeChangesToReport();
        }

        // Runs after the lock is released, so the callback does not hold up engine steps.
        if (report && unchangedMovedCallback != nullptr)
            unchangedMovedCallback();
    }

    int firstPresentLane = -1;
    bool anyOtherBuild = false;

    for (const auto& track : session)
    {
        auto* renderer = lanes.renderer (track->lane);

        if (renderer == nullptr)
            continue;

        const auto change = watch.look (track->lane, renderer->transportSnapshot(), nowMs);

        if (change != BridgeWatch::Change::none)
        {
            // A track that went missing, came back or is of another build plays dry or not.
            if (change != BridgeWatch::Change::notHeard)
                engagement.refreshLane (track->lane);

            status (BridgeWatch::trackSentenceFor (change, track->trackName));
        }

        anyOtherBuild = anyOtherBuild || watch.isOtherBuild (track->lane);

        if (firstPresentLane < 0 && watch.isPresent (track->lane))
            firstPresentLane = track->lane;
    }

    // Gathered over the tracks and set once after the loop, so a later track with a matching build
    // cannot clear what an earlier one found.
    watch.setNeedsUpdate (anyOtherBuild);

    // A busy engine ends the tick here; clip readiness and transport are taken up again on a later
    // tick.
    const juce::ScopedTryLock tryLock (lock);

    if (! tryLock.isLocked() || ! host.hasSession())
        return;

    std::vector<int> lanesGainingClips;
    bool anyNotReady = false;

    for (const auto& track : session)
        for (const auto& clip : track->clips)
            anyNotReady = anyNotReady || ! clip.ready;

    if (anyNotReady)
    {
        host.pumpModelUpdates();

        if (host.isAnalysisComplete())
        {
            for (const auto& track : session)
            {
                bool gained = false;

                for (auto& clip : track->clips)
                {
                    // Reads the old flag before the next line overwrites it; swapped, no lane
                    // would count as gaining clips.
                    gained = gained || ! clip.ready;
                    clip.ready = true;
                }

                if (gained)
                    lanesGainingClips.push_back (track->lane);
            }
        }
    }

    // Each call takes the lock this thread already holds, which JUCE's re-entrant CriticalSection
    // permits.
    for (const auto lane : lanesGainingClips)
        updateClipRanges (lane);

    // Follows the first track in session order whose Bridge is present; with lane 0 missing and
    // lane 1 present, the editor follows lane 1.
    mirrorTransport (firstPresentLane >= 0 ? firstPresentLane : 0);
}

void SessionLanes::mirrorTransport (int lane)
{
    // Only tried: a long engine step skips this tick instead of blocking the message thread.
    const juce::ScopedTryLock tryLock (lock);

    if (! tryLock.isLocked() || editorStuck.load() || ! host.hasSession())
        return;

    auto* renderer = lanes.renderer (lane);

    if (renderer == nullptr)
        return;

    const auto transport = renderer->transportSnapshot();

    // A stopped transport matters just to an open editor window; while playing, the host is kept
    // in step with the window closed too.
    if (! host.isEditorWindowOpen() && ! transport.playing)
        return;

    host.pumpModelUpdates();
    host.setPlayStateOverride (true);
    host.followLiveTransport (transport.projectSamplePosition,
                              transport.playing,
                              transport.looping,
                              transport.loopStart,
                              transport.loopEnd,
                              transport.tempo,
                              static_cast<std::int32_t> (transport.signatureNumerator),
                              static_cast<std::int32_t> (transport.signatureDenominator));
    host.nudgeEditorPosition();
}
} // namespace orvantide::edit
