#pragma once

#include "shared/TempoMap.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace orvantide::edit
{
/** One straight piece of a warped clip's time map: where it lies in the audio file and where
    it plays in the project, in seconds (project seconds count from the Set's start). */
struct ClipWarpPiece
{
    double sourceStart = 0.0;
    double sourceLength = 0.0;
    double projectStart = 0.0;
    double projectLength = 0.0;
};

/** What the time map of a warped clip is built from, as Live describes the clip. */
struct ClipWarpWindow
{
    /** (beat in the clip's own beat time, seconds in the audio file), as Live sends them. */
    std::vector<std::pair<double, double>> markers;
    /** The clip-beat at which the clip's visible window begins; NaN when Live sent none. */
    double windowStart = std::numeric_limits<double>::quiet_NaN();
    double clipStartBeats = 0.0;
    double clipLengthBeats = 0.0;
    /** Live's tempo, used when there is no tempo map. */
    double bpm = 0.0;
    std::shared_ptr<const shared::orvedit::TempoMap> tempoMap;
    double sourceSeconds = 0.0;
    /** Largest allowed deviation in project seconds. */
    double tolerance = 0.0005;
};

/** The piecewise-linear relation between the seconds of a warped clip's audio file and the
    seconds of the project; the reason in plain words when it cannot be built. */
struct ClipWarpTimeMap
{
    bool ok = false;
    juce::String message;
    std::vector<ClipWarpPiece> pieces;
    double sourceStart = 0.0;
    double sourceEnd = 0.0;
};

/** A span of a file in samples, perhaps padded on each side. */
struct ClipSampleWindow
{
    bool valid = false;
    std::int64_t start = 0;
    std::int64_t length = -1;
    std::int64_t padBefore = 0;
    std::int64_t padAfter = 0;
};

/** The clip's warp object ("markers" as a flat list of beat, seconds pairs; "windowStart")
    and what Live said of the clip; tolerance 0.0005. Any other form of the markers gives
    none. */
ClipWarpWindow parseClipWarpWindow (const juce::var& warp,
                                    double clipStartBeats,
                                    double clipLengthBeats,
                                    double bpm,
                                    double sourceSeconds,
                                    std::shared_ptr<const shared::orvedit::TempoMap> tempoMap);

/** The time map of the clip's window over its audio file; pure. */
ClipWarpTimeMap buildClipWarpTimeMap (const ClipWarpWindow& window);

/** Adds the offset to every piece's source start. */
void shiftTimes (std::vector<ClipWarpPiece>& pieces, double offsetSeconds);

/** Whether two maps place their pieces differently in the project (more than 1e-9 s). */
bool timeMapsDiffer (const std::vector<ClipWarpPiece>& a, const std::vector<ClipWarpPiece>& b);

/** [startSample, endSample) of a file, padded by up to padSamples on each side where the file
    has them (not with noPadding, nor for a window outside the file). */
ClipSampleWindow clipWindowInSamples (std::int64_t startSample,
                                      std::int64_t endSample,
                                      std::int64_t fileLength,
                                      double padSamples,
                                      bool noPadding);

/** Above 48,000.5 Hz a count becomes trunc(count x sqrt(48,000 / rate)), else it stays. */
int scaleForSampleRate (int count, double sampleRate);
} // namespace orvantide::edit
