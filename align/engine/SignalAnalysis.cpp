/*
 * Turns a recording into frame-level data: the audio is resampled to 16 kHz into buffers.signal,
 * then analyseFrames derives levels, mel values, activity, flux and features from it. The analyse_
 * functions differ in where samples come from and whose buffers hold them, and share that one
 * frame pass. Its order matters: the mel floor needs the loudest value of the whole recording, the
 * activity needs all the levels, and the feature medians need the activity. A long run can be cut
 * short by an exception from the checkpoint.
 */
#include "align/engine/SignalAnalysis.h"

#include "align/engine/AnalysisBuffers.h"
#include "align/engine/AnalysisResampler.h"
#include "align/engine/EngineFailure.h"
#include "align/engine/MonoWavReader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <numeric>

namespace orvantide::align::engine
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    /** One mel filter with the range of bins where its weight is not zero, in single precision
        like the spectrum it weighs. */
    struct SparseBand
    {
        // The range is half-open, [firstBin, endBin), and lets the band sum skip the zero weights
        // that fill most of the 257 bins.
        int firstBin = 0;
        int endBin = 0;
        std::array<float, fftBins> weights{};
    };

    std::vector<SparseBand> sparseFilterbank()
    {
        const auto dense = mel_filterbank();
        std::vector<SparseBand> bands (dense.size());
        for (std::size_t b = 0; b < dense.size(); ++b)
        {
            auto& band = bands[b];
            // Starting past the last bin lets the first non-zero weight win the minimum below.
            band.firstBin = fftBins;
            for (int k = 0; k < fftBins; ++k)
            {
                band.weights[(std::size_t) k] = (float) dense[b][(std::size_t) k];
                if (dense[b][(std::size_t) k] != 0.0)
                {
                    band.firstBin = std::min (band.firstBin, k);
                    band.endBin = k + 1;
                }
            }
            // A filter too narrow to touch any bin gets the empty range [0, 0), so its sum is zero
            // rather than a read from bin 257.
            if (band.endBin == 0)
                band.firstBin = 0;
        }
        return bands;
    }

    /** log10 of two positive, finite, normal doubles, within about 1e-12 of the exact values
        (the mel values they give are 32-bit sums, good to about 1e-7), with SSE2: the exponent
        is read from the bits, and the mantissa m, brought into [sqrt(1/2), sqrt(2)), goes
        through ln m = 2 atanh(s) = 2 (s + s^3/3 + ... + s^13/13) with s = (m - 1) / (m + 1),
        |s| < 0.172. The polynomial is evaluated in pairs (Estrin's scheme), so that its steps
        do not wait on one another. */
    inline __m128d log10OfPositive (__m128d x)
    {
        const __m128d one = _mm_set1_pd (1.0);
        const __m128i bits = _mm_castpd_si128 (x);

        // The 11 exponent bits placed under 2^52, minus 2^52 and the bias: the exponent, exactly.
        const __m128d biased = _mm_castsi128_pd (
            _mm_or_si128 (_mm_srli_epi64 (bits, 52), _mm_set1_epi64x (0x4330000000000000ll)));
        // For x = 8 the exponent field is 1026, and taking off the bias of 1023 leaves 3. The sign
        // bit is shifted down along with the exponent, which is one reason x must be positive.
        const __m128d exponentOfX = _mm_sub_pd (biased, _mm_set1_pd (4503599627370496.0 + 1023.0));
        // Keeping the 52 fraction bits and setting the exponent field to that of 1.0 gives m in
        // [1, 2).
        __m128d m =
            _mm_castsi128_pd (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi64x (0x000fffffffffffffll)),
                                            _mm_set1_epi64x (0x3ff0000000000000ll)));
        // Where m exceeds sqrt(2) it is halved and the exponent raised by one, which leaves the
        // value unchanged but keeps s small enough for the short series. For x = 1.5, m becomes
        // 0.75 and the exponent 1. The mask makes this choice for each lane without a branch.
        const __m128d high = _mm_cmpgt_pd (m, _mm_set1_pd (1.4142135623730951));
        m = _mm_or_pd (_mm_and_pd (high, _mm_mul_pd (_mm_set1_pd (0.5), m)), _mm_andnot_pd (high, m));
        const __m128d exponent = _mm_add_pd (exponentOfX, _mm_and_pd (high, one));

        const __m128d s = _mm_div_pd (_mm_sub_pd (m, one), _mm_add_pd (m, one));
        const __m128d z = _mm_mul_pd (s, s);
        const __m128d z2 = _mm_mul_pd (z, z);
        const __m128d z4 = _mm_mul_pd (z2, z2);
        const auto pair = [z] (double a, double b)
        { return _mm_add_pd (_mm_set1_pd (a), _mm_mul_pd (z, _mm_set1_pd (b))); };
        // low holds the terms up to z^3 and highTerms those from z^4 to z^6, so they can be
        // computed side by side and joined by one multiplication with z4.
        const __m128d low = _mm_add_pd (pair (1.0, 1.0 / 3), _mm_mul_pd (z2, pair (1.0 / 5, 1.0 / 7)));
        const __m128d highTerms =
            _mm_add_pd (pair (1.0 / 9, 1.0 / 11), _mm_mul_pd (z2, _mm_set1_pd (1.0 / 13)));
        const __m128d series = _mm_add_pd (low, _mm_mul_pd (z4, highTerms));

        constexpr double ln2 = 0.69314718055994530942;
        constexpr double log10OfE = 0.43429448190325182765;
        const __m128d lnX = _mm_add_pd (_mm_mul_pd (exponent, _mm_set1_pd (ln2)),
                                        _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (2.0), s), series));
        return _mm_mul_pd (lnX, _mm_set1_pd (log10OfE));
    }

    /** The sum of the squares of a frame's samples, in doubles, in four running sums. */
    double frameEnergy (const float* x)
    {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        // The loop takes four samples a step, so a frame length that is not a multiple of four
        // would make it read past the frame.
        static_assert (analysisFrameLength % 4 == 0);
        for (int i = 0; i < analysisFrameLength; i += 4)
        {
            s0 += (double) x[i] * x[i];
            s1 += (double) x[i + 1] * x[i + 1];
            s2 += (double) x[i + 2] * x[i + 2];
            s3 += (double) x[i + 3] * x[i + 3];
        }
        return (s0 + s1) + (s2 + s3);
    }

    // Applies the absolute level limits to a class that was chosen relative to the recording. It
    // can only lower a class, never raise it: below -65 dB everything is Silent, and Active drops
    // to Weak below -55 dB or when the recording has low dynamics.
    Activity withLevelRules (Activity c, double level, bool lowDynamics)
    {
        if (level < -65.0)
            return Activity::Silent;
        if (c == Activity::Active && (level < -55.0 || lowDynamics))
            return Activity::Weak;
        return c;
    }
} // namespace

