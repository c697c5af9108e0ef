/*
 * Runs one Apply or Revert over several clips, from the first check to the final summary. An Apply
 * lists the clips to render as items, and continueGroupApply is then called again and again, doing
 * one short step per call. Once the items are done, prepareApply turns them into entries and the
 * group waits for Live; a Revert builds its entries at once. Entries settle through
 * handleGroupResult, abandonGroup or checkGroupDeadline. The flags renderPending, running and
 * resultReady tell the stages apart. An item's place in the list plus one is its entry index and
 * the number in its request id, so that order has to hold from render to answer.
 */
#include "edit/groupcommit/GroupCommit.h"

#include "edit/recording/AudioFileHeader.h"
#include "messages/FormatMessage.h"
#include "shared/TestStopPoint.h"

#include <algorithm>
#include <cmath>

using orvantide::messages::formatMessage;

namespace orvantide::edit
{
using orvantide::shared::EditSessionState;

namespace
{
    // The time handed to the host for one render step. continueGroupApply returns after a step, so
    // the engine lock is free between steps.
    constexpr double sliceBudgetMs = 40.0;
    // Room asked for on top of the summed recordings: 256 * 1048576 bytes, or 256 MB.
    constexpr std::int64_t diskReserveBytes = 268435456;
    constexpr const char* chooseClipsText = "Choose clips on the KIVO panel first.";
    constexpr const char* alreadyRunningText =
        "An Apply or Revert is already running. Wait for it to finish.";
    constexpr const char* notWaitingText = "No Apply or Revert is waiting for Live.";
    constexpr const char* closedWhileRenderingText =
        "KIVO closed or its clips changed while Apply was rendering.";
    // Given to the controllers of the clips that are dropped because one clip of the group failed
    // to render or to start its Revert.
    constexpr const char* anotherClipReason = "another clip could not be prepared";
    // Given to the clips after a failed one while Live is answering; see abandonLaterEntries.
    constexpr const char* earlierClipReason = "an earlier clip did not finish";

    double hiResMs() { return juce::Time::getMillisecondCounterHiRes(); }

    juce::String fixed (double value, int decimals) { return juce::String (value, decimals); }

    /** A size as the disk-room text shows it. */
    juce::String sizeText (std::int64_t bytes)
    {
        // Megabytes are rounded up and are at least 1, so 1048577 bytes read "2 MB" and 0 bytes
        // read "1 MB". The switch to gigabytes comes at 1000 MB, not 1024, so exactly 1000 MB
        // reads "1.0 GB".
        constexpr std::int64_t megabyte = 1048576;

        if (bytes < 1000 * megabyte)
            return juce::String (std::max<std::int64_t> (1, (bytes + megabyte - 1) / megabyte)) + " MB";

        return juce::String (static_cast<double> (bytes) / 1073741824.0, 1) + " GB";
    }

