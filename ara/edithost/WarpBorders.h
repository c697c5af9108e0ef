#pragma once

#include "ara/SessionRecords.h"
#include "ara/edithost/WarpSegments.h"

#include <cstdint>
#include <vector>

namespace orvantide::ara::edit_ara
{
/** One inner edge of a warped clip: where it lies (seconds) and how far around it the border
    audio reaches and fades fully in; a half width of 0 means no border there. */
struct BorderSpec
{
    double at = 0.0;
    double halfWidth = 0.0;
    double fade = 0.0;
};

/** The host's fades around the inner edges of a warped clip in a non-realtime session: a
    second instance plays, around each edge, the later segment's audio at its speed (the
    border region), and the clip's own render is blended into it near the edge. Pure
    functions; the blend writes only into the caller's buffers. */
class WarpBorders
{
public:
    /** The border specs of a warped clip's inner edges (sourceSeconds long in its source),
        under the half-width and fade limits. */
    static std::vector<BorderSpec> specsFor (const std::vector<WarpSegment>& segments,
                                             double sourceSeconds,
                                             double halfWidthLimit,
                                             double fadeLimit);

    /** The border's weight at time t (seconds): 1 within fade of an edge, falling linearly to
        0 at fade before the half width ends, 0 elsewhere. */
    static float weightAt (const std::vector<BorderSpec>& borders, double t);

    /** The border region of the edge before the segment after: the half width either side
        of the edge, reading after's audio at after's speed. */
    static RegionPlacement placementOf (const BorderSpec& border, const WarpSegment& after);

    /** The weights of the frames of a block (frames from position, at rate) that lie in a clip
        (clipLength frames from clipStart), written into weights[frame - position]; the other
        weights stay as they were. Whether the block met the clip. */
    static bool weighClip (const std::vector<BorderSpec>& borders,
                           std::int64_t clipStart,
                           std::int64_t clipLength,
                           std::int64_t position,
                           int frames,
                           double rate,
                           float* weights);

    /** out = (1 - w) out + w border, frame by frame, on each channel. */
    static void
    blend (float* const* out, const float* const* border, int channels, const float* weights, int frames);

    static constexpr double halfWidthLimit = 0.012;
    static constexpr double fadeLimit = 0.00025;
};
} // namespace orvantide::ara::edit_ara
