/*
 * Keeps clip histories as one JSON file each, with a list of the readable ones in memory. Every
 * change to a step takes the same path: load the file from disk, check and alter that copy, write
 * it whole to a temporary file, put it in place, and only then update the list. A refused or
 * failed change therefore leaves the list as it was. The rules on step states live here: a history
 * gets no new step while one is open, a new step starts from an applied parent or from the
 * beginning, and applying one branch undoes its rivals.
 */
#include "records/ClipHistoryStore.h"

#include "platform/NewFile.h"

#include <algorithm>
#include <set>

namespace orvantide::records
{
namespace
{
    using cliphistory::StepState;

    // Also the answer for an id that is not valid, so a caller can't tell the two cases apart.
    const char* const notOnThisComputer = "That clip history is not on this computer.";
    const char* const couldNotRead = "The clip history could not be read. Nothing was changed.";
    const char* const notWaiting = "That step is not waiting for Live.";

    bool fail (juce::String& errorOut, const juce::String& text)
    {
        errorOut = text;
        return false;
    }

    // On false the history may be partly filled, so callers read into a local object and take it
    // over only on success.
    bool readHistoryFile (const juce::File& file, cliphistory::History& history)
    {
        juce::var document;

        if (! juce::JSON::parse (file.loadFileAsString(), document).wasOk())
            return false;

        return readClipHistory (document, history);
    }

    /** A sibling that does not exist yet: the target's name, ".tmp-" and a random 64-bit number
        in lower-case hexadecimal. */
    /** A new empty file of a random name beside the target, made exclusively; a nonexistent
        file when the folder takes none. */
    juce::File freshTemporarySibling (const juce::File& target)
    {
        for (int attempt = 0; attempt < 64; ++attempt)
        {
            const auto number = (juce::int64) juce::Random::getSystemRandom().nextInt64();
            // The file lies in the target's own folder, so putting it in place is a rename within
            // one folder rather than a copy across volumes.
            const auto candidate =
                target.getSiblingFile (target.getFileName() + ".tmp-" + juce::String::toHexString (number));
            const auto outcome =
                orvantide::platform::claimNewFile (candidate.getFullPathName().toStdString());

            if (outcome == orvantide::platform::NewFileOutcome::created)
                return candidate;
            // A plain failure ends the attempts at once; an outcome that is neither created nor
            // failed leads to another random name.
            if (outcome == orvantide::platform::NewFileOutcome::failed)
                break;
        }

        return {};
    }

    /** The smallest "s<k>" with k >= n that no step of the history carries: a history read from
        a file whose ids do not follow the count must not get a repeated id. */
    juce::String nextFreeStepId (const cliphistory::History& history, int32_t n)
    {
        // With steps s1 and s3 in the file, the new count is 3, but s3 is taken, so the id becomes
        // s4 while the step's n stays 3. The 64-bit counter can run past n without overflowing.
        for (auto k = (juce::int64) n;; ++k)
        {
            const auto id = "s" + juce::String (k);

            if (history.findStep (id) == nullptr)
                return id;
        }
    }

