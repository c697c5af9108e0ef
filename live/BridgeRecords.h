#pragma once

#include "live/BridgeCommand.h"
#include "records/LiveClip.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The plain value records of what Live's side says over the bridge: the TELVA list the bridge
    server holds and one parsed request (one clip is a LiveClip). All are copyable values;
    copies share nothing (JSON values are cloned). */
namespace orvantide::bridge
{
struct CommandRequest;

/** The TELVA list: the Guide and the Dubs (Dub 1 in `dub`, Dub n >= 2 in extraDubs[n - 2]). */
struct LiveSession
{
    /** What applyListCommand says about a list command. */
    enum ListResult
    {
        applied = 0,
        outOfDate = 1,
        noFirstDub = 2
    };

    /** Applies one TELVA list command ("setGuide", "setDub", "addDub", "addDubs", "setDubs",
        "clearGuide", "clearDub", "clearDubs") to the list in place. A list of another
        session is out of date for a clear and starts over empty for the others; a new clip
        with a lifecycle id starts a new preparation lifecycle for every clip of the list. */
    static int applyListCommand (LiveSession& list, const CommandRequest& request);

    /** The number of Dubs: 0 without a Dub, else 1 plus the extra Dubs. */
    int clipRangeCount() const noexcept { return hasDub ? 1 + (int) extraDubs.size() : 0; }

    juce::String sessionId;
    bool hasGuide = false;
    bool hasDub = false;
    double sampleRate = 0.0;
    int bitDepth = 0;
    LiveClip guide;
    LiveClip dub;
    std::vector<LiveClip> extraDubs;
};

/** Every Dub of a list in order: Dub 1 (when the list has one), then the extra Dubs. The
    pointers are into the list. */
std::vector<const LiveClip*> dubsOf (const LiveSession& list);

/** One clip that Live's side reports as no longer in the Set. */
struct NotInLiveEntry
{
    int trackIndex = -1;
    double startBeats = 0.0;
};

/** The fields of a parsed request. Kept apart from CommandRequest so that the request's copy
    operations can be written once, as a copy of these plus a clone of the JSON values. */
struct CommandRequestFields
{
    std::vector<NotInLiveEntry> notInLive;
    juce::String id;
    /** The command, looked up in the command table once as its word is set. */
    orvantide::live::CommandName cmd;
    int compatibilityVersion = 1;
    juce::String runtimeId;
    juce::String launcherId;
    juce::String runtimeLifecycleId;
    bool expectedRuntimeRevisionGiven = false;
    std::uint64_t expectedRuntimeRevision = 0;
    juce::String sessionId;
    juce::String lifecycleId;
    juce::String projectId;
    juce::String projectPath;
    juce::String integrationId;
    bool makeDefault = false;
    juce::String liveVersion;
    juce::String deviceVersion;
    bool liveTooOld = false;
    int editBridgesInSet = -1;
    juce::String product;
    juce::var panel;
    double sampleRate = 0.0;
    double liveSampleRate = 0.0;
    int bitDepth = 0;
    LiveClip clip;
    int dubNumber = 0;
    std::vector<LiveClip> clips;
    juce::String operationId;
    juce::String warpedSourcePath;
    juce::String warpedCopyPath;
    juce::String warpedSelectionFingerprint;
    juce::String warpedHostFingerprint;
    juce::String warpedUndoProof;
    juce::String warpedRestoreProof;
    juce::String warpedPhase;
    std::uint64_t warpedGeneration = 0;
    bool warpedGenerationGiven = false;
    int warpedSigNum = 0;
    int warpedSigDen = 0;
    bool resultProvided = false;
    bool operationOk = false;
    bool recovered = false;
    bool recoveryDegraded = false;
    bool unchanged = false;
    bool oldClipDeleted = false;
    bool warpMarkersRefused = false;
    bool skipped = false;
    juce::String skipReason;
    int partsBack = 0;
    int parts = 0;
    bool revertCut = false;
    /** Wall-clock deadline in milliseconds since 1970 (0 or below: none). */
    std::int64_t answerBy = 0;
    juce::String leftOutClips;
    bool tempoNowGiven = false;
    bool tempoAutomated = false;
    double tempoNow = 0.0;
    bool stoppedBeforeChange = false;
    int changedDub = 0;
    bool stoppedForLength = false;
    juce::String failure;
    juce::String editorId;
    juce::String gainDisplay;
    bool onGiven = false;
    bool on = false;
    double tempo = 0.0;
    std::int64_t clipStartProjectSample = 0;
    std::int64_t clipLengthSamples = 0;
    std::int64_t warpedSourceFrames = 0;
    int channelCount = 0;
    int editBridgeCount = -1;
    juce::var tempoCheck;
    juce::var bridgesAdd;
    juce::var stopped;
    bool tempoMapIdGiven = false;
    int tempoMapId = 0;
};

/** One parsed request from the control-surface script, the Max for Live device or a panel. */
struct CommandRequest : CommandRequestFields
{
    CommandRequest() = default;
    CommandRequest (const CommandRequest& other);
    CommandRequest& operator= (const CommandRequest& other);
    CommandRequest (CommandRequest&&) noexcept = default;
    CommandRequest& operator= (CommandRequest&&) noexcept = default;
    ~CommandRequest() = default;
};

/** Reads the keys of a request object from "runtimeId" on (after "id", "cmd" and
    "compatibilityVersion", which the request parser reads itself with its checks).
    A value that is not a JSON object leaves the request unchanged. */
void readRequestKeys (const juce::var& object, CommandRequest& request);

/** Cuts a double toward zero into a 64-bit integer; NaN gives 0 and values beyond the range
    give its ends. */
std::int64_t truncateToInt64 (double value) noexcept;
} // namespace orvantide::bridge
