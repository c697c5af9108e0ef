// The audio thread's block of the KIVO Bridge: position, lease and transport, the session read
// and the choice between the edit and the track's own audio, then the mix. Nothing here
// allocates, waits or calls the system.
#include "bridge-plugin/EditBridgeProcessor.h"

#include "shared/EditLaneRegion.h"

namespace orvantide::bridge
{
namespace
{
    using Reason = shared::FallbackReason;

    constexpr std::uint32_t code (Reason reason) noexcept { return static_cast<std::uint32_t> (reason); }

    // Counted in this instance's own blocks, not in time: 32 blocks of 512 samples at 48 kHz last
    // about 0.34 s, but 32 blocks of 64 samples only about 0.04 s.
    constexpr std::uint64_t leaseTakeOverBlocks = 32;

    // Negative values become 0, because a plain cast would wrap them: -1 would be published as
    // 4294967295.
    std::uint32_t nonNegative (int value) noexcept
    {
        return value < 0 ? 0u : static_cast<std::uint32_t> (value);
    }
} // namespace

// Copies what the host offers into a plain value. Each optional item has its own "has" flag, so a
// missing item stays distinguishable from a real 0. Without a play head or a position the default
// HostPosition is returned. JUCE allows the play head to be asked only during processBlock.
HostPosition EditBridgeProcessor::readHostPosition (juce::AudioPlayHead* playHead) noexcept
{
    HostPosition host;

    if (playHead == nullptr)
        return host;

    const auto info = playHead->getPosition();

    if (! info.hasValue())
        return host;

    host.playing = info->getIsPlaying();
    host.looping = info->getIsLooping();

    if (const auto samples = info->getTimeInSamples())
    {
        host.hasSamplePosition = true;
        host.samplePosition = *samples;
    }

    // The tempo has no flag of its own: when the host gives none, the default of HostPosition
    // stays in place.
    if (const auto bpm = info->getBpm())
        host.tempo = *bpm;

    if (const auto ppq = info->getPpqPosition())
    {
        host.hasBeatPosition = true;
        host.beatPosition = *ppq;
    }

    if (const auto signature = info->getTimeSignature())
    {
        host.hasSignature = true;
        host.signatureNumerator = signature->numerator;
        host.signatureDenominator = signature->denominator;
    }

    if (const auto loop = info->getLoopPoints())
    {
        host.hasLoop = true;
        host.loopStartBeat = loop->ppqStart;
        host.loopEndBeat = loop->ppqEnd;
    }

    return host;
}

// Decides once per block whether this instance holds the lane's lease. The shared token names the
// holder, with 0 for a free lease, and the holder proves it is alive by raising the heartbeat in
// each block it processes. Needs a valid region, which processBlock checks before calling.
void EditBridgeProcessor::updateLease (void* view) noexcept
{
    auto& lease = static_cast<shared::EditLaneRegionLayout*> (view)->lease;
    std::atomic_ref<std::uint64_t> owner (lease.token);
    std::atomic_ref<std::uint64_t> heartbeat (lease.heartbeat);

    const auto renew = [&]
    {
        lastSeenLeaseHeartbeat = heartbeat.fetch_add (1) + 1;
        unchangedLeaseBlocks = 0;
        leaseHeld = true;
    };
    // The exchange succeeds only if the token is still the one read before. When two waiting
    // instances try in the same moment, one wins and the other finds a changed token and stays
    // without the lease.
    const auto claim = [&] (std::uint64_t from)
    {
        if (owner.compare_exchange_strong (from, instanceToken))
            renew();
        else
            leaseHeld = false;
    };

    leaseHeld = false;

    if (! active->get())
    {
        // Works on a copy, because a failed exchange writes the token it found into its first
        // argument, which would otherwise overwrite instanceToken. A lease held by another
        // instance is left alone.
        auto mine = instanceToken;

        if (instanceToken != 0)
            owner.compare_exchange_strong (mine, 0);

        return;
    }

    // Token 0 means a free lease, so an instance without a token of its own cannot claim one. The
    // timer draws a token once the region is valid.
    if (instanceToken == 0)
        return;

    const auto current = owner.load();

    if (current == instanceToken)
        renew();
    else if (current == 0)
        claim (0);
    else
    {
        // Another holder: take over once its heartbeat stood still for 32 of our blocks.
        const auto beat = heartbeat.load();

        // The first sight of a new heartbeat counts as 0. If the value 500 is first seen in one
        // block and stays, the following 32 blocks raise the count to 32 and the last of them
        // makes the claim.
        if (beat == lastSeenLeaseHeartbeat)
            ++unchangedLeaseBlocks;
        else
        {
            lastSeenLeaseHeartbeat = beat;
            unchangedLeaseBlocks = 0;
        }

        if (unchangedLeaseBlocks >= leaseTakeOverBlocks)
            claim (current);
    }
}

// Fills one snapshot from the host's values and the tracker's result and writes it in a single
// call. Only the lease holder gets here, so the instances of a lane do not overwrite each other's
// transport. Values the host did not give are sent as 0, for example a 0/0 signature.
void EditBridgeProcessor::publishTransport (void* view,
                                            const HostPosition& host,
                                            const BlockPosition& block) noexcept
{
    shared::BridgeTransportSnapshot transport;
    transport.transportVersion = shared::laneTransportVersion;
    transport.generationSeen = shared::readLaneRenderBlock (view).renderGeneration;
    // Raised before it is copied, so this field and secondPublishCounter carry the same number
    // within one snapshot.
    transport.publishCounter = ++publishCounter;
    transport.projectSampleRate = block.projectRate;
    transport.hostMaximumBlock = nonNegative (hostMaxBlock);
    transport.projectSamplePosition = block.position;
    transport.playing = host.playing;
    transport.looping = host.looping;
    transport.loopStart = block.loopStart;
    transport.loopEnd = block.loopEnd;
    transport.tempo = host.tempo;
    transport.signatureNumerator = host.hasSignature ? nonNegative (host.signatureNumerator) : 0u;
    transport.signatureDenominator = host.hasSignature ? nonNegative (host.signatureDenominator) : 0u;
    transport.discontinuityCounter = tracker.epoch();
    transport.discontinuityPosition = tracker.positionAtDiscontinuity();
    transport.reservedFlag = false;
    transport.secondPublishCounter = publishCounter;
    transport.latency = nonNegative (getLatencySamples());
    transport.bridgeRelease = shared::editBuildRelease();
    transport.laneParameter = static_cast<std::uint32_t> (lane);
    transport.tempoMapUsed = block.tempoMapUsed ? 1u : 0u;
    transport.tempoMapVersionUsed = block.tempoMapUsed ? tempoCopy.version() : 0u;
    transport.hostSampleTime = host.hasSamplePosition ? host.samplePosition : 0;
    transport.beatPosition = block.beats;
    transport.hostBeatPosition = host.hasBeatPosition ? host.beatPosition : 0.0;
    shared::writeBridgeTransport (view, transport);
}

// Finds the first reason that keeps the edit from playing, or writes the edit into the buffer and
// returns none. The checks run from general to specific and the first match wins, so their order
// decides which reason the window shows. Until playPiece runs, the buffer still holds the track's
// own audio, so each early return plays the original.
std::uint32_t EditBridgeProcessor::decideAndSubstitute (juce::AudioBuffer<float>& buffer,
                                                        const BlockPosition& block,
                                                        const HostPosition& host,
                                                        BlockPieces& pieces) noexcept
{
    const auto& snapshot = session.snapshot();
    const bool read = session.sessionRead();
    const bool engagedNow = regionValid && read && snapshot.engaged != 0;
    const int samples = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    if (read)
    {
        // Set only after a successful read, so a failed read leaves the last known values
        // standing.
        BridgeStats::set (stats.engaged, engagedNow ? 1 : 0);
        BridgeStats::set (stats.clipsOnLane,
                          snapshot.laneIndex == static_cast<std::uint32_t> (lane) ? snapshot.clipRangeCount
                                                                                  : 0u);
    }

    // Asks for a fresh session, so a release number left behind by a main program that no longer
    // runs is not reported as a difference.
    differentRelease = read && session.fresh() && snapshot.mainRelease != shared::editBuildRelease();
    BridgeStats::set (stats.differentRelease, differentRelease ? 1 : 0);

    if (! active->get())
        return code (Reason::editingAnotherTrack);
    if (versionMismatch)
        return code (Reason::differentVersion);
    if (differentRelease)
        return code (Reason::differentRelease);
    // Limited to a valid region, because without one no lease can be taken. That case falls
    // through to the next check, where engagedNow is false.
    if (regionValid && ! leaseHeld)
        return code (Reason::anotherBridge);
    if (! engagedNow || ! host.playing)
        return code (Reason::editSwitchedOff);
    if (! session.fresh())
        return code (Reason::mainProgramClosed);
    if (! host.hasSamplePosition)
        return code (Reason::editNotReadyInTime);
    if (snapshot.laneIndex != static_cast<std::uint32_t> (lane))
        return code (Reason::editForAnotherTrack);
    if (snapshot.clipRangeCount == 0)
        return code (Reason::clipPositionUnknown);

    pieces = EditSubstitution::findPieces (snapshot, block.position, samples);

    if (pieces.count == 0)
        return code (Reason::outsideTheClip);

    // The scratch buffers have the size given to prepareToPlay. A host block longer than that
    // plays the original, since growing them here would allocate on the audio thread.
    if (editedScratch.getNumSamples() < samples || editedScratch.getNumChannels() < 2
        || originalScratch.getNumSamples() < samples || channels < 1 || channels > 2)
        return code (Reason::differentAudioFormat);

    // Must come before the pieces are played: they overwrite the buffer, and the mixer later needs
    // the untouched track audio to ramp between original and edit.
    for (int c = 0; c < channels; ++c)
        originalScratch.copyFrom (c, 0, buffer, c, 0, samples);

    const EditSubstitution::PieceSource source{
        region.data(), block.position, tracker.epoch(), snapshot.generation, block.projectRate
    };
    std::uint32_t reason = code (Reason::none);
    bool substituted = false;

    // One played piece is enough for the result none, and a later failure does not replace it. If
    // the first piece fails and the second plays, the result is none; if both fail, it is the
    // second one's reason.
    for (int i = 0; i < pieces.count; ++i)
    {
        const auto pieceReason = EditSubstitution::playPiece (source,
                                                              pieces.pieces[i],
                                                              editedScratch.getArrayOfWritePointers(),
                                                              buffer.getArrayOfWritePointers(),
                                                              channels);
        if (pieceReason == code (Reason::none))
        {
            substituted = true;
            reason = pieceReason;
        }
        else if (! substituted)
            reason = pieceReason;
    }

    return reason;
}

// Each block without the edit counts as a fallback, and some reasons also raise one narrower
// counter. The remaining reasons, such as a position outside the clip, raise only the total.
void EditBridgeProcessor::countFallback (std::uint32_t reason) noexcept
{
    BridgeStats::count (stats.fallbacks);

    if (reason == code (Reason::editNotReadyInTime) || reason == code (Reason::editArrivedLate))
        BridgeStats::count (stats.dropouts);
    else if (reason == code (Reason::editWasChanging) || reason == code (Reason::differentClip)
             || reason == code (Reason::beforeTheClip))
        BridgeStats::count (stats.staleRejections);
    else if (reason == code (Reason::editChangedWhileRead))
        BridgeStats::count (stats.tornReads);
}

// The block's ending when the message thread holds the lock. It must not touch the region, the
// lane or the session, so it uses only the buffer, the mixer's memory, the tracker and the
// statistics. The buffer passes through unchanged and is remembered as original audio for the seam
// to the next block.
void EditBridgeProcessor::playBusyBlock (juce::AudioBuffer<float>& buffer,
                                         const HostPosition& host,
                                         const BlockPosition& block) noexcept
{
    mixer.rememberBlockEnd (
        buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples(), false);
    BridgeStats::count (stats.fallbacks);
    BridgeStats::count (stats.blocksProcessed);
    BridgeStats::set (stats.projectSample, block.position);
    BridgeStats::set (stats.discontinuityEpoch, tracker.epoch());
    BridgeStats::set (stats.lastReason, code (Reason::mainProgramClosed));
    BridgeStats::set (stats.playing, host.playing ? 1 : 0);
    BridgeStats::set (stats.looping, host.looping ? 1 : 0);
    BridgeStats::set (stats.fresh, 0);
    BridgeStats::set (stats.bufferSize, buffer.getNumSamples());
}

void EditBridgeProcessor::finishBlock (int samples,
                                       const HostPosition& host,
                                       const BlockPosition& block,
                                       std::uint32_t reason) noexcept
{
    BridgeStats::count (stats.blocksProcessed);
    BridgeStats::set (stats.projectSample, block.position);
    BridgeStats::set (stats.discontinuityEpoch, tracker.epoch());
    BridgeStats::set (stats.lastReason, reason);
    BridgeStats::set (stats.playing, host.playing ? 1 : 0);
    BridgeStats::set (stats.looping, host.looping ? 1 : 0);
    BridgeStats::set (stats.fresh, session.fresh() ? 1 : 0);
    BridgeStats::set (stats.bufferSize, samples);

    // Without a valid region the session figures keep their last values instead of being refreshed
    // from an old snapshot.
    if (regionValid)
    {
        const auto& snapshot = session.snapshot();
        BridgeStats::set (stats.heartbeat, snapshot.heartbeat);
        BridgeStats::set (stats.sessionState, snapshot.sessionState);
        BridgeStats::set (stats.editorLoaded, snapshot.editorLoaded);
        BridgeStats::set (stats.araReady, snapshot.araReady);
        BridgeStats::set (stats.sessionGeneration, snapshot.generation);
        BridgeStats::set (stats.renderLead, snapshot.renderLead);
    }
}

// Follows the host position first, then does everything that needs the region under the spin lock:
// lease, tempo map, transport, session, substitution and mixing. After tryTake succeeds there must
// be no early return, because the lock is released by hand on the last line.
void EditBridgeProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const int samples = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    for (int c = getTotalNumInputChannels(); c < channels; ++c)
        buffer.clear (c, 0, samples);