    // Names the first clip and counts the rest: three labels starting with A give "A and 2 more
    // clips". checkDiskRoom returns before this when it has no labels.
    juce::String moreClipsText (const juce::StringArray& labels)
    {
        auto text = labels[0];
        const auto others = labels.size() - 1;

        if (others > 0)
            text << " and " << juce::String (others) << (others == 1 ? " more clip" : " more clips");

        return text;
    }
} // namespace

//==============================================================================
GroupCommit::GroupCommit (juce::CriticalSection& engineLock,
                          ara::EditAraHost& hostToUse,
                          SessionTracks& sessionToUse,
                          EditLaneBank& laneBank,
                          FileClaims& fileClaims,
                          const EditLogs& engineLogs,
                          LaneEngagement& laneEngagement,
                          ChangesSinceApply& changesSinceApply,
                          FileLaneRender fileLaneRenderer,
                          StatusSink statusCallback,
                          std::shared_ptr<std::atomic<bool>> ownerAlive)
    : lock (engineLock)
    , host (hostToUse)
    , session (sessionToUse)
    , lanes (laneBank)
    , claims (fileClaims)
    , logs (engineLogs)
    , engagement (laneEngagement)
    , changes (changesSinceApply)
    , fileLaneRender (std::move (fileLaneRenderer))
    , statusSink (std::move (statusCallback))
    , alive (std::move (ownerAlive))
{
}

// The sink may be empty. handleGroupResult and checkGroupDeadline call this after their own lock
// scope has ended, so the sink does not run inside it.
void GroupCommit::status (const juce::String& text) const
{
    if (statusSink != nullptr)
        statusSink (text);
}

// The clean-up comes first because it needs the items and the pending operation id to abandon the
// started renders. It returns early when no render is pending, which is why the threads are
// dropped here as well. The reset then discards the entries and the kept summary.
void GroupCommit::endWithSession (const juce::String& reason)
{
    cleanUpPendingRender (reason);
    routeB.dropRouteBThreads();
    group = {};
}

//==============================================================================
// Helpers

juce::String GroupCommit::entryLabel (const GroupEntry& entry) const
{
    // Built from the entry's own copies, so the label needs no lookup of the clip in the session.
    ClipSpec spec;
    spec.clipName = entry.clipName;
    spec.trackName = entry.trackName;
    spec.startBeats = entry.startBeats;
    return clipLabel (spec);
}

// Copies what later stages need out of the clip and its request, because the items are cleared
// once the entries exist. The index counts from 1. livePlaysFile is left to the callers, since
// Apply and Revert find it in different ways.
GroupEntry
GroupCommit::entryFor (const SessionClip& clip, const EditCommitController::RenderRequest& request, int index)
{
    GroupEntry entry;
    entry.index = index;
    entry.clipId = clip.clip.clipId;
    entry.clipName = clip.clip.clipName;
    entry.trackName = clip.clip.trackName;
    entry.trackIndex = clip.clip.trackIndex;
    entry.startBeats = clip.clip.startBeats;
    entry.lengthBeats = clip.clip.lengthBeats;
    entry.outputFile = request.outputFile.getFullPathName();
    entry.start = request.start;
    entry.length = request.length;
    entry.sampleRate = request.sampleRate;
    entry.channels = request.channels;
    entry.windowed = request.windowed;
    entry.clipAudioFile = clip.clipAudio.getFullPathName();
    entry.warpRoute = clip.clip.warpRoute;
    return entry;
}

// Expects the engine lock to be held, as it walks both the entries and the session. The result
// depends on group.running, so callers that end a group clear that flag before they ask.
GroupSummary GroupCommit::computeGroupSummary() const
{
    return summariseGroupEntries (group.entries,
                                  group.isRevert,
                                  group.running,
                                  [this] (const GroupEntry& entry)
                                  {
                                      for (const auto& track : session)
                                          for (const auto& clip : track->clips)
                                              if (clip.clip.clipId == entry.clipId)
                                                  return clipLabel (clip.clip);

                                      // A clip that has left the session gives an empty label
                                      // here.
                                      return juce::String();
                                  });
}

// Has to run before a controller begins a commit or a revert, because it hands over the folder,
// the claims and the render callback they work with.
void GroupCommit::prepareGroupControllers()
{
    const auto editor = host.pluginName();

    for (auto& track : session)
        for (auto& clip : track->clips)
        {
            if (clip.controller == nullptr)
                continue;

            if (editor.isNotEmpty())
                clip.controller->setEditorName (editor);

            // An unset work folder leaves the controller with the folder it has.
            if (workFolder != juce::File())
                clip.controller->setWorkFolder (workFolder);

            clip.controller->setFileClaims (&claims);

            const auto clipId = clip.clip.clipId;
            // The callback keeps the clip id rather than a pointer and looks the clip up when it
            // is called, so it gives false instead of touching a clip that has gone.
            clip.controller->setRenderer (
                [this, clipId] (const EditCommitController::RenderRequest& request)
                {
                    // The lock is re-entrant, so a call made from a group step that already holds
                    // it on the same thread does not block.
                    const juce::ScopedLock sl (lock);
                    const auto* const bound = session.findClipById (clipId);

                    if (bound == nullptr)
                        return false;

                    if (session.isFileLanes())
                        return fileLaneRender (*bound, request);

                    return host.hasSession() && bound->araClipId >= 0
                           && host.renderClip (bound->araClipId, request.outputFile, 24);
                });
        }
}

//==============================================================================
// The plan

bool GroupCommit::lockForGroupStart (std::optional<juce::ScopedLock>& held, juce::String& text)
{
    if (! session.isMultiClip() || ! session.isOpen())
    {
        text = chooseClipsText;
        return false;
    }

    // A ScopedLock can be neither copied nor moved, so it is built inside the caller's optional.
    // The lock then lasts until the caller returns, on the refusal below as well as on success.
    held.emplace (lock);

    // resultReady alone does not refuse a start: a group that ran past its deadline may be
    // followed by a new one.
    if (group.running || group.renderPending)
    {
        text = alreadyRunningText;
        return false;
    }

    return true;
}

// Makes its checks first and changes the group only after they pass, so an early refusal leaves
// the group as it was. Nothing is rendered here; success means that the item list stands and
// continueGroupApply may be called.
bool GroupCommit::startGroupApply (const juce::String& operationId, juce::String& text)
{
    changes.noteApplyStarted (host.analysisStartCount());

    std::optional<juce::ScopedLock> held;

    if (! lockForGroupStart (held, text))
        return false;

    const auto now = juce::Time::currentTimeMillis();

    for (auto& track : session)
        for (auto& clip : track->clips)
        {
            if (clip.controller == nullptr)
                continue;

            // Lets an overdue wait from an earlier action run out now, so the phase test below
            // sees where the controller really stands.
            clip.controller->liveAnswerTimedOut (now, EditCommitController::answerLimitMs);

            // One uncertain clip refuses the Apply for the whole session, even if that clip would
            // have been skipped.
            if (clip.controller->phase() == EditCommitController::Phase::uncertain)
            {
                text = clipLabel (clip.clip)
                       + ": a change to this clip didn't finish. Check it in Live, then press Clear "
                         "unfinished changes in Orvantide's Troubleshooting.";
                return false;
            }
        }

    for (auto& track : session)
        for (auto& clip : track->clips)
            if (! clip.ready)
            {
                text = "The editor is still reading " + clipLabel (clip.clip)
                       + ". Wait a moment, then press Apply.";
                return false;
            }

    const bool lanesOfFiles = session.isFileLanes();

    // With file lanes a clip takes part through its aligned file. One such clip is enough to go
    // on; the others are passed over in the loop below.
    if (lanesOfFiles)
    {
        bool anyAligned = false;

        for (auto& track : session)
            for (auto& clip : track->clips)
                anyAligned = anyAligned || clip.alignedFile.isNotEmpty();

        if (! anyAligned)
        {
            text = "Press Align for these clips before Apply.";
            return false;
        }
    }

    // Done before the loop reads notes and change counts, so the updates it brings in are part of
    // what is compared.
    host.pumpModelUpdates();
    prepareGroupControllers();
    group.items.clear();
    group.nextItem = 0;
    // From here a second Apply or Revert is refused, so a way out that fails has to clear this
    // again, as the disk check below does.
    group.renderPending = true;
    group.pendingOperationId = operationId;
    // A stop left over from an earlier cancel would make continueGroupApply refuse its first step.
    stopRequested = false;

    const bool skipOption = session.isChangeTrackingOn();

    for (std::size_t position = 0; position < session.size(); ++position)
        for (auto& clip : session.trackAt (static_cast<int> (position))->clips)
        {
            if (lanesOfFiles && clip.alignedFile.isEmpty())
                continue;

            const auto notes = host.compareClipNotes (clip.araClipId);
            // This local count hides the member of the same name for the rest of the loop body.
            const auto changes = host.clipChangeCount (clip.araClipId);
            logs.appendOpenLog (
                "apply check " + clip.clip.clipName + " @" + fixed (clip.clip.startBeats, 2) + ": changes="
                + juce::String (changes) + " at apply=" + juce::String (clip.changeCountAtApply) + " applied="
                + (clip.applied ? "1" : "0") + " preserves=" + (notes.preservesSource ? "1" : "0") + " notes "
                + juce::String (notes.sourceNoteCount) + "/" + juce::String (notes.modificationNoteCount)
                + " move " + fixed (notes.largestMoveSeconds * 1000.0, 2) + " ms pitch "
                + fixed (notes.largestPitchCents, 1) + " skip=" + (skipOption ? "1" : "0")
                + " test=0 host=" + juce::String (clip.araClipId));

            bool unchanged = false;

            // An applied clip is skipped when its change count has not moved since that Apply: 12
            // then and 12 now skips it, 13 now renders it. A clip that was not applied is skipped
            // when its notes still preserve the source. Without change tracking, without a host
            // clip id or with file lanes, the clip is rendered regardless.
            if (skipOption && clip.araClipId >= 0 && ! lanesOfFiles)
                unchanged = clip.applied ? changes == clip.changeCountAtApply : notes.preservesSource;

            clip.unchanged = unchanged;

            if (unchanged)
                continue;

            clip.recordingCopyFailed = false;
            GroupRenderItem item;
            // The item keeps the track position and the clip id, not a pointer, and the clip is
            // looked up again at each step.
            item.trackPosition = static_cast<std::int32_t> (position);
            item.clipId = clip.clip.clipId;
            group.items.push_back (item);
        }

    // Asked for the whole list before any rendering, so a full disk is reported without leaving
    // some clips rendered. The refusal puts the group back to having nothing pending.
    const auto roomText = checkDiskRoom (0);

    if (roomText.isNotEmpty())
    {
        logs.appendApplyLog ("apply refused before rendering: " + roomText);
        group.renderPending = false;
        group.pendingOperationId.clear();
        group.items.clear();
        text = roomText;
        return false;
    }

    // An empty list is a success too: continueGroupApply then ends at once with no text, and
    // prepareApply reports that no clip changed.
    return true;
}

// Counts render items, not entries. The number falls when an untouched clip is withdrawn during
// the render, and it is 0 once prepareApply has taken the items over.
int GroupCommit::groupEntryCount() const
{
    const juce::ScopedLock sl (lock);
    return static_cast<int> (group.items.size());
}

// Follows the order of the items. An item whose clip is no longer found adds nothing, so the list
// can be shorter than groupEntryCount.
std::vector<GroupClipFacts> GroupCommit::groupEntries() const
{
    const juce::ScopedLock sl (lock);
    std::vector<GroupClipFacts> facts;

    for (const auto& item : group.items)
        if (item.trackPosition >= 0 && item.trackPosition < static_cast<int> (session.size()))
            for (const auto& clip : session.trackAt (item.trackPosition)->clips)
                if (clip.clip.clipId == item.clipId)
                    facts.push_back ({ clip.clip.clipName,
                                       clip.clip.trackIndex,
                                       clip.clip.startBeats,
                                       clip.clip.lengthBeats,
                                       clip.clip.tempoAtOpen,
                                       clip.clip.tempoMapAtOpen });

    return facts;
}

// Returns an empty string when there is room or nothing will be copied. firstItem lets
// failGroupStep ask about the clips from the failing one onward, leaving out those already
// written.
juce::String GroupCommit::checkDiskRoom (std::size_t firstItem)
{
    const juce::ScopedLock sl (lock);
    std::int64_t sum = 0;
    juce::StringArray labels;

    for (auto i = firstItem; i < group.items.size(); ++i)
    {
        auto* clip = session.findClip (group.items[i].trackPosition, group.items[i].clipId);

        // Only a warped clip that goes the whole-file route has its recording copied: the same
        // test the render's set-up makes.
        if (clip == nullptr || clip->controller == nullptr || ! clip->clip.isWarped()
            || clip->warpMarkersRefused || session.isFileLanes())
            continue;

        const auto verdict =
            orvantide::ara::EditAraHost::classifyClipEdit (host.compareClipNotes (clip->araClipId));

        // Verdict 3 means moved notes. Such a clip takes the whole-file route only if window
        // rendering is on, so otherwise it needs no room for a copy.
        if (! session.isWindowRenderOn()
            && ! (session.isChangeTrackingOn() && (verdict == 1 || verdict == 2)))
            continue;

        const auto& recording = clip->clip.recordingFile;

        // setUpItemRender turns down the whole-file route for a recording that changed since it
        // was opened, so its size is not counted.
        if (recording.existsAsFile() && clip->controller->sourceUnchangedSinceOpen())
        {
            sum += recording.getSize();
            labels.add (clipLabel (clip->clip));
        }
    }

    if (labels.isEmpty())
        return {};

    const auto needed = sum + diskReserveBytes;
    // The work folder may not exist yet, so the nearest existing folder above it is measured. The
    // last test stops the climb at the root, which is its own parent.
    auto measured = workFolder;

    while (measured != juce::File() && ! measured.isDirectory() && measured.getParentDirectory() != measured)
        measured = measured.getParentDirectory();

    // A measuring function set on routeB takes the place of the volume's own figure.
    const auto freeBytes =
        routeB.freeSpace != nullptr ? routeB.freeSpace (measured) : measured.getBytesFreeOnVolume();

    if (freeBytes >= needed)
        return {};

    auto disk = measured.getVolumeLabel().trim();

    if (disk.isEmpty())
        disk = "this disk";

    // With 900 MB of recordings the need is 1156 MB. If 1000 MB are free, the text shows "1.1 GB"
    // needed, "1.0 GB" free and "156 MB" short.
    return formatMessage ("apply-disk-room",
                          { { "clip", moreClipsText (labels) },
                            { "disk", disk },
                            { "needed", sizeText (needed) },
                            { "free", sizeText (freeBytes) },
                            { "short", sizeText (needed - freeBytes) } });
}

//==============================================================================
// The render

void GroupCommit::setUpItemRender (GroupRenderItem& item, SessionClip& clip)
{
    // Taken before the render starts. It becomes changeCountAtApply when Live verifies the clip,
    // so an edit made between render and answer still counts as a change at the next Apply.
    clip.changeCountAtRender = host.clipChangeCount (clip.araClipId);
    clip.windowWarpText.clear();

    const auto notes = host.compareClipNotes (clip.araClipId);
    const auto verdict = orvantide::ara::EditAraHost::classifyClipEdit (notes);
    clip.notesMoved = verdict == 3;
    logs.appendApplyLog ("  edit " + clip.clip.clipId + ": "
                         + (verdict == 3   ? "notes moved"
                            : verdict == 2 ? "notes kept"
                                           : "unchanged")
                         + ", largest move " + fixed (notes.largestMoveSeconds * 1000.0, 2)
                         + " ms, largest pitch " + fixed (notes.largestPitchCents, 1) + " cents");

    const bool lanesOfFiles = session.isFileLanes();
    const bool warpedUsable = clip.clip.isWarped() && ! clip.warpMarkersRefused && ! lanesOfFiles;
    // Wanted for unwarped clips as well, where the check looks at the finished output rather than
    // at a part file.
    item.signalCheckWanted =
        session.isWindowRenderOn() && ! lanesOfFiles && ! (clip.clip.isWarped() && clip.warpMarkersRefused);

    // These starting values ask the controller for a render in song time. They stand unless the
    // recording passes the tests below.
    std::int64_t windowLength = 0;
    juce::String ending = ".wav";
    double windowRate = 0.0;

    if (warpedUsable
        && ((session.isChangeTrackingOn() && (verdict == 1 || verdict == 2)) || item.signalCheckWanted))
    {
        const auto editable = AudioFileHeader::read (clip.editableFile);
        const auto recording = AudioFileHeader::read (clip.clip.recordingFile);

        // The recording has to match the editable file's channels and reach to the end of the part
        // in use. With an offset of 2 s and an editable file of 8 s, a recording of 10 s passes
        // and one of 9.5 s does not. The extra 0.000001 s absorbs rounding in the two divisions.
        if (editable.ok && editable.sampleRate > 0.0 && editable.channels > 0 && editable.frames > 0
            && editable.bits > 0 && recording.ok && recording.sampleRate > 0.0
            && recording.channels == editable.channels && clip.controller->sourceUnchangedSinceOpen()
            && static_cast<double> (recording.frames) / recording.sampleRate + 0.000001
                   >= static_cast<double> (editable.frames) / editable.sampleRate + clip.clip.offsetSeconds)
        {
            // The window is the entire recording, in its own frames, file type and rate, not those
            // of the editable file.
            windowLength = recording.frames;
            ending = clip.clip.recordingFile.getFileExtension().toLowerCase();
            windowRate = recording.sampleRate;
            // Besides carrying the warp route to the entry, a filled text marks that the
            // whole-file route is being tried, and failGroupStep takes it as leave to try once
            // more.
            clip.windowWarpText = clip.clip.warpRoute;
        }
    }

    // Called on both routes, so a window set by an earlier Apply does not carry over.
    clip.controller->setRenderWindow (windowLength, ending, windowRate);
}

// Starts the first try and also the second one in song time, so it resets the item's timers, slice
// count and check flag. beginCommit fills item.request, which the later steps and the clean-up
// read.
bool GroupCommit::beginItemRender (GroupRenderItem& item, SessionClip& clip, const juce::String& requestId)
{
    if (! clip.controller->beginCommit (requestId, item.request))
        return false;

    // Set before the host is asked, so cleanUpPendingRender also handles an item whose host render
    // did not begin.
    item.renderStarted = true;
    item.renderStartMs = hiResMs();
    item.finishStartMs = 0.0;
    item.slices = 0;
    item.signalCheckDone = false;

    // A whole-file render goes to a part file first; stepRecordingWrite makes the output file from
    // the recording later. A song-time render goes straight to the output file.
    const bool began =
        host.hasSession()
        && (item.request.windowed
                ? host.beginClipPartRender (clip.araClipId, partFileOf (item.request.outputFile), 32)
                : host.beginClipRender (clip.araClipId, item.request.outputFile, 24));

    if (! began)
    {
        // The controller has already begun the commit, so it is told that the render failed before
        // a second try can begin another.
        clip.controller->renderFinished (item.request, false);
        return false;
    }

    return true;
}

// Returns true when a second try has begun and the group goes on, false when the group was stopped
// and text says why. Callers hand this result straight back.
bool GroupCommit::failGroupStep (GroupRenderItem& item, SessionClip& clip, juce::String& text)
{
    if (clip.recordingCopyFailed)
    {
        // A failed copy may only mean a full disk. If the remaining clips do not fit, the disk
        // text is given and no second try is made.
        const auto room = checkDiskRoom (group.nextItem);

        if (room.isNotEmpty())
        {
            logs.appendApplyLog ("status: " + clipLabel (clip.clip) + ": no room for its copy");
            text = room;
            stopGroupRender (anotherClipReason);
            return false;
        }
    }

    // Clearing the text before the second try limits a clip to one: if song time fails too, this
    // branch is passed over and the group stops.
    if (clip.windowWarpText.isNotEmpty())
    {
        // The whole-file route did not work for this clip: once more, in song time.
        clip.windowWarpText.clear();
        clip.controller->setRenderWindow (0, ".wav", 0.0);

        if (beginItemRender (
                item, clip, groupRequestId (group.pendingOperationId, static_cast<int> (group.nextItem) + 1)))
            return true;
    }

    logs.appendApplyLog ("status: " + clipLabel (clip.clip) + ": " + clip.controller->status());
    // The message is read before the stop, which abandons this controller too. The stop also
    // empties group.items, so item must not be used after it.
    text = clip.controller->actionMessage (clipLabel (clip.clip));
    stopGroupRender (anotherClipReason);
    return false;
}

bool GroupCommit::finishItemRender (GroupRenderItem& item, SessionClip& clip, juce::String& text)
{
    // The controller can still turn down a finished render, for instance on the whole-file route,
    // and the clip then gets its second try.
    if (! clip.controller->renderFinished (item.request, true))
        return failGroupStep (item, clip, text);

    const auto now = hiResMs();
    // Song-time items have no finish start, so their finish time is 0. For a whole-file item
    // started at 1000, with writing from 3500 and now at 4200, the log shows render 2500, finish
    // 700 and total 3200 ms.
    const auto finishStart = item.finishStartMs > 0.0 ? item.finishStartMs : now;
    const auto renderMs = juce::roundToInt (finishStart - item.renderStartMs);
    const auto finishMs = juce::roundToInt (now - finishStart);
    const auto totalMs = juce::roundToInt (now - item.renderStartMs);

    logs.appendApplyLog ("apply " + juce::String (group.nextItem + 1) + "/"
                         + juce::String (group.items.size()) + " " + clip.clip.clipId + ": render "
                         + juce::String (renderMs) + " ms in " + juce::String (item.slices) + " slices, "
                         + (item.request.windowed ? "write+wait " : "finish ") + juce::String (finishMs)
                         + " ms, total " + juce::String (totalMs) + " ms"
                         + (item.request.windowed ? ", whole file" : ", song time"));
    item.rendered = true;
    // Moved on after the log line, which still needs the old position, and only on success, so a
    // second try keeps the same number.
    ++group.nextItem;
    orvantide::shared::stopHereIfAsked ("group-clip-rendered");
    return true;
}

// True asks for another call. False with an empty text means that the items are done and
// prepareApply may follow; false with a text means that the Apply has ended or was not pending.
bool GroupCommit::continueGroupApply (juce::String& text)
{
    text.clear();
    const juce::ScopedLock sl (lock);

    // A raised stop blocks further steps in the time before the posted clean-up gets to run.
    if (! group.renderPending || stopRequested.load())
    {
        text = "No Apply is being prepared.";
        return false;
    }

    if (group.nextItem >= group.items.size())
    {
        host.endClipRender();
        return false;
    }

    auto& item = group.items[group.nextItem];
    // Looked up afresh on each call, because the lock was free in between and the session may have
    // closed or changed.
    auto* clip = session.isOpen() ? session.findClip (item.trackPosition, item.clipId) : nullptr;

    if (clip == nullptr || clip->controller == nullptr)
    {
        text = closedWhileRenderingText;
        stopGroupRender (anotherClipReason);
        return false;
    }

    // Rebuilt from the position on each call. It has to equal the id that began the render, and
    // settleAnswer later builds the same one from the entry index.
    const auto requestId = groupRequestId (group.pendingOperationId, static_cast<int> (group.nextItem) + 1);

    if (! item.renderStarted)
    {
        setUpItemRender (item, *clip);

        // File lanes render in a single call, so the item is finished here and skips the slices,
        // the signal check and the recording write.
        if (session.isFileLanes())
        {
            if (! clip->controller->commitAndRender (requestId, item.request))
                return failGroupStep (item, *clip, text);

            item.renderStarted = true;
            item.rendered = true;
            ++group.nextItem;
            return true;
        }

        if (! beginItemRender (item, *clip, requestId))
            return failGroupStep (item, *clip, text);

        return true;
    }

    // The host is asked for more only while it is still rendering. A running check or write, or a
    // set finish start, shows that this item is past that point.
    if (! routeB.writing() && ! routeB.checking() && item.finishStartMs <= 0.0)
    {
        ++item.slices;
        bool done = false;

        if (! host.continueMultiClipRender (sliceBudgetMs, done))
        {
            if (item.request.windowed)
                partFileOf (item.request.outputFile).deleteFile();

            // The failed try is closed on the controller first, since failGroupStep may begin a
            // new commit on it straight away.
            clip->controller->renderFinished (item.request, false);
            return failGroupStep (item, *clip, text);
        }

        if (! done)
            return true;
    }

    // A warped clip rendered in song time is not checked, which covers the second try after a
    // whole-file attempt.
    if ((item.request.windowed || ! clip->clip.isWarped()) && item.signalCheckWanted
        && ! item.signalCheckDone)
    {
        const auto render =
            item.request.windowed ? partFileOf (item.request.outputFile) : item.request.outputFile;
        const auto ended = routeB.stepSignalCheck (
            clip->editableFile, render, item.request.windowed ? -1 : clip->offset, clip->clip.clipId);

        // No value means that the check is still running; the next call asks again.
        if (! ended.has_value())
            return true;

        // The recording write can take many more calls, and this flag keeps them from repeating
        // the check.
        item.signalCheckDone = true;
        logs.appendApplyLog (ended->logLine);
        const auto action = actionAfterSignalCheck (ended->result, clip->applied, item.request.windowed);

        if (action.kind == SignalCheckAction::withdrawClip)
        {
            // Untouched and never applied: Live is not asked to change it.
            render.deleteFile();
            item.request.outputFile.deleteFile();
            clip->controller->abandon (requestId, "untouched");
            clip->windowWarpText.clear();
            clip->controller->setRenderWindow (0, ".wav", 0.0);
            clip->unchanged = true;
            // The next item slides into this place, so nextItem stays as it is: with A, B and C,
            // removing B at position 1 leaves C there under number 2. item refers to another
            // element, or to none, after this line, so the step returns at once.
            group.items.erase (group.items.begin() + static_cast<std::ptrdiff_t> (group.nextItem));
            return true;
        }

        if (action.kind == SignalCheckAction::endWholeFileTry)
        {
            // The edit changed the clip: it goes to Live in song time instead.
            clip->notesMoved = action.timingMoved;
            clip->timingKept = ! action.timingMoved;
            partFileOf (item.request.outputFile).deleteFile();
            clip->controller->renderFinished (item.request, false);
            // windowWarpText is still filled here, so this leads to the second try in song time.
            return failGroupStep (item, *clip, text);
        }
    }

    if (item.request.windowed)
    {
        // Set on the first write step only. It starts the finish clock and also tells the
        // following calls that the host's part is over.
        if (item.finishStartMs <= 0.0)
            item.finishStartMs = hiResMs();

        const auto ended = routeB.stepRecordingWrite (
            clip->clip.recordingFile,
            clip->clip.offsetSeconds,
            item.request.outputFile,
            [this] { return static_cast<std::int32_t> (host.doubledSampleCount()); });

        if (! ended.has_value())
            return true;

        logs.appendApplyLog (ended->logLine);

        if (! ended->succeeded)
        {
            // Lets failGroupStep look at the disk before it tries the clip again.
            clip->recordingCopyFailed = true;
            clip->controller->renderFinished (item.request, false);
            return failGroupStep (item, *clip, text);
        }
    }

    return finishItemRender (item, *clip, text);
}

// Callers hold the engine lock or are ending the session. It deals with an Apply still being
// rendered and leaves a group that waits for Live alone.
void GroupCommit::cleanUpPendingRender (const juce::String& reason)
{
    stopRequested = false;

    if (! group.renderPending)
        return;

    host.cancelRender();
    // The threads go before the files are deleted below, since they may still be working on them.
    routeB.dropRouteBThreads();
    host.endClipRender();

    for (std::size_t i = 0; i < group.items.size(); ++i)
    {
        const auto& item = group.items[i];

        // An item that was not begun has no request yet, so there is nothing to delete or abandon.
        if (! item.rendered && ! item.renderStarted)
            continue;

        if (item.request.windowed)
            partFileOf (item.request.outputFile).deleteFile();

        auto* clip = session.findClip (item.trackPosition, item.clipId);

        // With the clip gone there is no controller left to tell, so the output file is deleted
        // directly.
        if (clip != nullptr && clip->controller != nullptr)
            clip->controller->abandon (groupRequestId (group.pendingOperationId, static_cast<int> (i) + 1),
                                       reason);
        else
            item.request.outputFile.deleteFile();
    }

    group.renderPending = false;
    group.pendingOperationId.clear();
    // Cleared after the loop, because the request ids are made from the positions in this list.
    group.items.clear();
    group.nextItem = 0;
}

// failGroupStep calls this with the lock already held, which the re-entrant lock allows. Without a
// pending render it just clears a raised stop.
void GroupCommit::stopGroupRender (const juce::String& reason)
{
    const juce::ScopedLock sl (lock);
    cleanUpPendingRender (reason);
}

// Ends an Apply that is still rendering. A group already waiting for Live is ended through
// abandonGroup instead.
void GroupCommit::cancelGroupCommit (const juce::String& reason)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();

