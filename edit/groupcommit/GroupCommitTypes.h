#pragma once

#include "edit/commit/EditCommitController.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvantide::shared::orvedit
{
class TempoMap;
}

/** The records of a group Apply or Revert: several clips of one KIVO session handed to Live as
    one operation, each clip with a request id of its own (operation id + "#" + its place in the
    group from 1). Plain values; the edit engine keeps them under its lock. */
namespace orvantide::edit
{
/** One clip still to render for a group Apply. */
struct GroupRenderItem
{
    std::int32_t trackPosition = 0;
    juce::String clipId;
    bool rendered = false;
    bool renderStarted = false;
    EditCommitController::RenderRequest request;
    double renderStartMs = 0.0; ///< high-resolution clock, 0 = not yet
    double finishStartMs = 0.0;
    std::int32_t slices = 0;
    bool signalCheckWanted = false;
    bool signalCheckDone = false;
};

/** One clip of a group as Live handles it; also what the KIVO workflow receives. */
struct GroupEntry
{
    enum State : std::int32_t
    {
        waiting = 0,
        verified = 1,
        notApplied = 2,
        uncertain = 3
    };

    std::int32_t index = 0; ///< from 1, in group order
    juce::String clipId;
    juce::String clipName;
    juce::String trackName;
    std::int32_t trackIndex = -1;
    double startBeats = 0.0;
    double lengthBeats = 0.0;
    /** The rendered file of an Apply, the put-back file of a Revert. */
    juce::String outputFile;
    std::int64_t start = 0;
    std::int64_t length = 0;
    double sampleRate = 0.0;
    std::int32_t channels = 0;
    bool windowed = false;
    /** The clip's audio file at Live's rate. */
    juce::String clipAudioFile;
    /** The file Live plays now. */
    juce::String livePlaysFile;
    juce::String warpRoute;
    juce::String windowWarp;
    juce::String skipReason; ///< Revert only
    std::uint32_t partsBack = 0;
    std::uint32_t parts = 0;
    bool notesMoved = false;
    bool timingKept = false;
    std::int32_t state = waiting;
};

/** Kinds of GroupSummary. */
enum GroupSummaryKind : std::int32_t
{
    groupNone = 0,
    groupRunning = 1,
    groupAllApplied = 2,
    groupSomeApplied = 3,
    groupAllReverted = 4,
    groupSomeReverted = 5,
    groupUncertain = 6,
    groupNothingChanged = 7
};

struct GroupSummary
{
    std::int32_t kind = groupNone;
    std::int32_t total = 0;
    std::int32_t verified = 0;
    std::int32_t notApplied = 0;
    std::int32_t uncertain = 0;
    juce::String text;
};

struct TrackProgress
{
    juce::String trackName;
    std::int32_t clips = 0;
    std::int32_t rendered = 0;
    std::int32_t answered = 0;
};

struct GroupProgress
{
    std::int32_t clips = 0;
    std::int32_t rendered = 0;
    std::int32_t answered = 0;
    std::vector<TrackProgress> tracks;
};

/** What the tempo check of a group Apply reads of each clip to render. */
struct GroupClipFacts
{
    juce::String clipName;
    std::int32_t trackIndex = -1;
    double startBeats = 0.0;
    double lengthBeats = 0.0;
    double tempoAtOpen = 0.0;
    std::shared_ptr<const orvantide::shared::orvedit::TempoMap> tempoMapAtOpen;
};

/** The rendered group handed to Live. */
struct GroupHandOver
{
    juce::String operationId;
    std::vector<GroupEntry> entries;
};

/** The group fields of the edit engine. [under the engine's lock] */
struct GroupCommitState
{
    bool renderPending = false;
    juce::String pendingOperationId;
    std::vector<GroupRenderItem> items;
    std::size_t nextItem = 0;

    bool running = false;
    bool resultReady = false;
    bool isRevert = false;
    juce::String operationId;
    std::vector<GroupEntry> entries;

    GroupSummary kept;
};

/** The request id of the group's clip at index (from 1). */
inline juce::String groupRequestId (const juce::String& operationId, int index)
{
    return operationId + "#" + juce::String (index);
}

/** A clip's label for a summary: how the engine labels a session clip. */
using GroupClipLabel = std::function<juce::String (const GroupEntry&)>;

/** The summary of a group's entries (see GroupCommit::summariseGroup). */
GroupSummary summariseGroupEntries (const std::vector<GroupEntry>& entries,
                                    bool isRevert,
                                    bool running,
                                    const GroupClipLabel& labelOf);

/** One line about the clips of one skip reason of a Revert. */
juce::String describeSkipReason (const juce::String& reason,
                                 const juce::StringArray& labels,
                                 const juce::String& trackName,
                                 const juce::String& extra);

/** "Apply didn't finish ..." with "k of n clips were applied." after its first sentence. */
juce::String didntFinishMessage (bool isRevert, const juce::String& clipLabel, int k, int n);

/** The text of a failed answer in a group of n with k verified (step 7 of the result). */
juce::String groupFailureText (const EditActionMessage& message,
                               const juce::String& controllerText,
                               bool isRevert,
                               const juce::String& clipLabel,
                               int k,
                               int n);
} // namespace orvantide::edit