    // Returns before forceDiscontinuity is taken, so an empty block does not use up a pending
    // discontinuity.
    if (samples < 1)
        return;

    // Done before the lock is tried, so the tracker follows the host through busy blocks too and
    // sees no false jump afterwards. The exchange hands a lane change to exactly one block.
    const auto host = readHostPosition (getPlayHead());
    const auto block =
        tracker.follow (host, samples, hostRate, tempoCopy, forceDiscontinuity.exchange (false));
    BridgeStats::set (stats.positionUnknown, host.hasSamplePosition ? 0 : 1);

    if (tracker.startedEpoch())
        BridgeStats::count (stats.discontinuities);

    if (! spinLock.tryTake())
    {
        playBusyBlock (buffer, host, block);
        return;
    }

    auto* view = region.data();
    // Checked anew in each block, because the timer may have mapped another region since the last
    // one and the main program may have changed its contents.
    regionValid = view != nullptr && shared::isLaneRegionValid (view);
    versionMismatch = view != nullptr && shared::isLaneRegionOtherVersion (view);
    leaseHeld = false;

    if (regionValid)
        updateLease (view);

    // An active instance without a valid region also counts as owner here, unless the region has
    // another layout version. The preview below uses the same rule.
    BridgeStats::set (stats.leaseOwned,
                      leaseHeld || (! regionValid && active->get() && ! versionMismatch) ? 1 : 0);