    if (manager == nullptr || manager->isThisTheMessageThread())
    {
        stopGroupRender (reason);
        return;
    }

    stopRequested = true;
    // The request thread comes here when its own step ran out of time: waiting again would
    // only time out again, so the stop is raised at once and the clean-up posted; the
    // alive token drops it once the engine has gone.
    juce::MessageManager::callAsync (
        [this, reason, stillAlive = alive]
        {
            if (stillAlive->load())
                stopGroupRender (reason);
        });
}

// Moves the group from rendering to waiting for Live and gives the caller its own copy of the
// entries. On false, handOver is empty and message holds the reason.
bool GroupCommit::prepareApply (GroupHandOver& handOver, juce::String& message)
{
    handOver = {};
    {
        const juce::ScopedLock sl (lock);

        if (! group.renderPending || group.nextItem < group.items.size())
        {
            message = "Apply was not ready.";
            return false;
        }

        // Reached when the plan skipped the clips as unchanged or the signal check withdrew the
        // last of them.
        if (group.items.empty())
        {
            cleanUpPendingRender ("no changes");
            message = "No clip changed, so there is nothing to apply.";
            return false;
        }

        // The clips are all checked before the group changes, so a missing one leaves no
        // half-built entries, and the lookup below can be dereferenced.
        for (const auto& item : group.items)
            if (! session.isOpen() || session.findClip (item.trackPosition, item.clipId) == nullptr)
            {
                cleanUpPendingRender ("KIVO closed while Apply was rendering");
                message = closedWhileRenderingText;
                return false;
            }

        // running is set and renderPending cleared under the same hold of the lock, so no other
        // start can slip in between the two stages.
        group.running = true;
        group.resultReady = false;
        group.isRevert = false;
        group.operationId = group.pendingOperationId;
        group.kept = {};
        group.entries.clear();

        for (std::size_t i = 0; i < group.items.size(); ++i)
        {
            const auto& item = group.items[i];
            const auto& clip = *session.findClip (item.trackPosition, item.clipId);
            auto entry = entryFor (clip, item.request, static_cast<int> (i) + 1);
            // After a commit Live plays the committed file; otherwise it plays the file noted in
            // the clip.
            entry.livePlaysFile =
                clip.controller->lastWasCommit() && clip.controller->committedFile() != juce::File()
                    ? clip.controller->committedFile().getFullPathName()
                    : clip.clip.liveFile;
            entry.windowWarp = clip.windowWarpText;
            entry.notesMoved = clip.notesMoved;
            entry.timingKept = clip.timingKept;
            group.entries.push_back (entry);
        }

        handOver.operationId = group.operationId;
        handOver.entries = group.entries;
        group.renderPending = false;
        group.pendingOperationId.clear();
        // The items go without being abandoned: their outputs now belong to the entries.
        group.items.clear();
        group.nextItem = 0;
        routeB.dropRouteBThreads();
    }

    for (int lane = 0; lane < lanes.laneCount(); ++lane)
        if (auto* renderer = lanes.renderer (lane))
            renderer->setSessionState (EditSessionState::committing);

    return true;
}

