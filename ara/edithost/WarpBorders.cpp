/*
 * Works out short crossfades around the inner edges of a warped clip and mixes them into rendered
 * audio. specsFor sizes a border for each edge; the same specs then drive placementOf, which says
 * what the border audio plays, and weighClip, which says how strongly each frame of a block uses
 * it. blend applies those weights, so specs and weights must share one time line.
 */
#include "ara/edithost/WarpBorders.h"

#include <algorithm>
#include <cmath>

namespace orvantide::ara::edit_ara
{
std::vector<BorderSpec> WarpBorders::specsFor (const std::vector<WarpSegment>& segments,
                                               double sourceSeconds,
                                               double halfWidthLimit,
                                               double fadeLimit)
{
    std::vector<BorderSpec> borders;

    // Starts at 1 because each spec belongs to the edge before segment j. Fewer than two segments
    // give an empty list, and borders[j - 1] matches segments[j].
    for (std::size_t j = 1; j < segments.size(); ++j)
    {
        const auto& before = segments[j - 1];
        const auto& after = segments[j];
        // At 0.45 of the shorter neighbour, the two borders inside one segment cover at most 90
        // percent of it and cannot overlap. A 0.02 s segment allows 0.009 s.
        auto h = std::min (0.45 * std::min (before.playbackDuration, after.playbackDuration), halfWidthLimit);

        // The border never reads before the start or past the end of the source.
        if (after.playbackDuration > 0.0 && after.sourceDuration > 0.0)
        {
            const auto ratio = after.sourceDuration / after.playbackDuration;
            // Dividing by ratio turns source seconds into playback seconds: with 0.002 s of source
            // before the edge and a ratio of 0.5, the border may reach 0.004 s back.
            h = std::min ({ h, after.sourceStart / ratio, (sourceSeconds - after.sourceStart) / ratio });
        }

        const auto fade = std::min (0.25 * h, fadeLimit);

        // When the fade is a quarter of h, h equals 4 * fade and the border is dropped, so h must
        // exceed four times fadeLimit (0.001 s with the class's limit). The negated test also
        // drops negative widths. A dropped border stays in the list with width 0.
        if (! (h > 4.0 * fade && fade > 0.0))
            h = 0.0;

        borders.push_back ({ after.playbackStart, h, fade });
    }

    return borders;
}

float WarpBorders::weightAt (const std::vector<BorderSpec>& borders, double t)
{
    // Needs borders sorted by time. Only the nearest edge on either side of t can reach it.
    const auto next =
        std::lower_bound (borders.begin(),
                          borders.end(),
                          t,
                          [] (const BorderSpec& border, double time) { return border.at < time; });
    const BorderSpec* candidates[2] = { next != borders.end() ? &*next : nullptr,
                                        next != borders.begin() ? &*(next - 1) : nullptr };

    for (const auto* border : candidates)
    {
        if (border == nullptr || border->halfWidth <= 0.0)
            continue;

        const auto h = border->halfWidth;
        const auto g = border->fade;
        const auto d = std::abs (t - border->at);

        if (d <= g)
            return 1.0f;

        // With h = 0.012 and g = 0.00025, a distance of 0.006 gives 0.00575 / 0.0115 = 0.5. The
        // divisor is positive because specsFor keeps h above 4 * g.
        if (d < h - g)
            return static_cast<float> ((h - g - d) / (h - 2.0 * g));
    }

    return 0.0f;
}

RegionPlacement WarpBorders::placementOf (const BorderSpec& border, const WarpSegment& after)
{
    const auto ratio = after.playbackDuration > 0.0 ? after.sourceDuration / after.playbackDuration : 1.0;
    RegionPlacement placement;
    placement.startInPlaybackTime = border.at - border.halfWidth;
    placement.durationInPlaybackTime = 2.0 * border.halfWidth;
    // Source and edge meet in the middle of the region: for sourceStart 1.0, half width 0.01 and
    // ratio 0.5 it reads from 0.995 s for 0.01 s.
    placement.startInModificationTime = after.sourceStart - border.halfWidth * ratio;
    placement.durationInModificationTime = 2.0 * border.halfWidth * ratio;
    placement.transformationFlags = after.isStretched() ? araport::playbackTransformation::timestretch : 0u;
    return placement;
}

bool WarpBorders::weighClip (const std::vector<BorderSpec>& borders,
                             std::int64_t clipStart,
                             std::int64_t clipLength,
                             std::int64_t position,
                             int frames,
                             double rate,
                             float* weights)
{
    // Block and clip are intersected in time line frames. A block of 64 at 100 and a clip of 20 at
    // 120 fill weights[20] to weights[39].
    const auto from = std::max (position, clipStart);
    const auto to = std::min (position + frames, clipStart + clipLength);

    for (auto i = from; i < to; ++i)
        weights[static_cast<std::size_t> (i - position)] = weightAt (borders, static_cast<double> (i) / rate);

    return from < to;
}

void WarpBorders::blend (float* const* out,
                         const float* const* border,
                         int channels,
                         const float* weights,
                         int frames)
{
    for (int c = 0; c < channels; ++c)
    {
        const auto* mix = border[c];

        for (int j = 0; j < frames; ++j)
        {
            const auto w = weights[j];
            // The two gains add up to 1, so where both signals are equal the level does not
            // change.
            out[c][j] = (1.0f - w) * out[c][j] + w * mix[j];
        }
    }
}
} // namespace orvantide::ara::edit_ara