    // The reload request is taken only with a valid region, so one made while nothing usable is
    // mapped waits until there is a map to read.
    if (regionValid)
    {
        if (reloadTempoMap.exchange (false))
            tempoCopy.forgetVersion();

        // The position of this block is already worked out, so a newly copied tempo map first
        // takes effect in the next block.
        if (tempoCopy.refresh (view))
            tracker.noteTempoMapChanged();
    }

    if (leaseHeld)
        publishTransport (view, host, block);

    session.read (regionValid ? view : nullptr);

    BlockPieces pieces;
    const auto reason = decideAndSubstitute (buffer, block, host, pieces);
    const bool anySubstituted = pieces.anySubstituted();

    if (anySubstituted)
    {
        BridgeStats::count (stats.blocksSubstituted);
        BridgeStats::set (stats.returnedSample, block.position);
    }
    else
        countFallback (reason);

    // The listening choice counts only while the session is fresh, so a flag left by a closed main
    // program has no effect.
    const bool wantOriginal =
        session.sessionRead() && session.fresh() && (session.snapshot().sessionFlags & 1u) != 0;
    BridgeStats::set (stats.listeningOriginal, wantOriginal ? 1 : 0);

    auto* const* out = buffer.getArrayOfWritePointers();
    mixer.applyRamp (
        out, originalScratch.getArrayOfReadPointers(), channels, samples, wantOriginal, anySubstituted);
    mixer.smoothSeams (out, channels, samples, pieces);

    // The preview sounds only while the transport stands still, and with a valid region only in
    // the lease holder, so several instances on a lane do not play it on top of each other.
    if (! host.playing && active->get() && ! versionMismatch && ! differentRelease
        && (leaseHeld || ! regionValid))
        previewMixer.mix (preview.load (std::memory_order_acquire), lane, hostRate, out, channels, samples);
    else
        previewMixer.reset();

    // Comes after the preview is mixed in, so the remembered samples are those the host really
    // receives.
    mixer.rememberBlockEnd (out, channels, samples, OriginalEditedMixer::endsSubstituted (pieces, samples));
    finishBlock (samples, host, block, reason);
    spinLock.release();
}
} // namespace orvantide::bridge
