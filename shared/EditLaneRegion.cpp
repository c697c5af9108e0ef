/*
 * Lays out and serves a block of memory through which one process hands audio, transport and
 * session data to another. resetLaneHeader prepares the region, and isLaneRegionValid tells a
 * reader whether it may be used. The transport, session and tempo blocks each have a sequence
 * counter that is odd during a write, so a reader can notice a torn copy and try again. The render
 * block works without one: beginLaneOrigin restarts the stream, appendLaneBlock fills the sample
 * rings, and the frame counts show how far the samples have come. Functions that take a view treat
 * a null one as nothing to do.
 */
#include "shared/EditLaneRegion.h"

#include <atomic>
#include <iterator>

#ifndef ORV_BUILD_RELEASE
// Used when the build passes no value of its own. editBuildRelease casts it to 32 bits, so a
// defined value has to fit in that range.
#define ORV_BUILD_RELEASE 0x0A11u
#endif

namespace orvantide::shared
{
namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;
    constexpr auto acquire = std::memory_order_acquire;
    constexpr auto release = std::memory_order_release;

    // Reads a plain field of the region atomically, since the other side may write it at the same
    // moment. atomic_ref needs a non-const object, hence the const_cast, though nothing is written
    // here. The default order is relaxed, so a caller that relies on data published before this
    // field must ask for acquire.
    template <typename T>
    T load (const T& field, std::memory_order order = relaxed) noexcept
    {
        return std::atomic_ref<T> (const_cast<T&> (field)).load (order);
    }

    // The counterpart of load, but with release as the default: whatever was written before this
    // store is visible to a reader that acquires the new value. The value is cast to the type of
    // the field, so a literal such as 0 fits the 64-bit and floating-point fields too.
    template <typename T, typename V>
    void store (T& field, V value, std::memory_order order = release) noexcept
    {
        std::atomic_ref<T> (field).store (static_cast<T> (value), order);
    }

    // Views the raw mapping as the layout without any check, so callers test for null first. The
    // memory must be at least as large as EditLaneRegionLayout and aligned for it.
    EditLaneRegionLayout& layoutOf (void* view) noexcept
    {
        return *static_cast<EditLaneRegionLayout*> (view);
    }

    const EditLaneRegionLayout& layoutOf (const void* view) noexcept
    {
        return *static_cast<const EditLaneRegionLayout*> (view);
    }

    /** Writer side of a block's counter: odd before the fields, even after. */
    std::uint32_t beginWrite (std::uint32_t& sequence) noexcept
    {
        // The counter is expected to be even here, and a block may have one writer at a time: this
        // is a load and a store, not an atomic increment.
        const auto start = load (sequence);
        store (sequence, start + 1, relaxed);
        // Keeps the relaxed field stores that follow from becoming visible ahead of the odd
        // counter. Without it a reader could copy new fields and still find the old even value at
        // both readings.
        std::atomic_thread_fence (release);
        return start;
    }

    // Publishes the fields written since beginWrite. The start value from there must be passed on:
    // 6 becomes 7 during the write and 8 here. The release order makes the fields visible to a
    // reader that acquires the 8, and a wrap at 32 bits keeps the value even.
    void endWrite (std::uint32_t& sequence, std::uint32_t start) noexcept
    {
        store (sequence, start + 2, release);
    }

    /** Reader side: copies with the copy function between two equal, even readings. */
    template <typename Copy>
    bool readConsistent (const std::uint32_t& sequence, int tries, Copy&& copy) noexcept
    {
        // There is no waiting between tries, and an odd counter uses one up as well. With zero or
        // fewer tries the result is false and nothing is copied.
        for (int attempt = 0; attempt < tries; ++attempt)
        {
            const auto before = load (sequence, acquire);

            if ((before & 1u) != 0)
                continue;

            // May run several times and may pick up a mixture of two writes, so it should fill a
            // local object that is used only after true is returned.
            copy();
            // Holds the field loads before the second reading of the counter. If the first reading
            // gave 6 and a writer has begun since, the second gives 7 or more and the copy is
            // thrown away.
            std::atomic_thread_fence (acquire);

            if (load (sequence) == before)
                return true;
        }

        return false;
    }
} // namespace

