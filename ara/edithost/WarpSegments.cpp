/*
 * Turns the pieces of a warped clip into region placements and maps time line positions back to
 * source frames. Both directions rest on the same linear relation within a segment, source
 * duration over playback duration. Each function works on its arguments alone.
 */
#include "ara/edithost/WarpSegments.h"

#include <algorithm>

namespace orvantide::ara::edit_ara
{
bool WarpSegments::anyStretched (const std::vector<WarpSegment>& segments)
{
    return std::any_of (
        segments.begin(), segments.end(), [] (const WarpSegment& segment) { return segment.isStretched(); });
}

WarpSegment WarpSegments::extendedByOneSample (WarpSegment segment, double rate, double sourceSeconds)
{
    if (! (rate > 0.0) || ! (segment.playbackDuration > 0.0))
        return segment;

    // The source read during one more output sample. A segment playing 0.5 s of source in 1 s
    // gains half a source sample, so its speed is unchanged.
    const auto extra = segment.sourceDuration * (1.0 / rate) / segment.playbackDuration;

    if (segment.sourceStart + segment.sourceDuration + extra <= sourceSeconds)
    {
        segment.playbackDuration += 1.0 / rate;
        segment.sourceDuration += extra;
    }

    return segment;
}

RegionPlacement WarpSegments::placementOf (const WarpSegment& segment,
                                           std::size_t index,
                                           std::size_t count,
                                           araport::PlaybackTransformationFlags supported,
                                           double shift)
{
    RegionPlacement placement;
    placement.startInPlaybackTime = segment.playbackStart + shift;
    placement.durationInPlaybackTime = segment.playbackDuration;
    placement.startInModificationTime = segment.sourceStart;
    placement.durationInModificationTime = segment.sourceDuration;
    placement.transformationFlags = segment.isStretched() ? araport::playbackTransformation::timestretch : 0u;

    // Outer edges of the clip get no content fade: of three segments, the first fades at its tail,
    // the second at both ends, the third at its head. A single segment gets neither.
    if (index > 0 && (supported & araport::playbackTransformation::contentBasedFadeAtHead) != 0)
        placement.transformationFlags |= araport::playbackTransformation::contentBasedFadeAtHead;

    if (index + 1 < count && (supported & araport::playbackTransformation::contentBasedFadeAtTail) != 0)
        placement.transformationFlags |= araport::playbackTransformation::contentBasedFadeAtTail;

    return placement;
}

std::int64_t WarpSegments::sourceFrameAt (const std::vector<WarpSegment>& segments, double time, double rate)
{
    for (const auto& segment : segments)
    {
        // The end is exclusive, so a time exactly on an inner edge belongs to the later segment. A
        // segment of zero playback duration cannot match, which keeps the division below from
        // dividing by zero.
        if (time < segment.playbackStart || time >= segment.playbackStart + segment.playbackDuration)
            continue;

        // For a segment at 2 s lasting 1 s that reads 0.5 s of source from 4 s, time 2.5 at 48000
        // Hz gives 4.25 * 48000 = frame 204000.
        const auto frame =
            std::llrint (rate
                         * ((time - segment.playbackStart) * segment.sourceDuration / segment.playbackDuration
                            + segment.sourceStart));
        return frame < 0 ? -1 : frame;
    }

    return -1;
}
} // namespace orvantide::ara::edit_ara
