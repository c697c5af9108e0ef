/*
 * Scales an already rendered block in place: apply gives each clip its gain and then, when asked,
 * a linear ramp at both edges whose length comes from fadeFrames. Positions are project samples
 * throughout, so a clip that spans several blocks gets the same factor for a sample whichever
 * block holds it.
 */
#include "edit/renderer/LaneClipShaping.h"

#include <algorithm>
#include <cmath>

namespace orvantide::edit
{
std::int64_t LaneClipShaping::fadeFrames (std::int64_t clipLength, double sampleRate) noexcept
{
    if (clipLength <= 0)
        return 0;

    const auto rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
    // At 48000 this gives 192 frames, and a clip of 100 frames is then held to 50, so the two
    // ramps never overlap.
    const auto fade = static_cast<std::int64_t> (std::llrint (std::min (rate, 1.0e7) * 0.004));
    return std::min (clipLength / 2, fade);
}

void LaneClipShaping::apply (float* const* channels,
                             int channelCount,
                             std::int64_t position,
                             int frames,
                             const LaneClipGain* clips,
                             int clipCount,
                             double sampleRate,
                             bool edgeFades) noexcept
{
    if (channels == nullptr || clips == nullptr || frames <= 0)
        return;

    const auto blockEnd = position + frames;

    // Multiplies the samples of [from, to) that lie in this block by the factor at each.
    auto scale = [&] (std::int64_t from, std::int64_t to, auto&& factorAt)
    {
        // Clamping to the block keeps i - position between 0 and frames - 1 even when the clip
        // starts earlier or ends later.
        for (auto i = std::max (from, position); i < std::min (to, blockEnd); ++i)
        {
            const auto factor = static_cast<float> (factorAt (i));

            for (int c = 0; c < channelCount; ++c)
                channels[c][i - position] *= factor;
        }
    };

    for (int k = 0; k < clipCount; ++k)
    {
        const auto& clip = clips[k];

        if (clip.length <= 0)
            continue;

        const auto end = clip.start + clip.length;

        if (std::abs (double (clip.gain) - 1.0) >= gainTolerance)
            scale (clip.start, end, [&] (std::int64_t) { return clip.gain; });

        if (! edgeFades)
            continue;

        const auto fade = fadeFrames (clip.length, sampleRate);

        if (fade <= 0)
            continue;

        scale (clip.start,
               clip.start + fade,
               [&] (std::int64_t i) { return double (i - clip.start) / double (fade); });
        // The - 1 makes the clip's last sample exactly 0, mirroring the first one.
        scale (end - fade, end, [&] (std::int64_t i) { return double (end - i - 1) / double (fade); });
    }
}
} // namespace orvantide::edit
