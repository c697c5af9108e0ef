/*
 * Renders a lane's audio ahead of the host's playhead into shared memory, and streams preview
 * audio in real time while the transport stands still. A worker thread repeats one pass: refresh
 * the tempo map, read the transport, preview or render, then write the session record. Setters of
 * session values change that record under sessionLock and wake the thread, or write it out
 * themselves when no thread runs. Sources and the preview name have to be set before start, as the
 * thread reads them without a lock.
 */
#include "edit/renderer/EditRealtimeRenderer.h"

#include "platform/ProcessControl.h"
#include "shared/EditPreviewRegion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvantide::edit
{
namespace
{
    constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

    /** Positions beyond this come from a corrupt or hostile block: nothing sane is that far. */
    constexpr std::int64_t positionLimit = std::int64_t (1) << 60;

    constexpr std::uint32_t minLookAhead = 512;
    constexpr std::uint32_t maxLookAhead = 32000;

    bool isUsableRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0 && rate <= 1.0e6; }

    bool isUsablePosition (std::int64_t position) noexcept
    {
        return position > -positionLimit && position < positionLimit;
    }
} // namespace

EditRealtimeRenderer::EditRealtimeRenderer (std::shared_ptr<SharedRegion> regionToUse,
                                            std::uint64_t generation)
    : juce::Thread ("Orvantide KIVO renderer")
    , region (std::move (regionToUse))
    , laneGeneration (generation)
    , processId (static_cast<std::uint32_t> (platform::currentProcessId()))
    , previewObjectName (shared::EditPreviewRegion::objectName)
{
    for (std::size_t c = 0; c < scratch.size(); ++c)
    {
        scratch[c].assign (blockFrames, 0.0f);
        scratchPointers[c] = scratch[c].data();
    }

    tempoPieces.resize (shared::laneMaxTempoPieces);
    published.laneCount = 1;

    const juce::SpinLock::ScopedLockType lock (sessionLock);
    publishSession();
}

EditRealtimeRenderer::~EditRealtimeRenderer()
{
    if (! stop())
    {
        // Only an owner that ignored stop()'s answer gets here; waiting is the one safe choice.
        while (! waitForThreadToExit (stopTimeoutMs))
            juce::Logger::writeToLog ("KIVO renderer still has not stopped.");
    }
}

void EditRealtimeRenderer::start()
{
    // The mapping has to be open before the thread starts, because shouldPreview tests
    // previewMapped. If it cannot be opened, the lane renders without preview and the next start
    // tries again.
    if (previewSource != nullptr && ! previewMapping.isOpen() && ! isThreadRunning())
    {
        if (previewMapping.open (previewObjectName, shared::EditPreviewRegion::regionBytes))
            previewMapped = previewMapping.data();
    }

    if (isThreadRunning())
        return;

    // The flag is set even when the lookup gives null, so the environment is asked once. The trace
    // keeps the lane index that was set at that moment.
    if (! traceLookedUp)
    {
        traceLookedUp = true;
        const juce::SpinLock::ScopedLockType lock (sessionLock);
        trace = TransportTrace::fromEnvironment (int (published.laneIndex));
    }

    juce::Thread::RealtimeOptions options;
    options.priority = 8;
    options.workDurationMs = 5;

    if (! startRealtimeThread (options))
        startThread (juce::Thread::Priority::high);
}

bool EditRealtimeRenderer::stop()
{
    signalThreadShouldExit();
    notify();

    // On a timeout the preview stays as it is: the thread may still be writing to its stream, so
    // the mapping has to remain open.
    if (! waitForThreadToExit (stopTimeoutMs))
    {
        juce::Logger::writeToLog ("KIVO renderer did not stop within " + juce::String (stopTimeoutMs)
                                  + " ms; it is left running.");
        return false;
    }

    {
        const juce::SpinLock::ScopedLockType lock (sessionLock);
        publishSession();
    }

    // The thread has ended: its stream and the mapping are this thread's to close.
    endPreview();
    // endPreview above still needs this pointer. It is cleared before the mapping closes, so that
    // it does not point into closed memory.
    previewMapped = nullptr;
    previewMapping.close();
    return true;
}

