#pragma once

#include <cstdint>

namespace orvantide::edit
{
/** One clip of a lane as its rendered audio is shaped: where it lies and its gain. */
struct LaneClipGain
{
    std::int64_t start = 0;
    std::int64_t length = 0;
    float gain = 1.0f;
};

/** What a lane's ARA source does to a block after the editor rendered it: each clip's gain
    inside the clip, and for an editor that renders non-realtime, 4 ms fades at the clip's
    edges so a clip that starts or ends mid-block never clicks. [renderer thread: allocates
    nothing, takes no lock] */
class LaneClipShaping
{
public:
    /** Gains closer to 1 than this leave the audio untouched. */
    static constexpr double gainTolerance = 1.0e-6;

    static void apply (float* const* channels,
                       int channelCount,
                       std::int64_t position,
                       int frames,
                       const LaneClipGain* clips,
                       int clipCount,
                       double sampleRate,
                       bool edgeFades) noexcept;

    /** The fade length of a clip: 4 ms at the rate (48 kHz when none), at most half the clip. */
    static std::int64_t fadeFrames (std::int64_t clipLength, double sampleRate) noexcept;
};
} // namespace orvantide::edit
