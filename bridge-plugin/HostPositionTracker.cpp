/*
 * Converts the host's per-block reports into project sample positions and notices when playback
 * does not continue where the last block ended. In follow, detectRate updates the rate first,
 * place then uses it for the position and loop, and isDiscontinuity compares the result with the
 * end predicted from the previous block. State from the previous block carries over, so follow
 * must see the blocks in playing order.
 */
#include "bridge-plugin/HostPositionTracker.h"

#include <cmath>

namespace orvantide::bridge
{
namespace
{
    /** Samples of a time in seconds; the fallback for what no sample position can be (the
        tempo map comes from another process and may hold anything). */
    std::int64_t samplesOf (double seconds, double rate, std::int64_t fallback) noexcept
    {
        const auto samples = seconds * rate;
        // The bound sits below the 64-bit maximum of about 9.22e18, so llround always has a
        // representable result.
        return std::isfinite (samples) && std::abs (samples) < 9.0e18 ? std::llround (samples) : fallback;
    }
} // namespace

double HostPositionTracker::snapProjectRate (double samplesInBlock,
                                             double beatDelta,
                                             double bpm,
                                             double fallback) noexcept
{
    static constexpr double standardRates[] = { 22050.0, 32000.0, 44100.0,  48000.0,
                                                88200.0, 96000.0, 176400.0, 192000.0 };

    // Written as a negated conjunction so that a NaN input also takes the fallback.
    if (! (samplesInBlock > 0.0 && beatDelta > 0.0 && bpm > 0.0))
        return fallback;

    // 512 samples at 120 bpm that advance 0.0213333 beats give 61440 / 1.28, or about 48000.
    const auto estimate = samplesInBlock * bpm / (beatDelta * 60.0);

    for (const auto rate : standardRates)
        if (std::abs (estimate - rate) <= rate * 0.0005)
            return rate;

    return fallback;
}

// The epoch is left alone, so its count runs on across a new prepare.
void HostPositionTracker::prepare (double hostRate) noexcept
{
    ratePrevValid = false;
    rate = hostRate;
    wasRolling = false;
    expectedPosition = 0;
}

void HostPositionTracker::detectRate (const HostPosition& host, int sampleCount) noexcept
{
    if (! (host.hasSamplePosition && host.hasBeatPosition))
    {
        ratePrevValid = false;
        return;
    }

    // Only two adjacent blocks at one tempo can be measured, since a jump or tempo change would
    // distort the beat distance. That distance spans the previous block, so its sample count is
    // used, not the current one.
    if (ratePrevValid && host.playing && host.tempo > 0.0 && host.tempo == ratePrevBpm
        && host.samplePosition == ratePrevTime + ratePrevCount && ratePrevCount >= 1
        && host.beatPosition - ratePrevPpq > 0.0)
    {
        const auto snapped =
            snapProjectRate (ratePrevCount, host.beatPosition - ratePrevPpq, host.tempo, 0.0);

        // Zero means no standard rate matched; the rate found earlier stays.
        if (snapped > 0.0)
            rate = snapped;
    }

    ratePrevTime = host.samplePosition;
    ratePrevCount = sampleCount;
    ratePrevPpq = host.beatPosition;
    ratePrevBpm = host.tempo;
    ratePrevValid = true;
}

BlockPosition HostPositionTracker::place (const HostPosition& host,
                                          double hostRate,
                                          const LaneTempoCopy& tempo) const noexcept
{
    BlockPosition block;
    block.projectRate = rate > 0.0 ? rate : hostRate;

    if (host.hasLoop && host.tempo > 0.0 && rate > 0.0)
    {
        if (tempo.pieceCount() > 0)
        {
            block.loopStart = samplesOf (tempo.beatsToSeconds (host.loopStartBeat), rate, 0);
            block.loopEnd = samplesOf (tempo.beatsToSeconds (host.loopEndBeat), rate, 0);
        }
        else
        {
            const auto samplesPerBeat = 60.0 / host.tempo * rate;
            block.loopStart = static_cast<std::int64_t> (host.loopStartBeat * samplesPerBeat);
            block.loopEnd = static_cast<std::int64_t> (host.loopEndBeat * samplesPerBeat);
        }
    }

    block.tempoMapUsed =
        host.hasSamplePosition && tempo.pieceCount() > 0 && host.tempo > 0.0 && block.projectRate > 0.0;

    if (! host.hasSamplePosition)
        return block;

    const auto hostSamples = static_cast<double> (host.samplePosition);
    const bool tempoUsable = host.tempo > 0.0 && std::isfinite (host.tempo) && block.projectRate > 0.0;
    block.position = host.samplePosition;

    // Counts beats as if the current tempo had held from sample 0: 96000 samples at 120 bpm and
    // 48000 Hz are 4 beats. The tempo map below turns those beats into the final position.
    if (tempoUsable)
        block.beats = hostSamples * host.tempo / (block.projectRate * 60.0);

    if (block.tempoMapUsed && std::isfinite (host.tempo))
        block.position =
            samplesOf (tempo.beatsToSeconds (block.beats), block.projectRate, host.samplePosition);

    return block;
}

bool HostPositionTracker::isDiscontinuity (const HostPosition& host,
                                           BlockPosition& block,
                                           int sampleCount,
                                           bool mapStateChanged) noexcept
{
    const bool rolling = host.playing && host.hasSamplePosition;

    if (! rolling)
    {
        wasRolling = false; // stopping is no discontinuity
        return false;
    }

    bool jumped = false;

    // After a stop expectedPosition is stale, and after a map change it belongs to the old
    // conversion, so neither case compares against it.
    if (! wasRolling || mapStateChanged)
        jumped = true;
    else if (block.tempoMapUsed)
    {
        const auto drift = block.position - expectedPosition;
        // One hundredth of a second, which is 480 samples at 48000 Hz.
        const auto tolerance = static_cast<std::int64_t> (block.projectRate * 0.01);

        if (drift > tolerance || drift < -tolerance)
            jumped = true;
        else
            block.position = expectedPosition; // the map's rounding, not a jump
    }
    else
        jumped = block.position != expectedPosition;

    // Must follow the correction above, so the prediction continues from the position actually
    // returned.
    expectedPosition = block.position + sampleCount;
    wasRolling = true;
    return jumped;
}

BlockPosition HostPositionTracker::follow (const HostPosition& host,
                                           int sampleCount,
                                           double hostRate,
                                           const LaneTempoCopy& tempo,
                                           bool forceDiscontinuity) noexcept
{
    detectRate (host, sampleCount);
    auto block = place (host, hostRate, tempo);

    const bool mapStateChanged = block.tempoMapUsed != prevTempoMapUsed || tempoMapChanged;
    prevTempoMapUsed = block.tempoMapUsed;
    // Cleared even by a stopped block without losing the change: the next rolling block finds
    // wasRolling false and counts as a jump anyway.
    tempoMapChanged = false;

    const bool jumped = isDiscontinuity (host, block, sampleCount, mapStateChanged);
    lastBlockStartedEpoch = jumped || forceDiscontinuity;

    if (lastBlockStartedEpoch)
    {
        // Zero is the value before the first discontinuity, so a wrapped counter moves on to 1.
        if (++discontinuityEpoch == 0)
            discontinuityEpoch = 1;

        discontinuityPosition = block.position;
    }

    return block;
}
} // namespace orvantide::bridge
