#include "align/engine/SignalAnalysis.h"

#include "align/engine/EngineFailure.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numeric>

namespace orvantide::align::engine
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** Phase tables of the general resampling path are used up to this many weights. */
    constexpr std::int64_t largestPhaseTable = 4 * 1024 * 1024;

    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    double blackman (double k) { return 0.42 - 0.5 * std::cos (pi * k) + 0.08 * std::cos (2.0 * pi * k); }

    /** The resampler's tap weight at a distance of delta input samples. */
    double tapWeight (double delta, double fc, int halfWidth)
    {
        const double u = fc * delta;
        const double sinc = std::abs (u) < 1e-12 ? 1.0 : std::sin (pi * u) / (pi * u);
        return fc * sinc * blackman (delta / halfWidth + 1.0);
    }

    /** Dot product of float samples with double weights, in four running sums so that the
        loop is not bound by the latency of one addition chain. */
    double weightedSum (const float* x, const double* w, int n)
    {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            s0 += (double) x[i] * w[i];
            s1 += (double) x[i + 1] * w[i + 1];
            s2 += (double) x[i + 2] * w[i + 2];
            s3 += (double) x[i + 3] * w[i + 3];
        }
        for (; i < n; ++i)
            s0 += (double) x[i] * w[i];
        return (s0 + s1) + (s2 + s3);
    }

    /** Sum over taps whose input index may fall outside the signal (those count as 0). */
    double edgeWeightedSum (const std::vector<float>& x, std::int64_t first, const double* w, int n)
    {
        const auto size = (std::int64_t) x.size();
        double sum = 0.0;
        for (int j = 0; j < n; ++j)
        {
            const std::int64_t l = first + j;
            if (l >= 0 && l < size)
                sum += (double) x[(std::size_t) l] * w[j];
        }
        return sum;
    }

    bool isWholeRate (double rate) { return rate > 0.0 && rate < 2147483648.0 && std::floor (rate) == rate; }

    std::vector<double>
    decimate (const std::vector<float>& x, std::int64_t outLength, std::int64_t factor, double fc, int v)
    {
        const int taps = 2 * v + 1;
        std::vector<double> r ((std::size_t) taps);
        for (int j = 0; j < taps; ++j)
            r[(std::size_t) j] = tapWeight ((double) (v - j), fc, v);
        const double sum = std::accumulate (r.begin(), r.end(), 0.0);

        std::vector<double> y ((std::size_t) outLength, 0.0);
        if (std::abs (sum) <= 1e-12)
            return y;

        const auto n = (std::int64_t) x.size();
        for (std::int64_t m = 0; m < outLength; ++m)
        {
            if (m % 16384 == 0)
                runCheckpoint();
            const std::int64_t first = m * factor - v;
            const double acc = (first >= 0 && first + taps <= n)
                                   ? weightedSum (x.data() + first, r.data(), taps)
                                   : edgeWeightedSum (x, first, r.data(), taps);
            y[(std::size_t) m] = acc / sum;
        }
        return y;
    }

    /** General path for a whole-number rate: output m sits at m P / Q input samples, so its taps
        depend only on the phase (m P mod Q) and are tabulated once per phase. */
    std::vector<double> resampleByPhases (const std::vector<float>& x,
                                          std::int64_t outLength,
                                          std::int64_t p,
                                          std::int64_t q,
                                          double fc,
                                          int v)
    {
        const int taps = 2 * v + 1;
        std::vector<double> weights ((std::size_t) (q * taps), 0.0);
        std::vector<double> sums ((std::size_t) q, 0.0);

        for (std::int64_t phase = 0; phase < q; ++phase)
        {
            const double fraction = (double) phase / (double) q - (phase > 0 ? 1.0 : 0.0);
            double* w = weights.data() + phase * taps;
            double sum = 0.0;
            for (int k = 0; k < taps; ++k)
            {
                const double delta = fraction + (double) (v - k); // centre minus input index
                if (std::abs (delta) <= v)
                {
                    w[k] = tapWeight (delta, fc, v);
                    sum += w[k];
                }
            }
            sums[(std::size_t) phase] = sum;
        }

        std::vector<double> y ((std::size_t) outLength, 0.0);
        const auto n = (std::int64_t) x.size();
        for (std::int64_t m = 0; m < outLength; ++m)
        {
            if (m % 256 == 0)
                runCheckpoint();
            const std::int64_t position = m * p;
            const std::int64_t phase = position % q;
            const std::int64_t first = position / q + (phase > 0 ? 1 : 0) - v;
            const double sum = sums[(std::size_t) phase];
            if (std::abs (sum) <= 1e-12)
                continue;
            const double* w = weights.data() + phase * taps;
            const double acc = (first >= 0 && first + taps <= n) ? weightedSum (x.data() + first, w, taps)
                                                                 : edgeWeightedSum (x, first, w, taps);
            y[(std::size_t) m] = acc / sum;
        }
        return y;
    }

    /** General path for any other rate. The taps of one output lie one input sample apart, so
        the sine of the sinc and the cosines of the window are advanced by rotation from tap to
        tap instead of being evaluated for each (the rounding this adds stays near 1e-13). */
    std::vector<double>
    resampleDirect (const std::vector<float>& x, std::int64_t outLength, double rho, double fc, int v)
    {
        std::vector<double> y ((std::size_t) outLength, 0.0);
        const auto n = (std::int64_t) x.size();
        const double sincStepCos = std::cos (pi * fc), sincStepSin = std::sin (pi * fc);
        const double windowStepCos = std::cos (pi / v), windowStepSin = std::sin (pi / v);

        for (std::int64_t m = 0; m < outLength; ++m)
        {
            if (m % 256 == 0)
                runCheckpoint();
            const double c = (double) m / rho;
            const auto top = (std::int64_t) std::ceil (c);
            const auto first = top - v;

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
                    if (l >= 0 && l < n)
                        acc += g * x[(std::size_t) l];
                }
                const double nextSincSin = sincSin * sincStepCos - sincCos * sincStepSin;
                sincCos = sincCos * sincStepCos + sincSin * sincStepSin;
                sincSin = nextSincSin;
                const double nextWindowSin = windowSin * windowStepCos - windowCos * windowStepSin;
                windowCos = windowCos * windowStepCos + windowSin * windowStepSin;
                windowSin = nextWindowSin;
            }
            y[(std::size_t) m] = std::abs (sum) <= 1e-12 ? 0.0 : acc / sum;
        }
        return y;
    }

    /** One mel filter with the range of bins where its weight is not zero. */
    struct SparseBand
    {
        int firstBin = 0;
        int endBin = 0;
        std::array<double, fftBins> weights{};
    };

    std::vector<SparseBand> sparseFilterbank()
    {
        const auto dense = mel_filterbank();
        std::vector<SparseBand> bands (dense.size());
        for (std::size_t b = 0; b < dense.size(); ++b)
        {
            auto& band = bands[b];
            band.firstBin = fftBins;
            for (int k = 0; k < fftBins; ++k)
            {
                band.weights[(std::size_t) k] = dense[b][(std::size_t) k];
                if (dense[b][(std::size_t) k] != 0.0)
                {
                    band.firstBin = std::min (band.firstBin, k);
                    band.endBin = k + 1;
                }
            }
            if (band.endBin == 0)
                band.firstBin = 0;
        }
        return bands;
    }

    Activity withLevelRules (Activity c, double level, bool lowDynamics)
    {
        if (level < -65.0)
            return Activity::Silent;
        if (c == Activity::Active && (level < -55.0 || lowDynamics))
            return Activity::Weak;
        return c;
    }
} // namespace

