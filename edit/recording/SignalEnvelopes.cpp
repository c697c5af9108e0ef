/*
 * Turns sample spans into level curves and measures how alike two curves or two stretches of audio
 * are at a chosen offset. Both envelope functions build running sums once and read each window as
 * the difference of two of them, so the cost per value does not grow with the window. The gain
 * test and the masked correlation take such curves; the latter gathers pairs and leaves the
 * arithmetic to pearson. Nothing is kept between calls.
 */
#include "edit/recording/SignalEnvelopes.h"

#include <algorithm>
#include <cmath>

namespace orvantide::edit
{
namespace
{
    /** Running sums over [j0, j1): sums[j - j0] is the sum of values j0 .. j - 1. */
    template <typename Value>
    std::vector<double> runningSums (std::int64_t j0, std::int64_t j1, Value value)
    {
        // One entry more than there are values, so any stretch costs one subtraction: values 1, 4,
        // 9 give 0, 1, 5, 14, and the last two add up to 14 - 1 = 13. An empty range still yields
        // the single 0.
        std::vector<double> sums (std::size_t (std::max<std::int64_t> (0, j1 - j0)) + 1, 0.0);

        for (std::int64_t j = j0; j < j1; ++j)
            sums[std::size_t (j - j0 + 1)] = sums[std::size_t (j - j0)] + value (j);

        return sums;
    }