//==============================================================================
// Revert

bool GroupCommit::startGroupRevert (const juce::String& operationId,
                                    std::vector<GroupEntry>& copy,
                                    juce::String& text,
                                    int trackIndex,
                                    double startBeats)
{
    // A negative trackIndex takes every clip that can be reverted, otherwise just the clip at that
    // track and start. On success the group is running at once and copy holds the entries for the
    // caller.
    copy.clear();

    std::optional<juce::ScopedLock> held;

    if (! lockForGroupStart (held, text))
        return false;

    std::vector<SessionClip*> candidates;

    for (auto& track : session)
        for (auto& clip : track->clips)
        {
            // An uncertain clip is left out, as it is not known whether Live plays the old or the
            // new file.
            if (clip.controller == nullptr || ! clip.controller->lastWasCommit()
                || clip.controller->phase() == EditCommitController::Phase::uncertain)
                continue;

            // Starts within 0.01 beat count as the same: asking for 16.0 finds a clip at 16.005
            // but not one at 16.02.
            if (trackIndex >= 0
                && (clip.clip.trackIndex != trackIndex
                    || std::abs (clip.clip.startBeats - startBeats) > 0.01))
                continue;

            candidates.push_back (&clip);
        }

    // Back in the opposite order of the Apply: the last track's last clip first.
    std::reverse (candidates.begin(), candidates.end());

    if (candidates.empty())
    {
        text = trackIndex < 0 ? formatMessage ("nothing-to-revert")
                              : juce::String ("This clip has no applied edit to revert.");
        return false;
    }

    prepareGroupControllers();
    std::vector<GroupEntry> entries;

    for (std::size_t i = 0; i < candidates.size(); ++i)
    {
        auto& clip = *candidates[i];
        EditCommitController::RenderRequest request;
        const auto index = static_cast<int> (i) + 1;

        // All or nothing: if the third clip refuses, the first two are abandoned under their own
        // ids and the group keeps its former state.
        if (! clip.controller->beginRevert (groupRequestId (operationId, index), request))
        {
            logs.appendApplyLog ("status: " + clipLabel (clip.clip) + ": " + clip.controller->status());
            text = clip.controller->actionMessage (clipLabel (clip.clip));

            for (std::size_t j = 0; j < i; ++j)
                candidates[j]->controller->abandon (groupRequestId (operationId, static_cast<int> (j) + 1),
                                                    anotherClipReason);

            return false;
        }

        auto entry = entryFor (clip, request, index);
        // The committed file is what Live plays until the Revert is done.
        entry.livePlaysFile = clip.controller->committedFile().getFullPathName();
        entries.push_back (entry);
    }

    group.running = true;
    group.resultReady = false;
    group.isRevert = true;
    group.operationId = operationId;
    group.entries = entries;
    group.kept = {};
    copy = entries;
    return true;
}

