#pragma once

#include "ara/EditAraHost.h"
#include "edit/lanes/BridgeWatch.h"
#include "edit/commit/ChangesSinceApply.h"
#include "edit/commit/CommitFolders.h"
#include "edit/commit/EditCommitController.h"
#include "edit/lanes/EditLaneBank.h"
#include "edit/EditLogs.h"
#include "edit/editor/EditorLink.h"
#include "edit/commit/FileClaims.h"
#include "edit/filelanes/FileLaneSession.h"
#include "edit/filelanes/FileLaneSet.h"
#include "edit/lanes/LaneEngagement.h"
#include "edit/commit/OneClipCommit.h"
#include "edit/lanes/SessionLanes.h"
#include "edit/opening/SessionOpening.h"
#include "edit/opening/SessionTracks.h"
#include "edit/commit/UnappliedEdits.h"
#include "edit/groupcommit/GroupCommit.h"
#include "plugins/Vst3AraFactorySource.h"
#include "records/SharedTempoMap.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvantide::edit
{
/** The pieces of the KIVO edit engine, made together and kept for its life: the state its jobs
    share (the engine's lock, the open session's tracks, the lanes and their Bridges' watch, the
    ARA host that runs the editor, the one-clip commit controller, the notes of the files made
    for Live) and the jobs over it (the openings, the lanes at work, the editor's window, the
    one-clip and the group Apply and Revert). The engine's facade (EditModule) speaks for it to
    the workflow and the status views; the program's engine assembly hands each piece to the
    classes that use it. The members are declared in their order of making, so each goes after
    what was given it.

    Threads: see each piece. One re-entrant lock guards the session's tracks and clips, the ARA
    host while it renders or changes its document, and the lane renderers' lookups; the lane
    renderer threads take it per block when they render through the ARA host. */
class EditEngineCore
{
public:
    using StatusSink = std::function<void (const juce::String&)>;

    /** The tempo map outlives the engine. The data folder is the program's application-data
        folder, whose "diagnostics" folder gets the KIVO logs; none when it is empty. What a run
        that ended early made for Live and never recorded is removed first. */
    EditEngineCore (records::SharedTempoMap& tempoMap, juce::File dataFolder);

    /** Closes the session without a status sentence reaching the owner. A render that outlived
        its limit is waited for; one that never comes back keeps the host, its module and the
        factory source for good. */
    ~EditEngineCore();

    /** Where the engine's sentences for the status line go; none until set. [message thread,
        before a session opens] */
    void setStatusCallback (StatusSink callback);

private:
    void status (const juce::String& text) const;
    StatusSink statusCallback;
    StatusSink statusSink = [this] (const juce::String& text) { status (text); };
    /** Both let go of, never deleted, when a render never comes back from the editor. */
    std::unique_ptr<plugins::Vst3AraFactorySource> factorySource;
    std::unique_ptr<ara::EditAraHost> hostOwner;

public:
    records::SharedTempoMap& tempoMap;
    const juce::File dataFolder;
    EditLogs logs;
    /** Down once the engine began to go: a step queued for the message thread does nothing. */
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    ara::EditAraHost& host;
    mutable juce::CriticalSection lock;
    SessionTracks session{ lock };
    EditLaneBank lanes;
    BridgeWatch watch;
    FileClaims claims;
    EditCommitController commit;
    ChangesSinceApply changes;
    /** The sources of a file-lane session's lanes, under the lock. */
    FileLaneSet fileLaneSet;
    /** The editor never came back from a render: its session can do nothing more, and no new
        one opens, until the program restarts. [any thread] */
    std::atomic<bool> editorStuck{ false };

    UnappliedEdits unapplied{ lock, session, host, commit, changes, fileLaneSet };
    EditorLink editor;
    LaneEngagement engagement;
    GroupCommit group;
    CommitFolders folders{ lock, commit, group };
    SessionLanes sessionLanes;
    OneClipCommit oneClip;
    SessionOpening openings;
    FileLaneSession fileLanes;

    JUCE_DECLARE_NON_COPYABLE (EditEngineCore)
};
} // namespace orvantide::edit
