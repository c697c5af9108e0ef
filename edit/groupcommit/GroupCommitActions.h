#pragma once

#include "edit/commit/FileClaims.h"
#include "edit/filelanes/FileLaneSession.h"
#include "edit/groupcommit/GroupCommitTypes.h"
#include "edit/groupcommit/GroupCommit.h"
#include "live/CommandResponse.h"
#include "live/IScriptLink.h"
#include "records/ClipHistoryService.h"
#include "records/SharedTempoMap.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace orvantide::edit
{
class EditModule;

/** Live's group actions over a multi-clip KIVO session: "editCommit" and "editRevert" apply or
    revert every changed clip as one operation, and "editCommitResult" / "editRevertResult" carry
    Live's answer for one clip of it ("dubNumber", from 1). Before Live is changed every clip gets
    a KIVO recovery record and a clip-history step; each answer settles its clips' records and
    history, and the timings go to "edit-apply.log".

    The handlers run on the bridge's request thread; every step that touches the engine or the
    records runs on the message thread while the request thread waits with a time limit; a step
    that finishes late writes only into a shared job whose result nobody reads. The result step
    runs on the request thread itself (the engine takes its own lock). */
class GroupCommitActions final
{
public:
    struct Services
    {
        EditModule& engine;
        /** The group Apply and Revert of the engine's session. */
        GroupCommit& group;
        /** The engine's file-lane session: the aligned files of TELVA's Dubs. */
        FileLaneSession& fileLanes;
        /** The notes of the files made for Live, released once a record names them. */
        FileClaims& claims;
        /** The KIVO recovery journal ("sessions/edit" under the data root). */
        juce::File journalFolder;
        /** The folder of "edit-apply.log"; none when empty. */
        juce::File diagnosticsFolder;
        /** A line for the runtime log. [any thread] */
        std::function<void (const juce::String&)> log;
        /** The folder for the audio of an Apply of the Set (empty: the engine keeps its own).
            [message thread] */
        std::function<juce::File (const juce::String& setPath)> commitFolder;
        /** The clip-history service, made on first use; empty: no history. [message thread] */
        std::function<records::ClipHistoryService*()> history;
        /** The Set's tempo map, through which Live's beats become samples; none: Live's tempo. */
        records::SharedTempoMap* tempoMap = nullptr;
        /** The editor's name for the user's texts. */
        std::function<juce::String()> editorName;
        /** The control-surface script, which reads Live's tempo map when the tempo is
            automated; none: the Apply goes on without that comparison. */
        orvantide::live::IScriptLink* script = nullptr;
    };

    explicit GroupCommitActions (Services services);

    /** Steps that run after this object went do nothing. */
    ~GroupCommitActions();

    //==============================================================================
    // Step limits (ms)
    static constexpr int firstStepLimitMs = 120000;
    static constexpr int noChangesLimitMs = 30000;
    static constexpr int cancelLimitMs = 30000;
    static constexpr int renderPassLimitMs = 300000;
    static constexpr int finalStepLimitMs = 120000;

    /** Whether the command is one of the group's, for a multi-clip session. */
    static bool isGroupCommand (const live::CommandName& cmd);

    /** "editCommit" (isRevert false) or "editRevert" over the session's clips. [request thread] */
    bridge::CommandResponse handleEditGroupAction (const bridge::CommandRequest& request, bool isRevert);

    /** Live's answer for one clip of the running group. [request thread] */
    bridge::CommandResponse handleEditGroupResult (const bridge::CommandRequest& request, bool isRevert);

    /** Settles the records and history of the entries (also for the entries the engine's time
        limit settled, with an empty result file). [message thread] */
    void settleEditGroupEntries (const std::vector<GroupEntry>& entries,
                                 bool isRevert,
                                 const juce::String& resultFile);

    /** The name of the first clip whose tempo moved since it opened, or empty. [request thread] */
    juce::String editClipWhoseTempoMoved (const bridge::CommandRequest& request);

    /** An uncertain clip that no open record names. */
    bool hasUnrecordedResult() const { return unrecordedResult.load(); }

    /** The operation in progress (its lifecycle id) and whether one is. [any thread] */
    bool isOperationInProgress() const { return inProgress.load(); }
    juce::String operationInProgress() const;

    /** Live's result for this lifecycle belongs to the group Live was handed and that has not
        ended yet (also once its time limit ran out, so a late answer still settles its clip).
        The bridge's result check asks it. [any thread] */
    bool isResultLeaseCurrent (const juce::String& lifecycleId) const;

    /** The Set path of a request: its "projectPath" as a local file, else the text itself. */
    static juce::String setPathOf (const bridge::CommandRequest& request);

    /** The answer for one clip as the engine checks it. */
    static EditCommitController::LiveAnswer answerOf (const bridge::CommandRequest& request,
                                                      const shared::orvedit::TempoMap* map,
                                                      double projectRate);

private:
    struct GroupJob;

    bridge::CommandResponse finalStep (const bridge::CommandRequest& request, bool isRevert);
    void runFinalStep (const bridge::CommandRequest& request, bool isRevert, GroupJob& job);
    bool beginHistory (const bridge::CommandRequest& request, GroupJob& job);
    /** The history step of an Apply of TELVA's aligned Dubs in a file-lane session: its
        failure abandons the group, since the aligned takes would reach Live unrecorded. */
    bool beginAlignHistory (const bridge::CommandRequest& request,
                            GroupJob& job,
                            records::ClipHistoryService& history);
    bool saveRecords (const bridge::CommandRequest& request, bool isRevert, GroupJob& job);
    bool cancelGroup (const juce::String& reason);
    bool noChangesCheck (bool& noChanges);
    /** The Apply's first step on the message thread: false when it did not run in time (it is
        then abandoned); otherwise whether the group started, and when not, why. */
    bool startApplyStep (const bridge::CommandRequest& request, bool& started, juce::String& text);
    /** The Apply's render, one pass per message-thread step until none is left: false when a
        pass did not run in time; otherwise the text of a clip that could not be rendered. */
    bool renderPasses (juce::String& renderText);
    void fillReplyBasics (const bridge::CommandRequest& request, bridge::CommandResponse& reply) const;
    void fillSessionBlock (bridge::CommandResponse& reply) const;
    /** The reply refused with the text as its error and message, with the session block. */
    bridge::CommandResponse refusal (bridge::CommandResponse& reply, const juce::String& text) const;
    void finishEditGroupRecords (const std::vector<GroupEntry>& entries,
                                 bool isRevert,
                                 const juce::String& resultFile,
                                 const juce::String& logText,
                                 bool ended,
                                 const juce::String& operationId);
    void appendApplyLogText (const juce::String& text) const;
    void log (const juce::String& text) const;

    Services services;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    std::atomic<bool> inProgress{ false };
    mutable std::mutex operationLock;
    juce::String inProgressId, lastFinishedId;
    juce::String historyOperation;
    std::atomic<bool> unrecordedResult{ false };
};
} // namespace orvantide::edit
