/*
 * Turns recordings into loudness envelopes and sound onsets, and measures how far a Dub event lies
 * from its Guide event. One recording passes through spectral analysis, the envelope, onset
 * picking on frames and onset refinement on the envelope, in that order, because each step reads
 * what an earlier one left. Guide and Dub are analysed one after the other in the same buffers, so
 * the Guide's results must be held in the pair before the Dub is read. The offset measurement
 * stands apart: it needs only two finished envelopes and a predicted time.
 */
#include "align/engine/PairAnalysis.h"

#include "align/engine/AnalysisBuffers.h"
#include "align/engine/SharedGuide.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace orvantide::align::engine
{
namespace
{
    constexpr int envelopeHop = 16;        // 16 kHz samples per envelope value (1 ms)
    constexpr int envelopeHalfWindow = 32; // samples on each side of an envelope value
    constexpr int eventWindowBefore = 10;  // envelope values before an event (10 ms)
    constexpr int eventWindowAfter = 60;   // envelope values after it (60 ms)
    // 10 + 1 + 60 = 71 values, the event's own value included.
    constexpr int eventWindowLength = eventWindowBefore + 1 + eventWindowAfter;

    /** Median of a small set (mean of the two middle values for an even count); sorts in place. */
    double smallMedian (double* values, std::size_t count)
    {
        // Needs count of at least 1, since an empty set would index before the array. Example: 9,
        // 1, 4, 2 sorts to 1, 2, 4, 9 and gives 3.
        std::sort (values, values + count);
        if (count % 2 == 1)
            return values[count / 2];
        return 0.5 * (values[count / 2 - 1] + values[count / 2]);
    }

    /** The running sum of squares behind compute_envelope, for either sample type: each step
        takes away the sum of the 16 squares that leave the window and adds the sum of the 16
        that enter it. */
    template <typename Sample>
    Envelope envelopeOf (const Sample* y, std::int64_t n)
    {
        Envelope envelope;
        // One value for each whole hop plus the one at time 0: 16000 samples give 1001 values, and
        // an empty signal still gives a single 0.
        const std::int64_t count = n / envelopeHop + 1;
        envelope.values.resize ((std::size_t) count);
        // Places outside the signal count as silence, so windows that overhang either end need no
        // special case.
        const auto squares = [y, n] (std::int64_t from, std::int64_t to)
        {
            double sum = 0.0;
            for (std::int64_t i = std::max<std::int64_t> (from, 0); i < std::min (to, n); ++i)
                sum += (double) y[i] * (double) y[i];
            return sum;
        };

        // The window of value 0 runs from sample -32 to 31, of which only samples 0 to 31 exist.
        // The divisor stays 64 all the same, so values at the two ends read lower than a full
        // window would.
        double sum = squares (0, envelopeHalfWindow);
        envelope.values[0] = std::sqrt (std::max (sum, 0.0) / (2 * envelopeHalfWindow));

        for (std::int64_t k = 1; k < count; ++k)
        {
            // Value k covers samples 16k - 32 up to, but not including, 16k + 32. For k = 1 the
            // squares of -32 to -17 leave (none exist) and those of 32 to 47 enter, which gives
            // the window -16 to 47.
            const std::int64_t leaving = envelopeHop * k - envelopeHalfWindow - envelopeHop;
            const std::int64_t entering = envelopeHop * k + envelopeHalfWindow - envelopeHop;
            sum -= squares (leaving, leaving + envelopeHop);
            sum += squares (entering, entering + envelopeHop);
            // Repeated subtraction can leave a sum slightly below zero after loud sound turns to
            // silence; the clamp keeps the square root from giving NaN.
            envelope.values[(std::size_t) k] = std::sqrt (std::max (sum, 0.0) / (2 * envelopeHalfWindow));
        }
        envelope.step = 0.001;
        return envelope;
    }
} // namespace

AnalysedRecording analyse_recording (const std::string& path, AnalysisBuffers& buffers)
{
    AnalysedRecording recording;
    recording.analysis = analyse_file (path, buffers, recording.sampleRate);
    recording.duration = recording.analysis.duration;
    // Reads the signal that analyse_file left in the buffers, so this must come before the buffers
    // serve another recording.
    recording.envelope = compute_envelope (buffers.signal.data(), buffers.signal.size());
    recording.onsets = detect_onsets (recording.analysis);
    refine_onsets (recording.onsets, recording.envelope);
    return recording;
}

PairAnalysis analyse_pair (const std::string& guidePath,
                           const std::string& dubPath,
                           const StageCallback& onStage,
                           AnalysisBuffers* callerBuffers,
                           SharedGuide* sharedGuide)
{
    PairAnalysis pair;
    std::unique_ptr<AnalysisBuffers> ownBuffers;
    if (callerBuffers == nullptr)
        ownBuffers = std::make_unique<AnalysisBuffers>();
    // A caller that passes its own buffers can have their memory reused from pair to pair;
    // otherwise they last for this call only.
    auto& buffers = callerBuffers != nullptr ? *callerBuffers : *ownBuffers;

    double guideRate = 0.0;
    // The paths are compared as text, so another spelling of the same file takes the other branch
    // and is analysed here.
    if (sharedGuide != nullptr && sharedGuide->path() == guidePath)
    {
        const auto guide = sharedGuide->analysis (buffers);
        // Copied, not moved: the shared analysis has to stay whole for the other alignments that
        // use it.
        pair.guide = guide->analysis;
        pair.guideEnvelope = guide->envelope;
        pair.guideOnsets = guide->onsets;
        guideRate = guide->sampleRate;
    }
    else
    {
        auto guide = analyse_recording (guidePath, buffers);
        pair.guide = std::move (guide.analysis);
        pair.guideEnvelope = std::move (guide.envelope);
        pair.guideOnsets = std::move (guide.onsets);
        guideRate = guide.sampleRate;
    }
    reportStage (onStage, Stage::guideAnalysed);

    auto dub = analyse_recording (dubPath, buffers);
    pair.dub = std::move (dub.analysis);
    pair.dubEnvelope = std::move (dub.envelope);
    pair.dubOnsets = std::move (dub.onsets);
    pair.dubDuration = dub.duration;
    reportStage (onStage, Stage::dubAnalysed);

    // An exact comparison, written as a negated equality so that a NaN rate is refused too.
    if (! (guideRate == dub.sampleRate))
        throw Fail (6, "guide and dub sample rates differ; the engine never resamples");
    if (pair.guide.features.empty() || pair.dub.features.empty())
        throw Fail (6, "audio shorter than one analysis window");
    // Refused here because later comparisons with NaN are silently false and would steer the
    // choices made from them.
    if (! is_all_finite (pair.guide) || ! is_all_finite (pair.dub))
        throw Fail (9, "analysis produced a non-finite value");

    return pair;
}

Envelope compute_envelope (const std::vector<double>& y)
{
    return envelopeOf (y.data(), (std::int64_t) y.size());
}

Envelope compute_envelope (const float* y, std::size_t count) { return envelopeOf (y, (std::int64_t) count); }

// Picks frames where spectral flux peaks locally, stands out from its surroundings and goes with a
// rise in level. The tests run in turn, and a frame that fails one is dropped.
std::vector<Onset> detect_onsets (const SignalAnalysis& a)
{
    std::vector<Onset> onsets;
    const auto n = (std::int64_t) a.frameTimes.size();
    if (n < 3)
        return onsets;

    // Only Active frames set the scale, so a burst in an inactive frame cannot shrink the real
    // onsets. Scaled flux can therefore exceed 1 in an inactive frame, though never in an Active
    // one.
    double largest = 0.0;
    for (std::int64_t t = 0; t < n; ++t)
        if (a.activity[(std::size_t) t] == Activity::Active)
            largest = std::max (largest, a.spectralFlux[(std::size_t) t]);
    // Without measurable flux there is nothing to pick, and the division below would blow up
    // noise.
    if (largest <= 1e-9)
        return onsets;

    std::vector<double> f ((std::size_t) n);
    for (std::int64_t t = 0; t < n; ++t)
        f[(std::size_t) t] = a.spectralFlux[(std::size_t) t] / largest;

    double last = -1e30;
    for (std::int64_t j = 1; j <= n - 2; ++j)
    {
        if (a.activity[(std::size_t) j] != Activity::Active)
            continue;

        // The loudest of frames j to j + 3 must exceed the loudest of the four before j, which
        // drops flux peaks that come with a falling or steady level.
        double ahead = -1e300, before = -1e300;
        for (std::int64_t k = j; k <= std::min (j + 3, n - 1); ++k)
            ahead = std::max (ahead, a.frameLevels[(std::size_t) k]);
        for (std::int64_t k = std::max<std::int64_t> (j - 4, 0); k <= j - 1; ++k)
            before = std::max (before, a.frameLevels[(std::size_t) k]);
        if (! (ahead > before))
            continue;

        const double fj = f[(std::size_t) j];
        bool isPeak = true;
        // Strictly above the five earlier frames but only at least equal to the five later ones,
        // so a plateau yields its first frame: in 0.2, 0.8, 0.8, 0.3 the first 0.8 passes and the
        // second fails.
        for (std::int64_t k = std::max<std::int64_t> (j - 5, 0); isPeak && k <= std::min (j + 5, n - 1); ++k)
        {
            if (k < j)
                isPeak = f[(std::size_t) k] < fj;
            else if (k > j)
                isPeak = f[(std::size_t) k] <= fj;
        }
        if (! isPeak)
            continue;

        std::array<double, 21> around{};
        std::size_t count = 0;
        for (std::int64_t k = std::max<std::int64_t> (j - 10, 0); k <= std::min (j + 10, n - 1); ++k)
            around[count++] = f[(std::size_t) k];
        std::array<double, 21> sorted = around;
        // The median sorts in place, hence the copy. The threshold is the median plus the mean
        // absolute deviation from it: 20 frames at 0.1 around a peak of 1.0 give 0.1 + 0.9 / 21,
        // about 0.143. The fixed 0.05 keeps out tiny peaks in near silence.
        const double median = smallMedian (sorted.data(), count);
        double deviation = 0.0;
        for (std::size_t k = 0; k < count; ++k)
            deviation += std::abs (around[k] - median);
        deviation /= (double) count;
        if (! (fj >= median + deviation && fj >= 0.05))
            continue;

        const double time = a.frameTimes[(std::size_t) j];
        // The gap runs from the last accepted onset, so a rejected candidate does not hold back
        // the next one.
        if (! (time - last >= 0.05))
            continue;

        onsets.push_back ({ j, time, time, fj, false });
        last = time;
    }
    return onsets;
}

std::int32_t envelope_index (const Envelope& envelope, double time)
{
    const auto length = (std::int64_t) envelope.values.size();
    if (length == 0)
        return -1;
    // Amounts to time x 1000, as values lie 1 ms apart: 0.0124 s gives 12.4 and so index 12. The
    // range is tested before rounding, so NaN, negative and very large times never reach the
    // integer conversion.
    const double position = time * 16000.0 * 0.0625;
    if (std::isnan (position) || position <= 0.0)
        return 0;
    if (position >= (double) (length - 1))
        return (std::int32_t) (length - 1);
    return (std::int32_t) std::clamp<long long> (std::llrint (position), 0, length - 1);
}

// Finds the steepest step near each onset, climbs to the peak after it, and extends the line
// through the 20 % and 80 % points of the rise down to its foot. An onset that fails a test on the
// way keeps its frame time.
void refine_onsets (std::vector<Onset>& onsets, const Envelope& envelope)
{
    const auto& e = envelope.values;
    const auto length = (std::int64_t) e.size();
    if (length == 0)
        return;

    for (auto& onset : onsets)
    {
        const std::int64_t c = envelope_index (envelope, onset.time);
        const std::int64_t a = std::max<std::int64_t> (c - 30, 0);
        const std::int64_t b = std::min<std::int64_t> (c + 30, length - 1);
        if (a >= b)
            continue;

        const double* v = e.data() + a;
        // Up to 15 values past the search range are included, so that a rise starting near its end
        // can still be followed to its peak.
        const std::int64_t count = std::min (b + 15, length - 1) - a + 1;
        if (count < 4)
            continue;

        std::int64_t m = -1;
        double steepest = 0.0;
        // Index m is the upper end of the steepest single step, the earliest one on a tie. If
        // nothing rises, m stays -1 and the onset is left alone.
        for (std::int64_t i = 1; i <= std::min (b - a, count - 1); ++i)
        {
            const double rise = v[i] - v[i - 1];
            if (rise > steepest)
            {
                steepest = rise;
                m = i;
            }
        }
        if (m < 0)
            continue;

        // The floor is the lowest value from the start of the range up to m, so a dip after the
        // rise cannot lower it.
        const double floorValue = *std::min_element (v, v + m + 1);
        std::int64_t h = m;
        while (h < std::min (m + 15, count - 1) && v[h] < v[h + 1])
            ++h;
        const double peak = v[h];
        if (! (floorValue < peak))
            continue;

        // Index and fraction where the rise crosses floor + share of (peak - floor).
        const auto crossing = [&] (double share, double& position)
        {
            const double level = floorValue + share * (peak - floorValue);
            // Walks back from m to a value at or below the level, then interpolates towards the
            // next one: with 0 at index 10, 1 at index 11 and a level of 0.2, the position is
            // 10.2. Adding a makes it an index into the whole envelope.
            std::int64_t l = m;
            while (v[l] > level && l > 0)
                --l;
            if (! (v[l] <= level && l + 1 < count))
                return false;
            const double difference = v[l + 1] - v[l];
            const double fraction = difference > 0.0 ? (level - v[l]) / difference : 0.0;
            position = (double) (a + l) + fraction;
            return true;
        };

        double at20 = 0.0, at80 = 0.0;
        if (! crossing (0.2, at20) || ! crossing (0.8, at80))
            continue;

        const double t20 = at20 * 16.0 / 16000.0;
        const double t80 = at80 * 16.0 / 16000.0;
        if (! (t20 < t80))
            continue;

        // From 20 % down to 0 % is a third of the way from 20 % to 80 %: crossings at 0.102 s and
        // 0.108 s put the foot at 0.102 - 0.002 = 0.100 s.
        const double start = t20 - (t80 - t20) * 0.2 / 0.6000000000000001;
        // The limit sits a hair above 30 ms so that rounding does not reject a shift of exactly 30
        // ms.
        if (std::abs (start - onset.time) <= 0.030000001 && std::isfinite (start) && start >= 0.0)
        {
            onset.refinedTime = start;
            onset.refined = true;
        }
    }
}

// Centring makes the later comparison independent of the background level, and the norm makes it
// independent of loudness. A constant window gives a norm of about 0, which callers must test
// before dividing. Example: 1, 3 becomes -1, 1 with norm 1.414.
double centre_and_norm (double* values, int n)
{
    if (n <= 0)
        return 0.0;
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += values[i];
    mean /= n;
    double squares = 0.0;
    for (int i = 0; i < n; ++i)
    {
        values[i] -= mean;
        squares += values[i] * values[i];
    }
    return std::sqrt (squares);
}

bool refine_event_offset (const Envelope& guide,
                          double guideTime,
                          const Envelope& dub,
                          double predictedDubTime,
                          double maxShift,
                          double& offset,
                          double* correlation)
{
    if (guide.values.empty() || dub.values.empty() || ! std::isfinite (maxShift))
        return false;

    // Whole milliseconds, rounded down: 0.030 s gives 480 / 16 = 30, while 0.0015 s gives 24 / 16
    // = 1 and is refused, as is a negative range.
    const std::int64_t d = std::llrint (maxShift * 16000.0) / envelopeHop;
    if (d < 2 || d > 1000000)
        return false;

    const std::int64_t h = envelope_index (guide, guideTime);
    const std::int64_t g = envelope_index (dub, predictedDubTime);
    const auto guideLength = (std::int64_t) guide.values.size();
    const auto dubLength = (std::int64_t) dub.values.size();
    // Every window of the search must lie wholly inside its envelope, since the copies below do no
    // clipping. With d = 30, g must be at least 40 and the Dub must hold at least g + 91 values.
    if (h - eventWindowBefore < 0 || guideLength < h + eventWindowAfter + 1 || g - eventWindowBefore - d < 0
        || dubLength < g + d + eventWindowAfter + 1)
        return false;

    std::array<double, eventWindowLength> guideWindow{};
    std::copy_n (guide.values.data() + (h - eventWindowBefore), eventWindowLength, guideWindow.begin());
    const double guideNorm = centre_and_norm (guideWindow.data(), eventWindowLength);
    // A flat Guide window has no shape to match, and its norm would be a divisor near zero.
    if (guideNorm <= 1e-12)
        return false;

    // The usual search (+-30 ms, 61 shifts) fits the fixed buffer; only a wider one allocates.
    std::array<double, 129> fixedCorrelations;
    std::vector<double> wideCorrelations;
    double* correlations = fixedCorrelations.data();
    if (2 * d + 1 > (std::int64_t) fixedCorrelations.size())
    {
        wideCorrelations.resize ((std::size_t) (2 * d + 1));
        correlations = wideCorrelations.data();
    }
    // True correlations lie between -1 and 1, so -2 marks a shift whose Dub window is flat and
    // loses to any measured one.
    std::fill (correlations, correlations + 2 * d + 1, -2.0);
    double best = -2.0;
    std::int64_t bestShift = -d;
    bool first = true;
    for (std::int64_t i = -d; i <= d; ++i)
    {
        // Copied afresh for each shift, because centring changes the window and each position has
        // its own mean.
        std::array<double, eventWindowLength> dubWindow{};
        std::copy_n (dub.values.data() + (g - eventWindowBefore + i), eventWindowLength, dubWindow.begin());
        const double dubNorm = centre_and_norm (dubWindow.data(), eventWindowLength);
        double& value = correlations[(std::size_t) (i + d)];
        if (dubNorm > 1e-12)
        {
            double sum = 0.0;
            for (int k = 0; k < eventWindowLength; ++k)
                sum += guideWindow[(std::size_t) k] * dubWindow[(std::size_t) k];
            value = sum / (guideNorm * dubNorm);
        }
        // The strict comparison keeps the earliest shift on a tie.
        if (first || value > best)
        {
            best = value;
            bestShift = i;
            first = false;
        }
    }

    // Written before the acceptance test, so a caller can see how weak a rejected match was; the
    // earlier returns leave it untouched.
    if (correlation != nullptr)
        *correlation = best;
    // A best value at either end of the range may only be the slope of a peak outside it, and the
    // parabola below needs a neighbour on both sides.
    if (! (best >= 0.5 && -d < bestShift && bestShift < d))
        return false;

    const double below = correlations[(std::size_t) (bestShift - 1 + d)];
    const double centre = correlations[(std::size_t) (bestShift + d)];
    const double above = correlations[(std::size_t) (bestShift + 1 + d)];
    const double denominator = above + below - 2.0 * centre;
    double fraction = 0.0;
    if (std::abs (denominator) > 1e-12)
    {
        // The top of the parabola through the three correlations, in steps from the centre: 0.80,
        // 0.90, 0.86 give -0.03 / -0.14, about 0.21 towards the higher neighbour. A nearly
        // straight line or a result of a full step or more keeps the whole-step shift.
        const double candidate = (below - above) * 0.5 / denominator;
        if (candidate > -1.0 && candidate < 1.0)
            fraction = candidate;
    }

    // The distance between the two indices plus the found shift, in milliseconds turned to
    // seconds: g - h = 120, shift -3 and fraction 0.25 give 0.11725 s.
    offset = (double) (g - h + bestShift + fraction) * 16.0 / 16000.0;
    return std::isfinite (offset);
}
} // namespace orvantide::align::engine