//==============================================================================
void EditRealtimeRenderer::setSessionState (shared::EditSessionState state)
{
    {
        const juce::SpinLock::ScopedLockType lock (sessionLock);
        published.sessionState = static_cast<std::uint32_t> (state);
    }
    // Called after the scope above has released the lock, because publishAfterChange may take
    // sessionLock itself and a SpinLock cannot be entered twice. The other session setters follow
    // the same pattern.
    publishAfterChange();
}

void EditRealtimeRenderer::setEngaged (bool engaged)
{
    {
        const juce::SpinLock::ScopedLockType lock (sessionLock);
        published.engaged = engaged ? 1u : 0u;
    }
    publishAfterChange();
}

void EditRealtimeRenderer::setFlags (std::uint32_t flags)
{
    {
        const juce::SpinLock::ScopedLockType lock (sessionLock);
        published.sessionFlags = flags;
    }
    publishAfterChange();
}

void EditRealtimeRenderer::setLane (int index, int count)
{
    {
        const juce::SpinLock::ScopedLockType lock (sessionLock);
        published.laneIndex = static_cast<std::uint32_t> (std::max (0, index));
        // The preview code reads this copy without the lock, so it does not wait for a setter.
        laneIndexCopy = published.laneIndex;
        published.laneCount = static_cast<std::uint32_t> (std::max (0, count));
    }
    publishAfterChange();
}

void EditRealtimeRenderer::setEditorLoaded (bool loaded)
{
    {
        const juce::SpinLock::ScopedLockType lock (sessionLock);
        published.editorLoaded = loaded ? 1u : 0u;
    }
    publishAfterChange();
}

void EditRealtimeRenderer::setAraReady (bool ready)
{
    {
        const juce::SpinLock::ScopedLockType lock (sessionLock);
        published.araReady = ready ? 1u : 0u;
        araReadyCopy = ready;
    }
    publishAfterChange();
}

// Gives sorted ranges that neither overlap nor touch, at most laneMaxClipRanges of them. {0, 100},
// {100, 50}, {200, 10} become {0, 150}, {200, 10}; were the limit 1, closing the gap would give
// {0, 210}.
std::vector<shared::LaneClipRange>
EditRealtimeRenderer::mergeClipRanges (std::vector<shared::LaneClipRange> ranges)
{
    // Ranges whose end does not fit in 64 bits go first, so start + length cannot overflow in the
    // steps below.
    std::erase_if (ranges,
                   [] (const shared::LaneClipRange& range)
                   { return range.length <= 0 || range.start > int64Max - range.length; });

    std::stable_sort (
        ranges.begin(), ranges.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });

    std::vector<shared::LaneClipRange> merged;

    for (const auto& range : ranges)
    {
        if (! merged.empty() && merged.back().start + merged.back().length >= range.start)
        {
            auto& last = merged.back();
            last.length = std::max (last.start + last.length, range.start + range.length) - last.start;
        }
        else
        {
            merged.push_back (range);
        }
    }

    // With too many ranges, the two with the smallest gap between them are joined. No clip frame
    // is lost this way, and each step adds the least empty space. Of equal gaps the earliest is
    // taken.
    while (merged.size() > std::size_t (shared::laneMaxClipRanges))
    {
        std::size_t closest = 0;
        auto smallestGap = int64Max;

        for (std::size_t i = 0; i + 1 < merged.size(); ++i)
        {
            const auto gap = merged[i + 1].start - (merged[i].start + merged[i].length);

            if (gap < smallestGap)
            {
                smallestGap = gap;
                closest = i;
            }
        }

        const auto end = merged[closest + 1].start + merged[closest + 1].length;
        merged[closest].length = end - merged[closest].start;
        merged.erase (merged.begin() + std::ptrdiff_t (closest + 1));
    }

    return merged;
}

void EditRealtimeRenderer::setClipRanges (std::vector<shared::LaneClipRange> ranges)
{
    const auto merged = mergeClipRanges (std::move (ranges));
    {
        const juce::SpinLock::ScopedLockType lock (sessionLock);
        published.clipRangeCount = static_cast<std::uint32_t> (merged.size());
        std::copy (merged.begin(), merged.end(), published.clipRanges);
        published.firstRangeStart = merged.empty() ? 0 : merged.front().start;
        published.firstRangeLength = merged.empty() ? 0 : merged.front().length;
    }
    publishAfterChange();
}

