#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/** The shared region through which the main program and the bridge plug-in play one KIVO lane
    (one edited Live track): its exact byte layout, the two codes both sides share, and the
    lock-free reads and writes of its blocks.

    Every block of several fields has one writer and a 32-bit sequence counter: the writer stores
    counter + 1 (odd), the fields, then counter + 2; a reader copies the fields between two equal,
    even readings. Every field is one naturally aligned word, read and stored whole through
    atomic references, so no lock crosses the two processes. Nothing here allocates, locks or
    calls the system: the bridge plug-in's audio thread and the lane renderers use it as is.
    This code carries no JUCE, so that the bridge plug-in and small helper programs can link it. */
namespace orvantide::shared
{
/** "ORVNKIVO", most significant byte first; stored little-endian. */
constexpr std::uint64_t laneRegionMagic = 0x4F52564E4B49564FULL;
constexpr std::uint32_t laneLayoutVersion = 5;
constexpr std::uint32_t laneTransportVersion = 5;
constexpr std::uint32_t laneSessionVersion = 5;
constexpr std::size_t laneRegionBytes = 802184;
constexpr int laneRegionCount = 8;
constexpr int laneRingFrames = 96000;
constexpr int laneBlockFrames = 512;
constexpr int laneMaxClipRanges = 64;
constexpr int laneMaxTempoPieces = 1024;

/** The region name of lane 0; lanes 1 to 7 append a dot and their number. */
constexpr const char* laneRegionBaseName = "/ovedit.v1";

/** What a KIVO session on a lane is doing, as the bridge plug-in shows it. */
enum class EditSessionState : std::uint32_t
{
    idle = 0,
    preparing = 1,
    loadingEditor = 2,
    ready = 3,
    editing = 4,
    realtimePlayback = 5,
    committing = 6,
    committed = 7,
    error = 8
};

/** Why a bridge plug-in played a block's original audio instead of the edit. */
enum class FallbackReason : std::uint32_t
{
    none = 0,
    editSwitchedOff = 1,
    mainProgramClosed = 2,
    editWasChanging = 3,
    editNotReadyInTime = 4,
    editArrivedLate = 5,
    differentAudioFormat = 6,
    differentClip = 7,
    beforeTheClip = 8,
    editChangedWhileRead = 9,
    anotherBridge = 10,
    editingAnotherTrack = 11,
    differentVersion = 12,
    clipPositionUnknown = 13,
    outsideTheClip = 14,
    differentRelease = 15,
    editForAnotherTrack = 16
};

/** The text shown for a session state code; "Unknown" for any other value. */
const char* editSessionStateText (std::uint32_t code) noexcept;

/** The text shown for a fallback reason code; "Unknown" for any other value. */
const char* fallbackReasonText (std::uint32_t code) noexcept;

/** This build's release identifier: the same in every deliverable of one build, different
    between builds, so each side can refuse a partner of another build. */
std::uint32_t editBuildRelease() noexcept;

//==============================================================================
// The layout, byte for byte. Offsets count from the start of the mapping.

/** Live's transport as the lane's lease holder published it, once per audio block. */
struct BridgeTransportBlock
{
    std::uint32_t sequence;
    std::uint32_t version;
    std::uint64_t generationSeen;
    std::uint64_t publishCounter;
    double projectSampleRate;
    std::uint32_t hostMaximumBlock;
    std::uint32_t padding0;
    std::int64_t projectSamplePosition;
    std::uint32_t playing;
    std::uint32_t looping;
    std::int64_t loopStart;
    std::int64_t loopEnd;
    double tempo;
    std::uint32_t signatureNumerator;
    std::uint32_t signatureDenominator;
    std::uint32_t discontinuityCounter;
    std::uint32_t padding1;
    std::int64_t discontinuityPosition;
    std::uint32_t reservedFlag;
    std::uint32_t padding2;
    std::uint64_t publishCounterCopy;
    std::uint32_t latency;
    std::uint32_t bridgeRelease;
    std::uint32_t laneParameter;
    std::uint32_t tempoMapUsed;
    std::uint32_t tempoMapVersionUsed;
    std::uint32_t padding3;
    std::int64_t hostSampleTime;
    double beatPosition;
    double hostBeatPosition;
};

/** One project sample range of a lane's clip. */
struct LaneClipRange
{
    std::int64_t start;
    std::int64_t length;
};

/** What the main program's renderer says about the lane's session. */
struct EditSessionBlock
{
    std::uint32_t sequence;
    std::uint32_t version;
    std::uint64_t generation;
    std::uint64_t heartbeat;
    std::uint32_t processId;
    std::uint32_t sessionState;
    std::uint32_t editorLoaded;
    std::uint32_t araReady;
    std::int64_t renderedEnd;
    std::uint32_t renderLead;
    std::uint32_t lastBlockMicros;
    std::uint32_t longestBlockMicros;
    std::uint32_t engaged;
    std::int64_t firstRangeStart;
    std::int64_t firstRangeLength;
    std::uint32_t mainRelease;
    std::uint32_t laneIndex;
    std::uint32_t laneCount;
    std::uint32_t sessionFlags;
    std::uint32_t clipRangeCount;
    std::uint32_t padding0;
    LaneClipRange clipRanges[laneMaxClipRanges];
};

/** Where the rings' audio belongs; written without a counter, in the order that is its
    protocol (restarting first and last). */
struct LaneRenderBlock
{
    std::uint32_t renderEpoch;
    std::uint32_t padding0;
    std::uint64_t renderGeneration;
    std::int64_t renderOrigin;
    std::uint32_t channels;
    std::uint32_t padding1;
    double renderRate;
    std::uint64_t framesComplete;
    std::uint64_t writeHead;
    std::uint32_t restarting;
    std::uint32_t padding2;
};

/** Which bridge plug-in instance plays the lane; used among the instances only. */
struct LaneLease
{
    std::uint64_t token;
    std::uint64_t heartbeat;
    std::uint64_t instanceCounter;
};

/** One tempo segment: the same four doubles as a segment of the Set's tempo map. */
struct LaneTempoPiece
{
    double startBeat;
    double startSeconds;
    double startBpm;
    double endBpm;
};

struct TempoMapBlock
{
    std::uint32_t sequence;
    std::uint32_t version;
    std::uint32_t pieceCount;
    std::uint32_t padding0;
    LaneTempoPiece pieces[laneMaxTempoPieces];
};

struct EditLaneRegionLayout
{
    std::uint64_t magic;
    std::uint32_t layoutVersion;
    std::uint32_t ready;
    BridgeTransportBlock transport;
    EditSessionBlock session;
    LaneRenderBlock render;
    LaneLease lease;
    TempoMapBlock tempo;
    float rings[2][laneRingFrames];
};

#define ORV_LANE_AT(field, offset) \
    static_assert (offsetof (EditLaneRegionLayout, field) == (offset), "lane region field " #field " moved")

ORV_LANE_AT (magic, 0);
ORV_LANE_AT (layoutVersion, 8);
ORV_LANE_AT (ready, 12);
ORV_LANE_AT (transport.sequence, 16);
ORV_LANE_AT (transport.version, 20);
ORV_LANE_AT (transport.generationSeen, 24);
ORV_LANE_AT (transport.publishCounter, 32);
ORV_LANE_AT (transport.projectSampleRate, 40);
ORV_LANE_AT (transport.hostMaximumBlock, 48);
ORV_LANE_AT (transport.projectSamplePosition, 56);
ORV_LANE_AT (transport.playing, 64);
ORV_LANE_AT (transport.looping, 68);
ORV_LANE_AT (transport.loopStart, 72);
ORV_LANE_AT (transport.loopEnd, 80);
ORV_LANE_AT (transport.tempo, 88);
ORV_LANE_AT (transport.signatureNumerator, 96);
ORV_LANE_AT (transport.signatureDenominator, 100);
ORV_LANE_AT (transport.discontinuityCounter, 104);
ORV_LANE_AT (transport.discontinuityPosition, 112);
ORV_LANE_AT (transport.reservedFlag, 120);
ORV_LANE_AT (transport.publishCounterCopy, 128);
ORV_LANE_AT (transport.latency, 136);
ORV_LANE_AT (transport.bridgeRelease, 140);
ORV_LANE_AT (transport.laneParameter, 144);
ORV_LANE_AT (transport.tempoMapUsed, 148);
ORV_LANE_AT (transport.tempoMapVersionUsed, 152);
ORV_LANE_AT (transport.hostSampleTime, 160);
ORV_LANE_AT (transport.beatPosition, 168);
ORV_LANE_AT (transport.hostBeatPosition, 176);
ORV_LANE_AT (session.sequence, 184);
ORV_LANE_AT (session.version, 188);
ORV_LANE_AT (session.generation, 192);
ORV_LANE_AT (session.heartbeat, 200);
ORV_LANE_AT (session.processId, 208);
ORV_LANE_AT (session.sessionState, 212);
ORV_LANE_AT (session.editorLoaded, 216);
ORV_LANE_AT (session.araReady, 220);
ORV_LANE_AT (session.renderedEnd, 224);
ORV_LANE_AT (session.renderLead, 232);
ORV_LANE_AT (session.lastBlockMicros, 236);
ORV_LANE_AT (session.longestBlockMicros, 240);
ORV_LANE_AT (session.engaged, 244);
ORV_LANE_AT (session.firstRangeStart, 248);
ORV_LANE_AT (session.firstRangeLength, 256);
ORV_LANE_AT (session.mainRelease, 264);
ORV_LANE_AT (session.laneIndex, 268);
ORV_LANE_AT (session.laneCount, 272);
ORV_LANE_AT (session.sessionFlags, 276);
ORV_LANE_AT (session.clipRangeCount, 280);
ORV_LANE_AT (session.clipRanges, 288);
ORV_LANE_AT (render.renderEpoch, 1312);
ORV_LANE_AT (render.renderGeneration, 1320);
ORV_LANE_AT (render.renderOrigin, 1328);
ORV_LANE_AT (render.channels, 1336);
ORV_LANE_AT (render.renderRate, 1344);
ORV_LANE_AT (render.framesComplete, 1352);
ORV_LANE_AT (render.writeHead, 1360);
ORV_LANE_AT (render.restarting, 1368);
ORV_LANE_AT (lease.token, 1376);
ORV_LANE_AT (lease.heartbeat, 1384);
ORV_LANE_AT (lease.instanceCounter, 1392);
ORV_LANE_AT (tempo.sequence, 1400);
ORV_LANE_AT (tempo.version, 1404);
ORV_LANE_AT (tempo.pieceCount, 1408);
ORV_LANE_AT (tempo.pieces, 1416);
ORV_LANE_AT (rings[0], 34184);
ORV_LANE_AT (rings[1], 418184);

#undef ORV_LANE_AT

static_assert (sizeof (BridgeTransportBlock) == 168);
static_assert (sizeof (EditSessionBlock) == 1128);
static_assert (sizeof (LaneRenderBlock) == 64);
static_assert (sizeof (LaneTempoPiece) == 32);
static_assert (sizeof (TempoMapBlock) == 32784);
static_assert (sizeof (EditLaneRegionLayout) == laneRegionBytes);
static_assert (sizeof (double) == 8 && sizeof (float) == 4);

//==============================================================================
/** The in-memory copy of a transport block, with the block's fields in the block's order. */
struct BridgeTransportSnapshot
{
    std::uint32_t transportVersion = 0;
    std::uint64_t generationSeen = 0;
    std::uint64_t publishCounter = 0;
    double projectSampleRate = 0.0;
    std::uint32_t hostMaximumBlock = 0;
    std::int64_t projectSamplePosition = 0;
    bool playing = false;
    bool looping = false;
    std::int64_t loopStart = 0;
    std::int64_t loopEnd = 0;
    double tempo = 0.0;
    std::uint32_t signatureNumerator = 0;
    std::uint32_t signatureDenominator = 0;
    std::uint32_t discontinuityCounter = 0;
    std::int64_t discontinuityPosition = 0;
    bool reservedFlag = false;
    std::uint64_t secondPublishCounter = 0;
    std::uint32_t latency = 0;
    std::uint32_t bridgeRelease = 0;
    std::uint32_t laneParameter = 0;
    std::uint32_t tempoMapUsed = 0;
    std::uint32_t tempoMapVersionUsed = 0;
    std::int64_t hostSampleTime = 0;
    double beatPosition = 0.0;
    double hostBeatPosition = 0.0;
};

/** The values of a session block, as its writer publishes them. */
struct LaneSessionValues
{
    std::uint64_t generation = 0;
    std::uint64_t heartbeat = 0;
    std::uint32_t processId = 0;
    std::uint32_t sessionState = 0;
    std::uint32_t editorLoaded = 0;
    std::uint32_t araReady = 0;
    std::int64_t renderedEnd = 0;
    std::uint32_t renderLead = 0;
    std::uint32_t lastBlockMicros = 0;
    std::uint32_t longestBlockMicros = 0;
    std::uint32_t engaged = 0;
    std::int64_t firstRangeStart = 0;
    std::int64_t firstRangeLength = 0;
    std::uint32_t mainRelease = 0;
    std::uint32_t laneIndex = 0;
    std::uint32_t laneCount = 0;
    std::uint32_t sessionFlags = 0;
    std::uint32_t clipRangeCount = 0;
    LaneClipRange clipRanges[laneMaxClipRanges] = {};
};

/** The render block's fields as a reader saw them. */
struct LaneRenderState
{
    std::uint32_t renderEpoch = 0;
    std::uint64_t renderGeneration = 0;
    std::int64_t renderOrigin = 0;
    std::uint32_t channels = 0;
    double renderRate = 0.0;
    std::uint64_t framesComplete = 0;
    std::uint64_t writeHead = 0;
    std::uint32_t restarting = 0;
};

//==============================================================================
// Operations on a mapped view of laneRegionBytes bytes.

/** Magic, layout version 5 and ready 1 are all present. */
bool isLaneRegionValid (const void* view) noexcept;

/** The magic is present with a layout version other than 5. */
bool isLaneRegionOtherVersion (const void* view) noexcept;

/** Rewrites the header for generation g (0 = idle) in the order a reader relies on: ready 0,
    restarting, the render block, the lease, the counters and the session block, then the
    versions, the magic and ready 1. The transport fields, the main release, the instance
    counter, the tempo pieces and the rings stay as they are. */
void resetLaneHeader (void* view, std::uint64_t generation) noexcept;

/** The sequence-counter read of the transport block with at most that many tries. False when
    no try gave a good copy or the copy's version is not 5; the snapshot is then untouched. */
bool readBridgeTransport (const void* view, BridgeTransportSnapshot& snapshot, int tries) noexcept;

/** Publishes a transport block (the lane's lease holder). */
void writeBridgeTransport (void* view, const BridgeTransportSnapshot& snapshot) noexcept;

/** The transport block's sequence counter as it is now. */
std::uint32_t transportSequence (const void* view) noexcept;

/** Moves a transport counter left odd by a writer that stopped from that odd value to the
    next even one; false when it no longer holds that value. */
bool repairStuckTransportSequence (void* view, std::uint32_t oddValue) noexcept;

/** Publishes the session block; the version is always 5 and the range count at most 64. */
void writeLaneSession (void* view, const LaneSessionValues& values) noexcept;

/** The sequence-counter read of the session block; false when no try gave a good copy of
    version 5. */
bool readLaneSession (const void* view, LaneSessionValues& values, int tries) noexcept;

/** Starts the rings over at a new origin for the given discontinuity counter. */
void beginLaneOrigin (void* view,
                      std::int64_t origin,
                      std::uint64_t generation,
                      std::uint32_t channels,
                      double rate,
                      std::uint32_t epoch) noexcept;

/** Appends one 512-frame block of 1 or 2 channels to the rings. */
void appendLaneBlock (void* view, const float* const* channels, int channelCount) noexcept;

/** The render block as it is now (each field read whole, no consistency across fields). */
LaneRenderState readLaneRenderBlock (const void* view) noexcept;

/** Publishes pieceCount tempo pieces (at most 1024, else none) with the map's version. */
void writeLaneTempoMap (void* view,
                        const LaneTempoPiece* pieces,
                        int pieceCount,
                        std::uint32_t version) noexcept;

/** The tempo map version the region holds now. */
std::uint32_t laneTempoMapVersion (const void* view) noexcept;

//==============================================================================
/** The region name of a lane: the base name for lane 0, else the base name, "." and the
    lane in decimal. */
std::string laneRegionName (const std::string& baseName, int lane);

/** The system object name of a region name: "Local\Orvantide." and two upper-case
    hexadecimal digits per byte, high nibble first; empty for an empty name. */
std::string sharedRegionObjectName (const std::string& regionName);
} // namespace orvantide::shared
