#pragma once

#include "ara/EditAraHost.h"
#include "edit/BridgeWatch.h"
#include "edit/EditSessionTypes.h"
#include "edit/ClipWarpTimeMap.h"
#include "edit/EditCommitController.h"
#include "edit/AlignPlan.h"
#include "edit/EditLaneBank.h"
#include "edit/ChangesSinceApply.h"
#include "edit/EditLogs.h"
#include "edit/FileClaims.h"
#include "edit/FileLaneSet.h"
#include "edit/GroupCommitTypes.h"
#include "edit/groupcommit/GroupCommit.h"
#include "edit/LaneEngagement.h"
#include "edit/PreviewLog.h"
#include "edit/RenderWorker.h"
#include "edit/SessionTracks.h"
#include "plugins/Vst3AraFactorySource.h"
#include "records/SharedTempoMap.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvantide::records
{
struct AudioFileInfo;
}

namespace orvantide::edit
{
/** The KIVO edit engine: the sessions over one or several clips, the lanes that play the edit to
    the bridge plug-ins, the ARA host that runs the editor, the commit controller of the single
    clip, and the watch that tells whether each lane's Bridge is there and of this build. The
    main window makes one (app::MainWindow::bindEditModule), wires its callbacks and keeps it for its
    life; the KIVO workflow drives it.

    Threads: the session operations run on the message thread, as does the Bridge presence
    watch (a 30 ms timer that only tries the lock). One re-entrant lock guards the session's
    tracks and clips, the ARA host while it renders or changes its document, and the lane
    renderers' lookups; the lane renderer threads take it per block when they render through
    the ARA host. The flags (session open, engaged, listen to the original, Bridge presence) are
    atomic and read without it. Renderers are dropped from the lookups under the lock and
    stopped after it is released, so a setter on the request thread never touches a renderer
    the message thread is deleting, and a renderer waiting for the lock never holds up its own
    stop. The status getters may be called from any thread. */
class EditModule
{
public:
    using SessionSpec = orvantide::edit::SessionSpec;
    using ClipSpec = orvantide::edit::ClipSpec;
    using PreparedClip = orvantide::edit::PreparedClip;
    using MultiSessionSpec = orvantide::edit::MultiSessionSpec;
    using StoredMultiRequest = orvantide::edit::StoredMultiRequest;
    using FileLaneClip = orvantide::edit::FileLaneClip;
    using SessionClip = orvantide::edit::SessionClip;
    using SessionTrack = orvantide::edit::SessionTrack;
    using TrackSummary = orvantide::edit::TrackSummary;
    using SessionClipInfo = orvantide::edit::SessionClipInfo;
    using LaneStatus = orvantide::edit::LaneStatus;

    static constexpr int maxSessionClips = 180;

    /** What readBridgeStatus says of lane 0's Bridge. */
    enum BridgeStatus : int
    {
        bridgeNotSeen = BridgeWatch::notSeen,
        bridgeOfThisBuild = BridgeWatch::ofThisBuild,
        bridgeOfAnotherBuild = BridgeWatch::ofAnotherBuild
    };

    using StatusCallback = std::function<void (const juce::String&)>;
    using TransportRequestCallback = std::function<void (orvantide::ara::TransportRequest, double, double)>;
    using EditorBarActionCallback = std::function<void (orvantide::ara::EditAraHost::EditorBarAction)>;

    static constexpr int watchIntervalMs = 30;

    /** How long an Apply waits for the editor's render of the single clip; an Apply waits 25 s
        for its whole step. */
    static constexpr int renderLimitMs = 20000;
    static constexpr std::int64_t missingAfterMs = BridgeWatch::missingAfterMs;
    static constexpr std::int64_t notHeardAfterMs = BridgeWatch::notHeardAfterMs;
    static constexpr std::int64_t statusFreshMs = BridgeWatch::statusFreshMs;

    static constexpr const char* bridgeRestoredText = BridgeWatch::restoredText;
    static constexpr const char* bridgeMissingText = BridgeWatch::missingText;
    static constexpr const char* bridgeNotHeardText = BridgeWatch::notHeardText;
    static constexpr const char* bridgeNeedsUpdateText = BridgeWatch::needsUpdateText;

    /** The tempo map outlives the engine. The data folder is the program's application-data
        folder, whose "diagnostics" folder gets the KIVO logs; none when it is empty. */
    EditModule (records::SharedTempoMap& tempoMap, juce::File dataFolder);

