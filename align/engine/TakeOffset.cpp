#include "align/engine/TakeOffset.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace orvantide::align::engine
{
namespace
{
    constexpr double frameSeconds = (double) analysisHop / analysisRate;
    constexpr double smallestVariance = 1e-9;
    constexpr double noCorrelation = -2.0;

    /** The onset strength of each frame: its spectral flux where the take is Active, else 0, so
        that the noise of quiet passages takes no part. */
    std::vector<double> onsetEnvelope (const SignalAnalysis& analysis)
    {
        const auto n = std::min (analysis.spectralFlux.size(), analysis.activity.size());
        std::vector<double> out (n, 0.0);
        for (std::size_t t = 0; t < n; ++t)
            if (analysis.activity[t] == Activity::Active)
                out[t] = analysis.spectralFlux[t];
        return out;
    }

    bool hasOnsets (const std::vector<double>& envelope)
    {
        return std::any_of (envelope.begin(), envelope.end(), [] (double v) { return v > 0.0; });
    }

    /** Running sums of the values and of their squares, with a leading 0. */
    class PrefixSums
    {
    public:
        explicit PrefixSums (const std::vector<double>& values)
            : sums (values.size() + 1, 0.0)
            , squares (values.size() + 1, 0.0)
        {
            for (std::size_t t = 0; t < values.size(); ++t)
            {
                sums[t + 1] = sums[t] + values[t];
                squares[t + 1] = squares[t] + values[t] * values[t];
            }
        }

        double sum (std::int64_t from, std::int64_t to) const
        {
            return sums[(std::size_t) to] - sums[(std::size_t) from];
        }

        double sumOfSquares (std::int64_t from, std::int64_t to) const
        {
            return squares[(std::size_t) to] - squares[(std::size_t) from];
        }

    private:
        std::vector<double> sums, squares;
    };

    /** The two envelopes and their sums. */
    struct Envelopes
    {
        std::vector<double> guide, dub;
        PrefixSums guideSums, dubSums;

        Envelopes (std::vector<double> g, std::vector<double> d)
            : guide (std::move (g))
            , dub (std::move (d))
            , guideSums (guide)
            , dubSums (dub)
        {
        }

        /** The correlation coefficient of the Guide's frames [from, from + length) with the Dub's
            frames lag later, given the sum of their products; noCorrelation where either is flat. */
        double correlation (std::int64_t from, std::int64_t length, std::int64_t lag, double products) const
        {
            const auto n = (double) length;
            const double g = guideSums.sum (from, from + length);
            const double d = dubSums.sum (from + lag, from + lag + length);
            const double guideVariance = guideSums.sumOfSquares (from, from + length) - g * g / n;
            const double dubVariance = dubSums.sumOfSquares (from + lag, from + lag + length) - d * d / n;
            if (guideVariance <= smallestVariance || dubVariance <= smallestVariance)
                return noCorrelation;
            return (products - g * d / n) / std::sqrt (guideVariance * dubVariance);
        }

        double correlation (std::int64_t from, std::int64_t length, std::int64_t lag) const
        {
            double products = 0.0;
            for (std::int64_t t = from; t < from + length; ++t)
                products += guide[(std::size_t) t] * dub[(std::size_t) (t + lag)];
            return correlation (from, length, lag, products);
        }
    };

    /** c[k] = the sum over t of guide[t] dub[t + k], for every lag k; lag k < 0 lies at size + k.
        Both real envelopes go through one complex transform, as its real and imaginary parts. */
    std::vector<double> productsAtEveryLag (const std::vector<double>& guide, const std::vector<double>& dub)
    {
        std::size_t size = 1;
        while (size < guide.size() + dub.size())
            size <<= 1;

        std::vector<std::complex<double>> z (size);
        for (std::size_t t = 0; t < guide.size(); ++t)
            z[t].real (guide[t]);
        for (std::size_t t = 0; t < dub.size(); ++t)
            z[t].imag (dub[t]);
        fft_radix2 (z);

        // G = (Z[k] + conj Z[-k]) / 2 and D = (Z[k] - conj Z[-k]) / 2i; the spectrum of the
        // products is conj (G) D, taken back through the forward transform of its conjugate.
        std::vector<std::complex<double>> spectrum (size);
        for (std::size_t k = 0; k < size; ++k)
        {
            const auto mirrored = std::conj (z[(size - k) % size]);
            const auto g = (z[k] + mirrored) * 0.5;
            const auto d = (z[k] - mirrored) * std::complex<double> (0.0, -0.5);
            spectrum[k] = std::conj (std::conj (g) * d);
        }
        fft_radix2 (spectrum);

        std::vector<double> out (size);
        for (std::size_t k = 0; k < size; ++k)
            out[k] = spectrum[k].real() / (double) size;
        return out;
    }

    /** The whole take's best lag over every lag with enough overlap, into the estimate. */
    void findWholeTakeLag (const Envelopes& envelopes, TakeOffset& estimate)
    {
        const auto guideFrames = (std::int64_t) envelopes.guide.size();
        const auto dubFrames = (std::int64_t) envelopes.dub.size();
        const auto shorter = std::min (guideFrames, dubFrames);
        const auto minimumOverlap =
            std::max (std::min (takeOffsetMinimumOverlapFrames, shorter),
                      (std::int64_t) std::ceil (takeOffsetMinimumOverlapShare * (double) shorter));

        const auto products = productsAtEveryLag (envelopes.guide, envelopes.dub);
        const auto size = (std::int64_t) products.size();

        double best = noCorrelation;
        for (std::int64_t lag = -(guideFrames - 1); lag <= dubFrames - 1; ++lag)
        {
            const auto from = std::max<std::int64_t> (0, -lag);
            const auto overlap = std::min (guideFrames, dubFrames - lag) - from;
            if (overlap < minimumOverlap)
                continue;
            const double r = envelopes.correlation (
                from, overlap, lag, products[(std::size_t) (lag >= 0 ? lag : size + lag)]);
            if (r > best)
            {
                best = r;
                estimate.lagFrames = lag;
            }
        }

        estimate.found = best > noCorrelation;
        estimate.seconds = (double) estimate.lagFrames * frameSeconds;
        estimate.correlation = estimate.found ? best : 0.0;
    }

    /** Where a stretch of the Guide (length frames from `from`) correlates best: within the band
        or near the whole take's lag, at lags where the Dub holds the whole stretch. */
    struct StretchMatch
    {
        double correlation = noCorrelation;
        std::int64_t lag = 0;
    };

    StretchMatch bestMatchOfStretch (const Envelopes& envelopes,
                                     std::int64_t from,
                                     std::int64_t length,
                                     std::int64_t band,
                                     std::int64_t wholeLag)
    {
        const auto dubFrames = (std::int64_t) envelopes.dub.size();
        StretchMatch best;
        const auto consider = [&] (std::int64_t lag)
        {
            if (from + lag < 0 || from + lag + length > dubFrames)
                return;
            const double r = envelopes.correlation (from, length, lag);
            if (r > best.correlation)
                best = { r, lag };
        };
        for (std::int64_t lag = -band; lag <= band; ++lag)
            consider (lag);
        for (std::int64_t lag = wholeLag - takeOffsetStretchReach; lag <= wholeLag + takeOffsetStretchReach;
             ++lag)
            if (std::abs (lag) > band)
                consider (lag);
        return best;
    }

    /** Counts the stretches of the Guide that see the whole take's lag with room either side and
        whose own best lag lies clearly beyond the band, or within it. */
    void confirmByStretches (const Envelopes& envelopes, TakeOffset& estimate)
    {
        const auto guideFrames = (std::int64_t) envelopes.guide.size();
        const auto dubFrames = (std::int64_t) envelopes.dub.size();
        const auto band = (std::int64_t) estimate.bandHalfWidth;
        const auto wholeLag = estimate.lagFrames;
        const auto length = std::min (takeOffsetStretchFrames, guideFrames);

        for (std::int64_t start = 0;; start += takeOffsetStretchHop)
        {
            const auto from = std::min (start, guideFrames - length); // the last one ends with the Guide
            const bool seesWholeLag = from + wholeLag - takeOffsetStretchRoom >= 0
                                      && from + wholeLag + takeOffsetStretchRoom + length <= dubFrames;
            if (seesWholeLag)
            {
                const auto match = bestMatchOfStretch (envelopes, from, length, band, wholeLag);
                if (match.correlation >= takeOffsetClearCorrelation)
                {
                    if (std::abs (match.lag) > band)
                        ++estimate.stretchesBeyond;
                    else
                        ++estimate.stretchesInside;
                }
            }
            if (from + length >= guideFrames)
                break;
        }
    }
} // namespace

TakeOffset
estimate_take_offset (const SignalAnalysis& guide, const SignalAnalysis& dub, std::int32_t bandHalfWidth)
{
    TakeOffset estimate;
    estimate.bandHalfWidth = bandHalfWidth;

    Envelopes envelopes (onsetEnvelope (guide), onsetEnvelope (dub));
    if (! hasOnsets (envelopes.guide) || ! hasOnsets (envelopes.dub))
        return estimate;

    findWholeTakeLag (envelopes, estimate);
    if (estimate.found && std::abs (estimate.lagFrames) > bandHalfWidth)
        confirmByStretches (envelopes, estimate);
    return estimate;
}

bool lies_beyond_band (const TakeOffset& offset)
{
    return offset.found && std::abs (offset.lagFrames) > offset.bandHalfWidth
           && offset.stretchesBeyond >= takeOffsetStretchesNeeded
           && offset.stretchesBeyond >= 2 * offset.stretchesInside;
}
} // namespace orvantide::align::engine