void EditRealtimeRenderer::setSingleClipRange (std::int64_t start, std::int64_t length)
{
    setClipRanges ({ { start, length } });
}

std::vector<shared::LaneClipRange> EditRealtimeRenderer::clipRanges() const
{
    const juce::SpinLock::ScopedLockType lock (sessionLock);
    return { published.clipRanges, published.clipRanges + published.clipRangeCount };
}

void EditRealtimeRenderer::setChannels (int count)
{
    channelCount = count <= 0 ? 1u : static_cast<std::uint32_t> (std::min (count, 2));
}

void EditRealtimeRenderer::setBlockHint (int frames)
{
    // This holds until the transport reports a maximum block; renderAhead then puts its own value
    // here.
    lookAheadFrames =
        static_cast<std::uint32_t> (std::clamp (frames, int (minLookAhead), int (maxLookAhead)));
}

void EditRealtimeRenderer::setPreRollSeconds (double seconds)
{
    preRollSeconds = std::isfinite (seconds) && seconds > 0.0 ? std::min (seconds, 10.0) : 0.0;
}

void EditRealtimeRenderer::setRealtimeSource (std::shared_ptr<LaneAudioSource> source)
{
    jassert (! isThreadRunning());
    realtimeSource = std::move (source);
}

void EditRealtimeRenderer::setPreviewSource (std::shared_ptr<LanePreviewSource> source)
{
    jassert (! isThreadRunning());
    previewSource = std::move (source);
}

void EditRealtimeRenderer::setPreviewObjectName (const std::string& name)
{
    jassert (! isThreadRunning() && ! previewMapping.isOpen());
    previewObjectName = name;
}

void EditRealtimeRenderer::setTempoMapSource (std::shared_ptr<LaneTempoMapSource> source)
{
    jassert (! isThreadRunning());
    tempoMapSource = std::move (source);
}

void EditRealtimeRenderer::setSeekTarget (std::int64_t projectSample)
{
    // The target is stored before the deadline because renderAhead reads them the other way round:
    // once it sees the new deadline, the new target is already there.
    seekTarget = projectSample;
    const auto deadline = juce::Time::getMillisecondCounter() + 333u;
    // 0 means that no seek is pending, so a deadline that wraps to 0 becomes 1.
    seekDeadline = deadline == 0 ? 1u : deadline;
    notify();
}

shared::BridgeTransportSnapshot EditRealtimeRenderer::transportSnapshot() const
{
    const juce::SpinLock::ScopedLockType lock (snapshotLock);
    return snapshot;
}

EditRealtimeRenderer::Statistics EditRealtimeRenderer::statistics() const noexcept
{
    return { heartbeat.load(),   restarts.load(),     framesRenderedTotal.load(),
             failedReads.load(), stuckRepairs.load(), oversizeTempoMaps.load() };
}

//==============================================================================
void EditRealtimeRenderer::run()
{
    if (region == nullptr || ! region->isOpen())
        return;

    while (! threadShouldExit())
    {
        const int waitMs = runPass();

        if (threadShouldExit())
            break;

        wait (waitMs);
    }
}

// Returns the milliseconds to wait before the next pass; a notify cuts that wait short. The
// session goes out last so that it carries this pass's figures.
int EditRealtimeRenderer::runPass()
{
    ++heartbeat;
    publishTempoMap();

    shared::BridgeTransportSnapshot transport;
    int waitMs = 2;

    if (! shared::readBridgeTransport (region->view(), transport, transportTries))
    {
        endPreview();
        noteFailedRead();
    }
    else
    {
        oddRepeats = 0;

        // The thread only tries the lock: if a reader holds it, this pass's snapshot is dropped
        // and the older one stays until a later pass.
        if (snapshotLock.tryEnter())
        {
            snapshot = transport;
            snapshotLock.exit();
        }

        if (trace != nullptr)
            trace->note (transport);

        // When renderPreview gives false, the other branch ends the stream, and renderAhead
        // returns 25 at once because the transport is not playing.
        if (shouldPreview (transport) && renderPreview (transport))
        {
            waitMs = 5;
        }
        else
        {
            endPreview();
            waitMs = renderAhead (transport);
        }
    }

    tryPublishSession();
    return waitMs;
}

