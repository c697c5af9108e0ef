#pragma once

#include "ara/EditAraHost.h"
#include "edit/lanes/BridgeWatch.h"
#include "edit/commit/ChangesSinceApply.h"
#include "edit/commit/CommitFolders.h"
#include "edit/commit/EditCommitController.h"
#include "edit/lanes/EditLaneBank.h"
#include "edit/EditLogs.h"
#include "edit/EditSessionTypes.h"
#include "edit/editor/EditorLink.h"
#include "edit/filelanes/FileLaneSet.h"
#include "edit/lanes/LaneEngagement.h"
#include "edit/lanes/SessionLanes.h"
#include "edit/opening/SessionTracks.h"
#include "edit/groupcommit/GroupCommit.h"
#include "records/SharedTempoMap.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace orvantide::records
{
struct AudioFileInfo;
}

namespace orvantide::edit
{
/** Opens and closes the KIVO edit engine's sessions over SessionTracks: one clip on lane 0, or a
    selection of clips on up to 8 tracks (one lane each) in one editor, or a selection whose
    clips play from their files on file lanes (TELVA inside KIVO); clips added to an open
    selection and taken out of it. Each open is begun (lanes mapped, clips placed at Live's rate,
    the editor loaded and given the clips), waits while the editor settles, and is finished
    (the editor wired, the lanes started, the Bridges engaged).

    Threads: the message thread, except prepareClipsAtLiveRate (the request thread, between two
    steps of the same open) and the getters marked [any thread]; the session's tracks and clips
    change under the engine's lock. */
class SessionOpening
{
public:
    using StatusSink = std::function<void (const juce::String&)>;

    static constexpr int maxSessionClips = 180;

    /** The pieces it opens sessions with; each outlives it. */
    struct Pieces
    {
        records::SharedTempoMap& tempoMap;
        juce::CriticalSection& lock;
        SessionTracks& session;
        EditLaneBank& lanes;
        BridgeWatch& watch;
        ara::EditAraHost& host;
        LaneEngagement& engagement;
        ChangesSinceApply& changes;
        EditCommitController& commit;
        FileLaneSet& fileLaneSet;
        const std::atomic<bool>& editorStuck;
        const EditLogs& logs;
        const CommitFolders& folders;
        SessionLanes& sessionLanes;
        EditorLink& editor;
        GroupCommit& group;
        StatusSink status;
    };

    explicit SessionOpening (Pieces pieces);

    //==============================================================================
    // One clip [message thread]

    /** Maps lane 0, loads the editor and gives it the clip; the session is not open yet. */
    bool beginSession (const SessionSpec& wanted, juce::String& errorText);

    /** One poll of the editor's analysis: true once it has settled (or there is no session). */
    bool isEditorSettled();

    /** Wires the editor to the engine, starts lane 0 and the Bridge presence watch, engages. */
    bool finishSession (juce::String& errorText);

    //==============================================================================
    // Several clips on up to 8 tracks [message thread, unless said otherwise]

    /** Checks a selection of clips and maps one lane per track; from the first change on, the
        previous session is gone. */
    bool checkSessionRequest (const MultiSessionSpec& request, juce::String& errorText);

    /** Prepares the checked request's clips at Live's rate. [bridge request thread, between
        two steps of the same open] */
    bool prepareClipsAtLiveRate (std::vector<PreparedClip>& prepared, juce::String& errorText);

    /** Makes the session's tracks and clips and hands them to the editor (or, for file lanes,
        builds a file lane per track); not open yet. */
    bool beginMultiSession (const std::vector<PreparedClip>& prepared, juce::String& errorText);

    /** Wires the editor, starts every lane and the Bridge watch, engages. */
    bool finishMultiSession (juce::String& errorText);

    /** One more clip of the open session, with its track and lane when the track is new. */
    bool addTracks (const ClipSpec& clip, juce::String& errorText);

    /** Takes the clip with Live's clip id out of the session; its track and lane stay. */
    bool removeClip (const ClipSpec& clip, juce::String& errorText);