std::vector<double> resample_to_16k (const std::vector<float>& samples, double sourceRate)
{
    if (sourceRate == analysisRate)
        return std::vector<double> (samples.begin(), samples.end());

    const double rho = analysisRate / sourceRate;
    const double fc = 0.9 * std::min (rho, 1.0);
    const int v = (int) std::ceil (16.0 / fc);
    const auto n = (std::int64_t) samples.size();

    // For a whole-number rate the output length floor(N * 16000 / R) is taken exactly, so that
    // a signal of whole output samples never loses its last one to rounding.
    const bool whole = isWholeRate (sourceRate);
    const std::int64_t outLength =
        whole ? n * 16000 / (std::int64_t) sourceRate : (std::int64_t) std::floor ((double) n * rho);

    const double ratio = sourceRate / analysisRate;
    const auto factor = (std::int64_t) std::llrint (ratio);
    if (factor >= 2 && std::abs (ratio - (double) factor) < 1e-12)
        return decimate (samples, outLength, factor, fc, v);

    if (whole)
    {
        const auto rate = (std::int64_t) sourceRate;
        const std::int64_t common = std::gcd (rate, (std::int64_t) 16000);
        const std::int64_t p = rate / common;
        const std::int64_t q = 16000 / common;
        if (q * (2 * v + 1) <= largestPhaseTable)
            return resampleByPhases (samples, outLength, p, q, fc, v);
    }
    return resampleDirect (samples, outLength, rho, fc, v);
}