    /** Every other applied branch from this step's parent, and every applied step made from
        one of them, becomes undone. */
    void undoOtherBranches (cliphistory::History& history, const cliphistory::Step& kept)
    {
        // Say s2 was made from s1 and s3 from s2, all applied, and now s4 from s1 is applied. The
        // first loop collects s2, which shares the parent s1; the second marks s2 undone, then s3
        // because its parent is in the set. First steps share the empty parent, so they are rivals
        // in the same way.
        std::set<juce::String> undone;

        for (const auto& step : history.steps)
            if (step.stepId != kept.stepId && step.state == StepState::applied && step.parent == kept.parent)
                undone.insert (step.stepId);

        // Repeats until a pass changes nothing, so a child listed before its parent is still
        // reached. It ends because each further pass needs at least one applied step to have
        // become undone. The descent runs through applied steps only.
        for (bool changed = true; changed;)
        {
            changed = false;

            for (auto& step : history.steps)
            {
                if (step.stepId == kept.stepId || step.state != StepState::applied)
                    continue;

                if (undone.count (step.stepId) > 0 || undone.count (step.parent) > 0)
                {
                    step.state = StepState::undone;
                    undone.insert (step.stepId);
                    changed = true;
                }
            }
        }
    }
} // namespace

// Writes all bytes to a temporary file first, so the target keeps its old content until a complete
// replacement is ready.
bool writeHistoryFileAtomically (const juce::File& target,
                                 const void* bytes,
                                 size_t byteCount,
                                 juce::String& errorOut)
{
    if (! target.getParentDirectory().createDirectory().wasOk())
        return fail (errorOut, "The history folder is not writable.");

    const auto temporary = freshTemporarySibling (target);

    if (temporary == juce::File())
        return fail (errorOut, "Could not write the history.");

    auto written = false;

    {
        // JUCE opens an existing file at its end; the claimed file is empty, so writing starts at
        // byte 0. The stream's scope ends before the file is deleted or renamed, because Windows
        // may refuse either while it is open.
        juce::FileOutputStream stream (temporary, 16384);

        if (! stream.failedToOpen())
        {
            written = stream.write (bytes, byteCount);
            stream.flush(); // also waits for the bytes to reach the disk
            // Both the write and the state after flushing must be good, as an error can first show
            // when buffered bytes go out.
            written = written && stream.getStatus().wasOk();
        }
    }

    if (! written)
    {
        temporary.deleteFile();
        return fail (errorOut, "Could not write the history.");
    }

    // Replaces an existing target in one step (a rename here, ReplaceFileW on Windows), or
    // renames the temporary file when there is no target yet. A folder in the target's place is
    // never replaced.
    if (target.isDirectory() || ! temporary.replaceFileIn (target))
        return fail (errorOut, "Could not put the history in place.");

    return true;
}

ClipHistoryStore::ClipHistoryStore (const juce::File& folder)
    : historyFolder (folder)
{
}

// The id becomes the file name unchanged, which is why load checks it against the allowed
// characters first.
juce::File ClipHistoryStore::fileFor (const juce::String& historyId) const
{
    return historyFolder.getChildFile (historyId + ".json");
}

void ClipHistoryStore::reload()
{
    // Cleared before the folder is looked at, so a missing folder gives an empty list rather than
    // the previous one.
    loaded.clear();

    if (! historyFolder.isDirectory())
        return;

    auto files = historyFolder.findChildFiles (juce::File::findFiles, false, "*");
    // Leftover temporary files drop out here: "h-1.json.tmp-3f" has the extension ".tmp-3f".
    files.removeIf ([] (const juce::File& file)
                    { return ! file.getFileExtension().equalsIgnoreCase (".json"); });
    // The order in which a folder lists its files is not fixed; sorting makes the list come out
    // the same each time.
    std::sort (files.begin(),
               files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    for (const auto& file : files)
    {
        cliphistory::History history;

        // The name must equal the id inside, since load and save find the file by id. A duplicate
        // named "h-1 copy.json" is left out, and so is an unreadable file, without an error.
        if (readHistoryFile (file, history) && file.getFileNameWithoutExtension() == history.historyId)
            loaded.push_back (std::move (history));
    }
}

// Reads from disk, not from the list, and fills the caller's history only on success.
bool ClipHistoryStore::load (const juce::String& historyId,
                             cliphistory::History& history,
                             juce::String& errorOut) const
{
    if (! isValidClipHistoryId (historyId))
        return fail (errorOut, notOnThisComputer);

    const auto file = fileFor (historyId);

    if (! file.existsAsFile())
        return fail (errorOut, notOnThisComputer);

    cliphistory::History read;

    // The id is compared again because a file system that ignores case can open "h-a.json" for the
    // id "H-a".
    if (! readHistoryFile (file, read) || read.historyId != historyId)
        return fail (errorOut, couldNotRead);

    history = std::move (read);
    return true;
}

bool ClipHistoryStore::save (const cliphistory::History& history, juce::String& errorOut)
{
    const auto text = juce::JSON::toString (writeClipHistory (history), false, 15) + "\n";
    // This points into text, which has to stay alive until the write is done. The size includes
    // the closing zero byte, hence the minus one: for "{}" and a newline it is 4, and 3 bytes are
    // written.
    const auto utf8 = text.toUTF8();

    if (! writeHistoryFileAtomically (
            fileFor (history.historyId), utf8.getAddress(), utf8.sizeInBytes() - 1, errorOut))
        return false;

    const auto listed = std::find_if (loaded.begin(),
                                      loaded.end(),
                                      [&history] (const cliphistory::History& h)
                                      { return h.historyId == history.historyId; });

    // Reached only after the file is in place, so the list never runs ahead of the disk. Adding an
    // element can move the list in memory, so pointers into it must not be kept across a save.
    if (listed != loaded.end())
        *listed = history;
    else
        loaded.push_back (history);

    return true;
}

bool ClipHistoryStore::addStep (juce::String& historyId,
                                const cliphistory::NewStep& newStep,
                                juce::String& stepIdOut,
                                juce::String& errorOut)
{
    cliphistory::History history;

    // An empty id asks for a new history. The made-up id is "h-" plus 36 characters, 38 in all, of
    // lower-case letters, digits and dashes, which fits the id rules.
    if (historyId.isEmpty())
        history.historyId = "h-" + juce::Uuid().toDashedString().toLowerCase();
    else if (! load (historyId, history, errorOut))
        return false;

    // Without complete facts the file could not be recognised later, so the step is refused before
    // anything is written.
    if (newStep.input.isEmpty() || ! AudioFileFacts::isComplete (newStep.input.facts))
        return fail (errorOut, "The clip's file could not be read. Nothing was changed.");

    // This check keeps a history to one open step at a time, so an answer from Live can't be
    // confused between two changes.
    if (history.hasOpenStep())
        return fail (errorOut, "An earlier change to this clip didn't finish. Nothing was changed.");

    // An empty parent means the change starts from the original clip. Otherwise the parent must be
    // applied; a reverted, undone or open step can't be built upon.
    if (newStep.parent.isNotEmpty())
    {
        const auto* parent = history.findStep (newStep.parent);

        if (parent == nullptr || parent->state != StepState::applied)
            return fail (errorOut, "The step this change starts from is not applied. Nothing was changed.");
    }

    cliphistory::Step step;
    step.n = (int32_t) history.steps.size() + 1;
    step.stepId = nextFreeStepId (history, step.n);
    step.tool = newStep.tool;
    step.operation = newStep.operation;
    step.operationId = newStep.operationId;
    step.groupId = newStep.groupId;
    step.parent = newStep.parent;
    step.input = newStep.input;
    step.restore = newStep.restore;
    step.placement = newStep.placement;
    step.clipName = newStep.clipName;
    step.laterStepRule = newStep.laterStepRule;
    step.rerun = newStep.rerun;
    step.time = juce::Time::currentTimeMillis();
    step.state = StepState::pending;

    // The first step gives the history its name and place; later ones update them only once they
    // are applied.
    if (history.steps.empty())
    {
        history.clipName = step.clipName;
        history.placement = step.placement;
    }

    // Copied before the move, which leaves the step's own string in no state to rely on.
    const auto stepId = step.stepId;
    history.steps.push_back (std::move (step));

    if (! save (history, errorOut))
        return false;

    // The outputs are set only after the save, so on failure the caller's history id stays as it
    // was, empty for a new history.
    historyId = history.historyId;
    stepIdOut = stepId;
    return true;
}

// Shared path of the mark functions. The change works on a local copy and returns an empty text to
// go ahead or the reason for refusing; a refusal drops the copy, including anything already
// altered in it. The step points into that copy's vector, so a change must not add or remove steps
// while it uses the step.
bool ClipHistoryStore::changeStep (const juce::String& historyId,
                                   const juce::String& stepId,
                                   const juce::String& missingStepText,
                                   const StepChange& change,
                                   juce::String& errorOut)
{
    cliphistory::History history;

    if (! load (historyId, history, errorOut))
        return false;

    auto* step = history.findStep (stepId);

    if (step == nullptr)
        return fail (errorOut, missingStepText);

    if (const auto refusal = change (history, *step); refusal.isNotEmpty())
        return fail (errorOut, refusal);

    return save (history, errorOut);
}

bool ClipHistoryStore::markApplied (const juce::String& historyId,
                                    const juce::String& stepId,
                                    const cliphistory::FileRecord& output,
                                    juce::String& errorOut)
{
    const auto apply = [&output] (cliphistory::History& history, cliphistory::Step& step) -> juce::String
    {
        // Uncertain steps are accepted as well as pending ones, so a late confirmation can still
        // settle them. An empty output is refused, because an applied step must name the file the
        // clip plays.
        if (! cliphistory::isOpen (step.state) || output.isEmpty())
            return notWaiting;

        step.state = StepState::applied;
        step.output = output;
        history.placement = step.placement;

        if (step.clipName.isNotEmpty())
            history.clipName = step.clipName;

        // Runs once the step is applied; its parent and id tell which steps are rivals and which
        // one to spare.
        undoOtherBranches (history, step);
        return {};
    };

    return changeStep (historyId, stepId, notWaiting, apply, errorOut);
}

bool ClipHistoryStore::markNotApplied (const juce::String& historyId,
                                       const juce::String& stepId,
                                       const cliphistory::FileRecord& output,
                                       juce::String& errorOut)
{
    const auto settle = [&output] (cliphistory::History&, cliphistory::Step& step) -> juce::String
    {
        // An uncertain step is refused here, since it may be in Live; only markOpenStepsNotApplied
        // closes it as not applied.
        if (step.state != StepState::pending)
            return notWaiting;

        step.state = StepState::notApplied;
        // The result is kept although the clip doesn't play it; the locator passes over steps in
        // this state.
        step.output = output;
        return {};
    };

    return changeStep (historyId, stepId, notWaiting, settle, errorOut);
}

bool ClipHistoryStore::markUncertain (const juce::String& historyId,
                                      const juce::String& stepId,
                                      juce::String& errorOut)
{
    const auto settle = [] (cliphistory::History&, cliphistory::Step& step) -> juce::String
    {
        if (step.state != StepState::pending)
            return notWaiting;

        // The step still counts as open, so the history takes no new step until this one is
        // settled.
        step.state = StepState::uncertain;
        return {};
    };

    return changeStep (historyId, stepId, notWaiting, settle, errorOut);
}

bool ClipHistoryStore::markReverted (const juce::String& historyId,
                                     const juce::String& stepId,
                                     const cliphistory::FileRecord& revertCopy,
                                     juce::String& errorOut)
{
    const juce::String notApplied = "That step is not applied.";

    const auto revert = [&] (cliphistory::History& history, cliphistory::Step& step) -> juce::String
    {
        if (step.state != StepState::applied)
            return notApplied;

        // Reverting a step with an applied child would leave that child standing on a parent that
        // is no longer applied. Children that are reverted, undone or not applied don't block it.
        for (const auto& other : history.steps)
            if (other.state == StepState::applied && other.parent == stepId)
                return "A later step was made from this one, so it can't be reverted on its own.";

        step.state = StepState::reverted;
        // The copy is recorded so that a clip playing it can later be placed at this step's
        // parent.
        step.revertCopy = revertCopy;
        return {};
    };

    return changeStep (historyId, stepId, notApplied, revert, errorOut);
}

// Closes open steps in bulk, chosen by the caller's test. The list only tells which histories to
// visit; the test runs again on each freshly loaded file, so it should give the same answer for
// the same step.
bool ClipHistoryStore::markOpenStepsNotApplied (const std::function<bool (const cliphistory::Step&)>& test,
                                                juce::String& errorOut)
{
    const auto acceptedOpenStep = [&test] (const cliphistory::Step& step)
    { return cliphistory::isOpen (step.state) && test (step); };

    // Ids are collected first because save writes into the loaded list, which must not change
    // while it is being walked.
    juce::StringArray ids;

    for (const auto& history : loaded)
        if (std::any_of (history.steps.begin(), history.steps.end(), acceptedOpenStep))
            ids.addIfNotAlreadyThere (history.historyId);

    bool allSucceeded = true;
    juce::String lastFailure;

    for (const auto& id : ids)
    {
        cliphistory::History history;
        juce::String failure;

        if (load (id, history, failure))
        {
            for (auto& step : history.steps)
                if (acceptedOpenStep (step))
                    step.state = StepState::notApplied;

            if (save (history, failure))
                continue;
        }

        // Reached when either loading or saving failed. The remaining histories are still handled,
        // and the last failure is the one reported.
        allSucceeded = false;
        lastFailure = failure;
    }

    // Brings the list back in line with the disk, also after a partial failure.
    reload();

    if (! allSucceeded)
        return fail (errorOut, lastFailure);

    return true;
}
} // namespace orvantide::records