    // Maps frame positions to entries of sums built over the same [j0, j1). Positions outside are
    // pulled to the nearest end. j0 must not exceed j1, or std::clamp is undefined.
    struct Window
    {
        std::int64_t j0, j1;
        std::int64_t clamp (std::int64_t j) const { return std::clamp (j, j0, j1); }
        double at (const std::vector<double>& sums, std::int64_t j) const
        {
            return sums[std::size_t (clamp (j) - j0)];
        }
    };
} // namespace

std::vector<double>
smoothedEnvelope (const std::vector<float>& x, std::int64_t start, std::int64_t count, int hop, int w)
{
    const auto length = std::int64_t (x.size());
    // Each of the two passes reaches about w / 2 to either side, so the span takes w more frames
    // at both ends. The outer max keeps j1 from falling below j0 when start lies past the end of
    // x; the span is then empty and every value is 0.
    const Window span{ std::max<std::int64_t> (start - w, 0),
                       std::max (std::max<std::int64_t> (start - w, 0),
                                 std::min (start + count * hop + w, length)) };
    const auto squares = runningSums (span.j0,
                                      span.j1,
                                      [&] (std::int64_t j)
                                      { return double (x[std::size_t (j)]) * double (x[std::size_t (j)]); });
    const auto levels = runningSums (span.j0,
                                     span.j1,
                                     [&] (std::int64_t l)
                                     {
                                         // At the left edge the clamp slides a full window
                                         // inwards. At the right edge fewer frames are summed but
                                         // still divided by w, so the level falls off there.
                                         const auto from = span.clamp (l - w / 2);
                                         return (span.at (squares, from + w) - span.at (squares, from)) / w;
                                     });
    std::vector<double> envelope (std::size_t (std::max<std::int64_t> (0, count)));

    for (std::size_t i = 0; i < envelope.size(); ++i)
    {
        const auto k = span.clamp (start + std::int64_t (i) * hop - w / 2);
        envelope[i] = std::sqrt (std::max (0.0, (span.at (levels, k + w) - span.at (levels, k)) / w));
    }

    return envelope;
}

std::vector<double>
rmsEnvelope (const std::vector<float>& x, std::int64_t start, std::int64_t count, int hop, int w)
{
    const auto length = std::int64_t (x.size());
    const auto j0 = std::max<std::int64_t> (start - w / 2, 0);
    const Window span{ j0, std::max (j0, std::min (start + count * hop + w, length)) };
    const auto squares = runningSums (span.j0,
                                      span.j1,
                                      [&] (std::int64_t j)
                                      { return double (x[std::size_t (j)]) * double (x[std::size_t (j)]); });
    std::vector<double> envelope (std::size_t (std::max<std::int64_t> (0, count)));

    for (std::size_t i = 0; i < envelope.size(); ++i)
    {
        const auto k = span.clamp (start + std::int64_t (i) * hop - w / 2);
        envelope[i] = std::sqrt (std::max (0.0, span.at (squares, k + w) - span.at (squares, k)) / w);
    }

    return envelope;
}

bool isGainOnlyChange (const std::vector<double>& recording,
                       const std::vector<double>& render,
                       int hop,
                       double rate)
{
    if (recording.empty() || render.empty())
        return true;

    const double peak = std::max (*std::max_element (recording.begin(), recording.end()),
                                  *std::max_element (render.begin(), render.end()));

    if (peak <= 0.0)
        return true;

    const double threshold = peak * 0.001;
    // Sound may appear or vanish for about 1 ms in a row, one frame at least: at 48000 Hz and hop
    // 16 that is 3 frames, and the fourth mismatch in a row fails.
    const int allowed = std::max (1, int (std::lround (rate * 0.001 / hop)));
    const std::size_t frames = std::min (recording.size(), render.size());
    std::vector<double> gains;
    std::vector<std::int64_t> gainFrames;
    int mismatch = 0;

    for (std::size_t i = 0; i < frames; ++i)
    {
        const bool recordingOn = recording[i] > threshold;
        const bool renderOn = render[i] > threshold;

        if (recordingOn != renderOn)
        {
            if (++mismatch > allowed)
                return false;
            continue;
        }

        mismatch = 0;

        if (recordingOn)
        {
            // Both levels are above a positive threshold here, so the ratio and its logarithm are
            // defined.
            gains.push_back (20.0 * std::log10 (render[i] / recording[i]));
            gainFrames.push_back (std::int64_t (i));
        }
    }

    const auto near = std::int64_t (std::max (1, int (std::lround (rate * 0.015 / hop))));
    std::vector<double> neighbourhood;

    for (std::size_t k = 0; k < gains.size(); ++k)
    {
        neighbourhood.clear();
        // gains leaves out silent frames, so neighbours in the list can lie far apart in time: the
        // index range bounds the search, then the frame distance decides. Frame k is its own
        // neighbour, so the median exists. A single frame at -6 dB among frames at 0 dB is 6 dB
        // off and fails.
        const std::size_t first = k >= std::size_t (near) ? k - std::size_t (near) : 0;
        const std::size_t last = std::min (gains.size() - 1, k + std::size_t (near));

        for (std::size_t j = first; j <= last; ++j)
            if (std::abs (gainFrames[j] - gainFrames[k]) <= near)
                neighbourhood.push_back (gains[j]);

        std::sort (neighbourhood.begin(), neighbourhood.end());

        if (std::abs (gains[k] - neighbourhood[neighbourhood.size() / 2]) > 1.5)
            return false;
    }

    return true;
}

double stridedCorrelation (const std::vector<float>& x,
                           const std::vector<float>& y,
                           std::int64_t lag,
                           std::int64_t from,
                           std::int64_t to,
                           std::int64_t total)
{
    double cross = 0.0, xx = 0.0, yy = 0.0;

    // i itself is not checked: [from, to) must lie inside x, and total must not exceed the size of
    // y. Pairs that are skipped stay out of the energies too, so they do not pull the result down.
    for (std::int64_t i = from; i < to; i += 4)
    {
        const std::int64_t j = i + lag;

        if (j < 0 || j >= total)
            continue;

        const double a = x[std::size_t (i)];
        const double b = y[std::size_t (j)];
        cross += a * b;
        xx += a * a;
        yy += b * b;
    }

    if (xx <= 0.0 || yy <= 0.0)
        return 0.0;

    return cross / std::sqrt (xx * yy);
}

double pearson (const std::vector<double>& a, const std::vector<double>& b, std::size_t minPairs)
{
    const std::size_t n = std::min (a.size(), b.size());

    if (n < minPairs)
        return 0.0;

    double meanA = 0.0, meanB = 0.0;

    for (std::size_t i = 0; i < n; ++i)
    {
        meanA += a[i];
        meanB += b[i];
    }

    meanA /= double (n);
    meanB /= double (n);
    double cross = 0.0, varA = 0.0, varB = 0.0;

    for (std::size_t i = 0; i < n; ++i)
    {
        cross += (a[i] - meanA) * (b[i] - meanB);
        varA += (a[i] - meanA) * (a[i] - meanA);
        varB += (b[i] - meanB) * (b[i] - meanB);
    }

    if (varA <= 0.0 || varB <= 0.0)
        return 0.0;

    return cross / std::sqrt (varA * varB);
}

double maskedEnvelopeCorrelation (const std::vector<double>& recording,
                                  const std::vector<double>& render,
                                  const std::vector<bool>& marked,
                                  std::int64_t lag)
{
    const auto frames = std::int64_t (std::min ({ recording.size(), render.size(), marked.size() }));
    std::vector<double> a, b;

    for (std::int64_t i = 0; i < frames; ++i)
    {
        if (! marked[std::size_t (i)])
            continue;

        // A marked frame can serve on either side of a pair. With frames 5 and 7 marked and lag 2,
        // frame 5 gives (5, 7) and (3, 5), frame 7 gives (7, 9), and its second pair (5, 7) is
        // skipped as already counted.
        if (i + lag >= 0 && i + lag < frames)
        {
            a.push_back (recording[std::size_t (i)]);
            b.push_back (render[std::size_t (i + lag)]);
        }

        // The partner frame before the lag, when it is not itself marked (else counted above).
        if (i - lag >= 0 && i - lag < frames && ! marked[std::size_t (i - lag)])
        {
            a.push_back (recording[std::size_t (i - lag)]);
            b.push_back (render[std::size_t (i)]);
        }
    }

    return pearson (a, b, 4);
}
} // namespace orvantide::edit
