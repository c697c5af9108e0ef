#include "align/engine/AnalysisResampler.h"

#include "align/engine/EngineFailure.h"
#include "align/engine/Float4.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvantide::align::engine
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double analysisRate = 16000.0;

    /** Phase tables of the general path are used up to this many weights. */
    constexpr std::int64_t largestPhaseTable = 4 * 1024 * 1024;

    /** Consumed input is dropped from the front of the stream once this much has gathered. */
    constexpr std::int64_t dropThreshold = 1 << 16;

    /** The single-precision taps come in blocks of eight (zero beyond the last tap), so that the
        loops run over whole vector registers. */
    constexpr int tapBlock = 8;

    double blackman (double k) { return 0.42 - 0.5 * std::cos (pi * k) + 0.08 * std::cos (2.0 * pi * k); }

    /** The tap weight at a distance of delta input samples. */
    double tapWeight (double delta, double fc, int halfWidth)
    {
        const double u = fc * delta;
        const double sinc = std::abs (u) < 1e-12 ? 1.0 : std::sin (pi * u) / (pi * u);
        return fc * sinc * blackman (delta / halfWidth + 1.0);
    }

    bool isWholeRate (double rate) { return rate > 0.0 && rate < 2147483648.0 && std::floor (rate) == rate; }

    int paddedTapCount (int taps) { return (taps + tapBlock - 1) / tapBlock * tapBlock; }

    /** The weights of one output divided by their sum, as floats padded with zeros; empty when
        the sum is (close to) zero, which makes the output 0. */
    std::vector<float> normalisedTaps (const std::vector<double>& weights, double sum)
    {
        if (std::abs (sum) <= 1e-12)
            return {};
        std::vector<float> taps ((std::size_t) paddedTapCount ((int) weights.size()), 0.0f);
        for (std::size_t j = 0; j < weights.size(); ++j)
            taps[j] = (float) (weights[j] / sum);
        return taps;
    }

    /** One output: the padded taps times the input from x on, in eight running sums. */
    inline float filterOne (const float* x, const float* w, int paddedTaps)
    {
        Float4 a{}, b{};
        for (int k = 0; k < paddedTaps; k += tapBlock)
        {
            a += load4 (x + k) * load4 (w + k);
            b += load4 (x + k + 4) * load4 (w + k + 4);
        }
        return sum4 (a + b);
    }

    /** Four outputs of one set of taps whose inputs start `step` samples apart: each block of
        taps is loaded once for all four, and each output keeps two running sums of four. */
    inline void filterFour (const float* x, std::int64_t step, const float* w, int paddedTaps, float* out)
    {
        Float4 a0{}, b0{}, a1{}, b1{}, a2{}, b2{}, a3{}, b3{};
        const float* x1 = x + step;
        const float* x2 = x + 2 * step;
        const float* x3 = x + 3 * step;
        for (int k = 0; k < paddedTaps; k += tapBlock)
        {
            const Float4 wa = load4 (w + k), wb = load4 (w + k + 4);
            a0 += load4 (x + k) * wa;
            b0 += load4 (x + k + 4) * wb;
            a1 += load4 (x1 + k) * wa;
            b1 += load4 (x1 + k + 4) * wb;
            a2 += load4 (x2 + k) * wa;
            b2 += load4 (x2 + k + 4) * wb;
            a3 += load4 (x3 + k) * wa;
            b3 += load4 (x3 + k + 4) * wb;
        }
        out[0] = sum4 (a0 + b0);
        out[1] = sum4 (a1 + b1);
        out[2] = sum4 (a2 + b2);
        out[3] = sum4 (a3 + b3);
    }
} // namespace

/** The filter of one rate: which path, its taps, and which stream positions each output reads
    (stream position s holds input sample s - v). */
struct AnalysisResampler::Filter
{
    enum class Path
    {
        copy,
        decimation,
        phases,
        direct
    };

    Filter (double rate)
    {
        if (rate == analysisRate)
            return;

        const double rho = analysisRate / rate;
        fc = 0.9 * std::min (rho, 1.0);
        v = (int) std::ceil (16.0 / fc);
        taps = 2 * v + 1;
        padded = paddedTapCount (taps);
        this->rho = rho;

        const double ratio = rate / analysisRate;
        const auto whole = (std::int64_t) std::llrint (ratio);
        if (whole >= 2 && std::abs (ratio - (double) whole) < 1e-12)
        {
            path = Path::decimation;
            factor = whole;
            std::vector<double> r ((std::size_t) taps);
            for (int j = 0; j < taps; ++j)
                r[(std::size_t) j] = tapWeight ((double) (v - j), fc, v);
            weights = normalisedTaps (r, std::accumulate (r.begin(), r.end(), 0.0));
            silent.assign (1, weights.empty() ? 1 : 0);
            return;
        }

        if (isWholeRate (rate))
        {
            const auto sourceRate = (std::int64_t) rate;
            const std::int64_t common = std::gcd (sourceRate, (std::int64_t) analysisRate);
            p = sourceRate / common;
            q = (std::int64_t) analysisRate / common;
            if (q * taps <= largestPhaseTable)
            {
                path = Path::phases;
                tabulatePhases();
                return;
            }
        }
        path = Path::direct;
    }

