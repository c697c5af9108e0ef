#pragma once

#include "records/ClipHistory.h"

#include <functional>
#include <vector>

namespace orvantide::records
{
namespace cliphistory
{
    /** What a caller gives to begin a step; every other field takes the step's defaults. */
    struct NewStep
    {
        juce::String tool;
        juce::String operation;
        juce::String operationId;
        juce::String groupId;
        juce::String clipName;
        juce::String parent;
        FileRecord input;
        FileRecord restore;
        Placement placement;
        LaterStepRule laterStepRule = LaterStepRule::ask;
        RerunRecipe rerun;
    };
} // namespace cliphistory

/** Writes the bytes to a temporary sibling of the target (its name plus ".tmp-" and random
    hexadecimal digits), flushes them to disk and only then puts the file in place, replacing the
    old target in one step. Until that step the old target stays whole; a temporary file left by
    a failure is not removed (it never ends in ".json"). */
bool writeHistoryFileAtomically (const juce::File& target,
                                 const void* bytes,
                                 size_t byteCount,
                                 juce::String& errorOut);

/** The clip histories in the data root's "history" folder: one "<history id>.json" file each.

    Every change reads its history afresh from the file, changes it and saves it at once, so
    nothing lives only in memory; the list of loaded histories is rebuilt by reload and kept up
    to date by every successful save. Every operation that returns false leaves a sentence for
    the user in errorOut and otherwise leaves errorOut alone. Files that cannot be read are
    skipped and never changed. No lock: [message thread] only. */
class ClipHistoryStore
{
public:
    explicit ClipHistoryStore (const juce::File& historyFolder);

    const juce::File& folder() const { return historyFolder; }

    /** Rebuilds the list from the folder: every readable "*.json" file (any letter case) whose
        name is its history's id, sorted by path ignoring case. */
    void reload();

    bool load (const juce::String& historyId, cliphistory::History& history, juce::String& errorOut) const;
    bool save (const cliphistory::History& history, juce::String& errorOut);

    /** Begins a pending step in the history (a new history when the id is empty); gives back the
        history's id and the new step's id. Refused while the history has an open step, when the
        input's file facts are incomplete, or when the named parent is not applied. */
    bool addStep (juce::String& historyId,
                  const cliphistory::NewStep& newStep,
                  juce::String& stepIdOut,
                  juce::String& errorOut);

    /** A pending or uncertain step becomes applied with this output; other branches from the
        same parent that were applied become undone, with their applied descendants. */
    bool markApplied (const juce::String& historyId,
                      const juce::String& stepId,
                      const cliphistory::FileRecord& output,
                      juce::String& errorOut);

    /** A pending step becomes not applied; the output may be empty. */
    bool markNotApplied (const juce::String& historyId,
                         const juce::String& stepId,
                         const cliphistory::FileRecord& output,
                         juce::String& errorOut);

    /** A pending step becomes uncertain. */
    bool markUncertain (const juce::String& historyId, const juce::String& stepId, juce::String& errorOut);

    /** An applied step that no applied step starts from becomes reverted with this copy. */
    bool markReverted (const juce::String& historyId,
                       const juce::String& stepId,
                       const cliphistory::FileRecord& revertCopy,
                       juce::String& errorOut);

    /** Every open step that the test accepts becomes not applied, history by history (from the
        list of the last reload), then reloads. False with the last failure's text when a history
        could not be loaded or saved; the others are still changed. */
    bool markOpenStepsNotApplied (const std::function<bool (const cliphistory::Step&)>& test,
                                  juce::String& errorOut);

    const std::vector<cliphistory::History>& histories() const { return loaded; }

private:
    /** Why a change was not made to a step, or nothing when it was. */
    using StepChange = std::function<juce::String (cliphistory::History&, cliphistory::Step&)>;

    /** Loads the history, hands its step to the change and saves the history when the change was
        made. A step that is not there fails with `missingStepText`; a refused change saves nothing. */
    bool changeStep (const juce::String& historyId,
                     const juce::String& stepId,
                     const juce::String& missingStepText,
                     const StepChange& change,
                     juce::String& errorOut);

    juce::File fileFor (const juce::String& historyId) const;

    juce::File historyFolder;
    std::vector<cliphistory::History> loaded;
};
} // namespace orvantide::records
