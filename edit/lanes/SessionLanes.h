#pragma once

#include "ara/EditAraHost.h"
#include "edit/lanes/BridgeWatch.h"
#include "edit/commit/EditCommitController.h"
#include "edit/lanes/EditLaneBank.h"
#include "edit/EditSessionTypes.h"
#include "edit/lanes/LaneEngagement.h"
#include "edit/lanes/PreviewLog.h"
#include "edit/opening/SessionTracks.h"
#include "edit/groupcommit/GroupCommit.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvantide::edit
{
/** The open session's lanes at work: each lane's renderer set up for the session's clips,
    started and stopped, its clip ranges; the watch that runs every 30 ms while a session is
    open (each Bridge's presence and build, the time limits on Live's answers, the clips the
    editor has read, Live's transport mirrored to the editor, the preview log); and what the
    status views read of the lanes and their Bridges.

    Threads: the message thread, except the status getters (any thread). Renderers are dropped
    from the lookups under the engine's lock and stopped after it is released, so a renderer
    waiting for the lock never holds up its own stop; the watch only tries the lock. */
class SessionLanes
{
public:
    using StatusSink = std::function<void (const juce::String&)>;

    static constexpr int watchIntervalMs = 30;

    SessionLanes (juce::CriticalSection& engineLock,
                  EditLaneBank& lanes,
                  SessionTracks& session,
                  BridgeWatch& watch,
                  ara::EditAraHost& host,
                  LaneEngagement& engagement,
                  EditCommitController& oneClipCommit,
                  GroupCommit& group,
                  const std::atomic<bool>& editorStuck,
                  const juce::File& diagnosticsFolder,
                  StatusSink status);
    ~SessionLanes();

    //==============================================================================
    // Setting the lanes up [message thread]

    /** Starts the mapped lanes at the generation base, which disengage moves on from. */
    void startLanes (std::uint64_t generationBase);

    /** A closed session's lanes have no generation base. */
    void forgetGeneration() noexcept { generationBase = 0; }

    /** Lane 0 of a one-clip session, playing the session's clip through the editor. */
    void configureOneClipLane();

    /** The lane of a track of a selection, playing its clips through the editor. */
    void configureTrackLane (int lane);

    /** A track's new lane while the session is open: loaded, watched, given its clips, started
        and engaged. */
    void startNewTrackLane (int lane);

    /** The track's ready clips reach its lane's renderer. */
    void updateClipRanges (int lane);

    /** Every renderer is dropped from the lookups and stopped. */
    void stopRenderers();

    /** Frames the lanes render per block. */
    int renderBlockHint() const;

    /** A new 30 ms watch in place of the old one; stopWatch ends it. */
    void restartWatch();
    void stopWatch();

    /** At shutdown: unengaged, every open lane moved to an idle header of a new generation
        (renderers stopped first), the session no longer open; whether it was. */
    bool disengage();

    //==============================================================================
    // The watch [message thread]

    /** One pass of the watch at that time. */
    void checkBridgesAt (std::int64_t nowMs);

    /** Gets told when clips left unchanged moved and the Bridges are to hear of it. */
    void setUnchangedMovedCallback (std::function<void()> callback);

    /** The preview region's object name for the lane renderers (tests use their own). */
    void setPreviewObjectName (const std::string& name) { previewObjectName = name; }

    //==============================================================================
    // Status [any thread]

    /** Lane 0's Bridge for a status view (one bounded read of the region). */
    int readBridgeStatus();

    /** Each track's lane; oneClipLaneStatus the one-clip session's lane 0, read without the
        engine's lock (its renderer is only dropped on the message thread). */
    std::vector<LaneStatus> laneStatus() const;
    LaneStatus oneClipLaneStatus() const;

    std::vector<TrackSummary> trackSummaries() const;
    bool allBridgesPresent() const;

    /** Writes all 8 lane regions back to idle, so Bridges that still map a region of an earlier
        run play their original audio. */
    void resetBridgeRegions() { lanes.resetAll(); }

private:
    class WatchTimer;

    void checkLaneZeroBridge (std::int64_t nowMs);
    void checkTrackBridges (std::int64_t nowMs);
    void mirrorTransport (int lane);

    juce::CriticalSection& lock;
    EditLaneBank& lanes;
    SessionTracks& session;
    BridgeWatch& watch;
    ara::EditAraHost& host;
    LaneEngagement& engagement;
    EditCommitController& commit;
    GroupCommit& group;
    const std::atomic<bool>& editorStuck;
    StatusSink status;

    std::uint64_t generationBase = 0;
    std::unique_ptr<WatchTimer> watchTimer;
    std::int64_t lastClipCheckMs = 0;
    std::function<void()> unchangedMovedCallback;
    PreviewLog previewLog;
    std::string previewObjectName;

    JUCE_DECLARE_NON_COPYABLE (SessionLanes)
};
} // namespace orvantide::edit
