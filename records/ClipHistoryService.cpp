/*
 * Turns one Apply into pending steps in the store and later carries Live's answer, or a revert, to
 * the right step. beginSteps locates each clip, saves its step and remembers it as an entry;
 * finishWaitingStep and revertAppliedStep then find entries by clip key. The flags of an entry
 * decide which calls can still reach it, and they follow what the store accepted. Steps have to be
 * begun before Live is changed, since the input facts are captured from the files at that moment.
 */
#include "records/ClipHistoryService.h"

#include <algorithm>

namespace orvantide::records
{
namespace
{
    cliphistory::NewStep newStepFor (const ClipHistoryRequest& request,
                                     const ClipHistoryRequest::Clip& clip,
                                     const juce::String& parent)
    {
        cliphistory::NewStep step;
        step.tool = request.tool;
        step.operation = request.operation;
        // Joins both ids, so request "op7" with clip key "c2" gives "op7:c2". The group id is set
        // only from two clips upwards; a single clip leaves it empty.
        step.operationId = request.id + ":" + clip.key;
        step.groupId = request.clips.size() >= 2 ? request.id : juce::String();
        step.clipName = clip.clipName;
        step.parent = parent;
        step.input = fileRecordOf (clip.path);
        step.placement = clip.placement;

        // The second file is recorded only if it exists and differs from the playing file, letter
        // case ignored. Otherwise restore stays empty.
        if (clip.sourcePath.isNotEmpty() && juce::File (clip.sourcePath).existsAsFile()
            && ! clip.sourcePath.equalsIgnoreCase (clip.path))
            step.restore = fileRecordOf (clip.sourcePath);

        // Only an "align" operation gets a recipe for running again; others keep the rule "ask"
        // and an empty recipe.
        if (request.operation == "align")
        {
            step.laterStepRule = cliphistory::LaterStepRule::rerun;
            step.rerun.engine = request.tool;
            step.rerun.tightness = request.tightness;
            step.rerun.guide = fileRecordOf (request.guidePath);
            step.rerun.guidePlacement = request.guidePlacement;
            step.rerun.guideClipName = request.guideClipName;
        }

        return step;
    }
} // namespace

cliphistory::FileRecord fileRecordOf (const juce::String& path)
{
    if (path.isEmpty())
        return {};

    // The facts are those of the moment of the call, so it matters whether this runs before or
    // after the file changes.
    return { path, AudioFileFacts::capture (juce::File (path)) };
}

ClipHistoryService::ClipHistoryService (ClipHistoryStore& storeToUse)
    : store (storeToUse)
{
}

bool ClipHistoryService::beginSteps (const ClipHistoryRequest& request, juce::String& errorOut)
{
    // Reads the folder afresh, so that clips are located against the histories as they are on disk
    // now.
    store.reload();
    const ClipHistoryLocator locator (store);

    for (const auto& clip : request.clips)
    {
        const auto location = locator.locate ({ clip.path,
                                                clip.placement.trackName,
                                                clip.placement.trackIndex,
                                                clip.placement.startBeats,
                                                clip.placement.lengthBeats });

        // The locator also sees the pending steps saved for earlier clips of this request, so a
        // second clip that resolves to the same history is refused here.
        if (location.outcome == cliphistory::ClipLocation::Outcome::unfinished)
        {
            errorOut = clip.clipName + ": a change to this clip didn't finish. Check it in Live first.";
            settleOpenEntries();
            return false;
        }

        const auto found = location.outcome == cliphistory::ClipLocation::Outcome::found;
        // Left empty, this makes addStep create a history and write the new id back. A found
        // location with an empty step keeps the history and begins another branch from its start.
        auto historyId = found ? location.historyId : juce::String();
        const auto parent = found ? location.stepId : juce::String();

        juce::String stepId, storeError;

        if (! store.addStep (historyId, newStepFor (request, clip, parent), stepId, storeError))
        {
            errorOut = clip.clipName + ": its history couldn't be saved (" + storeError
                       + "). Nothing in Live changed.";
            settleOpenEntries();
            return false;
        }

        Entry entry;
        entry.clipKey = clip.key;
        entry.historyId = historyId;
        entry.stepId = stepId;

        if (clip.resultPath.isNotEmpty() && juce::File (clip.resultPath).existsAsFile())
            entry.result = fileRecordOf (clip.resultPath);

        // The entry is added only after its step was saved, so a clip whose step failed leaves
        // nothing to settle.
        entryList.push_back (std::move (entry));
    }

    return true;
}

void ClipHistoryService::settleOpenEntries()
{
    for (auto& entry : entryList)
    {
        if (entry.settled)
            continue;

        juce::String ignored;
        // If the store fails, the entry stays unsettled and a later call tries it again. Uncertain
        // entries count as settled and are passed over.
        entry.settled = store.markNotApplied (entry.historyId, entry.stepId, entry.result, ignored);
    }
}

bool ClipHistoryService::finishWaitingStep (const juce::String& clipKey,
                                            Outcome outcome,
                                            const juce::String& currentPath,
                                            juce::String& errorOut)
{
    // Entries stay in the list for good, so a key can occur many times; the oldest one still
    // waiting or uncertain is taken.
    const auto waiting =
        std::find_if (entryList.begin(),
                      entryList.end(),
                      [&clipKey] (const Entry& entry)
                      { return entry.clipKey == clipKey && (! entry.settled || entry.uncertain); });

    if (waiting == entryList.end())
    {
        errorOut = "That clip has no TELVA step waiting.";
        return false;
    }

    auto& entry = *waiting;

    // The store takes "not applied" and "uncertain" only for a pending step, so these answers are
    // accepted here without asking it.
    if (entry.uncertain && outcome != Outcome::applied)
        return true;

    bool ok = false;

    switch (outcome)
    {
        case Outcome::applied:
            ok = store.markApplied (entry.historyId, entry.stepId, fileRecordOf (currentPath), errorOut);
            break;
        case Outcome::notApplied:
            ok = store.markNotApplied (entry.historyId, entry.stepId, entry.result, errorOut);
            break;
        case Outcome::uncertain:
            ok = store.markUncertain (entry.historyId, entry.stepId, errorOut);
            break;
    }

    // When the store refuses the answer for a pending step, the flags all stay false and the clip
    // can be answered again.
    entry.settled = ok;
    entry.uncertain = ok && outcome == Outcome::uncertain;
    entry.applied = ok && outcome == Outcome::applied;
    return ok;
}

bool ClipHistoryService::revertAppliedStep (const juce::String& clipKey,
                                            const juce::String& currentPath,
                                            juce::String& errorOut)
{
    bool any = false, allSucceeded = true;

    // Newest first is required: markReverted refuses a step while an applied step made from it
    // exists, so with s2 made from s1, s2 has to go before s1.
    for (auto entry = entryList.rbegin(); entry != entryList.rend(); ++entry)
    {
        if (entry->clipKey != clipKey || ! entry->applied)
            continue;

        any = true;
        juce::String failure;

        if (store.markReverted (entry->historyId, entry->stepId, fileRecordOf (currentPath), failure))
        {
            entry->applied = false;
        }
        else
        {
            // The loop goes on to older steps after a failure, so errorOut ends up with the last
            // failure met.
            errorOut = failure;
            allSucceeded = false;
        }
    }

    if (! any)
    {
        errorOut = "That clip has no applied TELVA step.";
        return false;
    }

    return allSucceeded;
}
} // namespace orvantide::records
