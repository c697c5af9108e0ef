#pragma once

#include "edit/renderer/LaneAudioSource.h"
#include "edit/renderer/LanePreviewSource.h"
#include "edit/renderer/LaneTempoMapSource.h"
#include "edit/lanes/SharedRegion.h"
#include "edit/lanes/TransportTrace.h"
#include "platform/NamedFileMapping.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace orvantide::edit
{
/** Keeps one KIVO lane's rings filled with the edited audio ahead of Live's play position, so
    that the bridge plug-in on the track plays the edit in real time. A thread of its own
    ("Orvantide KIVO renderer"); on every pass it publishes the tempo map, reads Live's
    transport as the Bridge published it, renders 512-frame blocks through the lane's audio
    source into the rings, publishes the session block and waits (2 ms while it keeps up or
    cannot read the transport, 25 ms while Live is stopped). While Live is stopped and the
    lane's Bridge has published, it streams the editor's own playback into the lane's block of
    the preview region instead, paced by real time (5 ms between passes).

    The thread is the only writer of the session, render and tempo blocks and the rings of
    its lane. Setters run on the message thread or engine steps and take the session lock;
    the thread only tries that lock (and the snapshot lock) and publishes on the next pass
    when it is taken, so it never waits on a setter. Once started the loop allocates nothing
    and makes no call beyond its waits. Every field read from the region, which the other
    process writes, is checked before use. */
class EditRealtimeRenderer : private juce::Thread
{
public:
    static constexpr int blockFrames = shared::laneBlockFrames;
    static constexpr int maxBlocksPerPass = 64;
    static constexpr int transportTries = 64;
    static constexpr std::uint32_t stuckWriterPasses = 250;
    static constexpr int stopTimeoutMs = 2000;

    /** Sets up the renderer on a mapped (or unmapped) region; publishes the session once. */
    EditRealtimeRenderer (std::shared_ptr<SharedRegion> region, std::uint64_t generation);

    /** Stops the thread as stop() does. */
    ~EditRealtimeRenderer() override;

    /** Maps the preview region when a preview source is set and it is not mapped yet (a
        failure leaves the renderer without preview, unreported); then starts the thread with
        realtime options, else at high priority; nothing more when it runs. The first start
        opens the transport trace when the environment asks for one. */
    void start();

    /** Asks the thread to end and waits up to 2,000 ms; then publishes the session once more,
        ends the lane's preview stream and unmaps the preview region.
        A thread that is still running is left running, never killed, so that no lock it
        holds stays locked: false then, and the object must be left alive. [message thread] */
    bool stop();

    bool isRunning() const { return isThreadRunning(); }

    // Published values: each setter stores under the session lock and has the thread (or,
    // when it is not running, itself) publish the session block at once.
    void setSessionState (shared::EditSessionState state);
    void setEngaged (bool engaged);
    void setFlags (std::uint32_t flags);
    void setLane (int index, int count);
    void setEditorLoaded (bool loaded);
    void setAraReady (bool ready);

    /** Keeps positive ranges that do not overflow, sorted and merged where they touch, then
        merges the closest neighbours until at most 64 remain. */
    void setClipRanges (std::vector<shared::LaneClipRange> ranges);
    void setSingleClipRange (std::int64_t start, std::int64_t length);

    /** 1 for 0, else at most 2. */
    void setChannels (int count);

    /** Frames to keep ahead: clamped to 512..32,000. */
    void setBlockHint (int frames);

    /** Seconds rendered and discarded before a new origin (non-realtime editors). Before start. */
    void setPreRollSeconds (double seconds);

    /** The audio of the lane; set before start (the thread reads it without a lock). */
    void setRealtimeSource (std::shared_ptr<LaneAudioSource> source);

    /** The editor's own playback, streamed while Live is stopped; set before start. */
    void setPreviewSource (std::shared_ptr<LanePreviewSource> source);

    /** The preview region's object name (tests use their own); set before start. */
    void setPreviewObjectName (const std::string& name);

    /** The mapped preview region, or nullptr. */
    void* previewView() const noexcept { return previewMapped.load(); }

    /** The preview counters for the preview log: blocks streamed, blocks above 1e-5, and the
        peak of the last such block. [any thread] */
    std::uint64_t previewChunks() const noexcept { return chunks.load(); }
    std::uint64_t previewAudibleChunks() const noexcept { return audibleChunks.load(); }
    float previewLastPeak() const noexcept { return lastPeak.load(); }

    /** The tempo map to copy into the region; set before start. */
    void setTempoMapSource (std::shared_ptr<LaneTempoMapSource> source);

    /** Holds rendering back for up to 333 ms until Live's position reaches the editor's. */
    void setSeekTarget (std::int64_t projectSample);

    /** The last good transport read. */
    shared::BridgeTransportSnapshot transportSnapshot() const;

    /** The generation this renderer renders for. */
    std::uint64_t generation() const noexcept { return laneGeneration; }

    std::uint32_t channels() const noexcept { return channelCount.load(); }
    std::uint32_t lookAhead() const noexcept { return lookAheadFrames.load(); }

    /** The ranges as they will be published. */
    std::vector<shared::LaneClipRange> clipRanges() const;

    /** Counters of the thread. */
    struct Statistics
    {
        std::uint64_t heartbeat = 0;
        std::uint64_t restarts = 0;
        std::uint64_t framesRendered = 0;
        std::uint64_t failedTransportReads = 0;
        std::uint64_t stuckWriterRepairs = 0;
        std::uint64_t tempoMapsTooLarge = 0;
    };

    Statistics statistics() const noexcept;

    /** Merges ranges as setClipRanges publishes them (exposed for its callers' checks). */
    static std::vector<shared::LaneClipRange> mergeClipRanges (std::vector<shared::LaneClipRange> ranges);

private:
    void run() override;

    /** One pass of the loop; returns the milliseconds to wait. */
    int runPass();
    int renderAhead (const shared::BridgeTransportSnapshot& transport);
    void startOrigin (const shared::BridgeTransportSnapshot& transport);
    void renderPreRoll (double rate);
    void renderOneBlock (std::int64_t position, int count, double rate);
    void noteFailedRead();
    void publishTempoMap();
    void publishSession();
    void tryPublishSession();
    void publishAfterChange();
    void clearScratch();

    bool shouldPreview (const shared::BridgeTransportSnapshot& transport) const noexcept;
    bool renderPreview (const shared::BridgeTransportSnapshot& transport);
    bool streamPreviewBlock (int channels);
    void endPreview();

    std::shared_ptr<SharedRegion> region;
    const std::uint64_t laneGeneration;
    const std::uint32_t processId;

    std::unique_ptr<TransportTrace> trace;
    bool traceLookedUp = false;

    std::shared_ptr<LaneAudioSource> realtimeSource;
    std::shared_ptr<LaneTempoMapSource> tempoMapSource;
    std::shared_ptr<LanePreviewSource> previewSource;

    // Mapped and unmapped on the message thread while the thread is not running.
    std::string previewObjectName;
    platform::NamedFileMapping previewMapping;
    std::atomic<void*> previewMapped{ nullptr };

    // The preview stream, the thread's own.
    bool previewActive = false;
    std::uint32_t previewLane = 0;
    double previewStartMs = 0.0;
    std::int64_t previewFramesDue = 0;
    juce::Random streamIds;

    std::atomic<std::uint64_t> chunks{ 0 };
    std::atomic<std::uint64_t> audibleChunks{ 0 };
    std::atomic<float> lastPeak{ 0.0f };

    // Copies of published values the thread reads without the session lock.
    std::atomic<std::uint32_t> laneIndexCopy{ 0 };
    std::atomic<bool> araReadyCopy{ false };

    std::atomic<std::int64_t> seekTarget{ 0 };
    std::atomic<std::uint32_t> seekDeadline{ 0 };

    std::atomic<std::uint32_t> channelCount{ 1 };
    std::atomic<std::uint32_t> lookAheadFrames{ 1024 };
    double preRollSeconds = 0.0;

    /** Guards `published` and the thread's share of the session values. */
    mutable juce::SpinLock sessionLock;
    shared::LaneSessionValues published;
    std::atomic<bool> publishPending{ false };

    mutable juce::SpinLock snapshotLock;
    shared::BridgeTransportSnapshot snapshot;

    // Written by the thread only.
    std::atomic<std::uint64_t> heartbeat{ 0 };
    std::atomic<std::uint64_t> restarts{ 0 };
    std::atomic<std::uint64_t> framesRenderedTotal{ 0 };
    std::atomic<std::uint64_t> failedReads{ 0 };
    std::atomic<std::uint64_t> stuckRepairs{ 0 };
    std::atomic<std::uint64_t> oversizeTempoMaps{ 0 };
    std::atomic<std::int64_t> renderedEnd{ 0 };
    std::atomic<std::uint32_t> renderLead{ 0 };
    std::atomic<std::uint32_t> lastBlockMicros{ 0 };
    std::atomic<std::uint32_t> longestBlockMicros{ 0 };

    std::uint32_t epochRenderedFor = 0;
    std::int64_t origin = 0;
    std::int64_t framesRendered = 0;
    std::uint32_t lastOddSequence = 0;
    std::uint32_t oddRepeats = 0;
    std::uint32_t tempoVersionPublished = 0;
    bool tempoPublished = false;

    std::array<std::vector<float>, 2> scratch;
    std::array<float*, 2> scratchPointers{};
    bool scratchSilent = true;
    std::vector<shared::LaneTempoPiece> tempoPieces;

    JUCE_DECLARE_NON_COPYABLE (EditRealtimeRenderer)
};
} // namespace orvantide::edit