    /** Why the editor could not take the clips (or this clip). */
    juce::String openFailureMessage (const ClipSpec* clip);

    /** The multi-clip open's timing line so far. */
    juce::String openTimingLine() const;

    /** A copy of the selection the last check stored, and the Live rate it chose. [any thread] */
    StoredMultiRequest storedMultiRequest() const;
    double selectionLiveRate() const;

    /** The request tag of the open session: its request id, or "multi" for a selection without
        one. [any thread] */
    juce::String sessionRequestTag() const { return session.requestTag(); }

    /** Whether the editor's change reports count for unchanged clips (the Set's editor version
        was accepted by its major.minor), and whether group renders go through a window. */
    bool isChangeTrackingOn() const;
    bool isWindowRenderOn() const;

    //==============================================================================
    // Closing [message thread]

    /** Closes whatever session is open; "KIVO session closed." */
    void closeSession();

    /** Ends what is open without a word: the group under way is withdrawn, the watch and the
        lanes stop, the editor goes (unless it is stuck in a render), the clips go. */
    void resetSession();

    /** The ARA host's seconds for an editor kind: 8 when the editor id holds "voiceassist"
        (any case), else 0. */
    static double editorSecondsForKind (const juce::String& editorId);

private:
    // beginSession's steps, in their order: the request's own checks, the lane and Live's
    // rate, the clip converted to that rate when it differs, the clip's place in samples, the
    // lane's renderer, and the editor with its clip (under the lock).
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

    // checkSessionRequest's steps: the refusals that change nothing, then the session's facts.
    bool refusesSelection (const MultiSessionSpec& request,
                           const std::vector<std::int32_t>& trackIndices,
                           juce::String& errorText) const;
    void takeSelectionFacts (const MultiSessionSpec& request);

    // beginMultiSession's steps: the tracks and clips, then the editor given them.
    void placePreparedClips (const std::vector<PreparedClip>& prepared,
                             ara::EditAraHost::MultiClipRequest& editorRequest);
    bool openEditorOnTracks (const ara::EditAraHost::MultiClipRequest& editorRequest,
                             juce::String& errorText);
    /** beginMultiSession's file-lane branch: builds a file lane per track. */
    bool beginFileLanes (juce::String& errorText);

    // addTracks' steps.
    bool refusesAddedClip (const ClipSpec& wanted, juce::String& errorText) const;
    /** The lane of the clip's track, a new one when the track is new (-1 with the text). */
    int laneForAddedClip (const ClipSpec& wanted, bool& newTrack, juce::String& errorText);
    bool giveEditorTheClip (const ClipSpec& wanted,
                            const PreparedClip& prepared,
                            int lane,
                            juce::String& errorText);

    bool prepareOneClip (const ClipSpec& clip, PreparedClip& prepared, juce::String& errorText) const;
    juce::String clipLabel (const ClipSpec& clip) const { return session.clipLabel (clip); }
    void clearSessionClips();

    records::SharedTempoMap& tempoMap;
    juce::CriticalSection& lock;
    SessionTracks& session;
    EditLaneBank& lanes;
    BridgeWatch& watch;
    ara::EditAraHost& host;
    LaneEngagement& engagement;
    ChangesSinceApply& changes;
    EditCommitController& commit;
    FileLaneSet& fileLaneSet;
    const std::atomic<bool>& editorStuck;
    const EditLogs& logs;
    const CommitFolders& folders;
    SessionLanes& sessionLanes;
    EditorLink& editor;
    GroupCommit& group;
    StatusSink status;

    ara::EditAraHost::AnalysisWait analysisWait;
    /** The checked selection, under the lock. */
    StoredMultiRequest multiRequest;
    std::int32_t sessionClipCount = 0;
    std::int32_t sessionTrackCount = 0;
    juce::String openTiming;

    JUCE_DECLARE_NON_COPYABLE (SessionOpening)
};
} // namespace orvantide::edit