    /** Closes the session without a status sentence reaching the owner. */
    ~EditModule();

    //==============================================================================
    // A selection of clips [message thread]

    /** A copy of the selection the last check stored. [any thread] */
    StoredMultiRequest storedMultiRequest() const;

    /** The request tag of the open session: its request id, or "multi" for a selection without
        one. [any thread] */
    juce::String sessionRequestTag() const;

    /** Whether the editor's change reports count for unchanged clips (the Set's editor version
        was accepted by its major.minor), and whether group renders go through a window. */
    bool isChangeTrackingOn() const;
    bool isWindowRenderOn() const;

    /** The clip has no edits since it was last applied, as far as the editor tells: false when
        change tracking is off, the clip has no ARA clip id, or the session has file lanes.
        [under the engine's lock] */
    bool isClipUnchanged (const SessionClip& clip) const;

    //==============================================================================
    // Single-clip session [message thread]

    /** Maps lane 0, loads the editor and gives it the clip; the session is not open yet. */
    bool beginSession (const SessionSpec& wanted, juce::String& errorText);

    /** One poll of the editor's analysis: true once it has settled (or there is no session). */
    bool isEditorSettled();

    /** Wires the editor to the engine, starts lane 0 and the Bridge presence watch, engages. */
    bool finishSession (juce::String& errorText);

    /** Opens the editor window (or brings it up), engaging the Bridges. */
    bool showEditor (juce::String& errorText);

    bool bringEditorToFront();

    /** Closes whatever session is open; "KIVO session closed." */
    void closeSession();

    //==============================================================================
    // Several clips on up to 8 tracks [message thread, unless said otherwise]

    /** Checks a selection of clips and maps one lane per track; from the first change on, the
        previous session is gone. */
    bool checkSessionRequest (const MultiSessionSpec& request, juce::String& errorText);

    /** Prepares the checked request's clips at Live's rate. [bridge request thread, between
        two steps of the same open] */
    bool prepareClipsAtLiveRate (std::vector<PreparedClip>& prepared, juce::String& errorText);

    /** Makes the session's tracks and clips and hands them to the editor; not open yet. */
    bool beginMultiSession (const std::vector<PreparedClip>& prepared, juce::String& errorText);

    /** Wires the editor, starts every lane and the Bridge watch, engages. */
    bool finishMultiSession (juce::String& errorText);

    /** One more clip of the open session, with its track and lane when the track is new. */
    bool addTracks (const ClipSpec& clip, juce::String& errorText);

    /** Takes the clip with Live's clip id out of the session; its track and lane stay. */
    bool removeClip (const ClipSpec& clip, juce::String& errorText);

    /** Clips at these places (Live track index, start in beats) were changed in Live after
        their Apply; how many of the session's applied clips that was. */
    int markClipsChanged (const std::vector<std::pair<int, double>>& places)
    {
        return session.markClipsChanged (places);
    }

    /** Why the editor could not take the clips (or this clip). */
    juce::String openFailureMessage (const ClipSpec* clip);

    /** Frames the lanes render per block. */
    int renderBlockHint() const;

    /** The session clip of that track position with the clip id; nullptr when none. [under
        the engine's lock] */
    SessionClip* findSessionClip (int trackPosition, const juce::String& clipId)
    {
        return session.findClip (trackPosition, clipId);
    }

    /** The multi-clip open's timing line so far. */
    juce::String openTimingLine() const;

    //==============================================================================
    // Status [any thread]

    bool isSessionOpen() const { return session.isOpen(); }
    bool isEngaged() const { return engagement.isEngaged(); }
    bool isListeningToOriginal() const { return engagement.isListeningToOriginal(); }
    bool isBridgeDryLocked() const { return watch.needsUpdate(); }
    bool isLaneBridgePresent() const { return ! session.isMultiClip() && watch.isPresent (0); }
    bool isEditorOpen() const;
    bool holdsClip (int trackIndex, const juce::String& clipId, double startBeats) const;
    bool hasWarpedClip() const { return session.hasWarpedClip(); }
    bool allBridgesPresent() const;
    std::vector<TrackSummary> trackSummaries() const;
    std::vector<SessionClipInfo> sessionClips() const { return session.clipInfos(); }
    std::uint32_t analysedClipCount() const { return session.analysedClipCount(); }
    bool allClipsAnalysed() const { return session.allClipsAnalysed(); }
    std::uint32_t warpMarkerCount (int trackIndex, std::int32_t& countOnTrack) const
    {
        return session.warpMarkerCount (trackIndex, countOnTrack);
    }
    bool isMultiClipSession() const { return session.isMultiClip(); }

