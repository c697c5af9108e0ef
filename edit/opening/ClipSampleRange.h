#pragma once

#include "records/LiveClip.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace orvantide::edit
{
/** A clip's audible window in its source file, in samples at the clip's rate. */
struct ClipSampleRange
{
    std::int64_t start = 0;
    std::int64_t end = 0;
};

/** The one rule of a clip's window, for the one-clip and the several-clip openings: the range
    Live gave; of a baked copy (Live's render of a warped clip) none when that range is shorter
    than two samples; of any other clip whose range is missing, its markers at the tempo, up to
    the file's end when the end marker gives nothing and the file's length is known.
    fileLength is asked only then; it gives nothing when the length is not known. Pure; any
    thread. */
ClipSampleRange clipSampleRange (const bridge::LiveClip& clip,
                                 bool bakedSource,
                                 double tempo,
                                 double clipRate,
                                 const std::function<std::optional<std::int64_t>()>& fileLength);
} // namespace orvantide::edit