//==============================================================================
// Live's answers

bool GroupCommit::handleGroupResult (const juce::String& operationId,
                                     int index,
                                     const EditCommitController::LiveAnswer& answer,
                                     std::vector<GroupEntry>& settled,
                                     bool& finished,
                                     juce::String& text)
{
    // Returns true when the answer was accepted and is no failure; finished tells separately
    // whether it ended the group. A failing answer gives false with finished set.
    settled.clear();
    finished = false;
    text.clear();
    const auto began = hiResMs();
    bool handled = false;
    {
        const juce::ScopedLock sl (lock);
        const auto lockWait = hiResMs() - began;
        lockWaitMs = lockWait;
        handled = settleAnswer (operationId, index, answer, settled, finished, text);
        // Splits the time spent: with 12 ms in all and 5 ms waiting for the lock, ownMs is 7.
        ownMs = hiResMs() - began - lockWait;
    }

    // Run after the lock scope above, so neither the lanes nor the status sink is called inside
    // it.
    if (finished)
    {
        engagement.applyToLanes();
        status (text);
    }

    return handled;
}

bool GroupCommit::settleAnswer (const juce::String& operationId,
                                int index,
                                const EditCommitController::LiveAnswer& answer,
                                std::vector<GroupEntry>& settled,
                                bool& finished,
                                juce::String& text)
{
    // A group that ran past its deadline is no longer running but has resultReady set, and its
    // late answers are still taken.
    if (! group.running && ! group.resultReady)
    {
        text = notWaitingText;
        return false;
    }

    const bool late = ! group.running;
    // The deadline turned waiting entries into uncertain ones, so that is the state a late answer
    // has to find.
    const auto expected = late ? GroupEntry::uncertain : GroupEntry::waiting;
    auto* entry = answeredEntry (operationId, index, expected, text);

    if (entry == nullptr)
        return false;

    auto* clip = session.findClipById (entry->clipId);

    if (clip == nullptr || clip->controller == nullptr)
    {
        text = "That clip is no longer in the session.";
        return false;
    }

    const bool verified = clip->controller->liveAnswered (groupRequestId (operationId, index), answer);

    // Kept whether or not the answer was verified. It steers later Applies of this clip away from
    // the whole-file route.
    if (answer.warpMarkersRefused)
        clip->warpMarkersRefused = true;

    restartOtherAnswerWaits (index);

    bool failed = false;

    if (verified)
        markAnswerVerified (*entry, *clip);
    else
        failed = markAnswerFailed (*entry, *clip, answer, late, text);

    // Copied after the state was set, so the caller sees the settled entry.
    settled.push_back (*entry);

    // Uses the expected state, so it also serves late answers: with entries 2 and 3 uncertain, a
    // verified answer for 2 leaves the group open until 3 is answered.
    const bool stillWaiting = std::any_of (group.entries.begin(),
                                           group.entries.end(),
                                           [expected] (const GroupEntry& e) { return e.state == expected; });

    if (failed && ! late)
        abandonLaterEntries (operationId, index, settled);

    if (failed || ! stillWaiting)
    {
        endGroupOnAnswer (failed, text);
        finished = true;
    }

    return ! failed;
}