    /** A copy of the current session request. */
    SessionSpec sessionSpec() const { return session.copySpec(); }

    /** The Live lifecycle id of the open session; empty when none is open. */
    juce::String sessionLifecycleId() const { return session.lifecycleId(); }

    /** Some clip of the session has edits that were not applied. */
    bool hasPendingClip();

    /** What the editor window's bar shows: the session's label, how many clips an Apply
        writes, and the apply state (see editorBarStateFor). [message thread] */
    orvantide::ara::EditorBarState transportBarState();

    /** "Vocal (bar 3)" when the clip is named after its track, else "Take 2 (vocal, bar 3)". */
    juce::String clipLabel (const ClipSpec& clip) const { return session.clipLabel (clip); }
    juce::String sessionClipLabel() const { return session.sessionClipLabel(); }

    /** Beats per bar for a signature: 4 for a numerator of 0 or less, else n x 4 / d (d below
        2 taken as 1), at least 1. */
    static double beatsPerBar (std::int32_t numerator, std::int32_t denominator)
    {
        return SessionTracks::beatsPerBar (numerator, denominator);
    }

    /** The ARA host's seconds for an editor kind: 8 when the editor id holds "voiceassist"
        (any case), else 0. */
    static double editorSecondsForKind (const juce::String& editorId);

    //==============================================================================
    // What the lanes publish [message thread or engine steps]

    /** Engaged = on, unless a Bridge of another build holds the lanes dry. */
    void setEngaged (bool on) { engagement.setEngaged (on); }
    void applyEngagementToLanes() { engagement.applyToLanes(); }
    void refreshLaneEngagement (int lane) { engagement.refreshLane (lane); }
    void updateLaneClipRanges (int lane);
    void setListenOriginal (bool on) { engagement.setListenOriginal (on); }
    void setCompareBefore (bool on) { engagement.setCompareBefore (on); }

    /** Makes every track play its edit (true) or its original audio (false). */
    void setEditedAudible (bool audible) { setListenOriginal (! audible); }

    /** At shutdown: unengaged, every open lane moved to an idle header of a new generation
        (renderers stopped first), the session no longer open; whether it was. */
    bool disengage();

    /** Lane 0's Bridge for a status view (one bounded read of the region). */
    int readBridgeStatus();

    std::vector<LaneStatus> laneStatus() const;

    /** The Bridge presence watch's tick (the timer runs it every 30 ms). */
    void checkBridges();
    void checkBridgesAt (std::int64_t nowMs);

    /** Writes all 8 lane regions back to idle, so Bridges that still map a region of an earlier
        run play their original audio. Run when the main window binds the engine. */
    void resetBridgeRegions();

    /** At shutdown: disengage. */
    void releaseRuntime() { disengage(); }

    //==============================================================================
    // Apply and Revert [message thread]

    /** The session folder: converted clips go there, commit files into its "committed". */
    void setCommitFolder (const juce::File& folder);
    const juce::File& commitBase() const noexcept { return sessionFolder; }

    /** The notes of the files made for Live that are not yet recorded nor handed over; the
        owner releases a file once a record names it or Live is given it. [any thread] */
    orvantide::edit::FileClaims& fileClaims() noexcept { return claims; }

    /** The work folder of the commit files; window renders this engine made there and left
        behind over 10 minutes ago are deleted (nothing else in the folder is touched). */
    void setWorkFolder (const juce::File& folder);

    /** A window render of this engine's that setWorkFolder may clean up later. */
    void noteWindowRender (const juce::File& file);

    orvantide::edit::EditCommitController& commitController() noexcept { return commit; }

    /** The single clip's Apply: renders the edit into a new file for Live; false with the
        user's message. */
    bool startApply (const juce::String& requestId,
                     orvantide::edit::EditCommitController::RenderRequest& request,
                     juce::String& message);

    /** The single clip's Revert: a file with the prepared original for Live. */
    bool startRevert (const juce::String& requestId,
                      orvantide::edit::EditCommitController::RenderRequest& request,
                      juce::String& message);

    /** Live's answer to the running Apply or Revert; true once verified. */
    bool handleCommitResult (const juce::String& requestId,
                             const orvantide::edit::EditCommitController::LiveAnswer& answer,
                             juce::String& message);

    /** Whether the single clip's Apply or Revert of that id waits for Live's answer (or takes
        its late one). */
    bool awaitsCommitResult (const juce::String& requestId);

