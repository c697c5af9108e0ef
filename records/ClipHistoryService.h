#pragma once

#include "records/ClipHistoryLocator.h"

#include <vector>

namespace orvantide::records
{
/** What the KIVO workflow hands to ClipHistoryService::beginSteps for one Apply. */
struct ClipHistoryRequest
{
    /** One clip of the Apply. */
    struct Clip
    {
        juce::String key; // the caller's key of the clip
        juce::String clipName;
        juce::String path;       // the file the clip plays now
        juce::String sourcePath; // the caller's second file for the clip; empty or path when none
        cliphistory::Placement placement;
        juce::String resultPath; // the result file the caller keeps for the clip; may be empty
    };

    juce::String id; // the Apply's operation id
    juce::String tool = "align";
    juce::String operation = "align"; // "edit" for a KIVO edit
    juce::String tightness = "tight";
    juce::String guidePath;
    cliphistory::Placement guidePlacement;
    juce::String guideClipName;
    std::vector<Clip> clips;
};

/** The path and the file's facts now (all numbers 0 when it does not exist); empty for an empty
    path. */
cliphistory::FileRecord fileRecordOf (const juce::String& path);

/** Ties an Apply, Live's answers and a Revert to the clip histories: begins one pending step per
    clip before Live is changed, and remembers each so that Live's later answer for a clip reaches
    its step by the clip's key alone. Entries are never removed. No lock: [message thread]. */
class ClipHistoryService
{
public:
    struct Entry
    {
        juce::String clipKey;
        juce::String historyId;
        juce::String stepId;
        bool settled = false;
        bool uncertain = false;
        cliphistory::FileRecord result; // the step's output when it is marked not applied
        bool applied = false;
    };

    explicit ClipHistoryService (ClipHistoryStore& store);

    /** Locates every clip and begins its step, in order. Refuses the whole request at the first
        clip that stands at an unfinished change or whose step cannot be saved; the steps already
        begun for it are then marked not applied. */
    bool beginSteps (const ClipHistoryRequest& request, juce::String& errorOut);

    /** Marks the step of every entry not yet settled as not applied. */
    void settleOpenEntries();

    enum class Outcome
    {
        applied = 0,
        notApplied = 1,
        uncertain = 2
    };

    /** Settles the first waiting (or uncertain) entry of the clip with Live's answer. An
        uncertain entry only moves on to applied; other answers leave it alone. */
    bool finishWaitingStep (const juce::String& clipKey,
                            Outcome outcome,
                            const juce::String& currentPath,
                            juce::String& errorOut);

    /** Reverts every applied step of the clip, newest first. */
    bool
    revertAppliedStep (const juce::String& clipKey, const juce::String& currentPath, juce::String& errorOut);

    const std::vector<Entry>& entries() const { return entryList; }

private:
    ClipHistoryStore& store;
    std::vector<Entry> entryList;
};
} // namespace orvantide::records
