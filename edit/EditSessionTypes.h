#pragma once

#include "edit/opening/ClipWarpTimeMap.h"
#include "edit/commit/EditCommitController.h"
#include "shared/EditLaneRegion.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace orvantide::shared::orvedit
{
class TempoMap;
}

/** The records of a KIVO edit session: what the KIVO workflow asks the edit engine to open
    (one clip, several clips, or clips on file lanes), the clips once prepared, and the session's
    tracks and clips as the engine keeps them. Plain values; EditModule names each of them too. */
namespace orvantide::edit
{
/** What a single-clip session opens; filled by the KIVO workflow. */
struct SessionSpec
{
    juce::String sessionId;
    juce::String requestId;
    juce::File sourceFile;
    juce::File editorFile;
    juce::String editorId;
    juce::String editorVersion;
    juce::String araClassName;
    std::int64_t clipStart = 0;
    std::int64_t clipLength = 0;
    double sessionSampleRate = 0.0;
    double liveSampleRate = 0.0;
    std::int32_t channelCount = 0;
    float gain = 1.0f;
    juce::String clipName;
    juce::String trackName;
    std::int32_t trackIndex = -1;
    double startBeats = 0.0;
    double lengthBeats = 0.0;
    juce::String clipId;
    juce::String projectId;
    juce::String lifecycleId;
    double tempo = 0.0;
    juce::String warpedCopyPath;
    std::int32_t signatureNumerator = 0;
    std::int32_t signatureDenominator = 0;
};

/** One clip of a selection as the KIVO workflow hands it over; the engine labels it. */
struct ClipSpec
{
    juce::String clipId;
    std::int32_t trackIndex = -1;
    double tempoAtOpen = 0.0;
    std::shared_ptr<const orvantide::shared::orvedit::TempoMap> tempoMapAtOpen;
    juce::String trackName;
    juce::String clipName;
    /** The clip's working copy ("prepared.wav"), at the rate of the clip's file. */
    juce::File preparedFile;
    /** The clip's recording in Live (warped clips only). */
    juce::File recordingFile;
    double startBeats = 0.0;
    double lengthBeats = 0.0;
    /** Samples of the working copy before the clip's own audio, at the file's rate. */
    std::int64_t offsetSamples = 0;
    float gain = 1.0f;
    std::int32_t channelCount = 0;
    /** The file Live plays now (unwarped clips only). */
    juce::String liveFile;
    /** A warped clip's pieces as played; empty for a clip that is not warped. */
    std::vector<orvantide::edit::ClipWarpPiece> warpMarkers;
    /** The same at full precision, only when it differs from the played pieces. */
    std::vector<orvantide::edit::ClipWarpPiece> warpTimeMap;
    juce::String warpRoute;
    /** Where the working copy begins in the recording (warped clips only). */
    double offsetSeconds = 0.0;

    bool isWarped() const { return ! warpMarkers.empty(); }
};

/** A clip after its preparation at Live's rate: what the editor reads, the clip's own audio
    and its place in project samples. */
struct PreparedClip
{
    ClipSpec clip;
    juce::File editableFile;
    juce::File clipAudio;
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::int64_t offset = 0;
};

/** What a multi-clip session opens; filled by the KIVO workflow. */
struct MultiSessionSpec
{
    juce::String sessionId;
    juce::String requestId;
    juce::File editorFile;
    juce::String editorId;
    juce::String editorVersion;
    juce::String araClassName;
    juce::String projectId;
    juce::String lifecycleId;
    double tempo = 0.0;
    double sampleRate = 0.0;
    double liveSampleRate = 0.0;
    std::int32_t signatureNumerator = 0;
    std::int32_t signatureDenominator = 0;
    bool sameMajorMinorAccepted = false;
    std::vector<ClipSpec> clips;
    bool fileLanes = false;
    std::vector<ClipSpec> guideClips;
};

/** The checked multi-clip request and what the open adds to it. */
struct StoredMultiRequest
{
    MultiSessionSpec spec;
    std::vector<std::int32_t> trackIndices;
    double liveRate = 0.0;
    double openBeganMs = 0.0;
    double preparedMs = 0.0;
    /** A file-lane request's Guide clips once prepared at Live's rate. */
    std::vector<PreparedClip> preparedGuides;
};

/** One clip of a file-lane session: the clip, its own audio at Live's rate (exactly the
    clip's span), where it lies in project samples, and its gain. */
struct FileLaneClip
{
    ClipSpec clip;
    juce::File clipAudio;
    std::int64_t start = 0;
    std::int64_t length = 0;
    float gain = 1.0f;
};

/** One clip of a multi-clip session. */
struct SessionClip
{
    ClipSpec clip;
    juce::File editableFile;
    juce::File clipAudio;
    std::unique_ptr<orvantide::edit::EditCommitController> controller;
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::int64_t offset = 0;
    std::int32_t araClipId = -1;
    /** The editor took and analysed the clip (or it plays from a file); only ready clips
        are published to the lane. */
    bool ready = false;
    bool applied = false;
    std::uint64_t changeCountAtApply = 0;
    std::uint64_t changeCountAtRender = 0;
    bool unchanged = false;
    bool changedInLiveSinceApply = false;
    bool notesMoved = false;
    bool timingKept = false;
    bool warpMarkersRefused = false;
    bool recordingCopyFailed = false;
    juce::String windowWarpText;
    juce::String alignedFile;
    std::int64_t alignedFileStart = 0;
};

/** One track (one lane) of a multi-clip session; its Bridge is watched by lane (BridgeWatch). */
struct SessionTrack
{
    std::int32_t lane = 0;
    std::int32_t trackIndex = -1;
    juce::String trackName;
    std::int32_t araTrackId = -1;
    std::vector<SessionClip> clips;
};

/** One element of EditModule::trackSummaries; the reply keys have the same names. */
struct TrackSummary
{
    std::int32_t lane = 0;
    std::int32_t trackIndex = -1;
    juce::String trackName;
    std::int32_t clipCount = 0;
    bool bridgeConnected = false;
    bool bridgeNeedsUpdate = false;
    bool bridgeUnheard = false;
    bool engaged = false;
};

struct SessionClipInfo
{
    juce::String clipId;
    juce::String clipName;
    std::int32_t trackIndex = -1;
    std::int32_t lane = 0;
    bool unchanged = false;
};

/** One lane as the status views see it. */
struct LaneStatus
{
    bool hasRenderer = false;
    orvantide::shared::BridgeTransportSnapshot transport;
    std::vector<orvantide::shared::LaneClipRange> clipRanges;
};
} // namespace orvantide::edit