// The pointer goes into group.entries, so it is good only under the lock and while that list is
// not rebuilt.
GroupEntry* GroupCommit::answeredEntry (const juce::String& operationId,
                                        int index,
                                        GroupEntry::State expected,
                                        juce::String& text)
{
    if (operationId != group.operationId)
    {
        text = notWaitingText;
        return nullptr;
    }

    const auto found = std::find_if (group.entries.begin(),
                                     group.entries.end(),
                                     [index] (const GroupEntry& e) { return e.index == index; });

    if (found == group.entries.end())
    {
        text = "that clip's result was not expected";
        return nullptr;
    }

    // A second answer for an entry that is already settled ends here and changes nothing.
    if (found->state != expected)
    {
        text = formatMessage ("action-late-answer", { { "clip", entryLabel (*found) } });
        return nullptr;
    }

    return &*found;
}

// checkGroupDeadline reads these controller clocks, so a long group does not time out as long as
// answers keep arriving within the limit.
void GroupCommit::restartOtherAnswerWaits (int index)
{
    // Each answer gives the clips still waiting a fresh time limit.
    for (auto& other : group.entries)
        if (other.index != index && other.state == GroupEntry::waiting)
            if (auto* otherClip = session.findClipById (other.clipId);
                otherClip != nullptr && otherClip->controller != nullptr
                && otherClip->controller->phase() == EditCommitController::Phase::awaitingLive)
                otherClip->controller->restartAnswerWait();
}