// The code is the index into the table, so the order of the texts is part of the meaning of the
// codes: 0 gives "Idle", 8 gives "Error", and 9 or more gives "Unknown". A new state belongs at
// the end unless the codes are renumbered too.
const char* editSessionStateText (std::uint32_t code) noexcept
{
    static constexpr const char* texts[] = { "Idle",       "Preparing", "Loading editor",
                                             "Ready",      "Editing",   "Realtime playback",
                                             "Committing", "Committed", "Error" };
    return code < std::size (texts) ? texts[code] : "Unknown";
}

// Indexed by the code in the same way, from 0 for "None" to 16 for "Edit is for another track".
// Higher codes, which could come from a side with a longer table, give "Unknown" and do not read
// past the end.
const char* fallbackReasonText (std::uint32_t code) noexcept
{
    static constexpr const char* texts[] = { "None",
                                             "Edit switched off",
                                             "Orvantide closed",
                                             "Edit was changing",
                                             "Edit not ready in time",
                                             "Edit arrived late",
                                             "Different audio format",
                                             "A different clip",
                                             "Before the clip",
                                             "Edit changed while read",
                                             "Another KIVO Bridge",
                                             "Editing another track",
                                             "Different version",
                                             "Clip position unknown",
                                             "Outside the clip",
                                             "Different release",
                                             "Edit is for another track" };
    return code < std::size (texts) ? texts[code] : "Unknown";
}

std::uint32_t editBuildRelease() noexcept { return static_cast<std::uint32_t> (ORV_BUILD_RELEASE); }

//==============================================================================
bool isLaneRegionValid (const void* view) noexcept
{
    if (view == nullptr)
        return false;

    const auto& region = layoutOf (view);
    // ready is loaded first and with acquire. resetLaneHeader stores it last, so a reader that
    // sees its 1 also sees the magic and layout version stored before it.
    return load (region.ready, acquire) == 1 && load (region.magic) == laneRegionMagic
           && load (region.layoutVersion) == laneLayoutVersion;
}

// Tells a region laid out by a different version apart from memory that was never set up, which
// lacks the magic. It does not look at ready, so true says nothing about whether that region is in
// use.
bool isLaneRegionOtherVersion (const void* view) noexcept
{
    if (view == nullptr)
        return false;

    const auto& region = layoutOf (view);
    return load (region.magic) == laneRegionMagic && load (region.layoutVersion) != laneLayoutVersion;
}

// Brings the header to its starting state and tags the render and session blocks with the same
// generation. Ring samples and tempo pieces are not cleared; the zero framesComplete and
// pieceCount mark them as holding nothing current.
void resetLaneHeader (void* view, std::uint64_t generation) noexcept
{
    if (view == nullptr)
        return;

    auto& region = layoutOf (view);
    auto& render = region.render;
    auto& session = region.session;

    // ready goes down before anything else changes, so isLaneRegionValid turns the region away
    // while its fields are half reset. The stores here use the release default, which keeps them
    // in this order for a reader that acquires a later one.
    store (region.ready, 0u);
    store (render.restarting, 1u);

    store (render.renderEpoch, 0u);
    store (render.framesComplete, 0u);
    store (render.writeHead, 0u);
    store (render.renderOrigin, 0);
    store (render.renderGeneration, generation);
    store (render.channels, 0u);
    store (render.renderRate, 0.0);

    store (region.lease.token, 0u);
    store (region.lease.heartbeat, 0u);
    store (render.restarting, 0u);
    // Zero is even, so a counter left odd by an interrupted write does not block readers after a
    // reset. The tempo and session counters are set back for the same reason.
    store (region.transport.sequence, 0u);

    store (region.tempo.sequence, 0u);
    store (region.tempo.version, 0u);
    store (region.tempo.pieceCount, 0u);

    store (session.sequence, 0u);
    store (session.version, laneSessionVersion);
    store (session.generation, generation);
    store (session.heartbeat, 0u);
    store (session.processId, 0u);
    store (session.sessionState, 0u);
    store (session.editorLoaded, 0u);
    store (session.araReady, 0u);
    store (session.renderedEnd, 0);
    store (session.renderLead, 0u);
    store (session.lastBlockMicros, 0u);
    store (session.longestBlockMicros, 0u);
    store (session.engaged, 0u);
    store (session.firstRangeStart, 0);
    store (session.firstRangeLength, 0);
    store (session.laneIndex, 0u);
    store (session.laneCount, 0u);
    store (session.sessionFlags, 0u);
    store (session.clipRangeCount, 0u);

    store (region.layoutVersion, laneLayoutVersion);
    store (region.magic, laneRegionMagic);
    // Has to stay the last store: it publishes all the fields above to readers that check ready
    // with acquire.
    store (region.ready, 1u);
}

