#pragma once

#include "live/BridgeRecords.h"

#include <cstdint>
#include <vector>

namespace orvantide::bridge
{
/** One Dub placed or restored by a TELVA Apply or Revert. */
struct ReplacementEntry
{
    int dubNumber = 0;
    juce::String commitPath;
    juce::String backupPath;
    juce::String expectedPath;
    juce::String expectedLiveClipPath;
    juce::String livePlaysPath;
    juce::String targetPath;
    int trackIndex = 0;
    double startBeats = 0.0;
    juce::String clipName;
    /** Compact JSON text of the warp route object. */
    juce::String warpRoute;
    /** JSON text of the route that was kept. */
    juce::String warpKept;
    bool notesMoved = false;
    bool editorShifts = false;
};

/** One KIVO lane as a reply reports it. */
struct EditTrackEntry
{
    int lane = 0;
    int trackIndex = 0;
    juce::String trackName;
    int clipCount = 0;
    bool bridgeConnected = false;
    bool bridgeNeedsUpdate = false;
    bool bridgeUnheard = false;
    bool engaged = false;
};

/** One KIVO clip as a reply reports it. */
struct EditClipEntry
{
    juce::String clipId;
    juce::String clipName;
    int trackIndex = 0;
    int lane = 0;
    bool unchanged = false;
};

/** The fields of a reply; see CommandResponse. */
struct CommandResponseFields
{
    bool ok = false;
    /** Set once the runtime block was filled; only then are the next three texts written. */
    bool runtimeFilled = false;
    juce::String updateAvailable;
    juce::String alignNextStep;
    juce::String editNextStep;
    juce::String id;
    /** The request's command, echoed. */
    orvantide::live::CommandName cmd;
    /** A user-ready sentence when `ok` is false. */
    juce::String error;
    /** A user-ready sentence on success. */
    juce::String message;
    juce::String backupPath;
    juce::String commitPath;
    juce::String clipName;
    /** A state word: "late", "lease-error", "ready", "error" or a handler's own. */
    juce::String state;
    juce::String operationId;
    juce::String warpedPhase;
    juce::String warpedCopyPath;
    juce::String warpedHostFingerprint;
    juce::String warpedUndoProof;
    std::int64_t warpedGeneration = 0;
    bool warpedMutationDispatched = false;
    bool warpedNothingPosted = false;
    bool warpedUndoAuthorized = false;
    bool warpedCopyDeferred = false;
    bool warpedUncertain = false;
    juce::String warpedLockClipName;
    int warpedLockTrackIndex = -1;
    double warpedLockStartBeats = 0.0;
    juce::String expectedPath;
    juce::String expectedLiveClipPath;
    juce::String targetPath;
    juce::String failure;
    int trackIndex = -1;
    double startBeats = 0.0;
    std::vector<ReplacementEntry> replacements;
    int dubNumber = 0;
    bool warpRouteRefused = false;
    std::vector<juce::String> warpRouteRefusedClips;
    std::vector<juce::String> warpRouteRefusedWhy;
    std::vector<EditTrackEntry> editTracks;
    std::vector<EditClipEntry> editClips;
    bool editAnalysisComplete = true;
    int editAnalysedClips = -1;
    bool multiDubAvailable = false;
    int maxDubs = 1;
    bool alignBuiltIn = false;
    std::vector<juce::String> rememberedTracks;
    juce::String sessionId;
    juce::String lifecycleId;
    /** The TELVA list to report. */
    LiveSession session;
    juce::String helperVersion;
    juce::String helperLifecycleId;
    juce::String runtimeId;
    juce::String runtimeLifecycleId;
    juce::String launcherId;
    int runtimeProtocolVersion = 1;
    int runtimeCompatibilityVersion = 1;
    std::uint64_t runtimeRevision = 0;
    juce::String runtimeConnection;
    juce::String alignModuleState;
    juce::String editModuleState;
    juce::String recordModuleState;
    bool editSessionActive = false;
    bool editBridgeConnected = false;
    bool editBridgeMissing = false;
    /** The KIVO editor list. */
    juce::var editors;
    juce::String selectedEditor;
    bool editorChangeAllowed = false;
    juce::var tempoMap;
    juce::var bridges;
    juce::var stopped;
};

/** The reply to one bridge request: the server fills the identification and runtime fields,
    the handlers fill the results of their command. A plain value built by one thread; copies
    share nothing (JSON values are cloned). */
struct CommandResponse : CommandResponseFields
{
    CommandResponse() = default;
    CommandResponse (const CommandResponse& other);
    CommandResponse& operator= (const CommandResponse& other);
    CommandResponse (CommandResponse&&) noexcept = default;
    CommandResponse& operator= (CommandResponse&&) noexcept = default;
    ~CommandResponse() = default;
};
} // namespace orvantide::bridge