std::vector<std::vector<double>> mel_filterbank()
{
    const auto mel = [] (double f) { return 2595.0 * std::log10 (1.0 + f / 700.0); };
    const double lowMel = mel (melLowHz);
    const double highMel = mel (melHighHz);

    std::array<double, melBandCount + 2> edges{};
    for (int i = 0; i < melBandCount + 2; ++i)
    {
        const double m = lowMel + i * (highMel - lowMel) / (melBandCount + 1);
        edges[(std::size_t) i] = 700.0 * (std::pow (10.0, m / 2595.0) - 1.0);
    }

    std::vector<std::vector<double>> bank ((std::size_t) melBandCount, std::vector<double> (fftBins, 0.0));
    for (int b = 0; b < melBandCount; ++b)
    {
        const double lo = edges[(std::size_t) b];
        const double mid = edges[(std::size_t) b + 1];
        const double hi = edges[(std::size_t) b + 2];
        for (int k = 0; k < fftBins; ++k)
        {
            const double phi = k * analysisRate / fftSize;
            double w = 0.0;
            if (lo <= phi && phi <= mid && mid > lo)
                w = (phi - lo) / (mid - lo);
            else if (mid < phi && phi <= hi && mid < hi)
                w = (hi - phi) / (hi - mid);
            bank[(std::size_t) b][(std::size_t) k] = w;
        }
    }
    return bank;
}

void fft_radix2 (std::vector<std::complex<double>>& buffer) { fft_radix2 (buffer.data(), buffer.size()); }

void fft_radix2 (std::complex<double>* a, std::size_t n)
{
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }

    // Complex products are written out by hand: std::complex's operator* takes a slow path
    // that handles infinities, which this transform never needs.
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * pi / (double) len;
        const double stepRe = std::cos (angle), stepIm = std::sin (angle);
        const std::size_t half = len / 2;
        for (std::size_t i = 0; i < n; i += len)
        {
            double wRe = 1.0, wIm = 0.0;
            for (std::size_t j = 0; j < half; ++j)
            {
                const auto u = a[i + j];
                const auto t = a[i + j + half];
                const double vRe = t.real() * wRe - t.imag() * wIm;
                const double vIm = t.real() * wIm + t.imag() * wRe;
                a[i + j] = { u.real() + vRe, u.imag() + vIm };
                a[i + j + half] = { u.real() - vRe, u.imag() - vIm };
                const double nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
}

double quantile (std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    const double x = (double) (values.size() - 1) * q;
    const auto i = (std::size_t) std::floor (x);
    const auto j = (std::size_t) std::ceil (x);
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) i, values.end());
    const double vi = values[i];
    if (i == j)
        return vi;
    const double vj = *std::min_element (values.begin() + (std::ptrdiff_t) i + 1, values.end());
    return vi * (1.0 - (x - (double) i)) + (x - (double) i) * vj;
}

void classify_activity (SignalAnalysis& analysis)
{
    const auto& levels = analysis.frameLevels;
    const std::size_t n = levels.size();

    analysis.levelP10 = quantile (levels, 0.1);
    analysis.levelP95 = quantile (levels, 0.95);
    const bool low = analysis.levelP95 - analysis.levelP10 < 10.0;
    analysis.lowDynamics = low;

    const double hi = std::max (analysis.levelP95 - 20.0, analysis.levelP10 + 12.0);
    const double lo = analysis.levelP10 + 6.0;

    std::vector<Activity> raw (n);
    for (std::size_t t = 0; t < n; ++t)
    {
        const double level = levels[t];
        const Activity c = level >= hi ? Activity::Active : level >= lo ? Activity::Weak : Activity::Silent;
        raw[t] = withLevelRules (c, level, low);
    }

    auto& out = analysis.activity;
    out.assign (n, Activity::Silent);
    for (std::size_t j = 0; j < n; ++j)
    {
        std::array<Activity, 5> window{};
        std::size_t count = 0;
        const std::size_t from = j >= 2 ? j - 2 : 0;
        const std::size_t to = std::min (n - 1, j + 2);
        for (std::size_t k = from; k <= to; ++k)
            window[count++] = raw[k];
        for (std::size_t k = 1; k < count; ++k) // insertion sort of at most five classes
            for (std::size_t m = k; m > 0 && window[m] < window[m - 1]; --m)
                std::swap (window[m], window[m - 1]);
        out[j] = window[count / 2];
    }

    for (std::size_t start = 0; start < n;)
    {
        if (out[start] != Activity::Active)
        {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < n && out[end] == Activity::Active)
            ++end;
        if (end - start < 5)
            std::fill (
                out.begin() + (std::ptrdiff_t) start, out.begin() + (std::ptrdiff_t) end, Activity::Weak);
        start = end;
    }

    for (std::size_t t = 0; t < n; ++t)
        out[t] = withLevelRules (out[t], levels[t], low);
}

bool is_all_finite (const SignalAnalysis& analysis)
{
    const auto allFinite = [] (const std::vector<double>& v)
    { return std::all_of (v.begin(), v.end(), [] (double x) { return std::isfinite (x); }); };
    if (! allFinite (analysis.frameTimes) || ! allFinite (analysis.frameLevels)
        || ! allFinite (analysis.spectralFlux))
        return false;
    return std::all_of (analysis.features.begin(), analysis.features.end(), allFinite);
}