//==============================================================================
bool readBridgeTransport (const void* view, BridgeTransportSnapshot& snapshot, int tries) noexcept
{
    if (view == nullptr)
        return false;

    const auto& block = layoutOf (view).transport;
    BridgeTransportSnapshot copy;

    const bool good = readConsistent (block.sequence,
                                      tries,
                                      [&]
                                      {
                                          copy.transportVersion = load (block.version);
                                          copy.generationSeen = load (block.generationSeen);
                                          copy.publishCounter = load (block.publishCounter);
                                          copy.projectSampleRate = load (block.projectSampleRate);
                                          copy.hostMaximumBlock = load (block.hostMaximumBlock);
                                          copy.projectSamplePosition = load (block.projectSamplePosition);
                                          copy.playing = load (block.playing) != 0;
                                          copy.looping = load (block.looping) != 0;
                                          copy.loopStart = load (block.loopStart);
                                          copy.loopEnd = load (block.loopEnd);
                                          copy.tempo = load (block.tempo);
                                          copy.signatureNumerator = load (block.signatureNumerator);
                                          copy.signatureDenominator = load (block.signatureDenominator);
                                          copy.discontinuityCounter = load (block.discontinuityCounter);
                                          copy.discontinuityPosition = load (block.discontinuityPosition);
                                          copy.reservedFlag = load (block.reservedFlag) != 0;
                                          copy.secondPublishCounter = load (block.publishCounterCopy);
                                          copy.latency = load (block.latency);
                                          copy.bridgeRelease = load (block.bridgeRelease);
                                          copy.laneParameter = load (block.laneParameter);
                                          copy.tempoMapUsed = load (block.tempoMapUsed);
                                          copy.tempoMapVersionUsed = load (block.tempoMapVersionUsed);
                                          copy.hostSampleTime = load (block.hostSampleTime);
                                          copy.beatPosition = load (block.beatPosition);
                                          copy.hostBeatPosition = load (block.hostBeatPosition);
                                      });

    // The version is judged after the copy has proved consistent, since a value from a torn copy
    // would mean nothing.
    if (! good || copy.transportVersion != laneTransportVersion)
        return false;

    snapshot = copy;
    return true;
}

