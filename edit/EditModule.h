#pragma once

#include "ara/EditAraHost.h"
#include "edit/lanes/BridgeWatch.h"
#include "edit/EditEngineCore.h"
#include "edit/EditSessionTypes.h"
#include "edit/opening/SessionOpening.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace orvantide::edit
{
/** The KIVO edit engine as the KIVO workflow, the program's commands and its status views see
    it: whether a session is open and what it holds, whether its lanes play the edit, the
    editor's window, the close, and the owner's callbacks. It speaks for the engine's pieces
    (EditEngineCore), which outlive it; the openings, the Apply and Revert and the lanes' own
    parts are handed to their users by the program's engine assembly.

    Threads: the session operations run on the message thread; the status getters may be called
    from any thread (see EditEngineCore for the engine's lock). */
class EditModule
{
public:
    using SessionSpec = orvantide::edit::SessionSpec;
    using ClipSpec = orvantide::edit::ClipSpec;
    using PreparedClip = orvantide::edit::PreparedClip;
    using MultiSessionSpec = orvantide::edit::MultiSessionSpec;
    using FileLaneClip = orvantide::edit::FileLaneClip;
    using SessionClip = orvantide::edit::SessionClip;
    using TrackSummary = orvantide::edit::TrackSummary;
    using SessionClipInfo = orvantide::edit::SessionClipInfo;
    using LaneStatus = orvantide::edit::LaneStatus;

    static constexpr int maxSessionClips = SessionOpening::maxSessionClips;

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

    static constexpr std::int64_t notHeardAfterMs = BridgeWatch::notHeardAfterMs;

    static constexpr const char* bridgeRestoredText = BridgeWatch::restoredText;
    static constexpr const char* bridgeMissingText = BridgeWatch::missingText;
    static constexpr const char* bridgeNotHeardText = BridgeWatch::notHeardText;
    static constexpr const char* bridgeNeedsUpdateText = BridgeWatch::needsUpdateText;

    /** The pieces outlive the facade. */
    explicit EditModule (EditEngineCore& pieces);

    //==============================================================================
    // The session [message thread]

    /** Opens the editor window (or brings it up), engaging the Bridges. */
    bool showEditor (juce::String& errorText) { return core.editor.showEditor (errorText); }
    bool bringEditorToFront() { return core.editor.bringEditorToFront(); }

    /** Closes whatever session is open; "KIVO session closed." */
    void closeSession() { core.openings.closeSession(); }

    /** At shutdown: unengaged, every open lane moved to an idle header of a new generation
        (renderers stopped first), the session no longer open; whether it was. */
    bool disengage() { return core.sessionLanes.disengage(); }

    /** Clips at these places (Live track index, start in beats) were changed in Live after
        their Apply; how many of the session's applied clips that was. */
    int markClipsChanged (const std::vector<std::pair<int, double>>& places)
    {
        return core.session.markClipsChanged (places);
    }

    //==============================================================================
    // Status [any thread]

    bool isSessionOpen() const { return core.session.isOpen(); }
    bool isMultiClipSession() const { return core.session.isMultiClip(); }
    bool isFileLaneSession() const { return core.session.isFileLanes(); }
    bool isEngaged() const { return core.engagement.isEngaged(); }
    bool isListeningToOriginal() const { return core.engagement.isListeningToOriginal(); }
    bool isBridgeDryLocked() const { return core.watch.needsUpdate(); }
    bool isLaneBridgePresent() const { return ! core.session.isMultiClip() && core.watch.isPresent (0); }
    bool allBridgesPresent() const { return core.sessionLanes.allBridgesPresent(); }
    bool isEditorOpen() const { return core.editor.isEditorOpen(); }
    bool holdsClip (int trackIndex, const juce::String& clipId, double startBeats) const;
    bool hasWarpedClip() const { return core.session.hasWarpedClip(); }
    std::vector<TrackSummary> trackSummaries() const { return core.sessionLanes.trackSummaries(); }
    std::vector<SessionClipInfo> sessionClips() const { return core.session.clipInfos(); }
    std::uint32_t analysedClipCount() const { return core.session.analysedClipCount(); }
    bool allClipsAnalysed() const { return core.session.allClipsAnalysed(); }
    std::uint32_t warpMarkerCount (int trackIndex, std::int32_t& countOnTrack) const
    {
        return core.session.warpMarkerCount (trackIndex, countOnTrack);
    }

    /** A copy of the current session request. */
    SessionSpec sessionSpec() const { return core.session.copySpec(); }

    /** The Live lifecycle id of the open session; empty when none is open. */
    juce::String sessionLifecycleId() const { return core.session.lifecycleId(); }

    /** Some clip of the session has edits that were not applied. */
    bool hasPendingClip() { return core.unapplied.hasPendingClip(); }

    /** The name of the editor the session loads, for the user's texts. */
    juce::String editorName() const { return core.host.pluginName(); }

    /** The last Apply or Revert in the user's words ("this clip" for the clip). */
    juce::String lastActionMessage() const { return core.oneClip.lastActionMessage(); }

    /** The editor never came back from a render: its session can do nothing more, and no new
        one opens, until the program restarts (the plug-in may still be inside the call, so
        nothing of it is torn down). */
    bool isEditorStuck() const noexcept { return core.editorStuck.load(); }

    /** Lane 0's Bridge for a status view (one bounded read of the region). */
    int readBridgeStatus() { return core.sessionLanes.readBridgeStatus(); }

    /** Each track's lane of a selection; the one-clip session's lane 0. */
    std::vector<LaneStatus> laneStatus() const { return core.sessionLanes.laneStatus(); }
    LaneStatus oneClipLaneStatus() const { return core.sessionLanes.oneClipLaneStatus(); }

    /** The diagnostics folder of the KIVO logs; none without a data folder. */
    juce::File diagnosticsFolder() const { return core.logs.diagnosticsFolder(); }

    //==============================================================================
    // What the lanes play [message thread or engine steps]

    /** Engaged = on, unless a Bridge of another build holds the lanes dry. */
    void setEngaged (bool on) { core.engagement.setEngaged (on); }
    void setListenOriginal (bool on) { core.engagement.setListenOriginal (on); }
    void setCompareBefore (bool on) { core.engagement.setCompareBefore (on); }

    /** Makes every track play its edit (true) or its original audio (false). */
    void setEditedAudible (bool audible) { setListenOriginal (! audible); }

    /** One pass of the Bridge presence watch at that time (the timer runs it every 30 ms). */
    void checkBridgesAt (std::int64_t nowMs) { core.sessionLanes.checkBridgesAt (nowMs); }

    /** Writes all 8 lane regions back to idle, so Bridges that still map a region of an earlier
        run play their original audio. Run when the main window binds the engine. */
    void resetBridgeRegions() { core.sessionLanes.resetBridgeRegions(); }

    //==============================================================================
    // The files of Apply and Revert [message thread]

    /** The session folder: converted clips go there, commit files into its "committed". */
    void setCommitFolder (const juce::File& folder) { core.folders.setCommitFolder (folder); }
    const juce::File& commitBase() const noexcept { return core.folders.commitBase(); }

    /** The work folder of the commit files; window renders this engine made there and left
        behind over 10 minutes ago are deleted (nothing else in the folder is touched). */
    void setWorkFolder (const juce::File& folder) { core.folders.setWorkFolder (folder); }

    /** The user cleared unfinished changes: a late answer to the one clip's Apply is forgotten. */
    void clearCommitState() { core.oneClip.clearCommitState(); }

    //==============================================================================
    // The owner's callbacks; each empty until set, and skipped while empty. [message thread]

    void setBridgeStatusCallback (StatusCallback callback) { core.setStatusCallback (std::move (callback)); }
    void setTransportRequestCallback (TransportRequestCallback callback)
    {
        core.editor.setTransportRequestCallback (std::move (callback));
    }
    void setEditorBarActionCallback (EditorBarActionCallback callback)
    {
        core.editor.setBarActionCallback (std::move (callback));
    }
    void setUnchangedMovedCallback (std::function<void()> callback)
    {
        core.sessionLanes.setUnchangedMovedCallback (std::move (callback));
    }

    /** The panels' look changed: the open editor window repaints. [message thread] */
    void editorAppearanceChanged() { core.host.editorAppearanceChanged(); }

private:
    EditEngineCore& core;

    JUCE_DECLARE_NON_COPYABLE (EditModule)
};
} // namespace orvantide::edit