    /** Output m sits at m P / Q input samples: its taps depend only on the phase m P mod Q. */
    void tabulatePhases()
    {
        weights.assign ((std::size_t) (q * padded), 0.0f);
        silent.assign ((std::size_t) q, 0);
        std::vector<double> phaseWeights ((std::size_t) taps);
        for (std::int64_t phase = 0; phase < q; ++phase)
        {
            const double fraction = (double) phase / (double) q - (phase > 0 ? 1.0 : 0.0);
            double sum = 0.0;
            for (int k = 0; k < taps; ++k)
            {
                const double delta = fraction + (double) (v - k); // centre minus input index
                phaseWeights[(std::size_t) k] = std::abs (delta) <= v ? tapWeight (delta, fc, v) : 0.0;
                sum += phaseWeights[(std::size_t) k];
            }
            const auto w = normalisedTaps (phaseWeights, sum);
            if (w.empty())
                silent[(std::size_t) phase] = 1;
            else
                std::copy (w.begin(), w.end(), weights.begin() + phase * padded);
        }
    }

    /** The first stream position output m reads. */
    std::int64_t windowStart (std::int64_t m) const
    {
        switch (path)
        {
            case Path::copy:
                return m;
            case Path::decimation:
                return m * factor;
            case Path::phases:
            {
                const std::int64_t position = m * p;
                return position / q + (position % q > 0 ? 1 : 0);
            }
            case Path::direct:
                break;
        }
        return (std::int64_t) std::ceil ((double) m / rho);
    }

    /** One past the last stream position output m reads. */
    std::int64_t windowEnd (std::int64_t m) const
    {
        switch (path)
        {
            case Path::copy:
                return m + 1;
            case Path::decimation:
            case Path::phases:
                return windowStart (m) + padded;
            case Path::direct:
                break;
        }
        return windowStart (m) + 2 * v + 1;
    }

    int checkpointInterval() const { return path == Path::decimation ? 16384 : 256; }

    /** Output m from the stream positions at x (x points at windowStart(m)). */
    float compute (std::int64_t m, const float* x) const
    {
        switch (path)
        {
            case Path::copy:
                return x[0];
            case Path::decimation:
                return silent[0] != 0 ? 0.0f : filterOne (x, weights.data(), padded);
            case Path::phases:
            {
                const std::int64_t phase = (m * p) % q;
                return silent[(std::size_t) phase] != 0
                           ? 0.0f
                           : filterOne (x, weights.data() + phase * padded, padded);
            }
            case Path::direct:
                break;
        }
        return computeDirect (m, x);
    }

    /** The taps of one output lie one input sample apart, so the sine of the sinc and the
        cosines of the window are advanced by rotation from tap to tap instead of being
        evaluated for each (the rounding this adds stays near 1e-13). */
    float computeDirect (std::int64_t m, const float* x) const
    {
        const double c = (double) m / rho;
        const auto top = (std::int64_t) std::ceil (c);
        const auto first = top - v;
        const double sincStepCos = std::cos (pi * fc), sincStepSin = std::sin (pi * fc);
        const double windowStepCos = std::cos (pi / v), windowStepSin = std::sin (pi / v);

        // Angles at the first tap; each next tap is one sample further, delta one smaller.
        const double firstDelta = c - (double) first;
        double sincSin = std::sin (pi * fc * firstDelta), sincCos = std::cos (pi * fc * firstDelta);
        double windowSin = std::sin (pi * (firstDelta / v + 1.0));
        double windowCos = std::cos (pi * (firstDelta / v + 1.0));

        double sum = 0.0, acc = 0.0;
        for (std::int64_t l = first; l <= top + v; ++l)
        {
            const double delta = c - (double) l;
            if (std::abs (delta) <= v)
            {
                const double u = fc * delta;
                const double sinc = std::abs (u) < 1e-12 ? 1.0 : sincSin / (pi * u);
                const double window = 0.42 - 0.5 * windowCos + 0.08 * (2.0 * windowCos * windowCos - 1.0);
                const double g = fc * sinc * window;
                sum += g;
                acc += g * x[l - first];
            }
            const double nextSincSin = sincSin * sincStepCos - sincCos * sincStepSin;
            sincCos = sincCos * sincStepCos + sincSin * sincStepSin;
            sincSin = nextSincSin;
            const double nextWindowSin = windowSin * windowStepCos - windowCos * windowStepSin;
            windowCos = windowCos * windowStepCos + windowSin * windowStepSin;
            windowSin = nextWindowSin;
        }
        return std::abs (sum) <= 1e-12 ? 0.0f : (float) (acc / sum);
    }