// Publishes one transport snapshot for readBridgeTransport. The version is taken from the snapshot
// rather than set here, so the caller must fill in laneTransportVersion or readers will refuse the
// block.
void writeBridgeTransport (void* view, const BridgeTransportSnapshot& snapshot) noexcept
{
    if (view == nullptr)
        return;

    auto& block = layoutOf (view).transport;
    const auto start = beginWrite (block.sequence);

    store (block.version, snapshot.transportVersion, relaxed);
    store (block.generationSeen, snapshot.generationSeen, relaxed);
    store (block.publishCounter, snapshot.publishCounter, relaxed);
    store (block.projectSampleRate, snapshot.projectSampleRate, relaxed);
    store (block.hostMaximumBlock, snapshot.hostMaximumBlock, relaxed);
    store (block.projectSamplePosition, snapshot.projectSamplePosition, relaxed);
    store (block.playing, snapshot.playing ? 1u : 0u, relaxed);
    store (block.looping, snapshot.looping ? 1u : 0u, relaxed);
    store (block.loopStart, snapshot.loopStart, relaxed);
    store (block.loopEnd, snapshot.loopEnd, relaxed);
    store (block.tempo, snapshot.tempo, relaxed);
    store (block.signatureNumerator, snapshot.signatureNumerator, relaxed);
    store (block.signatureDenominator, snapshot.signatureDenominator, relaxed);
    store (block.discontinuityCounter, snapshot.discontinuityCounter, relaxed);
    store (block.discontinuityPosition, snapshot.discontinuityPosition, relaxed);
    // Written as 0 whatever the snapshot holds, so reservedFlag does not survive a write followed
    // by a read.
    store (block.reservedFlag, 0u, relaxed);
    store (block.publishCounterCopy, snapshot.secondPublishCounter, relaxed);
    store (block.latency, snapshot.latency, relaxed);
    store (block.bridgeRelease, snapshot.bridgeRelease, relaxed);
    store (block.laneParameter, snapshot.laneParameter, relaxed);
    store (block.tempoMapUsed, snapshot.tempoMapUsed, relaxed);
    store (block.tempoMapVersionUsed, snapshot.tempoMapVersionUsed, relaxed);
    store (block.hostSampleTime, snapshot.hostSampleTime, relaxed);
    store (block.beatPosition, snapshot.beatPosition, relaxed);
    store (block.hostBeatPosition, snapshot.hostBeatPosition, relaxed);

    endWrite (block.sequence, start);
}

// Gives the raw counter, odd while a write is open. An odd value can be passed to
// repairStuckTransportSequence later if it has not moved. A null view gives 0, which is also the
// value after a reset.
std::uint32_t transportSequence (const void* view) noexcept
{
    return view != nullptr ? load (layoutOf (view).transport.sequence, acquire) : 0u;
}

// Closes a write that its writer never finished, so that readers stop skipping the block. Call it
// only when the writer has stopped, because the even counter makes the block readable again; the
// fields stay as they are. An even oddValue is refused, as no write is open then.
bool repairStuckTransportSequence (void* view, std::uint32_t oddValue) noexcept
{
    if (view == nullptr || (oddValue & 1u) == 0)
        return false;

    auto expected = oddValue;
    // Moves the counter on only if it still holds the value the caller saw: 7 becomes 8. If the
    // writer has meanwhile finished or begun another write, the exchange fails, the counter is
    // left alone and the result is false.
    return std::atomic_ref<std::uint32_t> (layoutOf (view).transport.sequence)
        .compare_exchange_strong (expected, oddValue + 1, std::memory_order_acq_rel);
}

//==============================================================================
void writeLaneSession (void* view, const LaneSessionValues& values) noexcept
{
    if (view == nullptr)
        return;

    auto& block = layoutOf (view).session;
    const auto start = beginWrite (block.sequence);
    // Too many ranges are cut to the size of the table and the first ones kept. The reduced count
    // is also the one stored, so it matches the entries written; entries behind it keep their old
    // contents.
    const auto rangeCount = values.clipRangeCount < std::uint32_t (laneMaxClipRanges)
                                ? values.clipRangeCount
                                : std::uint32_t (laneMaxClipRanges);

    store (block.version, laneSessionVersion, relaxed);
    store (block.generation, values.generation, relaxed);
    store (block.heartbeat, values.heartbeat, relaxed);
    store (block.processId, values.processId, relaxed);
    store (block.sessionState, values.sessionState, relaxed);
    store (block.editorLoaded, values.editorLoaded, relaxed);
    store (block.araReady, values.araReady, relaxed);
    store (block.renderedEnd, values.renderedEnd, relaxed);
    store (block.renderLead, values.renderLead, relaxed);
    store (block.lastBlockMicros, values.lastBlockMicros, relaxed);
    store (block.longestBlockMicros, values.longestBlockMicros, relaxed);
    store (block.engaged, values.engaged, relaxed);
    store (block.firstRangeStart, values.firstRangeStart, relaxed);
    store (block.firstRangeLength, values.firstRangeLength, relaxed);
    store (block.mainRelease, values.mainRelease, relaxed);
    store (block.laneIndex, values.laneIndex, relaxed);
    store (block.laneCount, values.laneCount, relaxed);
    store (block.sessionFlags, values.sessionFlags, relaxed);
    store (block.clipRangeCount, rangeCount, relaxed);

    for (std::uint32_t i = 0; i < rangeCount; ++i)
    {
        store (block.clipRanges[i].start, values.clipRanges[i].start, relaxed);
        store (block.clipRanges[i].length, values.clipRanges[i].length, relaxed);
    }

    endWrite (block.sequence, start);
}