// An odd sequence marks a write in progress; if it stays at the same odd value, the writer is
// taken to have stopped halfway. The first sighting only records the value. Were stuckWriterPasses
// 3, the fourth repeat, so the fifth failed pass in all, would try the repair. A changed value or
// a good read starts the count again.
void EditRealtimeRenderer::noteFailedRead()
{
    ++failedReads;
    const auto sequence = shared::transportSequence (region->view());

    if ((sequence & 1u) != 0 && sequence == lastOddSequence)
    {
        if (++oddRepeats > stuckWriterPasses)
        {
            if (shared::repairStuckTransportSequence (region->view(), sequence))
                ++stuckRepairs;

            oddRepeats = 0;
        }

        return;
    }

    lastOddSequence = sequence;
    oddRepeats = 0;
}

int EditRealtimeRenderer::renderAhead (const shared::BridgeTransportSnapshot& transport)
{
    const double rate = transport.projectSampleRate;

    if (! isUsableRate (rate) || transport.discontinuityCounter == 0 || realtimeSource == nullptr
        || ! transport.playing)
        return 25;

    if (! isUsablePosition (transport.projectSamplePosition)
        || ! isUsablePosition (transport.discontinuityPosition))
        return 25;

    const auto position = transport.projectSamplePosition;

    // After a seek the transport can still report the old place, so rendering is held back until
    // the position comes near the target or the deadline passes. At 48000 Hz with target 480000,
    // positions from 477600 to 492000 count as arrived.
    if (auto deadline = seekDeadline.load(); deadline != 0)
    {
        const auto target = seekTarget.load();
        const auto before = std::int64_t (0.05 * rate);
        const auto after = std::int64_t (0.25 * rate);
        const bool outside =
            isUsablePosition (target) && (position < target - before || position > target + after);
        // Reading the unsigned difference as signed survives the wrap of the counter: deadline 5
        // at time 4294967294 leaves 7 ms.
        const auto remaining = static_cast<std::int32_t> (deadline - juce::Time::getMillisecondCounter());

        if (outside && remaining > 0)
            return 2;

        // Clears only the deadline read above; a newer one from setSeekTarget makes the exchange
        // fail and stays pending.
        seekDeadline.compare_exchange_strong (deadline, 0u);
    }

    if (transport.hostMaximumBlock != 0)
    {
        const auto twice = std::uint64_t (transport.hostMaximumBlock) * 2;
        // Twice the host's block, kept between 2048 and maxLookAhead: 512 gives 2048, 4096 gives
        // 8192, 20000 gives 32000.
        lookAheadFrames = static_cast<std::uint32_t> (
            std::min<std::uint64_t> (std::max<std::uint64_t> (twice, 2048), maxLookAhead));
    }

    if (transport.discontinuityCounter != epochRenderedFor || transport.discontinuityPosition != origin)
        startOrigin (transport);

    // Frame counts run from origin. With origin 96000, position 100800 and a look-ahead of 2048,
    // ahead is 4800 and blocks are added until framesRendered reaches 6848. They follow on without
    // gaps even when the playhead has overtaken them; the cap per pass lets the transport be read
    // again in between.
    const auto ahead = position - origin;
    const auto target = ahead + std::int64_t (lookAheadFrames.load());
    const auto channels = static_cast<int> (channelCount.load());

    for (int blocks = 0; framesRendered < target && blocks < maxBlocksPerPass && ! threadShouldExit();
         ++blocks)
        renderOneBlock (origin + framesRendered, channels, rate);

    renderedEnd = origin + framesRendered;
    const auto lead = framesRendered - ahead;
    renderLead = static_cast<std::uint32_t> (
        std::clamp<std::int64_t> (lead, 0, std::numeric_limits<std::uint32_t>::max()));
    return 2;
}