// After a Revert applied is false, so the next Apply judges the clip by its notes again. The count
// stored is the one from the render, not the present one, because Live got the audio of that
// moment.
void GroupCommit::markAnswerVerified (GroupEntry& entry, SessionClip& clip)
{
    entry.state = GroupEntry::verified;
    clip.applied = ! group.isRevert;
    clip.unchanged = false;
    clip.changedInLiveSinceApply = false;
    clip.changeCountAtApply = clip.changeCountAtRender;
    session.noteChangesToReport();
}

bool GroupCommit::markAnswerFailed (GroupEntry& entry,
                                    SessionClip& clip,
                                    const EditCommitController::LiveAnswer& answer,
                                    bool late,
                                    juce::String& text)
{
    const auto label = clipLabel (clip.clip);
    logs.appendApplyLog ("status: " + label + ": " + clip.controller->status());
    // The failing entry still has its old state, so k counts the clips verified before it, out of
    // n.
    int k = 0;

    for (const auto& each : group.entries)
        k += each.state == GroupEntry::verified ? 1 : 0;

    const auto n = static_cast<int> (group.entries.size());
    text = groupFailureText (clip.controller->lastActionMessage(),
                             clip.controller->actionMessage (label),
                             group.isRevert,
                             label,
                             k,
                             n);
    // Not applied needs an answer in time that says the clip is unchanged and its old clip was not
    // deleted. Anything less definite is uncertain.
    entry.state = late                                            ? GroupEntry::uncertain
                  : (answer.unchanged && ! answer.oldClipDeleted) ? GroupEntry::notApplied
                                                                  : GroupEntry::uncertain;

    // A Revert Live skipped for a reason of its own left the clip as it was: not a failure.
    if (group.isRevert && ! late && answer.skipped && entry.state == GroupEntry::notApplied)
    {
        entry.skipReason = answer.skipReason.isNotEmpty() ? answer.skipReason : juce::String ("length");
        entry.partsBack = answer.partsBack;
        entry.parts = answer.parts;
        text.clear();
        // False lets the group go on to its other clips; the entry keeps the reason for the
        // summary.
        return false;
    }

    return true;
}

// Used when an answer fails in time. The entries changed are added to settled, so the caller
// learns about them together with the failed one.
void GroupCommit::abandonLaterEntries (const juce::String& operationId,
                                       int index,
                                       std::vector<GroupEntry>& settled)
{
    for (auto& later : group.entries)
        if (later.index > index && later.state == GroupEntry::waiting)
        {
            if (auto* laterClip = session.findClipById (later.clipId);
                laterClip != nullptr && laterClip->controller != nullptr)
                laterClip->controller->abandon (groupRequestId (operationId, later.index), earlierClipReason);

            later.state = GroupEntry::notApplied;
            settled.push_back (later);
        }
}

void GroupCommit::endGroupOnAnswer (bool failed, juce::String& text)
{
    group.running = false;
    group.resultReady = false;
    // Computed after running is cleared, as the summary depends on that flag.
    group.kept = computeGroupSummary();
    const auto endKind = group.kept.kind;

    // A failure keeps its own text, which names the clip; otherwise the summary's text is used.
    if (text.isEmpty() || ! failed)
        text = group.kept.text;

    // A mixed outcome matches neither case and leaves the engagement and the change record as they
    // are.
    if (endKind == groupAllApplied)
    {
        engagement.markEngaged (false);
        changes.noteApplyVerified();
    }
    else if (endKind == groupAllReverted)
    {
        engagement.markEngaged (true);
    }
}

// Expects the lock to be held. Verified and uncertain entries keep their state, and the returned
// copies are those that were still waiting.
std::vector<GroupEntry> GroupCommit::abandonWaitingEntries (const juce::String& reason)
{
    std::vector<GroupEntry> abandoned;

    for (auto& entry : group.entries)
    {
        if (entry.state != GroupEntry::waiting)
            continue;

        if (auto* clip = session.findClipById (entry.clipId); clip != nullptr && clip->controller != nullptr)
            clip->controller->abandon (groupRequestId (group.operationId, entry.index), reason);

        entry.state = GroupEntry::notApplied;
        abandoned.push_back (entry);
    }

    return abandoned;
}