// Works as readBridgeTransport does, with values left untouched on failure. Only the first
// clipRangeCount entries of clipRanges are filled from the region.
bool readLaneSession (const void* view, LaneSessionValues& values, int tries) noexcept
{
    if (view == nullptr)
        return false;

    const auto& block = layoutOf (view).session;
    LaneSessionValues copy;
    std::uint32_t version = 0;

    const bool good = readConsistent (
        block.sequence,
        tries,
        [&]
        {
            // Read inside the guarded copy, so that the version checked afterwards belongs to the
            // same write as the fields.
            version = load (block.version);
            copy.generation = load (block.generation);
            copy.heartbeat = load (block.heartbeat);
            copy.processId = load (block.processId);
            copy.sessionState = load (block.sessionState);
            copy.editorLoaded = load (block.editorLoaded);
            copy.araReady = load (block.araReady);
            copy.renderedEnd = load (block.renderedEnd);
            copy.renderLead = load (block.renderLead);
            copy.lastBlockMicros = load (block.lastBlockMicros);
            copy.longestBlockMicros = load (block.longestBlockMicros);
            copy.engaged = load (block.engaged);
            copy.firstRangeStart = load (block.firstRangeStart);
            copy.firstRangeLength = load (block.firstRangeLength);
            copy.mainRelease = load (block.mainRelease);
            copy.laneIndex = load (block.laneIndex);
            copy.laneCount = load (block.laneCount);
            copy.sessionFlags = load (block.sessionFlags);

            // The count comes from the other process: never index past the
            // table.
            const auto count = load (block.clipRangeCount);
            copy.clipRangeCount =
                count < std::uint32_t (laneMaxClipRanges) ? count : std::uint32_t (laneMaxClipRanges);

            for (std::uint32_t i = 0; i < copy.clipRangeCount; ++i)
                copy.clipRanges[i] = { load (block.clipRanges[i].start), load (block.clipRanges[i].length) };
        });

    if (! good || version != laneSessionVersion)
        return false;

    values = copy;
    return true;
}

//==============================================================================
void beginLaneOrigin (void* view,
                      std::int64_t origin,
                      std::uint64_t generation,
                      std::uint32_t channels,
                      double rate,
                      std::uint32_t epoch) noexcept
{
    if (view == nullptr)
        return;

    auto& render = layoutOf (view).render;
    store (render.restarting, 1u);
    store (render.renderEpoch, 0u);
    // framesComplete is cleared before writeHead, so in the order of the stores the completed
    // count does not pass the write head.
    store (render.framesComplete, 0u);
    store (render.writeHead, 0u);
    store (render.renderOrigin, origin);
    store (render.renderGeneration, generation);
    store (render.channels, channels);
    store (render.renderRate, rate);
    // The epoch comes after the origin, format and counts: a reader that acquires the new epoch
    // also sees the values that belong to it.
    store (render.renderEpoch, epoch);
    store (render.restarting, 0u);
}

