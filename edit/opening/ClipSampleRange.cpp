/*
 * Picks a clip's start and end sample from the range Live gave or, failing that, from its markers.
 * A baked copy never reaches the marker step.
 */
#include "edit/opening/ClipSampleRange.h"

#include "edit/opening/BeatSampleConversion.h"

namespace orvantide::edit
{
ClipSampleRange clipSampleRange (const bridge::LiveClip& clip,
                                 bool bakedSource,
                                 double tempo,
                                 double clipRate,
                                 const std::function<std::optional<std::int64_t>()>& fileLength)
{
    ClipSampleRange range{ static_cast<std::int64_t> (clip.sampleStart),
                           static_cast<std::int64_t> (clip.sampleEnd) };

    if (bakedSource)
    {
        if (range.start + 1 >= range.end)
            range = {};

        return range;
    }

    if (! useWholeClipLength (
            range.start, range.end, clip.sampleRangeResolved, clip.startMarker, tempo, clipRate))
        return range;

    range.start = beatsToSamplesAtBpm (clip.startMarker, tempo, clipRate);
    // An end marker at or before the start marker gives 0, which normally sends the code on to the
    // file's length. If that is unknown too, the end stays at or below the start.
    range.end = clip.endMarker > clip.startMarker ? beatsToSamplesAtBpm (clip.endMarker, tempo, clipRate) : 0;

    if (range.end <= range.start)
        if (const auto length = fileLength())
            range.end = *length;

    return range;
}
} // namespace orvantide::edit