// framesRendered goes back to 0 together with the new origin, and the region is told of it before
// the first block is appended, since blocks are counted from there.
void EditRealtimeRenderer::startOrigin (const shared::BridgeTransportSnapshot& transport)
{
    epochRenderedFor = transport.discontinuityCounter;
    origin = transport.discontinuityPosition;
    framesRendered = 0;

    shared::beginLaneOrigin (region->view(),
                             origin,
                             laneGeneration,
                             channelCount.load(),
                             transport.projectSampleRate,
                             epochRenderedFor);
    ++restarts;

    if (preRollSeconds > 0.0)
        renderPreRoll (transport.projectSampleRate);

    clearScratch();
}

// The output is not appended; the source is only run up to the origin. Rounding up to whole blocks
// makes the last one end exactly there: were blockFrames 512, 1 s at 48000 Hz would be 93.75, so
// 94 blocks.
void EditRealtimeRenderer::renderPreRoll (double rate)
{
    const auto blocks = static_cast<std::int64_t> (std::ceil (preRollSeconds * rate / blockFrames));
    const auto channels = static_cast<int> (channelCount.load());

    for (auto position = origin - blocks * blockFrames; position < origin && ! threadShouldExit();
         position += blockFrames)
    {
        clearScratch();
        realtimeSource->renderBlock (scratchPointers.data(), channels, position, blockFrames, rate);
        scratchSilent = false;
    }
}

void EditRealtimeRenderer::renderOneBlock (std::int64_t position, int channels, double rate)
{
    clearScratch();

    const auto startTicks = juce::Time::getHighResolutionTicks();
    realtimeSource->renderBlock (scratchPointers.data(), channels, position, blockFrames, rate);
    scratchSilent = false;

    if (channels == 1 || channels == 2)
        shared::appendLaneBlock (region->view(), scratchPointers.data(), channels);

    framesRendered += blockFrames;

    const auto seconds =
        juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    const auto micros = seconds > 0.0 ? static_cast<std::uint32_t> (std::min (seconds * 1.0e6, 4.0e9)) : 0u;
    lastBlockMicros = micros;
    longestBlockMicros = std::max (longestBlockMicros.load(), micros);
    framesRenderedTotal += blockFrames;
}

void EditRealtimeRenderer::clearScratch()
{
    // Saves clearing buffers that are already zero. Code that fills scratch has to reset the flag,
    // or the next clear does nothing and old samples remain.
    if (scratchSilent)
        return;

    for (auto& channel : scratch)
        std::fill (channel.begin(), channel.end(), 0.0f);

    scratchSilent = true;
}

//==============================================================================
bool EditRealtimeRenderer::shouldPreview (const shared::BridgeTransportSnapshot& transport) const noexcept
{
    return isUsableRate (transport.projectSampleRate) && ! transport.playing
           && transport.secondPublishCounter != 0 && previewSource != nullptr
           && previewMapped.load() != nullptr && araReadyCopy.load();
}

bool EditRealtimeRenderer::renderPreview (const shared::BridgeTransportSnapshot& transport)
{
    const auto rate = transport.projectSampleRate;
    const auto channels = static_cast<int> (std::min<std::uint32_t> (channelCount.load(), 2u));

    if (! previewActive)
    {
        clearScratch();

        // The first block is fetched before a stream is opened, so a source with nothing to give
        // opens none.
        if (! previewSource->renderNextBlock (scratchPointers.data(), channels, blockFrames))
            return false;

        scratchSilent = false;
        previewStartMs = juce::Time::getMillisecondCounterHiRes();
        previewActive = true;
        previewFramesDue = blockFrames;
        // Fixed for the life of the stream, so that appendFrames and endStream reach the lane
        // beginStream was called for, even if setLane is called meanwhile.
        previewLane = laneIndexCopy.load();

        // For a lane past laneCount the source is still pulled, but nothing is written to the
        // mapping. The final | 1u keeps the stream's id from being 0.
        if (previewLane < shared::EditPreviewRegion::laneCount)
            shared::EditPreviewRegion::beginStream (
                previewMapped.load(),
                previewLane,
                static_cast<std::uint32_t> (channels),
                rate,
                (laneGeneration ^ static_cast<std::uint64_t> (streamIds.nextInt64())) | 1u);

        streamPreviewBlock (channels);
    }

    // The clock since the stream's start sets the pace: after 100 ms at 48000 Hz, due is 4800 and
    // blocks are added until previewFramesDue, the frames accounted for so far, reaches 5824.
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - previewStartMs;
    const auto due = static_cast<std::int64_t> (elapsedMs * rate / 1000.0);
    const auto limit = due + 1024;

    // Far behind real time (a stall): jump back to it instead of catching up in a burst.
    if (previewFramesDue + 8192 < limit)
        previewFramesDue = due;

    if (previewFramesDue >= limit)
        return true;

    while (previewFramesDue < limit && ! threadShouldExit())
    {
        clearScratch();

        if (! previewSource->renderNextBlock (scratchPointers.data(), channels, blockFrames))
            return false;

        scratchSilent = false;
        streamPreviewBlock (channels);
        previewFramesDue += blockFrames;
    }

    return true;
}

