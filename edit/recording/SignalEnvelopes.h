#pragma once

#include <cstdint>
#include <vector>

/** The level envelopes and correlations the signal check measures timing with. Pure functions
    on sample spans; [any thread]. */
namespace orvantide::edit
{
/** An RMS level over w frames, smoothed again over w frames, sampled every hop frames from start
    on: count values. */
std::vector<double>
smoothedEnvelope (const std::vector<float>& x, std::int64_t start, std::int64_t count, int hop, int w);

/** An RMS level over w frames sampled every hop frames from start on: count values. */
std::vector<double>
rmsEnvelope (const std::vector<float>& x, std::int64_t start, std::int64_t count, int hop, int w);

/** The envelopes differ only by a gain that changes smoothly (no sound appears or vanishes, no
    sudden step of more than 1.5 dB against the neighbourhood's median gain). */
bool isGainOnlyChange (const std::vector<double>& recording,
                       const std::vector<double>& render,
                       int hop,
                       double rate);

/** Normalised correlation of x[i] with y[i + lag] over every 4th i in [from, to), pairs with
    i + lag in [0, total) only; 0 when either side has no energy. */
double stridedCorrelation (const std::vector<float>& x,
                           const std::vector<float>& y,
                           std::int64_t lag,
                           std::int64_t from,
                           std::int64_t to,
                           std::int64_t total);

/** Pearson correlation of the envelopes at a lag, over the marked frames and their partners. */
double maskedEnvelopeCorrelation (const std::vector<double>& recording,
                                  const std::vector<double>& render,
                                  const std::vector<bool>& marked,
                                  std::int64_t lag);

/** Pearson correlation of paired values; 0 with fewer than minPairs pairs or a side that does not
    vary. */
double pearson (const std::vector<double>& a, const std::vector<double>& b, std::size_t minPairs);
} // namespace orvantide::edit