    /** Withdraws the single clip's Apply or Revert of that id before Live was asked: its file
        goes and the clip is as before it. */
    void abandonCommit (const juce::String& requestId, const juce::String& reason);

    /** The last Apply or Revert in the user's words ("this clip" for the clip). */
    juce::String lastActionMessage() const;

    /** The user cleared unfinished changes: a late answer is forgotten. */
    void clearCommitState();

    /** The session has edits that were not applied (an editor that never reported an analysis
        start always counts as changed). */
    bool hasUnappliedChanges();

    //==============================================================================
    // Group Apply and Revert of a multi-clip session [message thread, unless said otherwise]
    // Every request of a group carries the id operation id + "#" + n, n from 1 in group order.

    using GroupRenderItem = orvantide::edit::GroupRenderItem;
    using GroupEntry = orvantide::edit::GroupEntry;
    using GroupSummary = orvantide::edit::GroupSummary;
    using GroupProgress = orvantide::edit::GroupProgress;

    /** Plans the render of the changed clips; false with the user's text. */
    bool startGroupApply (const juce::String& operationId, juce::String& text)
    {
        return groupCommit.startGroupApply (operationId, text);
    }

    /** One step of the planned render (at most one 40 ms slice of editor work): true while
        there is more to do; false when done (empty text) or failed (text). */
    bool continueGroupApply (juce::String& text) { return groupCommit.continueGroupApply (text); }

    /** Items of the planned render. */
    int groupEntryCount() const { return groupCommit.groupEntryCount(); }

    /** What the tempo check reads of each clip of the planned render. */
    std::vector<orvantide::edit::GroupClipFacts> groupEntries() const { return groupCommit.groupEntries(); }

    /** Stops the planned render before Live is touched. [any thread] */
    void cancelGroupCommit (const juce::String& reason) { groupCommit.cancelGroupCommit (reason); }

    /** Turns the rendered plan into the running group that Live is to answer. */
    bool prepareApply (orvantide::edit::GroupHandOver& handOver, juce::String& message)
    {
        return groupCommit.prepareApply (handOver, message);
    }

    /** Starts a Revert of the applied clips (a Live track index of 0 or more: only its clip at
        the start), last clip first. */
    bool startGroupRevert (const juce::String& operationId,
                           std::vector<GroupEntry>& group,
                           juce::String& text,
                           int trackIndex = -1,
                           double startBeats = 0.0)
    {
        return groupCommit.startGroupRevert (operationId, group, text, trackIndex, startBeats);
    }

    /** Live's answer for the group's clip at index; the entries it settled come back, and
        finished once the whole group ended. True when the answer was taken. [any thread] */
    bool handleGroupResult (const juce::String& operationId,
                            int index,
                            const orvantide::edit::EditCommitController::LiveAnswer& answer,
                            std::vector<GroupEntry>& settled,
                            bool& finished,
                            juce::String& text)
    {
        return groupCommit.handleGroupResult (operationId, index, answer, settled, finished, text);
    }

    /** Ends the operation's group: every waiting clip withdraws its request. [any thread] */
    bool abandonGroup (const juce::String& operationId,
                       const juce::String& reason,
                       std::vector<GroupEntry>& abandoned)
    {
        return groupCommit.abandonGroup (operationId, reason, abandoned);
    }

    bool abandonGroupFor (const juce::String& operationId, const juce::String& reason)
    {
        return groupCommit.abandonGroupFor (operationId, reason);
    }

    GroupSummary summariseGroup() const { return groupCommit.summariseGroup(); }
    GroupSummary lastGroupSummary() const { return groupCommit.lastGroupSummary(); }
    bool isGroupRunning() const { return groupCommit.isGroupRunning(); }
    GroupProgress groupState() const { return groupCommit.groupState(); }

    /** The time limit on Live's answers to a running group; true when entries timed out. */
    bool checkGroupDeadline (std::int64_t nowMs) { return groupCommit.checkGroupDeadline (nowMs); }

    /** Whether the copies of the warped recordings from that item on fit on the disk; the
        user's text when they do not. [under the engine's lock] */
    juce::String checkDiskRoom (std::size_t firstItem) { return groupCommit.checkDiskRoom (firstItem); }

    /** Gets the entries a time limit settled, and whether the group was a Revert. */
    void setGroupResultCallback (std::function<void (const std::vector<GroupEntry>&, bool)> callback)
    {
        groupCommit.setGroupResultCallback (std::move (callback));
    }

