#pragma once

#include "records/AudioFileFacts.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace orvantide::records
{
/** The in-memory form of one clip's history: a tree of steps, each one change the program made
    to the clip's audio, with the files before and after it and how it ended. Stored as one JSON
    document per clip in the data root's "history" folder (ClipHistoryStore). */
namespace cliphistory
{
    /** Where a clip sits in Live's Arrangement. */
    struct Placement
    {
        juce::String trackName;
        int32_t trackIndex = -1; // -1: no track
        double startBeats = 0.0;
        double lengthBeats = 0.0;
        int32_t timeSigNumerator = 0; // 0: none
        int32_t timeSigDenominator = 0;

        bool operator== (const Placement&) const = default;
    };

    /** One audio file as it was when recorded. An empty path means "no file"; the facts' own
        path is always the record's path. */
    struct FileRecord
    {
        juce::String path;
        AudioFileFacts facts;

        bool isEmpty() const { return path.isEmpty(); }
        bool operator== (const FileRecord&) const = default;
    };

    /** How a step ended. Held as a number: values outside 0-6 are written as "uncertain". */
    enum class StepState : int32_t
    {
        pending = 0,   // sent to Live, no answer yet
        applied = 1,   // Live confirmed; output is what the clip then played
        reverted = 2,  // taken back; revertCopy is what the clip then played
        uncertain = 3, // Live's answer was not verified
        replaced = 4,  // another step replaced this one (only read, never made here)
        undone = 5,    // another branch from the same parent was applied later
        notApplied = 6 // Live was not changed
    };

    /** Pending and uncertain steps: the change may or may not be in Live. */
    bool isOpen (StepState state);

    enum class LaterStepRule : int32_t
    {
        ask = 0,
        rerun = 1
    };

    /** What a step needs to be run again. */
    struct RerunRecipe
    {
        juce::String engine;
        juce::String tightness;
        FileRecord guide;
        Placement guidePlacement;
        juce::String guideClipName;

        bool operator== (const RerunRecipe&) const = default;
    };

    /** A reference to an editor's saved data beside the history (only read and written again). */
    struct EditorData
    {
        juce::String kind; // "araArchive" or "tuneEdits"
        juce::String editorId;
        juce::String editorVersion;
        juce::String voiceModelFingerprint;
        std::vector<std::pair<juce::String, juce::String>> araPersistentIds;
        juce::String file; // relative to the history folder
        int64_t size = 0;
        juce::String hash; // exactly 16 characters

        bool operator== (const EditorData&) const = default;
    };

    /** One change of a clip. */
    struct Step
    {
        juce::String stepId;
        int32_t n = 0;
        juce::String tool;
        juce::String operation;
        juce::String operationId;
        juce::String groupId;
        int64_t time = 0; // milliseconds since 1970-01-01 UTC
        StepState state = StepState::pending;
        juce::String parent;
        FileRecord input;
        FileRecord restore;
        FileRecord output;
        FileRecord revertCopy;
        Placement placement;
        juce::String clipName;
        FileRecord combinedRender;
        int64_t startSample = 0;
        int64_t lengthSamples = 0;
        LaterStepRule laterStepRule = LaterStepRule::ask;
        RerunRecipe rerun;
        EditorData editorData;
        juce::String replaces;
        juce::String replacedBy;

        bool operator== (const Step&) const = default;
    };

    /** One clip's history; the steps in the order they were begun. */
    struct History
    {
        int32_t version = 1;
        juce::String historyId;
        juce::String clipName;
        Placement placement;
        std::vector<Step> steps;

        const Step* findStep (const juce::String& stepId) const;
        Step* findStep (const juce::String& stepId);
        bool hasOpenStep() const;

        bool operator== (const History&) const = default;
    };
} // namespace cliphistory

/** Reads a parsed history document. True only when it follows every rule of the format; on false
    the output is not to be used. Pure. */
bool readClipHistory (const juce::var& document, cliphistory::History& history);

/** The history as its JSON document, keys in the order of the format. Checks nothing. Pure. */
juce::var writeClipHistory (const cliphistory::History& history);

/** The stored word of a state number; numbers outside 0-6 give "uncertain". */
juce::String clipHistoryStepStateName (int32_t state);

/** Ids of histories and steps: 1 to 80 characters, each an ASCII letter, digit, "-" or "_". */
bool isValidClipHistoryId (const juce::String& id);
} // namespace orvantide::records
