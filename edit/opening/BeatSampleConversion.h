#pragma once

#include "shared/TempoMap.h"

#include <cstdint>

namespace orvantide::edit
{
/** Conversions between Live's beats and KIVO's samples. Every rounding to samples is to the
    nearest integer, ties to even. Pure functions; any thread. */

/** A project beat as a sample position: through a non-empty map, else at the fixed tempo;
    0 when neither applies. */
std::int64_t
beatToSamples (const shared::orvedit::TempoMap* tempoMap, double beat, double bpm, double sampleRate);

/** Beats at a fixed tempo; 0 when the tempo or the rate is not positive. */
std::int64_t beatsToSamplesAtBpm (double beats, double bpm, double sampleRate);

/** The samples of a span; through a map the span's two ends are rounded each, so that
    neighbouring spans add up. */
std::int64_t beatSpanToSamples (const shared::orvedit::TempoMap* tempoMap,
                                double startBeat,
                                double lengthBeats,
                                double bpm,
                                double sampleRate);

/** The tempo of a span: the mean where the tempo stays within 0.01 bpm, else the span's
    average (beats over seconds); the fallback without a map or a span. */
double effectiveTempoOfSpan (const shared::orvedit::TempoMap* tempoMap,
                             double startBeat,
                             double lengthBeats,
                             double fallbackBpm);

/** An unwarped clip without a sample window is opened over its whole length. */
bool useWholeClipLength (std::int64_t startSample,
                         std::int64_t endSample,
                         bool warped,
                         double lengthBeats,
                         double bpm,
                         double sampleRate);
} // namespace orvantide::edit