    /** How long the last handleGroupResult waited for the engine's lock, and took after it. */
    double groupResultLockWaitMs() const { return groupCommit.groupResultLockWaitMs(); }
    double groupResultOwnMs() const { return groupCommit.groupResultOwnMs(); }

    /** The whole-file route's threads; tests give them their own free-space query. */
    orvantide::edit::RouteBWorkers& routeBWorkers() noexcept { return groupCommit.routeBWorkers(); }

    //==============================================================================
    // File lanes: a session whose clips play from their files through the lanes and Bridges,
    // with no editor (EditModuleFileLanes.cpp) [message thread]

    /** Closes what is open, then opens one lane per Live track of the clips (in the order the
        clips first name them), each playing its clips from their files, and engages the
        Bridges. False with the user's sentence, leaving no session open. */
    bool beginFileLaneSession (const std::vector<FileLaneClip>& clips,
                               double liveSampleRate,
                               juce::String& errorText);

    /** Points every clip of the Live track's lane at the aligned file, whose first frame lies
        at the project sample fileStart; the lane plays it unless the original is listened to. */
    bool useAlignedDub (std::int32_t trackIndex,
                        const juce::File& aligned,
                        std::int64_t fileStart,
                        juce::String& errorText);

    /** Every file lane forgets its aligned files and plays the clips' own audio. */
    void forgetAlignedDubs();

    bool isFileLaneSession() const { return session.isFileLanes(); }

    /** The Guide and the Dub tracks of the open file-lane session, as TELVA lines them up,
        with Live's rate; false with the user's sentence when no such session is open. */
    bool describeSessionClips (orvantide::edit::AlignTrack& guide,
                               std::vector<orvantide::edit::AlignTrack>& dubs,
                               double& liveSampleRate,
                               juce::String& errorText) const;

    /** A copy of the file-lane session's Guide clips. */
    std::vector<PreparedClip> alignClips() const;

    /** Every clip forgets its aligned file and every file lane plays the clips' own audio. */
    void forgetClipResults();

    /** Writes a file-lane clip's span of its aligned file as the Apply's render: the file must
        exist at the request's rate (within 0.5 Hz) and begin no later than the clip; the output
        is a new 32-bit WAV at the request's rate. False, with no output left, on any failure.
        [message thread, under the engine's lock] */
    static bool
    renderGroupClipFromFileLane (const SessionClip& clip,
                                 const orvantide::edit::EditCommitController::RenderRequest& request);

    /** The aligned file a clip of a file lane plays; empty when none. [any thread] */
    orvantide::edit::FileLaneSource::FileRef alignedFileOf (std::int32_t trackIndex,
                                                            const juce::String& clipId) const;

    //==============================================================================
    // The owner's callbacks; each empty until set, and skipped while empty.

    void setBridgeStatusCallback (StatusCallback callback);
    void setTransportRequestCallback (TransportRequestCallback callback);
    void setEditorBarActionCallback (EditorBarActionCallback callback);
    void setUnchangedMovedCallback (std::function<void()> callback);

    //==============================================================================
    orvantide::edit::EditLaneBank& laneBank() noexcept { return lanes; }
    orvantide::ara::EditAraHost& araHost() noexcept { return host; }

    /** The limit of the single clip's render (renderLimitMs unless a test shortens it). */
    void setRenderLimit (int limitMs) { renderLimit = limitMs; }

    /** The editor never came back from a render: its session can do nothing more, and no new
        one opens, until the program restarts (the plug-in may still be inside the call, so
        nothing of it is torn down). [any thread] */
    bool isEditorStuck() const noexcept { return editorStuck.load(); }

    /** Waits at most limitMs for the single clip's render that outlived its limit to end;
        true when none runs. [message thread] */
    bool waitForAbandonedRender (int limitMs) { return renderWorker.waitForAbandoned (limitMs); }

    /** The preview region's object name for the lane renderers (tests use their own). */
    void setPreviewObjectName (const std::string& name) { previewObjectName = name; }

    /** The diagnostics folder of the KIVO logs; none without a data folder. */
    juce::File diagnosticsFolder() const { return logs.diagnosticsFolder(); }

private:
    class WatchTimer;

    void configureLaneRenderer (int lane);
    /** A new Bridge presence watch at 30 ms in place of the old one. */
    void restartBridgeWatch();
    void startNewTrackLane (int lane);
    bool prepareOneClip (const ClipSpec& clip, PreparedClip& prepared, juce::String& errorText) const;
    /** beginMultiSession's file-lane branch: builds a file lane per track. */
    bool beginFileLanes (juce::String& errorText);

