/*
 * Carries a group Apply or Revert from the bridge's request to Live's last answer. An Apply goes
 * through a plan, a no-changes check, a tempo check, render passes and a final step, with the
 * waiting request thread posting time-limited steps to the message thread; a Revert goes straight
 * to the final step. That step starts the group, opens history steps for an Apply and writes the
 * recovery records before the reply lists the clips for Live. Live's answers arrive on the
 * bridge's thread, which leaves records and history to a later message-thread turn. A step can
 * outlive its caller, so results travel in shared pointers and the alive flag is checked first.
 */
#include "edit/groupcommit/GroupCommitActions.h"

#include "edit/ApplyLog.h"
#include "edit/opening/BeatSampleConversion.h"
#include "edit/EditModule.h"
#include "messages/FormatMessage.h"
#include "live/LiveScriptLink.h"
#include "records/EditRecoveryStore.h"
#include "records/SessionStore.h"
#include "records/SharedTempoMap.h"
#include "shared/TestStopPoint.h"
#include "threads/MessageThreadRunner.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

using orvantide::messages::formatMessage;
using namespace orvantide::records;

namespace orvantide::edit
{
namespace
{
    // How long the tempo check may wait for the script to read Live's tempo map. The wait is on
    // the request thread, outside runStep, so the message thread stays free meanwhile.
    constexpr int tempoReadLimitMs = 40000;
    constexpr const char* applyingText = "Applying edited clips...";
    constexpr const char* applyingRevertText = "Applying prepared originals...";

    juce::String actionWord (bool isRevert) { return isRevert ? "Revert" : "Apply"; }