SignalAnalysis analyse_signal (const MonoAudio& audio, std::vector<double>* analysisSignal)
{
    SignalAnalysis result;
    result.duration = audio.sampleRate > 0.0 ? (double) audio.frames / audio.sampleRate : 0.0;

    auto stepStart = Clock::now();
    std::vector<double> signal = resample_to_16k (audio.samples, audio.sampleRate);
    result.stepTimings["analysis_prepare"] = secondsSince (stepStart);

    stepStart = Clock::now();
    std::array<double, analysisFrameLength> window{};
    for (int i = 0; i < analysisFrameLength; ++i)
        window[(std::size_t) i] = 0.5 - 0.5 * std::cos (2.0 * pi * i / (analysisFrameLength - 1));
    const auto bands = sparseFilterbank();

    const auto total = (std::int64_t) signal.size();
    const std::size_t n =
        total < analysisFrameLength ? 0 : (std::size_t) ((total - analysisFrameLength) / analysisHop + 1);

    result.frameTimes.resize (n);
    result.frameLevels.resize (n);
    result.spectralFlux.assign (n, 0.0);
    result.features.assign (n, std::vector<double> ((std::size_t) melBandCount, 0.0));

    std::array<std::complex<double>, fftSize> spectrum{};
    std::array<double, fftBins> power{};
    double loudest = -1e30;

    for (std::size_t t = 0; t < n; ++t)
    {
        if (t % 256 == 0)
            runCheckpoint();

        result.frameTimes[t] = (double) (analysisHop * t + analysisFrameLength / 2) / analysisRate;
        const double* x = signal.data() + t * analysisHop;

        double energy = 0.0;
        for (int i = 0; i < analysisFrameLength; ++i)
            energy += x[i] * x[i];
        const double rms = std::sqrt (energy / analysisFrameLength);
        result.frameLevels[t] = std::max (20.0 * std::log10 (rms + 1e-12), levelFloorDb);

        for (int i = 0; i < analysisFrameLength; ++i)
            spectrum[(std::size_t) i] = { x[i] * window[(std::size_t) i], 0.0 };
        for (int i = analysisFrameLength; i < fftSize; ++i)
            spectrum[(std::size_t) i] = { 0.0, 0.0 };
        fft_radix2 (spectrum.data(), spectrum.size());

        for (int k = 0; k < fftBins; ++k)
        {
            const auto& z = spectrum[(std::size_t) k];
            power[(std::size_t) k] = z.real() * z.real() + z.imag() * z.imag();
        }

        auto& mel = result.features[t];
        for (int b = 0; b < melBandCount; ++b)
        {
            const auto& band = bands[(std::size_t) b];
            double sum = 0.0;
            for (int k = band.firstBin; k < band.endBin; ++k)
                sum += power[(std::size_t) k] * band.weights[(std::size_t) k];
            mel[(std::size_t) b] = 10.0 * std::log10 (sum + 1e-10);
            loudest = std::max (loudest, mel[(std::size_t) b]);
        }
    }

    const double melFloor = loudest - melDynamicRangeDb;
    for (auto& mel : result.features)
        for (auto& value : mel)
            value = std::max (value, melFloor);
    result.stepTimings["stft_mel"] = secondsSince (stepStart);

    stepStart = Clock::now();
    classify_activity (result);
    result.stepTimings["activity"] = secondsSince (stepStart);

    stepStart = Clock::now();
    for (std::size_t t = 1; t < n; ++t)
    {
        double flux = 0.0;
        for (int b = 0; b < melBandCount; ++b)
            flux +=
                std::max (0.0, result.features[t][(std::size_t) b] - result.features[t - 1][(std::size_t) b]);
        result.spectralFlux[t] = flux;
    }

    const bool allSilent = std::all_of (
        result.activity.begin(), result.activity.end(), [] (Activity a) { return a == Activity::Silent; });
    std::vector<double> column;
    column.reserve (n);
    for (int b = 0; b < melBandCount; ++b)
    {
        column.clear();
        for (std::size_t t = 0; t < n; ++t)
            if (allSilent || result.activity[t] != Activity::Silent)
                column.push_back (result.features[t][(std::size_t) b]);
        const double median = quantile (column, 0.5);
        for (std::size_t t = 0; t < n; ++t)
            result.features[t][(std::size_t) b] -= median;
    }
    result.stepTimings["features"] = secondsSince (stepStart);

    if (analysisSignal != nullptr)
        *analysisSignal = std::move (signal);
    return result;
}
} // namespace orvantide::align::engine
