#pragma once

namespace orvantide::edit
{
/** What a lane renderer streams while Live is stopped: the next block of the editor's own
    playback. The KIVO ARA host's free-running render implements it; tests give a generated
    signal.

    Called on the lane's renderer thread only, for blocks of 512 frames. An implementation
    allocates nothing and gives up at once when it cannot render now. */
class LanePreviewSource
{
public:
    virtual ~LanePreviewSource() = default;

    /** Fills channelCount (1 or 2) channels of frameCount samples; the channels come cleared.
        False when nothing was rendered, which ends the lane's stream. */
    virtual bool renderNextBlock (float* const* channels, int channelCount, int frameCount) noexcept = 0;
};
} // namespace orvantide::edit
