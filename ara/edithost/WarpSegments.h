#pragma once

#include "ara/SessionRecords.h"
#include "ara/port/AraTypes.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace orvantide::ara::edit_ara
{
/** One piece of a warped clip, in seconds: where it lies in the source and in the arrangement. */
struct WarpSegment
{
    double sourceStart = 0.0;
    double sourceDuration = 0.0;
    double playbackStart = 0.0;
    double playbackDuration = 0.0;

    bool isStretched() const { return std::abs (playbackDuration - sourceDuration) > 1e-9; }
};

/** How the segments of a warped clip become playback regions, and where a rendered frame of
    the clip reads its source. Pure functions. */
class WarpSegments
{
public:
    static bool anyStretched (const std::vector<WarpSegment>& segments);

    /** The segment one sample (at rate) longer on the time line, reading on at its speed, where
        the source (sourceSeconds long) holds that much more: so that no gap opens at the end
        of a clip's last segment. */
    static WarpSegment extendedByOneSample (WarpSegment segment, double rate, double sourceSeconds);

    /** The region of segment index of count, shifted by shift seconds on the time line:
        stretched where the segment is, its inner edges fading by content where the plug-in
        supports it. */
    static RegionPlacement placementOf (const WarpSegment& segment,
                                        std::size_t index,
                                        std::size_t count,
                                        araport::PlaybackTransformationFlags supported,
                                        double shift);

    /** The source frame (at rate) the segments play at a time on the time line (seconds);
        -1 where no segment plays or the frame would lie before the source. */
    static std::int64_t sourceFrameAt (const std::vector<WarpSegment>& segments, double time, double rate);
};
} // namespace orvantide::ara::edit_ara
