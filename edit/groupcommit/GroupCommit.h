#pragma once

#include "ara/EditAraHost.h"
#include "edit/commit/ChangesSinceApply.h"
#include "edit/commit/EditCommitController.h"
#include "edit/lanes/EditLaneBank.h"
#include "edit/EditLogs.h"
#include "edit/commit/FileClaims.h"
#include "edit/groupcommit/GroupCommitTypes.h"
#include "edit/lanes/LaneEngagement.h"
#include "edit/groupcommit/RouteBWorkers.h"
#include "edit/opening/SessionTracks.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvantide::edit
{
/** The group Apply and Revert of a multi-clip session: the plan of the changed clips, their
    render in 40 ms slices (song time, or the whole-file route that writes the edit into a copy
    of the clip's recording), the hand-over to Live, Live's answers clip by clip, the time limit
    on them and the summary texts. Every request of a group carries the id operation id + "#" +
    n, n from 1 in group order.

    Threads: the message thread under the engine's lock (each operation takes it), except
    cancelGroupCommit, handleGroupResult and abandonGroup, which may come from any thread. */
class GroupCommit
{
public:
    /** How a clip of a file-lane session is rendered for its Apply. [under the engine's lock] */
    using FileLaneRender =
        std::function<bool (const SessionClip&, const EditCommitController::RenderRequest&)>;

    /** A sentence for the owner's status line. */
    using StatusSink = std::function<void (const juce::String&)>;

    GroupCommit (juce::CriticalSection& engineLock,
                 ara::EditAraHost& host,
                 SessionTracks& session,
                 EditLaneBank& lanes,
                 FileClaims& claims,
                 const EditLogs& logs,
                 LaneEngagement& engagement,
                 ChangesSinceApply& changes,
                 FileLaneRender fileLaneRender,
                 StatusSink status,
                 std::shared_ptr<std::atomic<bool>> ownerAlive);

    /** Plans the render of the changed clips; false with the user's text. */
    bool startGroupApply (const juce::String& operationId, juce::String& text);

    /** One step of the planned render (at most one 40 ms slice of editor work): true while
        there is more to do; false when done (empty text) or failed (text). */
    bool continueGroupApply (juce::String& text);

    /** Items of the planned render. */
    int groupEntryCount() const;

    /** What the tempo check reads of each clip of the planned render. */
    std::vector<GroupClipFacts> groupEntries() const;

    /** Stops the planned render before Live is touched. [any thread] */
    void cancelGroupCommit (const juce::String& reason);

    /** Turns the rendered plan into the running group that Live is to answer. */
    bool prepareApply (GroupHandOver& handOver, juce::String& message);

    /** Starts a Revert of the applied clips (a Live track index of 0 or more: only its clip at
        the start), last clip first. */
    bool startGroupRevert (const juce::String& operationId,
                           std::vector<GroupEntry>& group,
                           juce::String& text,
                           int trackIndex = -1,
                           double startBeats = 0.0);

    /** Live's answer for the group's clip at index; the entries it settled come back, and
        finished once the whole group ended. True when the answer was taken. [any thread] */
    bool handleGroupResult (const juce::String& operationId,
                            int index,
                            const EditCommitController::LiveAnswer& answer,
                            std::vector<GroupEntry>& settled,
                            bool& finished,
                            juce::String& text);

    /** Ends the operation's group: every waiting clip withdraws its request. [any thread] */
    bool abandonGroup (const juce::String& operationId,
                       const juce::String& reason,
                       std::vector<GroupEntry>& abandoned);
    bool abandonGroupFor (const juce::String& operationId, const juce::String& reason);

    GroupSummary summariseGroup() const;
    GroupSummary lastGroupSummary() const;
    bool isGroupRunning() const;
    GroupProgress groupState() const;

    /** The time limit on Live's answers to a running group; true when entries timed out. */
    bool checkGroupDeadline (std::int64_t nowMs);

    /** Whether the copies of the warped recordings from that item on fit on the disk; the
        user's text when they do not. [under the engine's lock] */
    juce::String checkDiskRoom (std::size_t firstItem);

    /** Gets the entries a time limit settled, and whether the group was a Revert. */
    void setGroupResultCallback (std::function<void (const std::vector<GroupEntry>&, bool)> callback);

    /** How long the last handleGroupResult waited for the engine's lock, and took after it. */
    double groupResultLockWaitMs() const { return lockWaitMs.load(); }
    double groupResultOwnMs() const { return ownMs.load(); }

    /** The whole-file route's threads; tests give them their own free-space query. */
    RouteBWorkers& routeBWorkers() noexcept { return routeB; }

    /** The folder the clips' commit files go to. [under the engine's lock] */
    void setWorkFolder (const juce::File& folder) { workFolder = folder; }

    /** The session ends: a group under way is withdrawn, its files go, and nothing of it is
        kept. [under the engine's lock] */
    void endWithSession (const juce::String& reason);

private:
    /** The start of a group Apply or Revert: without an open multi-clip session false with
        its text; else the engine's lock is taken into held, and while a group runs false with
        its text. */
    bool lockForGroupStart (std::optional<juce::ScopedLock>& held, juce::String& text);
    bool beginItemRender (GroupRenderItem& item, SessionClip& clip, const juce::String& requestId);
    bool failGroupStep (GroupRenderItem& item, SessionClip& clip, juce::String& text);
    void stopGroupRender (const juce::String& reason);
    void prepareGroupControllers();
    void setUpItemRender (GroupRenderItem& item, SessionClip& clip);
    bool finishItemRender (GroupRenderItem& item, SessionClip& clip, juce::String& text);
    juce::String entryLabel (const GroupEntry& entry) const;
    /** Live's answer for the clip at index, in the order it is taken: the entry, the clip's
        controller, the other waits, the entry's verdict, the later entries and the group's end.
        [under the engine's lock] */
    bool settleAnswer (const juce::String& operationId,
                       int index,
                       const EditCommitController::LiveAnswer& answer,
                       std::vector<GroupEntry>& settled,
                       bool& finished,
                       juce::String& text);
    /** The entry an answer names, or null with the reason when none waits for it. */
    GroupEntry* answeredEntry (const juce::String& operationId,
                               int index,
                               GroupEntry::State expected,
                               juce::String& text);
    void restartOtherAnswerWaits (int index);
    void markAnswerVerified (GroupEntry& entry, SessionClip& clip);
    /** False when the answer is a Revert Live skipped, which leaves the clip as it was. */
    bool markAnswerFailed (GroupEntry& entry,
                           SessionClip& clip,
                           const EditCommitController::LiveAnswer& answer,
                           bool late,
                           juce::String& text);
    /** After a failed answer the clips after it are not applied. */
    void abandonLaterEntries (const juce::String& operationId, int index, std::vector<GroupEntry>& settled);
    void endGroupOnAnswer (bool failed, juce::String& text);
    /** The entry of the group's clip at index (from 1) with the request's file and range; the
        file Live plays and the route's notes are the caller's. */
    static GroupEntry
    entryFor (const SessionClip& clip, const EditCommitController::RenderRequest& request, int index);
    GroupSummary computeGroupSummary() const;
    std::vector<GroupEntry> abandonWaitingEntries (const juce::String& reason);
    void cleanUpPendingRender (const juce::String& reason);
    juce::String clipLabel (const ClipSpec& clip) const { return session.clipLabel (clip); }
    void status (const juce::String& text) const;

    juce::CriticalSection& lock;
    ara::EditAraHost& host;
    SessionTracks& session;
    EditLaneBank& lanes;
    FileClaims& claims;
    const EditLogs& logs;
    LaneEngagement& engagement;
    ChangesSinceApply& changes;
    FileLaneRender fileLaneRender;
    StatusSink statusSink;

    GroupCommitState group;
    RouteBWorkers routeB;
    juce::File workFolder;
    std::atomic<bool> stopRequested{ false };
    std::atomic<double> lockWaitMs{ 0.0 };
    std::atomic<double> ownMs{ 0.0 };
    std::function<void (const std::vector<GroupEntry>&, bool)> resultCallback;
    /** The owner's flag: a step queued for the message thread does nothing once it is down. */
    std::shared_ptr<std::atomic<bool>> alive;

    JUCE_DECLARE_NON_COPYABLE (GroupCommit)
};
} // namespace orvantide::edit