bool GroupCommit::abandonGroup (const juce::String& operationId,
                                const juce::String& reason,
                                std::vector<GroupEntry>& abandoned)
{
    abandoned.clear();
    const juce::ScopedLock sl (lock);

    // The id test keeps a late call for an older operation from ending a newer group.
    if ((! group.running && ! group.resultReady) || operationId != group.operationId)
        return false;

    // After a deadline no entry is waiting any more, so the list comes back empty, yet the group
    // is still closed to late answers.
    abandoned = abandonWaitingEntries (reason);
    group.running = false;
    group.resultReady = false;
    group.kept = computeGroupSummary();
    return true;
}

bool GroupCommit::abandonGroupFor (const juce::String& operationId, const juce::String& reason)
{
    std::vector<GroupEntry> ignored;
    return abandonGroup (operationId, reason, ignored);
}

GroupSummary GroupCommit::summariseGroup() const
{
    const juce::ScopedLock sl (lock);
    return computeGroupSummary();
}

GroupSummary GroupCommit::lastGroupSummary() const
{
    const juce::ScopedLock sl (lock);
    // Once the group has ended, the kept summary is returned rather than a new one, because the
    // deadline text is stored only there.
    return group.running ? computeGroupSummary() : group.kept;
}

bool GroupCommit::isGroupRunning() const
{
    const juce::ScopedLock sl (lock);
    return group.running;
}

GroupProgress GroupCommit::groupState() const
{
    const juce::ScopedLock sl (lock);
    GroupProgress progress;

    // Rows appear in the order the names are first met, and tracks with the same name share one.
    // The reference returned is good until the next call, which may grow the list.
    const auto rowFor = [&progress] (const juce::String& name) -> TrackProgress&
    {
        for (auto& row : progress.tracks)
            if (row.trackName == name)
                return row;

        progress.tracks.push_back ({ name, 0, 0, 0 });
        return progress.tracks.back();
    };

    // While rendering, the counts come from the items and nothing is answered yet: two of five
    // items done gives 5 clips, 2 rendered and 0 answered.
    if (group.renderPending)
    {
        for (const auto& item : group.items)
        {
            const auto name =
                item.trackPosition >= 0 && item.trackPosition < static_cast<int> (session.size())
                    ? session.trackAt (item.trackPosition)->trackName
                    : juce::String();
            auto& row = rowFor (name);
            ++row.clips;
            row.rendered += item.rendered ? 1 : 0;
            ++progress.clips;
            progress.rendered += item.rendered ? 1 : 0;
        }
    }
    else if (group.running && ! group.isRevert)
    {
        for (const auto& entry : group.entries)
        {
            auto& row = rowFor (entry.trackName);
            const int answered = entry.state != GroupEntry::waiting ? 1 : 0;
            ++row.clips;
            // Entries exist only after rendering, so each counts as rendered: four entries with
            // one settled give 4, 4 and 1. A running Revert reports no progress rows.
            ++row.rendered;
            row.answered += answered;
            ++progress.clips;
            ++progress.rendered;
            progress.answered += answered;
        }
    }

    return progress;
}

void GroupCommit::setGroupResultCallback (std::function<void (const std::vector<GroupEntry>&, bool)> callback)
{
    const juce::ScopedLock sl (lock);
    // Swapped under the lock because checkGroupDeadline copies the callback under it before
    // calling.
    resultCallback = std::move (callback);
}

// Meant to be called repeatedly with the current time. It returns true on the one call that ends
// the group, as running is false afterwards.
bool GroupCommit::checkGroupDeadline (std::int64_t nowMs)
{
    std::vector<GroupEntry> timedOut;
    juce::String text;
    bool isRevert = false;
    std::function<void (const std::vector<GroupEntry>&, bool)> callback;
    {
        const juce::ScopedLock sl (lock);

        if (! group.running || group.entries.empty())
            return false;

        auto limit = EditCommitController::answerLimitMs;
        const bool noAnswerYet =
            std::all_of (group.entries.begin(),
                         group.entries.end(),
                         [] (const GroupEntry& e) { return e.state == GroupEntry::waiting; });

        // The extra time holds until the first answer. After that the plain limit applies, counted
        // from the restart that each answer gives the waiting clips.
        if (noAnswerYet)
            for (const auto& entry : group.entries)
                if (entry.sampleRate > 0.0)
                {
                    const auto seconds = static_cast<double> (entry.length) / entry.sampleRate;

                    // The additions sum over the entries. A 60 s clip adds 20000 ms, and 6000 ms
                    // more if windowed; a windowed clip of 20 s adds just 2000 ms.
                    if (seconds >= 30.0)
                        limit += 20000;

                    if (entry.windowed)
                        limit += static_cast<std::int64_t> (seconds * 100.0);
                }

        bool fired = false;

        for (auto& entry : group.entries)
            if (entry.state == GroupEntry::waiting)
                if (auto* clip = session.findClipById (entry.clipId);
                    clip != nullptr && clip->controller != nullptr
                    && clip->controller->liveAnswerTimedOut (nowMs, limit))
                {
                    entry.state = GroupEntry::uncertain;
                    timedOut.push_back (entry);
                    fired = true;
                }

        if (! fired)
            return false;

        // One lapsed wait ends the group, so the entries still waiting become uncertain as well,
        // the state in which settleAnswer accepts a late answer.
        for (auto& entry : group.entries)
            if (entry.state == GroupEntry::waiting)
            {
                entry.state = GroupEntry::uncertain;
                timedOut.push_back (entry);
            }

        group.running = false;
        // With running off and resultReady on, a new start is no longer blocked by this group,
        // while its late answers can still settle.
        group.resultReady = true;
        group.kept = computeGroupSummary();

        if (! group.isRevert)
        {
            int k = 0;

            for (const auto& entry : group.entries)
                k += entry.state == GroupEntry::verified ? 1 : 0;

            // Only the text is replaced; the kind worked out by the summary stays. Three verified
            // entries out of five give k 3 and n 5.
            group.kept.text =
                formatMessage ("apply-deadline",
                               { { "k", juce::String (k) },
                                 { "n", juce::String (static_cast<int> (group.entries.size())) } });
        }

        text = group.kept.text;
        isRevert = group.isRevert;
        // Text, direction and callback are copied out so that the calls below can run after the
        // lock scope, and the callback may safely be replaced meanwhile.
        callback = resultCallback;
    }

    status (text);

    if (callback != nullptr)
        callback (timedOut, isRevert);

    return true;
}
} // namespace orvantide::edit