    Path path = Path::copy;
    double fc = 1.0;
    double rho = 1.0;
    int v = 0;
    int taps = 1;
    int padded = 1;
    std::int64_t factor = 1;
    std::int64_t p = 1;
    std::int64_t q = 1;
    std::vector<float> weights;
    std::vector<std::uint8_t> silent;
};

AnalysisResampler::AnalysisResampler (double sourceRate, std::int64_t inputFrames, std::vector<float>& output)
    : out (output)
    , filter (std::make_unique<Filter> (sourceRate))
    , length (outputLength (sourceRate, inputFrames))
{
    out.clear();
    out.reserve ((std::size_t) length);
    stream.assign ((std::size_t) filter->v, 0.0f);
}

AnalysisResampler::~AnalysisResampler() = default;

std::int64_t AnalysisResampler::outputLength (double sourceRate, std::int64_t inputFrames)
{
    if (sourceRate == analysisRate)
        return inputFrames;
    // For a whole-number rate the length floor(N * 16000 / R) is taken exactly, so that a
    // signal of whole output samples never loses its last one to rounding.
    if (isWholeRate (sourceRate))
        return inputFrames * 16000 / (std::int64_t) sourceRate;
    return (std::int64_t) std::floor ((double) inputFrames * (analysisRate / sourceRate));
}

void AnalysisResampler::append (std::size_t count, const std::function<void (float*)>& fill)
{
    if (filter->path == Filter::Path::copy)
    {
        // 16 kHz input is the analysis signal itself.
        const auto size = out.size();
        out.resize (size + count);
        fill (out.data() + size);
        next = (std::int64_t) out.size();
        return;
    }

    const auto size = stream.size();
    stream.resize (size + count);
    fill (stream.data() + size);
    produce();
    dropConsumedInput();
}

void AnalysisResampler::append (const float* samples, std::size_t count)
{
    append (count, [samples, count] (float* to) { std::copy (samples, samples + count, to); });
}

void AnalysisResampler::finish()
{
    if (filter->path != Filter::Path::copy && next < length)
    {
        const std::int64_t end = streamBase + (std::int64_t) stream.size();
        const std::int64_t needed = filter->windowEnd (length - 1) + 4 * filter->factor;
        if (needed > end)
            stream.resize (stream.size() + (std::size_t) (needed - end), 0.0f);
        produce();
    }
    stream.clear();
    stream.shrink_to_fit();
}

void AnalysisResampler::produce()
{
    const std::int64_t available = streamBase + (std::int64_t) stream.size();
    const int interval = filter->checkpointInterval();
    const bool inFours = filter->path == Filter::Path::decimation && filter->silent[0] == 0;

    if (inFours && next % 4 == 0)
    {
        // The decimation path's outputs in fours, as many as the input holds: output m reads
        // stream positions m G .. m G + padded - 1.
        const std::int64_t factor = filter->factor;
        const std::int64_t complete =
            available < filter->padded ? 0 : std::min (length, (available - filter->padded) / factor + 1);
        const std::int64_t fours = next + (std::max<std::int64_t> (complete - next, 0) / 4) * 4;
        if (fours > next)
        {
            const auto at = out.size();
            out.resize (at + (std::size_t) (fours - next));
            float* to = out.data() + at;
            for (; next < fours; next += 4, to += 4)
            {
                if (next % interval == 0)
                    runCheckpoint();
                filterFour (stream.data() + (next * factor - streamBase),
                            factor,
                            filter->weights.data(),
                            filter->padded,
                            to);
            }
        }
    }

    while (next < length && filter->windowEnd (next) <= available)
    {
        if (next % interval == 0)
            runCheckpoint();
        const float* x = stream.data() + (filter->windowStart (next) - streamBase);
        if (inFours && next % 4 == 0 && next + 3 < length && filter->windowEnd (next + 3) <= available)
        {
            const auto at = out.size();
            out.resize (at + 4);
            filterFour (x, filter->factor, filter->weights.data(), filter->padded, out.data() + at);
            next += 4;
        }
        else
        {
            out.push_back (filter->compute (next, x));
            ++next;
        }
    }
}

void AnalysisResampler::dropConsumedInput()
{
    if (next >= length)
        return;
    const std::int64_t consumed = filter->windowStart (next) - streamBase;
    if (consumed < dropThreshold)
        return;
    stream.erase (stream.begin(), stream.begin() + (std::ptrdiff_t) consumed);
    streamBase += consumed;
}
} // namespace orvantide::align::engine