    juce::String localTimeStamp() { return juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S "); }

    double hiResMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** Runs the step on the message thread within the limit; false when it did not finish. A
        step that misses the limit still runs whenever the message thread reaches it. */
    bool runStep (std::function<void()> step, int limitMs)
    {
        // The runner's own text is dropped: callers see only true or false and word the refusal
        // themselves.
        juce::String ignored;
        return threads::runOnMessageThreadBounded (
                   std::move (step), { threads::LateStep::stillRuns, limitMs }, ignored)
               == threads::boundedRunDone;
    }
} // namespace

/** What the final step hands back to the waiting request thread. */
struct GroupCommitActions::GroupJob
{
    // Stays false when the step found the owner gone and did nothing, so finalStep then answers
    // with its general "didn't take" text.
    bool ok = false;
    juce::String error;
    std::vector<GroupEntry> entries;
};

GroupCommitActions::GroupCommitActions (Services servicesToUse)
    : services (std::move (servicesToUse))
{
}

// Queued steps hold their own copy of the flag's pointer, so they can still read it after this
// object has gone and then leave without touching a member.
GroupCommitActions::~GroupCommitActions() { alive->store (false); }

bool GroupCommitActions::isGroupCommand (const live::CommandName& cmd)
{
    using live::BridgeCommand;
    return cmd == BridgeCommand::editCommit || cmd == BridgeCommand::editRevert
           || cmd == BridgeCommand::editCommitResult || cmd == BridgeCommand::editRevertResult;
}

juce::String GroupCommitActions::operationInProgress() const
{
    const std::lock_guard<std::mutex> guard (operationLock);
    return inProgressId;
}

// True only for the lifecycle whose group was handed to Live and has not ended. An empty id is
// refused outright, because inProgressId is empty too while nothing runs.
bool GroupCommitActions::isResultLeaseCurrent (const juce::String& lifecycleId) const
{
    const std::lock_guard<std::mutex> guard (operationLock);
    return inProgress.load() && lifecycleId.isNotEmpty() && lifecycleId == inProgressId;
}

// Gives the full local path when Live's path can be turned into a file, else the request's text
// unchanged, so the caller still has something to pass on.
juce::String GroupCommitActions::setPathOf (const bridge::CommandRequest& request)
{
    const auto file = localFileFromLivePath (request.projectPath);
    return file != juce::File() ? file.getFullPathName() : request.projectPath;
}

// Called from the request thread and from the message thread, so the callback has to cope with
// both.
void GroupCommitActions::log (const juce::String& text) const
{
    if (services.log != nullptr)
        services.log (text);
}

void GroupCommitActions::appendApplyLogText (const juce::String& text) const
{
    appendApplyLogLine (services.diagnosticsFolder, text);
}

void GroupCommitActions::fillReplyBasics (const bridge::CommandRequest& request,
                                          bridge::CommandResponse& reply) const
{
    reply.id = request.id;
    reply.cmd = request.cmd;
    reply.sessionId = request.sessionId;
    reply.lifecycleId = request.lifecycleId;
}

// Puts the same text in error and message and adds the session rows. It fills the caller's reply
// in place and returns a copy of it.
bridge::CommandResponse GroupCommitActions::refusal (bridge::CommandResponse& reply,
                                                     const juce::String& text) const
{
    reply.error = text;
    reply.message = text;
    fillSessionBlock (reply);
    return reply;
}

// Appends to the reply's lists without clearing them, so it may run only once for each reply; a
// second call would list the tracks and clips twice.
void GroupCommitActions::fillSessionBlock (bridge::CommandResponse& reply) const
{
    for (const auto& track : services.engine.trackSummaries())
        reply.editTracks.push_back ({ track.lane,
                                      track.trackIndex,
                                      track.trackName,
                                      track.clipCount,
                                      track.bridgeConnected,
                                      track.bridgeNeedsUpdate,
                                      track.bridgeUnheard,
                                      track.engaged });

    for (const auto& clip : services.engine.sessionClips())
        reply.editClips.push_back (
            { clip.clipId, clip.clipName, clip.trackIndex, clip.lane, clip.unchanged });
}

// Cancels by way of the message thread, in turn with the other steps. False means the limit passed
// first; the cancel then still happens once the message thread gets to it, which is why the reason
// is captured by value.
bool GroupCommitActions::cancelGroup (const juce::String& reason)
{
    return runStep (
        [&group = services.group, reason, stillAlive = alive]
        {
            if (stillAlive->load())
                group.cancelGroupCommit (reason);
        },
        cancelLimitMs);
}

// The return value says whether the check ran in time, and noChanges counts only when it did.
// Callers test both, so a busy message thread is not mistaken for an unchanged session.
bool GroupCommitActions::noChangesCheck (bool& noChanges)
{
    // Shared, not a local, because a step past its limit still writes here after this method has
    // returned.
    auto empty = std::make_shared<std::atomic<bool>> (false);
    const bool ran = runStep (
        [&group = services.group, empty, stillAlive = alive]
        {
            if (stillAlive->load())
                empty->store (group.groupEntryCount() == 0);
        },
        noChangesLimitMs);
    noChanges = empty->load();
    return ran;
}

//==============================================================================
// The action

bridge::CommandResponse GroupCommitActions::handleEditGroupAction (const bridge::CommandRequest& request,
                                                                   bool isRevert)
{
    // A Revert has nothing to render and no tempo to compare, so the final step is all it needs.
    if (isRevert)
        return finalStep (request, true);

    bridge::CommandResponse reply;
    fillReplyBasics (request, reply);

    // 1. The work folder, the clips Live no longer has, and the plan.
    bool started = false;
    juce::String startText;

    if (! startApplyStep (request, started, startText))
    {
        // Called directly instead of through cancelGroup: the message thread has just missed a
        // limit, and cancelGroupCommit may be called from any thread.
        services.group.cancelGroupCommit ("the runtime timed out starting an Apply");
        return refusal (reply, formatMessage ("action-busy-first-step", { { "action", "Apply" } }));
    }

    // Here the step ran in time but the plan was turned down; startText holds the reason from
    // startGroupApply.
    if (! started)
        return refusal (reply, startText);

    // Nothing to apply is a success, not a refusal: the plan is dropped, ok is true and the state
    // tells whether the engine is still engaged. It serves both checks, before the render and
    // after it.
    const auto noChangesReply = [this, &reply]
    {
        cancelGroup ("no changes");
        reply.ok = true;
        reply.message = formatMessage (
            "apply-no-changes",
            { { "editor",
                services.editorName != nullptr ? services.editorName() : juce::String ("The editor") } });
        reply.state = services.engine.isEngaged() ? "engaged" : "dry";
        fillSessionBlock (reply);
        return reply;
    };

    // 2. Nothing changed: nothing to apply, and no record.
    bool noChanges = false;

    // A check that timed out does not stop the Apply; it carries on to the tempo check and the
    // render.
    if (noChangesCheck (noChanges) && noChanges)
        return noChangesReply();

    // 3. The Set's tempo under the clips.
    const auto moved = editClipWhoseTempoMoved (request);

    // A non-empty result is the name of the first clip whose timing moved. The plan must be
    // cancelled here, since nothing has been rendered and no later step will pick it up.
    if (moved.isNotEmpty())
    {
        cancelGroup ("the Set's tempo changed");
        log ("\nKIVO: Apply refused, the tempo under " + moved + " changed since it opened.");
        return refusal (
            reply,
            "The Set's tempo changed since these clips opened. Put it back, or stop and open them "
            "again. No Live clip was changed.");
    }

    // 4. The render, one pass per step, so the message thread stays free between slices.
    juce::String renderText;

    // False means only that a pass missed its limit. A clip that failed to render comes back as
    // true with a text, which is handled separately below.
    if (! renderPasses (renderText))
    {
        cancelGroup ("the runtime timed out rendering a clip");
        return refusal (reply, formatMessage ("action-busy-first-step", { { "action", "Apply" } }));
    }

    // 5. A clip could not be rendered: the whole group stopped before Live was touched.
    if (renderText.isNotEmpty())
        return refusal (reply, renderText);

    // 6. The signal check may have found every clip untouched.
    if (noChangesCheck (noChanges) && noChanges)
        return noChangesReply();

    return finalStep (request, false);
}

// The return value and started answer different questions: false means the step missed its limit,
// while true with started false means it ran and the plan was refused. Only in that second case is
// text filled.
bool GroupCommitActions::startApplyStep (const bridge::CommandRequest& request,
                                         bool& started,
                                         juce::String& text)
{
    // These outlive the call on purpose. When the limit passes, the request thread leaves, and the
    // queued step may still read and write them later.
    auto abandoned = std::make_shared<std::atomic<bool>> (false);
    auto startedFlag = std::make_shared<std::atomic<bool>> (false);
    auto startText = std::make_shared<juce::String>();
    auto startLock = std::make_shared<std::mutex>();
    const auto setPath = setPathOf (request);

    const bool firstRan = runStep (
        [this, request, setPath, abandoned, startedFlag, startText, startLock, stillAlive = alive]
        {
            // If the request thread gave up before the step began, the step must not plan a
            // render, as no one would drive its passes.
            if (! stillAlive->load() || abandoned->load())
                return;

            // No callback, or an empty File from it, leaves the engine's present work folder as it
            // is.
            if (services.commitFolder != nullptr)
                if (const auto folder = services.commitFolder (setPath); folder != juce::File())
                    services.engine.setWorkFolder (folder);

            std::vector<std::pair<int, double>> places;

            for (const auto& gone : request.notInLive)
                places.emplace_back (gone.trackIndex, gone.startBeats);

            // Comes before startGroupApply, so the plan is made with the clips Live no longer has
            // already marked.
            if (! places.empty())
                services.engine.markClipsChanged (places);

            juce::String stepText;
            const bool ok = services.group.startGroupApply (request.id, stepText);
            // The mutex guards the string, which is not atomic. The text is stored before the
            // flag, so a reader that sees the flag finds the matching text.
            const std::lock_guard<std::mutex> guard (*startLock);
            *startText = stepText;
            startedFlag->store (ok);
        },
        firstStepLimitMs);

    if (! firstRan)
    {
        // Tells a step that is still queued to do nothing when its turn comes.
        abandoned->store (true);
        return false;
    }

    started = startedFlag->load();

    if (! started)
    {
        const std::lock_guard<std::mutex> guard (*startLock);
        text = *startText;
    }

    return true;
}

// Drives continueGroupApply to its end, one message-thread step per pass. True means the render
// ended, with renderText empty on success or holding the failure; false means a pass missed its
// limit, and the caller has to cancel the plan.
bool GroupCommitActions::renderPasses (juce::String& renderText)
{
    for (;;)
    {
        // Fresh for each pass, so a pass that finds the owner gone leaves running false and the
        // loop ends.
        auto running = std::make_shared<std::atomic<bool>> (false);
        auto passText = std::make_shared<juce::String>();
        auto passLock = std::make_shared<std::mutex>();
        const bool passRan = runStep (
            [&group = services.group, running, passText, passLock, stillAlive = alive]
            {
                if (! stillAlive->load())
                    return;

                juce::String text;
                const bool more = group.continueGroupApply (text);
                const std::lock_guard<std::mutex> guard (*passLock);
                *passText = text;
                running->store (more);
            },
            renderPassLimitMs);

        if (! passRan)
            return false;

        if (! running->load())
        {
            const std::lock_guard<std::mutex> guard (*passLock);
            renderText = *passText;
            return true;
        }

        // Leaves the message thread room between slices. With at most 40 ms of song time per pass,
        // a 4-second clip on the slice route takes at least 100 passes, so these sleeps alone add
        // about 0.8 s.
        std::this_thread::sleep_for (std::chrono::milliseconds (8));
    }
}

// Runs the hand-over on the message thread and turns its result into the reply. A successful reply
// means the group now waits for Live's answers, not that Live has changed the clips.
bridge::CommandResponse GroupCommitActions::finalStep (const bridge::CommandRequest& request, bool isRevert)
{
    bridge::CommandResponse reply;
    fillReplyBasics (request, reply);
    // Shared with the step, which may finish after this method has returned its slow-step reply;
    // the late result then lands here unread.
    auto job = std::make_shared<GroupJob>();
    auto jobLock = std::make_shared<std::mutex>();

    const bool ran = runStep (
        [this, request, isRevert, job, jobLock, stillAlive = alive]
        {
            if (! stillAlive->load())
                return;

            // The work is done on a local job so that the mutex is held only for the final move,
            // not while files and records are being written.
            GroupJob local;
            runFinalStep (request, isRevert, local);
            const std::lock_guard<std::mutex> guard (*jobLock);
            *job = std::move (local);
        },
        finalStepLimitMs);

    if (! ran)
    {
        reply.error = formatMessage ("action-slow-second-step", { { "action", actionWord (isRevert) } });
        reply.message = reply.error;
        return reply;
    }

    GroupJob result;
    {
        const std::lock_guard<std::mutex> guard (*jobLock);
        result = *job;
    }

    if (! result.ok)
        return refusal (reply,
                        result.error.isNotEmpty() ? result.error
                        : isRevert ? juce::String ("Live didn't take the Revert. Your audio is safe.")
                                   : juce::String ("Live didn't take the change. Your audio is safe."));

    {
        // Opens the result lease before the reply leaves, so that isResultLeaseCurrent already
        // accepts this lifecycle when Live's first answer comes. The id and the flag change under
        // one lock, and handleEditGroupResult clears both when the group ends.
        const std::lock_guard<std::mutex> guard (operationLock);
        inProgressId = request.lifecycleId;
        inProgress = true;
    }

    reply.ok = true;
    reply.state = "applying";
    reply.message = isRevert ? applyingRevertText : applyingText;

    // The single-clip fields carry the group's first entry, which also appears again in the
    // replacements list. A Revert's group runs last clip first, so there it is the last clip.
    if (! result.entries.empty())
    {
        const auto& first = result.entries.front();
        reply.commitPath = first.outputFile;
        reply.backupPath = first.clipAudioFile;
        reply.clipName = first.clipName;
        reply.trackIndex = first.trackIndex;
        reply.startBeats = first.startBeats;
    }

    for (const auto& entry : result.entries)
    {
        bridge::ReplacementEntry row;
        // The entry's index, counted from 1. Live's answer brings it back as dubNumber, and
        // handleEditGroupResult uses it to find the clip the answer belongs to.
        row.dubNumber = entry.index;
        row.commitPath = entry.outputFile;
        row.backupPath = entry.clipAudioFile;
        row.livePlaysPath = entry.livePlaysFile;
        row.trackIndex = entry.trackIndex;
        row.startBeats = entry.startBeats;
        row.clipName = entry.clipName;
        row.warpRoute = entry.warpRoute;
        row.warpKept = entry.windowWarp;
        row.notesMoved = entry.notesMoved;
        reply.replacements.push_back (row);
    }

    fillSessionBlock (reply);
    return reply;
}

// Runs on the message thread in a fixed order: start the group, open the history steps, save the
// records. A failure in an earlier stage leaves job.ok false and skips the rest, so no record is
// written for a group that did not start.
void GroupCommitActions::runFinalStep (const bridge::CommandRequest& request, bool isRevert, GroupJob& job)
{
    auto& engine = services.engine;

    if (isRevert)
    {
        if (services.commitFolder != nullptr)
            if (const auto folder = services.commitFolder (setPathOf (request)); folder != juce::File())
                engine.setWorkFolder (folder);

        std::vector<std::pair<int, double>> places;

        for (const auto& gone : request.notInLive)
            places.emplace_back (gone.trackIndex, gone.startBeats);

        if (! places.empty())
            engine.markClipsChanged (places);

        // One clip is reverted only when the request gives both its id and a track index of 0 or
        // more. Track 3 at beat 16 passes 3 and 16.0; a request without a clip id passes -1 and
        // 0.0, which means all applied clips.
        const bool oneClip = request.clip.clipId.isNotEmpty() && request.clip.trackIndex >= 0;
        job.ok = services.group.startGroupRevert (request.id,
                                                  job.entries,
                                                  job.error,
                                                  oneClip ? request.clip.trackIndex : -1,
                                                  oneClip ? request.clip.startBeats : 0.0);

        // The refusal is recognised by its text, so startGroupRevert must keep using the same
        // message key. When the whole session has nothing to revert but the journal still holds a
        // pending Apply, the user is told that instead.
        if (! job.ok && ! oneClip && job.error == formatMessage ("nothing-to-revert"))
        {
            const auto open = EditRecoveryStore::loadOpenRecords (services.journalFolder);

            if (std::any_of (open.begin(),
                             open.end(),
                             [] (const HeldRecord& r)
                             { return r.state == records::RecordState::pendingCommit; }))
                job.error = formatMessage ("revert-apply-lost");
        }
    }
    else
    {
        GroupHandOver handOver;
        job.ok = services.group.prepareApply (handOver, job.error);
        job.entries = handOver.entries;
    }

    if (! job.ok)
        return;

    // A Revert opens no history step here; its history changes only when Live's answer is
    // verified, in settleEditGroupEntries.
    if (! isRevert && ! beginHistory (request, job))
        return;

    // The result needs no check: on failure saveRecords has already set job.ok and job.error.
    saveRecords (request, isRevert, job);
}

// False stops the Apply, and only the file-lane branch can cause that. In other sessions the
// history is a convenience: without a service, or when saving fails, the Apply goes on.
bool GroupCommitActions::beginHistory (const bridge::CommandRequest& request, GroupJob& job)
{
    auto* history = services.history != nullptr ? services.history() : nullptr;

    if (history == nullptr)
        return true;

    if (services.engine.isFileLaneSession())
        return beginAlignHistory (request, job, *history);

    const auto spec = services.engine.sessionSpec();
    ClipHistoryRequest steps;
    steps.id = request.id;
    steps.tool = "edit";
    steps.operation = "edit";

    for (const auto& entry : job.entries)
    {
        ClipHistoryRequest::Clip clip;
        clip.key = entry.clipId;
        clip.clipName = entry.clipName;
        // The history plays the file Live plays when it is on disk, else the clip's own recording.
        // sourcePath is the recording in both cases.
        clip.path =
            juce::File (entry.livePlaysFile).existsAsFile() ? entry.livePlaysFile : entry.clipAudioFile;
        clip.sourcePath = entry.clipAudioFile;
        clip.placement = { entry.trackName,   entry.trackIndex,        entry.startBeats,
                           entry.lengthBeats, spec.signatureNumerator, spec.signatureDenominator };
        steps.clips.push_back (clip);
    }

    juce::String error;

    // A failure is only logged. historyOperation then keeps its earlier value, so saveRecords will
    // not settle history steps on behalf of an Apply that opened none.
    if (! history->beginSteps (steps, error))
        log ("\nKIVO: this Apply won't be in the clips' history. " + error);
    else
        historyOperation = request.id;

    return true;
}

// The strict variant for file-lane sessions: when the steps cannot be saved, the group is
// withdrawn and the Apply fails before the reply could send Live to work.
bool GroupCommitActions::beginAlignHistory (const bridge::CommandRequest& request,
                                            GroupJob& job,
                                            ClipHistoryService& history)
{
    const auto spec = services.engine.sessionSpec();
    ClipHistoryRequest steps; // the tool and operation words stay "align"
    steps.id = request.id;

    // Only the first clip from alignClips is recorded as the guide; with no clips the guide fields
    // stay at their defaults.
    if (const auto guides = services.fileLanes.alignClips(); ! guides.empty())
    {
        const auto& guide = guides.front();
        steps.guidePath = guide.clipAudio.getFullPathName();
        steps.guideClipName = guide.clip.clipName;
        steps.guidePlacement = { guide.clip.trackName,   guide.clip.trackIndex,   guide.clip.startBeats,
                                 guide.clip.lengthBeats, spec.signatureNumerator, spec.signatureDenominator };
    }

    for (const auto& entry : job.entries)
    {
        ClipHistoryRequest::Clip clip;
        clip.key = entry.clipId;
        clip.clipName = entry.clipName;
        clip.path = entry.clipAudioFile;
        clip.sourcePath = entry.clipAudioFile;
        clip.placement = { entry.trackName,   entry.trackIndex,        entry.startBeats,
                           entry.lengthBeats, spec.signatureNumerator, spec.signatureDenominator };
        // The aligned file is looked up by track and clip id, and recorded now although Live has
        // yet to answer; the outcome is added later by finishWaitingStep.
        clip.resultPath = services.fileLanes.alignedFileOf (entry.trackIndex, entry.clipId).path;
        steps.clips.push_back (clip);
    }

    juce::String error;

    if (! history.beginSteps (steps, error))
    {
        log ("\nKIVO: " + error);
        // Must come before the failure is returned: prepareApply has already made the group wait
        // for Live, and it would otherwise keep waiting for answers to a request that was never
        // sent.
        services.group.abandonGroupFor (request.id, "its history could not be saved");
        job.ok = false;
        job.error = error;
        return false;
    }

    historyOperation = request.id;
    return true;
}

// Writes one pending record per clip before the reply goes out, so the journal names each file
// before Live is asked to use it. The first failure withdraws the whole group and replaces
// job.error with a text for the user.
bool GroupCommitActions::saveRecords (const bridge::CommandRequest& request, bool isRevert, GroupJob& job)
{
    const auto spec = services.engine.sessionSpec();
    const auto setPath = setPathOf (request);

    for (const auto& entry : job.entries)
    {
        EditRecoveryStore::SaveRequest record;
        record.sessionId = spec.sessionId;
        record.lifecycleId = spec.lifecycleId;
        record.projectId = spec.projectId;
        record.operationId = request.id;
        record.state = isRevert ? records::RecordState::pendingRevert : records::RecordState::pendingCommit;
        record.trackName = entry.trackName;
        record.clipName = entry.clipName;
        record.timeSigNumerator = spec.signatureNumerator;
        record.timeSigDenominator = spec.signatureDenominator;
        record.trackIndex = entry.trackIndex;
        record.startBeats = entry.startBeats;
        record.lengthBeats = entry.lengthBeats;
        // preparedPath is the audio the clip had before this request and pendingPath the file Live
        // is asked to take, for an Apply and a Revert alike.
        record.preparedPath = entry.clipAudioFile;
        record.pendingPath = entry.outputFile;
        // Only a path ending in .als, in upper or lower case, counts as a saved Set; anything else
        // is stored as "(unsaved)".
        record.setPath = setPath.endsWithIgnoreCase (".als") ? setPath : juce::String ("(unsaved)");
        record.warpRoute = entry.warpRoute;

        juce::String error;

        if (EditRecoveryStore::saveRecord (services.journalFolder, record, error))
        {
            // The record names the file now: a restart leaves it where it is.
            services.claims.release (juce::File (entry.outputFile));
            shared::stopHereIfAsked (isRevert ? "group-revert-record-saved" : "group-record-saved");
            continue;
        }

        log ("\nKIVO: " + error);
        services.group.abandonGroupFor (request.id, "its records could not be saved");

        // Settles the history only if this request opened the steps. A Revert opens none, so its
        // id does not match and older entries are left alone.
        if (auto* history = services.history != nullptr ? services.history() : nullptr;
            history != nullptr && historyOperation == request.id)
            history->settleOpenEntries();

        job.ok = false;
        // The text is chosen by the words "set aside" in the store's error, so rewording that
        // error would change which message the user sees.
        job.error = error.containsIgnoreCase ("set aside")
                        ? "KIVO could not keep another clip's unverified record safe. Live was not changed."
                        : "KIVO recovery could not be saved. Live was not changed.";
        return false;
    }

    return true;
}

//==============================================================================
// Live's answers

EditCommitController::LiveAnswer GroupCommitActions::answerOf (const bridge::CommandRequest& request,
                                                               const shared::orvedit::TempoMap* map,
                                                               double projectRate)
{
    // Translates the bridge's fields into the engine's terms, with beats turned into samples.
    // Nothing is compared or decided here; that is left to handleGroupResult.
    EditCommitController::LiveAnswer answer;
    answer.ok = request.operationOk;
    answer.path = request.clip.filePath;
    answer.unchanged = request.unchanged;
    answer.oldClipDeleted = request.oldClipDeleted;
    answer.warpMarkersRefused = request.warpMarkersRefused;
    answer.skipped = request.skipped;
    answer.skipReason = request.skipReason;
    // Clamped before the cast, because a negative count would wrap: -1 would become 4294967295.
    answer.partsBack = static_cast<std::uint32_t> (std::max (0, request.partsBack));
    answer.parts = static_cast<std::uint32_t> (std::max (0, request.parts));
    answer.revertCut = request.revertCut;
    answer.message = request.failure;
    answer.warpOff = ! request.clip.warping;

    const auto rate = projectRate > 0.0 ? projectRate : 48000.0;
    const auto tempo = request.tempo > 0.0 ? request.tempo : 120.0;
    const bool useMap = map != nullptr && ! map->segments.empty();
    // At a steady 120 BPM and 48000 Hz a beat is 24000 samples, so a clip at beat 8 lasting 4
    // beats gives start 192000 and length 96000. The length also needs the start beat, since under
    // a tempo map the same number of beats takes a different time in another place.
    answer.start = beatToSamples (useMap ? map : nullptr, request.clip.startBeats, tempo, rate);
    answer.length = beatSpanToSamples (
        useMap ? map : nullptr, request.clip.startBeats, request.clip.lengthBeats, tempo, rate);
    return answer;
}

// Runs on the bridge's thread. The group takes the answer here and now, so the reply can carry the
// verdict; journal and history work is queued for the message thread.
bridge::CommandResponse GroupCommitActions::handleEditGroupResult (const bridge::CommandRequest& request,
                                                                   bool isRevert)
{
    bridge::CommandResponse reply;
    fillReplyBasics (request, reply);
    auto& engine = services.engine;
    auto& group = services.group;

    // The answer's own request id serves when it names no operation.
    const auto operationId = request.operationId.isNotEmpty() ? request.operationId : request.id;
    const auto began = hiResMs();

    bool ok = false;
    bool ended = false;
    juce::String error;
    std::vector<GroupEntry> entries;

    // Live stopped before changing a clip, so there is no answer to weigh: the waiting entries are
    // withdrawn together. ok stays false, and the reply carries the reason as its error.
    if (request.stoppedBeforeChange)
    {
        ended = group.abandonGroup (operationId, request.failure, entries);
        error = request.failure.isNotEmpty() ? request.failure : juce::String ("No Live clip was changed.");
    }
    else
    {
        const auto map =
            services.tempoMap != nullptr ? services.tempoMap->get() : SharedTempoMap::MapPointer();
        const auto answer = answerOf (request, map.get(), engine.sessionSpec().sessionSampleRate);
        // A negative index becomes 0, which is below the group's first index of 1.
        ok = group.handleGroupResult (
            operationId, std::max (0, request.dubNumber), answer, entries, ended, error);
    }

    // Measured before the records are queued, so the figure covers only the time Live's answer
    // spent being taken.
    const auto elapsed = hiResMs() - began;
    const auto logText = localTimeStamp() + "  result " + juce::File (request.clip.filePath).getFileName()
                         + ": reply " + juce::String (elapsed, 1)
                         + " ms on the bridge's thread (waiting for araLock "
                         + juce::String (group.groupResultLockWaitMs(), 1) + " ms, its own "
                         + juce::String (group.groupResultOwnMs(), 1) + " ms)";

    // The bridge's thread answers Live without waiting for the records: they are finished
    // in a later turn, and the alive token drops that once the actions have gone.
    juce::MessageManager::callAsync (
        [this,
         stillAlive = alive,
         entries,
         isRevert,
         file = request.clip.filePath,
         logText,
         ended,
         operationId]
        {
            if (stillAlive->load())
                finishEditGroupRecords (entries, isRevert, file, logText, ended, operationId);
        });

    // The lease ends with the group: from here isResultLeaseCurrent refuses the same lifecycle.
    // While other clips are still to be answered it stays open.
    if (ended)
    {
        const std::lock_guard<std::mutex> guard (operationLock);
        inProgress = false;
        inProgressId.clear();
        lastFinishedId.clear();
    }

    reply.ok = ok;

    if (! ok)
        reply.error = error.isNotEmpty()
                          ? error
                          : formatMessage ("new-clip-unconfirmed", { { "clip", "these clips" } });

    reply.message = group.lastGroupSummary().text;
    reply.state = engine.isEngaged() ? "engaged" : "dry";
    fillSessionBlock (reply);

    appendApplyLogText (localTimeStamp() + "  reply whole " + juce::String (hiResMs() - began, 1) + " ms");
    return reply;
}

// The second half of an answer, on the message thread. Entries get their own verdicts first; only
// when the group has ended does settleOperation sweep up what is still open under the operation,
// so the sweep cannot take a record before its verdict is written.
void GroupCommitActions::finishEditGroupRecords (const std::vector<GroupEntry>& entries,
                                                 bool isRevert,
                                                 const juce::String& resultFile,
                                                 const juce::String& logText,
                                                 bool ended,
                                                 const juce::String& operationId)
{
    const auto began = hiResMs();
    settleEditGroupEntries (entries, isRevert, resultFile);

    if (ended)
    {
        int count = 0;
        juce::String error;

        if (EditRecoveryStore::settleOperation (services.journalFolder, operationId, false, count, error))
        {
            if (count > 0)
                log ("\nKIVO: " + operationId + " ended; " + juce::String (count)
                     + " records moved to ended/.");
        }
        else
        {
            log ("\nKIVO: " + error);
        }
    }

    if (ended)
        shared::stopHereIfAsked (isRevert ? "group-revert-ended" : "group-operation-ended");

    appendApplyLogText (logText + ", records+history " + juce::String (hiResMs() - began, 1)
                        + " ms after it");
}

// Brings the journal and the history in line with the entries just settled. Failures are logged
// and the loop goes on, so trouble with one clip does not leave the others unsettled.
void GroupCommitActions::settleEditGroupEntries (const std::vector<GroupEntry>& entries,
                                                 bool isRevert,
                                                 const juce::String& resultFile)
{
    auto* history = services.history != nullptr ? services.history() : nullptr;

    for (const auto& entry : entries)
    {
        using records::RecordState;
        // The state says what the clip holds now. A Revert that was not applied leaves the edit in
        // place, so it is committed; an Apply that was not applied leaves the original, so it is
        // reverted. Any entry neither verified nor notApplied is uncertain.
        const auto state = entry.state == GroupEntry::verified
                               ? (isRevert ? RecordState::reverted : RecordState::committed)
                           : entry.state == GroupEntry::notApplied
                               ? (isRevert ? RecordState::committed : RecordState::reverted)
                               : RecordState::uncertain;
        juce::String error;

        if (! EditRecoveryStore::moveSettledAside (
                services.journalFolder, entry.trackIndex, entry.startBeats, state, error))
            log ("\nKIVO: could not update a clip's recovery record. " + error);

        shared::stopHereIfAsked (isRevert ? "group-revert-record-settled" : "group-record-settled");

        if (history != nullptr)
        {
            // resultFile is the one path Live's answer named, so only a verified entry takes it;
            // the others keep the file that was prepared for them.
            const auto file = resultFile.isNotEmpty() && entry.state == GroupEntry::verified
                                  ? resultFile
                                  : entry.outputFile;
            bool updated = true;
            error.clear();

            // Unless the Revert is verified the applied step stands, and the history is left
            // untouched.
            if (isRevert)
            {
                if (entry.state == GroupEntry::verified)
                    updated = history->revertAppliedStep (entry.clipId, file, error);
            }
            else
            {
                const auto outcome =
                    entry.state == GroupEntry::verified     ? ClipHistoryService::Outcome::applied
                    : entry.state == GroupEntry::notApplied ? ClipHistoryService::Outcome::notApplied
                                                            : ClipHistoryService::Outcome::uncertain;
                updated = history->finishWaitingStep (entry.clipId, outcome, file, error);
            }

            // A false result without a text is passed over in silence; only a real error text is
            // logged.
            if (! updated && error.isNotEmpty())
                log ("\nKIVO: could not update a clip's history. " + error);
        }

        // An uncertain clip should still be named by an open record. If none names it,
        // unrecordedResult goes up; once it is up, later entries skip reading the journal again.
        if (entry.state == GroupEntry::uncertain && ! unrecordedResult.load())
        {
            const auto open = EditRecoveryStore::loadOpenRecords (services.journalFolder);
            const bool named = std::any_of (
                open.begin(),
                open.end(),
                [&entry] (const HeldRecord& r)
                {
                    // Beats are compared within a millionth, so 16.0 and 16.0000005 are the same
                    // place while 16.25 is not. A record without a length matches on track and
                    // start alone.
                    return r.kind == HeldRecord::record && r.hasClip && r.trackIndex == entry.trackIndex
                           && std::abs (r.startBeats - entry.startBeats) < 1.0e-6
                           && (r.lengthBeats <= 0.0 || std::abs (r.lengthBeats - entry.lengthBeats) < 1.0e-6);
                });

            if (! named)
                unrecordedResult = true;
        }
    }
}

//==============================================================================
// The tempo check

juce::String GroupCommitActions::editClipWhoseTempoMoved (const bridge::CommandRequest& request)
{
    if (! request.tempoNowGiven)
        return {};

    // The facts are copied on the message thread and compared here on the request thread, so the
    // slow map read holds up neither the editor nor the render plan.
    auto facts = std::make_shared<std::vector<GroupClipFacts>>();
    auto factsLock = std::make_shared<std::mutex>();

    if (! runStep (
            [&group = services.group, facts, factsLock, stillAlive = alive]
            {
                if (! stillAlive->load())
                    return;

                auto copy = group.groupEntries();
                const std::lock_guard<std::mutex> guard (*factsLock);
                *facts = std::move (copy);
            },
            noChangesLimitMs))
        return {};

    std::vector<GroupClipFacts> clips;
    {
        const std::lock_guard<std::mutex> guard (*factsLock);
        clips = *facts;
    }

    if (clips.empty())
        return {};

    // The check is about tempo maps. If no clip opened under one and the tempo is not automated
    // now, nothing is compared, even when the single tempo differs.
    const bool anyMap =
        std::any_of (clips.begin(),
                     clips.end(),
                     [] (const GroupClipFacts& c)
                     { return c.tempoMapAtOpen != nullptr && ! c.tempoMapAtOpen->segments.empty(); });

    if (! anyMap && ! request.tempoAutomated)
        return {};

    // The tempo now: Live's map when the tempo is automated and the script reads it, else one tempo.
    std::optional<shared::orvedit::TempoMap> liveMap;
    auto tempoNow = request.tempoNow;

    if (request.tempoAutomated)
    {
        live::TempoMapRead read;
        double lastEnd = 0.0;

        // The map has to reach past the last clip's end: with clips ending at beats 32 and 48, the
        // read is asked for up to beat 52.
        for (const auto& clip : clips)
            lastEnd = std::max (lastEnd, clip.startBeats + clip.lengthBeats);

        if (services.script != nullptr)
            read = services.script->readTempoMap (
                lastEnd + 4.0, clips.front().trackIndex, clips.front().startBeats, tempoReadLimitMs);

        // Relies on the order of the enum: a value above map is taken as a failed read. The reason
        // is logged and the Apply is let through without a comparison.
        if (static_cast<int32_t> (read.source) > static_cast<int32_t> (shared::TempoMapSource::map))
        {
            log ("\nKIVO: Apply can't compare the tempo with what the clips opened under: "
                 + shared::tempoMapSourceName (static_cast<int32_t> (read.source)) + ".");
            return {};
        }

        // With neither a map nor a positive tempo from the script, the tempo sent with the request
        // stays in use.
        if (read.source == shared::TempoMapSource::map)
            liveMap = read.map;
        else if (read.bpm > 0.0)
            tempoNow = read.bpm;
    }

    for (const auto& clip : clips)
    {
        const auto* map = clip.tempoMapAtOpen != nullptr && ! clip.tempoMapAtOpen->segments.empty()
                              ? clip.tempoMapAtOpen.get()
                              : nullptr;

        // A clip with neither a map nor a tempo from its opening has nothing to compare with, and
        // one without length has no span.
        if ((map == nullptr && clip.tempoAtOpen <= 0.0) || clip.lengthBeats <= 0.0)
            continue;

        // Points are one beat apart, or wider on long clips so that there are about 256 at most.
        // 64 beats give 64 points, 1024 beats give 256 points 4 beats apart, and half a beat gives
        // only the end.
        const auto step = std::max (clip.lengthBeats / 256.0, 1.0);
        std::vector<double> points;

        // The small margin keeps rounding from adding a point right before the end, which is added
        // separately below.
        for (double at = step; at < clip.lengthBeats - 1.0e-9; at += step)
            points.push_back (at);

        points.push_back (clip.lengthBeats);

        for (const auto at : points)
        {
            // Each span runs from the clip's start to the point, so a tempo change inside the clip
            // is caught even when the total length comes out the same.
            const auto opened = shared::beatSpanSeconds (map, clip.startBeats, at, clip.tempoAtOpen);
            const auto now = liveMap.has_value()
                                 ? shared::beatSpanSeconds (&*liveMap, clip.startBeats, at, tempoNow)
                             : tempoNow > 0.0 ? 60.0 / tempoNow * at
                                              : 0.0;

            // If the clip opened at a steady 120 BPM and the tempo is now 120.2, beat 4 differs by
            // 3.3 ms and passes, but beat 7 differs by 5.8 ms and the clip is named.
            if (std::abs (opened - now) > 0.005)
                return clip.clipName;
        }
    }

    return {};
}
} // namespace orvantide::edit