    /** beginSession's steps, in their order: the request's own checks, the lane and Live's
        rate, the clip converted to that rate when it differs, the clip's place in samples, the
        lane's renderer, and the editor with its clip (under the lock). */
    bool checkSessionWanted (const SessionSpec& wanted, juce::String& errorText) const;
    bool openSessionLane (const SessionSpec& wanted,
                          double& liveRate,
                          std::string& rateSource,
                          juce::String& errorText);
    bool convertSessionClip (const SessionSpec& wanted,
                             const records::AudioFileInfo& info,
                             double liveRate,
                             const std::string& rateSource,
                             juce::File& sourceFile,
                             int& channels,
                             juce::String& errorText);
    void placeSessionClip (const juce::File& sourceFile, int channels, double liveRate, double fileRate);
    void startSessionLane();
    bool openSessionEditor (juce::String& errorText);

    void resetSession();
    bool hasAlignedDubs() const;
    void clearSessionClips();
    void stopLaneRenderers();
    void checkLaneZeroBridge (std::int64_t nowMs);
    void checkTrackBridges (std::int64_t nowMs);
    void mirrorTransport (int lane);
    void status (const juce::String& text) const;
    void installEditorCallbacks();
    /** Tells the editor window's bar that its state changed, on the message thread. [any thread] */
    void refreshEditorBar();
    /** Refreshes the bar when it goes, after the engine's lock it was made before is released. */
    struct BarRefreshAfter
    {
        EditModule& engine;
        ~BarRefreshAfter();
    };
    void appendOpenLog (const juce::String& text) const { logs.appendOpenLog (text); }
    void appendApplyLog (const juce::String& text) const { logs.appendApplyLog (text); }

    /** The single clip's render into the file, on a worker with the render limit; a render that
        outlives it leaves the editor stuck and never writes the file. [message thread] */
    bool renderSingleClip (const juce::File& file);
    juce::String editorStuckText() const;

    std::function<void()> unchangedMovedCallback;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    std::uint64_t generationBase = 0;

    orvantide::edit::EditLaneBank lanes;
    orvantide::edit::BridgeWatch watch;

    std::unique_ptr<WatchTimer> watchTimer;

    records::SharedTempoMap& tempoMap;
    juce::File dataFolder;
    orvantide::edit::EditLogs logs;
    /** Both let go of, never deleted, when a render never comes back from the editor. */
    std::unique_ptr<orvantide::plugins::Vst3AraFactorySource> factorySource =
        std::make_unique<orvantide::plugins::Vst3AraFactorySource>();
    std::unique_ptr<orvantide::ara::EditAraHost> hostOwner;
    orvantide::ara::EditAraHost& host;
    orvantide::ara::EditAraHost::AnalysisWait analysisWait;
    orvantide::edit::EditCommitController commit;
    orvantide::edit::FileClaims claims;

    mutable juce::CriticalSection lock;
    orvantide::edit::SessionTracks session{ lock };

    TransportRequestCallback transportRequestCallback;
    /** Hands an editor-bar action on to Live once the lanes play what it asks. */
    EditorBarActionCallback pushEditCommit;
    StatusCallback bridgeStatusCallback;

    std::atomic<bool> editorStuck{ false };
    std::atomic<int> renderLimit{ renderLimitMs };
    /** The single clip's renders; one that outlived its limit is waited for before the host goes. */
    orvantide::edit::RenderWorker renderWorker;
    orvantide::edit::ChangesSinceApply changes;

    juce::File sessionFolder;
    juce::Array<juce::File> windowRenders;

    StoredMultiRequest multiRequest;
    std::int32_t sessionClipCount = 0;
    std::int32_t sessionTrackCount = 0;
    juce::String openTiming;
    /** The sources of a file-lane session's lanes, under the lock. */
    orvantide::edit::FileLaneSet fileLaneSet;
    std::int64_t lastClipCheckMs = 0;

    orvantide::edit::PreviewLog previewLog;
    std::string previewObjectName;

    /** After the lanes, the session, the watch, the commit controller and the file lanes it
        publishes to. */
    orvantide::edit::LaneEngagement engagement;
    /** After everything it works on; goes first. */
    orvantide::edit::GroupCommit groupCommit;

    JUCE_DECLARE_NON_COPYABLE (EditModule)
};
} // namespace orvantide::edit