// Adds one block of laneBlockFrames frames for one or two channels; other channel counts are
// ignored. Each channel pointer must give at least that many samples. The frame count is read and
// later stored back, so there can be only one appending thread.
void appendLaneBlock (void* view, const float* const* channels, int channelCount) noexcept
{
    if (view == nullptr || channelCount < 1 || channelCount > 2)
        return;

    auto& region = layoutOf (view);
    auto& render = region.render;
    const auto complete = load (render.framesComplete);

    // The head moves on before the samples are written, and framesComplete follows afterwards. The
    // gap between the two marks the frames being filled, and with them the older frames whose
    // slots are being reused.
    store (render.writeHead, complete + laneBlockFrames);

    for (int c = 0; c < channelCount; ++c)
    {
        auto* ring = region.rings[c];

        for (int i = 0; i < laneBlockFrames; ++i)
            store (ring[(complete + std::uint64_t (i)) % laneRingFrames], channels[c][i], relaxed);
    }

    // The release order publishes the relaxed sample stores above: a reader that acquires this
    // count finds the samples up to it written.
    store (render.framesComplete, complete + laneBlockFrames);
}

// Collects the render fields one by one, without a counter to guard them, so the result is not a
// single snapshot. The caller has to look at restarting and the epoch to decide whether the values
// belong together. A null view gives the default state.
LaneRenderState readLaneRenderBlock (const void* view) noexcept
{
    LaneRenderState state;

    if (view == nullptr)
        return state;

    const auto& render = layoutOf (view).render;
    state.restarting = load (render.restarting, acquire);
    state.renderEpoch = load (render.renderEpoch, acquire);
    state.renderGeneration = load (render.renderGeneration);
    state.renderOrigin = load (render.renderOrigin);
    state.channels = load (render.channels);
    state.renderRate = load (render.renderRate);
    state.writeHead = load (render.writeHead, acquire);
    state.framesComplete = load (render.framesComplete, acquire);
    return state;
}

// Replaces the tempo map under its sequence counter. The version is stored even when the map ends
// up empty, so readers can notice that too.
void writeLaneTempoMap (void* view,
                        const LaneTempoPiece* pieces,
                        int pieceCount,
                        std::uint32_t version) noexcept
{
    if (view == nullptr)
        return;

    auto& block = layoutOf (view).tempo;
    // A null pointer or a count outside 1 to laneMaxTempoPieces empties the map. Too long a map is
    // not shortened, as clip ranges are, because one without its end would be wrong for later
    // positions.
    const int count =
        (pieces != nullptr && pieceCount > 0 && pieceCount <= laneMaxTempoPieces) ? pieceCount : 0;
    const auto start = beginWrite (block.sequence);

    for (int i = 0; i < count; ++i)
    {
        store (block.pieces[i].startBeat, pieces[i].startBeat, relaxed);
        store (block.pieces[i].startSeconds, pieces[i].startSeconds, relaxed);
        store (block.pieces[i].startBpm, pieces[i].startBpm, relaxed);
        store (block.pieces[i].endBpm, pieces[i].endBpm, relaxed);
    }

    store (block.pieceCount, std::uint32_t (count), relaxed);
    store (block.version, version, relaxed);
    endWrite (block.sequence, start);
}

// A cheap look at whether the map has changed, made without the sequence counter. It does not show
// that the pieces are complete; reading those needs the counter check.
std::uint32_t laneTempoMapVersion (const void* view) noexcept
{
    return view != nullptr ? load (layoutOf (view).tempo.version, acquire) : 0u;
}

//==============================================================================
std::string laneRegionName (const std::string& baseName, int lane)
{
    return lane <= 0 ? baseName : baseName + "." + std::to_string (lane);
}

// Builds the name of a Windows kernel object in the session's "Local\" namespace. Each byte
// becomes two hex digits, so different region names stay different and a backslash in one cannot
// enter the object name: "a.2" gives "Local\Orvantide.612E32". An empty name gives an empty
// result, not the bare prefix.
std::string sharedRegionObjectName (const std::string& regionName)
{
    if (regionName.empty())
        return {};

    static constexpr char digits[] = "0123456789ABCDEF";
    std::string name = "Local\\Orvantide.";

    for (const auto ch : regionName)
    {
        // Where char is signed, bytes above 127 would be negative and index outside the digits, so
        // the value is made unsigned first.
        const auto byte = static_cast<unsigned char> (ch);
        name += digits[byte / 16];
        name += digits[byte % 16];
    }

    return name;
}
} // namespace orvantide::shared