bool EditRealtimeRenderer::streamPreviewBlock (int channels)
{
    if (previewLane < shared::EditPreviewRegion::laneCount)
        shared::EditPreviewRegion::appendFrames (
            previewMapped.load(), previewLane, scratchPointers.data(), channels, blockFrames);

    ++chunks;
    float peak = 0.0f;

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockFrames; ++i)
            peak = std::max (peak, std::abs (scratchPointers[std::size_t (c)][i]));

    // Quieter blocks count in chunks but leave lastPeak alone, so it holds the peak of the last
    // audible block.
    if (peak > 1.0e-5f)
    {
        lastPeak = peak;
        ++audibleChunks;
    }

    return true;
}

// Runs on the render thread, or in stop once that thread has ended, so previewActive needs no
// lock. Without an open stream it does nothing.
void EditRealtimeRenderer::endPreview()
{
    if (! previewActive)
        return;

    if (previewLane < shared::EditPreviewRegion::laneCount)
        shared::EditPreviewRegion::endStream (previewMapped.load(), previewLane);

    previewActive = false;
}

//==============================================================================
void EditRealtimeRenderer::publishTempoMap()
{
    if (tempoMapSource == nullptr)
        return;

    // tempoPublished forces a first write even if the region already holds the same version
    // number.
    if (tempoMapSource->currentVersion() == shared::laneTempoMapVersion (region->view()) && tempoPublished)
        return;

    int segmentCount = 0;
    std::uint32_t version = 0;

    if (! tempoMapSource->copyPieces (tempoPieces.data(), shared::laneMaxTempoPieces, segmentCount, version))
        return;

    // The source can report more pieces than the buffer holds. Such a map goes out with no pieces
    // under its version instead of being cut short.
    if (segmentCount > shared::laneMaxTempoPieces)
    {
        // Counted, not logged: the owner reports it off this thread.
        ++oversizeTempoMaps;
        segmentCount = 0;
    }

    shared::writeLaneTempoMap (region->view(), tempoPieces.data(), segmentCount, version);
    tempoVersionPublished = version;
    tempoPublished = true;
}

void EditRealtimeRenderer::publishSession()
{
    if (region == nullptr || ! region->isOpen())
        return;

    // The caller holds sessionLock. The thread's own figures are filled into a copy, so published
    // keeps only what the setters put there.
    auto values = published;
    values.generation = laneGeneration;
    values.heartbeat = heartbeat.load();
    values.processId = processId;
    values.renderedEnd = renderedEnd.load();
    values.renderLead = renderLead.load();
    values.lastBlockMicros = lastBlockMicros.load();
    values.longestBlockMicros = longestBlockMicros.load();
    values.mainRelease = shared::editBuildRelease();
    shared::writeLaneSession (region->view(), values);
}

void EditRealtimeRenderer::tryPublishSession()
{
    // The render thread does not wait for a setter: if the lock is taken, this pass skips the
    // write and the next one tries again.
    if (sessionLock.tryEnter())
    {
        publishSession();
        sessionLock.exit();
        publishPending = false;
    }
    else
    {
        publishPending = true;
    }
}

void EditRealtimeRenderer::publishAfterChange()
{
    if (isThreadRunning())
    {
        notify();
        return;
    }

    const juce::SpinLock::ScopedLockType lock (sessionLock);
    publishSession();
}
} // namespace orvantide::edit