void resample_to_16k (const float* samples, std::size_t count, double sourceRate, std::vector<float>& out)
{
    AnalysisResampler resampler (sourceRate, (std::int64_t) count, out);
    constexpr std::size_t block = 1 << 16;
    // The input goes in blocks of at most 65536 samples: 100000 samples arrive as 65536 and then
    // 34464. An empty input skips the loop and goes straight to finish.
    for (std::size_t done = 0; done < count; done += block)
        resampler.append (samples + done, std::min (block, count - done));
    resampler.finish();
}

std::vector<double> resample_to_16k (const std::vector<float>& samples, double sourceRate)
{
    std::vector<float> out;
    resample_to_16k (samples.data(), samples.size(), sourceRate, out);
    return std::vector<double> (out.begin(), out.end());
}

std::vector<std::vector<double>> mel_filterbank()
{
    const auto mel = [] (double f) { return 2595.0 * std::log10 (1.0 + f / 700.0); };
    const double lowMel = mel (melLowHz);
    const double highMel = mel (melHighHz);

    // The edges are equally spaced in mel, not in Hz. Band b rises from edge b to edge b + 1 and
    // falls to edge b + 2, so 40 bands need 42 edges and neighbouring bands overlap by half.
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
            // Bins lie 16000 / 512 = 31.25 Hz apart, so bin 32 is at 1000 Hz.
            const double phi = k * analysisRate / fftSize;
            double w = 0.0;
            // The comparisons of mid with lo and hi keep the divisions below from dividing by
            // zero.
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
    // Puts the input in bit-reversed order, which the in-place passes below need. j counts like i
    // but with its bits mirrored: for n = 8, index 1 pairs with 4 and 3 with 6. Swapping only when
    // i < j moves each pair once; a second swap would undo it.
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
            // The twiddle factor restarts at 1 for each group, so the rounding error of the
            // repeated multiplication cannot build up beyond one group.
            double wRe = 1.0, wIm = 0.0;
            for (std::size_t j = 0; j < half; ++j)
            {
                const auto u = a[i + j];
                const auto t = a[i + j + half];
                const double vRe = t.real() * wRe - t.imag() * wIm;
                const double vIm = t.real() * wIm + t.imag() * wRe;
                a[i + j] = { u.real() + vRe, u.imag() + vIm };
                a[i + j + half] = { u.real() - vRe, u.imag() - vIm };
                // The new real part waits in a temporary because the imaginary part still needs
                // the old one.
                const double nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
}

// The vector is taken by value, so the reordering in the range version touches only this copy.
// classify_activity depends on that, since it passes frame levels that must stay in time order.
double quantile (std::vector<double> values, double q) { return quantile (values.begin(), values.end(), q); }

double quantile (std::vector<double>::iterator first, std::vector<double>::iterator last, double q)
{
    if (first == last)
        return 0.0;
    // The fractional rank of the quantile, for q from 0 to 1. With five values and q = 0.1 it is
    // 0.4, so the result is 0.6 of the smallest plus 0.4 of the second smallest.
    const double x = (double) (last - first - 1) * q;
    const auto i = (std::ptrdiff_t) std::floor (x);
    const auto j = (std::ptrdiff_t) std::ceil (x);
    std::nth_element (first, first + i, last);
    const double vi = first[i];
    if (i == j)
        return vi;
    // After nth_element nothing behind position i is smaller than vi, so the minimum of that part
    // is the next value in order, found without a full sort.
    const double vj = *std::min_element (first + i + 1, last);
    return vi * (1.0 - (x - (double) i)) + (x - (double) i) * vj;
}

void classify_activity (SignalAnalysis& analysis)
{
    const auto& levels = analysis.frameLevels;
    const std::size_t n = levels.size();

    analysis.levelP10 = quantile (levels, 0.1);
    analysis.levelP95 = quantile (levels, 0.95);
    // When the loud and quiet percentiles lie less than 10 dB apart, the levels cannot tell signal
    // from background, and withLevelRules then allows no frame to be Active.
    const bool low = analysis.levelP95 - analysis.levelP10 < 10.0;
    analysis.lowDynamics = low;

    // Percentiles of -60 and -20 dB give hi = max(-40, -48) = -40 and lo = -54. Because hi is at
    // least levelP10 + 12, it stays at least 6 dB above lo and the Weak range never vanishes.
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
    // A running median over up to five frames removes single-frame flickers. It reads raw and
    // writes out, so frames already smoothed do not influence later ones.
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
        // At the ends the window shrinks to three or four frames; with four, this takes the higher
        // of the two middle classes.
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
        // Active runs shorter than five frames, 50 ms at the 10 ms hop, are lowered to Weak.
        if (end - start < 5)
            std::fill (
                out.begin() + (std::ptrdiff_t) start, out.begin() + (std::ptrdiff_t) end, Activity::Weak);
        start = end;
    }

    // The rules run again because the median can lift a very quiet frame to the class of its
    // louder neighbours.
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

namespace
{
    /** The frame analysis of the 16 kHz signal in the buffers: levels, mel spectra, activity, flux
            and features. */
    void analyseFrames (AnalysisBuffers& buffers, SignalAnalysis& result)
    {
        auto stepStart = Clock::now();
        const auto& signal = buffers.signal;
        const auto bands = sparseFilterbank();

        const auto total = (std::int64_t) signal.size();
        // Only whole frames count: 400 to 559 samples give one frame, 560 give two, and leftover
        // samples at the end are dropped. Below 400 samples there are no frames, and the steps
        // that follow work on empty vectors.
        const std::size_t n =
            total < analysisFrameLength ? 0 : (std::size_t) ((total - analysisFrameLength) / analysisHop + 1);

        result.frameTimes.resize (n);
        result.frameLevels.resize (n);
        result.spectralFlux.assign (n, 0.0);
        result.features.assign (n, std::vector<double> ((std::size_t) melBandCount, 0.0));

        // The spectra are taken four frames at a time; past the last frame, the last one again.
        constexpr int lanes = PowerSpectrum::lanes;
        std::array<std::array<float, fftBins>, lanes> powers{};
        double loudest = -1e30;

        for (std::size_t t = 0; t < n; ++t)
        {
            if (t % 256 == 0)
                runCheckpoint();

            result.frameTimes[t] = (double) (analysisHop * t + analysisFrameLength / 2) / analysisRate;
            const float* x = signal.data() + t * analysisHop;

            const double rms = std::sqrt (frameEnergy (x) / analysisFrameLength);
            // The small addend keeps the logarithm finite: digital silence comes to -240 dB and is
            // then raised to the floor of -120 dB.
            result.frameLevels[t] = std::max (20.0 * std::log10 (rms + 1e-12), levelFloorDb);

            // One call fills powers for this frame and the next three, which then read their own
            // lane. With six frames, the call at t = 4 takes frames 4, 5, 5 and 5, so it never
            // reads past the signal.
            if (t % lanes == 0)
            {
                const float* frames[lanes];
                float* spectra[lanes];
                for (std::size_t lane = 0; lane < (std::size_t) lanes; ++lane)
                {
                    frames[lane] = signal.data() + std::min (t + lane, n - 1) * analysisHop;
                    spectra[lane] = powers[lane].data();
                }
                buffers.spectrum.computeFour (frames, spectra);
            }
            const auto& power = powers[t % lanes];

            // The band sums first, then their logarithms, which do not depend on one another.
            std::array<double, melBandCount> sums{};
            for (int b = 0; b < melBandCount; ++b)
            {
                const auto& band = bands[(std::size_t) b];
                float sum = 0.0f;
                for (int k = band.firstBin; k < band.endBin; ++k)
                    sum += power[(std::size_t) k] * band.weights[(std::size_t) k];
                // The addend keeps every sum positive, as log10OfPositive requires; an empty band
                // comes to -100 dB.
                sums[(std::size_t) b] = (double) sum + 1e-10;
            }
            auto& mel = result.features[t];
            static_assert (melBandCount % 2 == 0);
            for (int b = 0; b < melBandCount; b += 2)
            {
                const __m128d decibels =
                    _mm_mul_pd (_mm_set1_pd (10.0), log10OfPositive (_mm_loadu_pd (sums.data() + b)));
                _mm_storeu_pd (mel.data() + b, decibels);
                loudest = std::max (loudest, std::max (mel[(std::size_t) b], mel[(std::size_t) b + 1]));
            }
        }

        // The floor hangs on the loudest mel value of the whole recording, so it can be applied
        // only after the last frame. A loudest value of -10 dB lifts everything below -90 dB to
        // -90 dB.
        const double melFloor = loudest - melDynamicRangeDb;
        for (auto& mel : result.features)
            for (auto& value : mel)
                value = std::max (value, melFloor);
        result.stepTimings["stft_mel"] = secondsSince (stepStart);

        stepStart = Clock::now();
        classify_activity (result);
        result.stepTimings["activity"] = secondsSince (stepStart);

        stepStart = Clock::now();
        // Only rises count, so a decaying sound adds nothing: band changes of +3, -5 and +2 dB
        // give a flux of 5. Frame 0 has no predecessor and keeps the 0 assigned above.
        for (std::size_t t = 1; t < n; ++t)
        {
            double flux = 0.0;
            for (int b = 0; b < melBandCount; ++b)
                flux += std::max (
                    0.0, result.features[t][(std::size_t) b] - result.features[t - 1][(std::size_t) b]);
            result.spectralFlux[t] = flux;
        }

        // The bands' medians over the frames that are not Silent (all frames when every frame is):
        // the values are gathered band by band in one pass over the frames, so that each median
        // reads contiguous memory.
        const bool allSilent = std::all_of (result.activity.begin(),
                                            result.activity.end(),
                                            [] (Activity a) { return a == Activity::Silent; });
        std::size_t counted = 0;
        for (std::size_t t = 0; t < n; ++t)
            counted += (allSilent || result.activity[t] != Activity::Silent) ? 1 : 0;
        // Band b occupies the slots from b * counted up to (b + 1) * counted, and row numbers only
        // the frames that were kept.
        std::vector<double> columns (counted * (std::size_t) melBandCount);
        for (std::size_t t = 0, row = 0; t < n; ++t)
            if (allSilent || result.activity[t] != Activity::Silent)
            {
                for (int b = 0; b < melBandCount; ++b)
                    columns[(std::size_t) b * counted + row] = result.features[t][(std::size_t) b];
                ++row;
            }
        std::array<double, melBandCount> medians{};
        // quantile reorders the range it is given, which is harmless here because each band has
        // its own slice of this scratch copy.
        for (int b = 0; b < melBandCount; ++b)
            medians[(std::size_t) b] =
                quantile (columns.begin() + (std::ptrdiff_t) ((std::size_t) b * counted),
                          columns.begin() + (std::ptrdiff_t) ((std::size_t) (b + 1) * counted),
                          0.5);
        // The medians leave Silent frames out, but they are subtracted from every frame, Silent
        // ones included.
        for (auto& mel : result.features)
            for (int b = 0; b < melBandCount; ++b)
                mel[(std::size_t) b] -= medians[(std::size_t) b];
        result.stepTimings["features"] = secondsSince (stepStart);
    }
} // namespace

SignalAnalysis analyse_signal (const MonoAudio& audio, std::vector<double>* analysisSignal)
{
    AnalysisBuffers buffers;
    auto result = analyse_signal (audio, buffers);
    // The buffers end with this function, so the signal is copied out here, widened from float to
    // double.
    if (analysisSignal != nullptr)
        analysisSignal->assign (buffers.signal.begin(), buffers.signal.end());
    return result;
}

SignalAnalysis analyse_signal (const MonoAudio& audio, AnalysisBuffers& buffers)
{
    SignalAnalysis result;
    // A rate of zero or less gives a duration of 0 instead of a division by zero.
    result.duration = audio.sampleRate > 0.0 ? (double) audio.frames / audio.sampleRate : 0.0;

    const auto stepStart = Clock::now();
    resample_to_16k (audio.samples.data(), audio.samples.size(), audio.sampleRate, buffers.signal);
    result.stepTimings["analysis_prepare"] = secondsSince (stepStart);

    analyseFrames (buffers, result);
    return result;
}

SignalAnalysis analyse_file (const std::string& path, AnalysisBuffers& buffers, double& sampleRate)
{
    MonoWavReader reader (path);
    const auto& format = reader.format();
    // Set before the analysis starts, so the caller has the rate even if a later step throws.
    sampleRate = format.sampleRate;

    SignalAnalysis result;
    result.duration = (double) format.frames / format.sampleRate;

    // Blocks of 64 Ki frames keep the resampler's input in the processor's cache.
    const auto stepStart = Clock::now();
    AnalysisResampler resampler (format.sampleRate, format.frames, buffers.signal);
    constexpr std::int64_t block = 1 << 16;
    while (reader.framesLeft() > 0)
    {
        const auto n = std::min (block, reader.framesLeft());
        // The reader decodes straight into the memory that append hands to the callback, so no
        // separate block buffer is needed here. Each read must lower framesLeft, or the loop would
        // not end.
        resampler.append ((std::size_t) n, [&reader, n] (float* to) { reader.read (to, n); });
    }
    resampler.finish();
    result.stepTimings["analysis_prepare"] = secondsSince (stepStart);

    analyseFrames (buffers, result);
    return result;
}

} // namespace orvantide::align::engine
