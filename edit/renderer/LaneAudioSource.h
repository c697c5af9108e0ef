#pragma once

#include <cstdint>

namespace orvantide::edit
{
/** What a lane renderer plays: the edited audio of one lane at a project position. The KIVO
    ARA host's block render and the file lanes implement it; tests give a generated signal.

    Called on the lane's renderer thread only, for blocks of 512 frames at increasing
    positions (after a jump the positions start over). An implementation allocates nothing
    and never waits for long: the Bridge plays the original audio while the ring runs dry. */
class LaneAudioSource
{
public:
    virtual ~LaneAudioSource() = default;

    /** Fills channelCount (1 or 2) channels of frameCount samples, which start at the
        project sample position, at the project's sample rate. The channels come cleared. */
    virtual void renderBlock (float* const* channels,
                              int channelCount,
                              std::int64_t position,
                              int frameCount,
                              double sampleRate) noexcept = 0;
};
} // namespace orvantide::edit
