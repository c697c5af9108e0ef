#pragma once

#include "bridge-plugin/LaneTempoCopy.h"

#include <cstdint>

namespace orvantide::bridge
{
/** What the host said about one block's place in the song; absent values are flagged. */
struct HostPosition
{
    bool hasSamplePosition = false;
    std::int64_t samplePosition = 0;
    bool playing = false;
    bool looping = false;
    double tempo = 0.0;
    bool hasBeatPosition = false;
    double beatPosition = 0.0;
    bool hasSignature = false;
    int signatureNumerator = 0;
    int signatureDenominator = 0;
    bool hasLoop = false;
    double loopStartBeat = 0.0;
    double loopEndBeat = 0.0;
};

/** One block's project position as the bridge plays and publishes it. */
struct BlockPosition
{
    std::int64_t position = 0;
    double beats = 0.0;
    double projectRate = 0.0;
    bool tempoMapUsed = false;
    std::int64_t loopStart = 0;
    std::int64_t loopEnd = 0;
};

/** Turns the host's position reports into project sample positions: detects the project's
    sample rate from how far the beats move in a block, goes through the lane's tempo map when
    there is one, and counts discontinuities (every start of playback, every jump, every change
    of the conversion) in an epoch that the renderer renders its ring for. Audio thread only. */
class HostPositionTracker
{
public:
    /** The first rate of the standard table within 0.05 % of samples x bpm / (beats x 60);
        the fallback when none is, or when an input is not positive. */
    static double
    snapProjectRate (double samplesInBlock, double beatDelta, double bpm, double fallback) noexcept;

    void prepare (double hostRate) noexcept;

    /** Forgets whether the transport was rolling. */
    void release() noexcept { wasRolling = false; }

    /** The block's position; raises the epoch on a discontinuity (forced ones included). */
    BlockPosition follow (const HostPosition& host,
                          int sampleCount,
                          double hostRate,
                          const LaneTempoCopy& tempo,
                          bool forceDiscontinuity) noexcept;

    /** The region's tempo map was copied anew: the next rolling block starts a new epoch. */
    void noteTempoMapChanged() noexcept { tempoMapChanged = true; }

    std::uint32_t epoch() const noexcept { return discontinuityEpoch; }
    std::int64_t positionAtDiscontinuity() const noexcept { return discontinuityPosition; }
    bool startedEpoch() const noexcept { return lastBlockStartedEpoch; }
    double detectedRate() const noexcept { return rate; }

private:
    void detectRate (const HostPosition& host, int sampleCount) noexcept;
    BlockPosition
    place (const HostPosition& host, double hostRate, const LaneTempoCopy& tempo) const noexcept;
    bool isDiscontinuity (const HostPosition& host,
                          BlockPosition& block,
                          int sampleCount,
                          bool mapStateChanged) noexcept;

    bool ratePrevValid = false;
    std::int64_t ratePrevTime = 0;
    int ratePrevCount = 0;
    double ratePrevPpq = 0.0;
    double ratePrevBpm = 0.0;
    double rate = 0.0;

    bool wasRolling = false;
    std::int64_t expectedPosition = 0;
    bool prevTempoMapUsed = false;
    bool tempoMapChanged = false;

    std::uint32_t discontinuityEpoch = 0;
    std::int64_t discontinuityPosition = 0;
    bool lastBlockStartedEpoch = false;
};
} // namespace orvantide::bridge
