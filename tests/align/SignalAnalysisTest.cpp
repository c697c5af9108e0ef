/*
 * Checks the resampler to 16 kHz and the signal analysis built on it, from the FFT and mel bands
 * to frame levels, flux and activity classes. Expected values come from slow reference formulas,
 * from signals with known levels, or from counts worked out by hand. Most analysis tests wrap
 * samples with mono() and pass them to analyse_signal; the activity tests instead fill in frame
 * levels and call classify_activity directly. The last two tests cover stopping through a
 * checkpoint and reading from a file block by block.
 */
#include "SyntheticVoice.h"

#include "align/engine/AnalysisBuffers.h"
#include "align/engine/EngineFailure.h"
#include "align/engine/SignalAnalysis.h"
#include "align/engine/WavWriter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine = orvantide::align::engine;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** The resampler's formula written out sample by sample, without any of its shortcuts. */
std::vector<double> referenceResample (const std::vector<float>& x, double rate)
{
    // At 48000 Hz rho is 1/3, fc 0.3 and v = ceil(53.3) = 54 input samples on each side. At 8000
    // Hz the min() holds fc at 0.9, so v is 18: the cutoff follows the lower of the two rates.
    const double rho = 16000.0 / rate;
    const double fc = 0.9 * std::min (rho, 1.0);
    const int v = (int) std::ceil (16.0 / fc);
    // The small addition keeps a product that should be whole, such as 441 * 16000 / 44100 = 160,
    // from rounding to just under it and losing a sample.
    const auto outLength = (std::int64_t) std::floor ((double) x.size() * rho + 1e-9);
    const auto g = [&] (double d)
    {
        const double u = fc * d;
        // The sinc is 0/0 at its centre, so its limit of 1 is put in there.
        const double sinc = std::abs (u) < 1e-12 ? 1.0 : std::sin (pi * u) / (pi * u);
        // k runs from 0 to 2 as d goes from -v to v. The Blackman window below is then 0 at both
        // ends and 1 in the middle, where 0.42 + 0.5 + 0.08 = 1.
        const double k = d / v + 1.0;
        return fc * sinc * (0.42 - 0.5 * std::cos (pi * k) + 0.08 * std::cos (2 * pi * k));
    };
    std::vector<double> y ((std::size_t) outLength);
    for (std::int64_t m = 0; m < outLength; ++m)
    {
        // Output sample m falls at this position in the input, counted in input samples: at 48000
        // Hz, m = 1 gives 3.
        const double c = (double) m * rate / 16000.0;
        double s = 0.0, a = 0.0;
        for (auto l = (std::int64_t) std::ceil (c) - v; l <= (std::int64_t) std::ceil (c) + v; ++l)
        {
            // Since the loop is centred on ceil(c), its right end can lie up to one sample beyond
            // the window, where the window formula no longer applies.
            if (std::abs (c - (double) l) > v)
                continue;
            // The weight is summed even where the input has no sample. Near the ends the signal is
            // thus treated as surrounded by zeros, and the result fades instead of being scaled
            // up.
            s += g (c - (double) l);
            if (l >= 0 && l < (std::int64_t) x.size())
                a += g (c - (double) l) * x[(std::size_t) l];
        }
        y[(std::size_t) m] = std::abs (s) <= 1e-12 ? 0.0 : a / s;
    }
    return y;
}

// Covers from up to but not including to, and needs to > from, as the sum is divided by the
// difference.
double rms (const std::vector<double>& y, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += y[i] * y[i];
    return std::sqrt (sum / (double) (to - from));
}

engine::MonoAudio mono (std::vector<float> samples, double rate)
{
    engine::MonoAudio audio;
    // The length has to be read before the move on the next line empties the vector.
    audio.frames = (std::int64_t) samples.size();
    audio.samples = std::move (samples);
    audio.sampleRate = rate;
    audio.channels = 1;
    audio.bitsPerSample = 32;
    audio.encoding = "ieee_float";
    return audio;
}
} // namespace

TEST (Resampler, SixteenKilohertzPassesThroughUnchanged)
{
    const std::vector<float> x = { 0.1f, -0.2f, 0.3f, 1.0f };
    const auto y = engine::resample_to_16k (x, 16000.0);
    ASSERT_EQ (y.size(), x.size());
    // Exact equality is right here because each float converts to double without loss; even a very
    // mild filter would show.
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ (y[i], (double) x[i]);
}

TEST (Resampler, EveryPathMatchesTheFilterFormula)
{
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    orvtest::TestRandom random (7);
    // The ratios to 16000 differ in kind: 48000 is a whole multiple, 44100 reduces to 441/160,
    // 44101 and 383999 share no factor with 16000, and 22050.5 is not a whole number. 8000 and
    // 11025 have to be raised instead of lowered.
    for (double rate : { 48000.0, 32000.0, 44100.0, 22050.0, 8000.0, 11025.0, 44101.0, 383999.0, 22050.5 })
    {
        std::vector<float> x ((std::size_t) (rate * 0.05));
        for (auto& s : x)
            s = (float) random.between (-1.0, 1.0);

        const auto y = engine::resample_to_16k (x, rate);
        const auto expected = referenceResample (x, rate);
        ASSERT_EQ (y.size(), expected.size()) << rate;
        // The filter runs in single precision: within a few units in the last place of a float
        // at full scale.
        double worst = 0.0;
        for (std::size_t i = 0; i < y.size(); ++i)
            worst = std::max (worst, std::abs (y[i] - expected[i]));
        EXPECT_LT (worst, 1e-6) << rate;
    }
}

TEST (Resampler, KeepsThePassbandAndRemovesWhatCannotBeRepresented)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        const auto frames = (std::int64_t) rate; // one second
        const auto passband = engine::resample_to_16k (orvtest::makeSine (rate, 1000.0, 0.5, frames), rate);
        EXPECT_EQ (passband.size(), 16000u) << rate;
        // A sine has an RMS of amplitude / sqrt(2), here 0.354. The first and last 1000 samples
        // are left out because the filter reaches past the ends of the input there.
        EXPECT_NEAR (rms (passband, 1000, 15000), 0.5 / std::sqrt (2.0), 0.002) << rate;

        // 11 kHz lies above the 8 kHz limit of the output and would fold back to 5 kHz if the
        // filter let it through.
        const auto alias = engine::resample_to_16k (orvtest::makeSine (rate, 11000.0, 0.5, frames), rate);
        EXPECT_LT (rms (alias, 1000, 15000), 0.5 * 1e-3) << rate; // at least 60 dB down
    }
}

TEST (Resampler, WholeMultiplesNeverLoseTheirLastSample)
{
    EXPECT_EQ (engine::resample_to_16k (std::vector<float> (1200), 48000.0).size(), 400u);
    EXPECT_EQ (engine::resample_to_16k (std::vector<float> (48000 * 7), 48000.0).size(), 16000u * 7);
    EXPECT_EQ (engine::resample_to_16k (std::vector<float> (441), 44100.0).size(), 160u);
    // 440 * 160 / 441 is 159.6, and the unfinished sample is dropped.
    EXPECT_EQ (engine::resample_to_16k (std::vector<float> (440), 44100.0).size(), 159u);
}

TEST (SignalAnalysis, FrameCountOfShortInput)
{
    struct Case
    {
        std::size_t samples;
        double rate;
        std::size_t frames;
    };
    // A frame takes 400 samples at 16 kHz and the next starts 160 later, so 559 samples hold one
    // frame and 560 hold two. The 48 kHz cases are counted after resampling: 1197 / 3 = 399 is one
    // short.
    for (const Case c : { Case{ 399, 16000.0, 0 },
                          Case{ 400, 16000.0, 1 },
                          Case{ 559, 16000.0, 1 },
                          Case{ 560, 16000.0, 2 },
                          Case{ 1200, 48000.0, 1 },
                          Case{ 1197, 48000.0, 0 } })
    {
        const auto analysis = engine::analyse_signal (mono (std::vector<float> (c.samples, 0.1f), c.rate));
        EXPECT_EQ (analysis.frameTimes.size(), c.frames) << c.samples << " at " << c.rate;
        EXPECT_EQ (analysis.features.size(), c.frames);
        EXPECT_EQ (analysis.activity.size(), c.frames);
        if (c.frames > 0)
        {
            // Frame times mark the middle of the frame: 200 / 16000 = 0.0125 s, then 360 / 16000 =
            // 0.0225 s.
            EXPECT_DOUBLE_EQ (analysis.frameTimes[0], 0.0125);
        }
        if (c.frames > 1)
        {
            EXPECT_DOUBLE_EQ (analysis.frameTimes[1], 0.0225);
        }
        // The duration comes from the samples as given, at their own rate, and is set even when no
        // frame fits.
        EXPECT_DOUBLE_EQ (analysis.duration, (double) c.samples / c.rate);
    }
}

TEST (SignalAnalysis, DigitalSilenceIsSilentEverywhere)
{
    const auto analysis = engine::analyse_signal (mono (std::vector<float> (16000, 0.0f), 16000.0));
    // 1 + floor((16000 - 400) / 160) = 98.
    ASSERT_EQ (analysis.frameTimes.size(), 98u);
    for (std::size_t t = 0; t < analysis.frameTimes.size(); ++t)
    {
        // The level of zero power has no finite logarithm, so -120 dB stands as the floor.
        // Features must come out as plain zeros too, without a division by a spread of zero.
        EXPECT_EQ (analysis.frameLevels[t], -120.0);
        EXPECT_EQ (analysis.activity[t], engine::Activity::Silent);
        EXPECT_EQ (analysis.spectralFlux[t], 0.0);
        for (double f : analysis.features[t])
            EXPECT_EQ (f, 0.0);
    }
    EXPECT_TRUE (analysis.lowDynamics);
    EXPECT_TRUE (engine::is_all_finite (analysis));
    for (const char* key : { "analysis_prepare", "stft_mel", "activity", "features" })
        EXPECT_EQ (analysis.stepTimings.count (key), 1u) << key;
}

TEST (SignalAnalysis, ToneLevelAndActivityAreMeasured)
{
    // Half a second of silence, then a second of a 440 Hz tone at amplitude 0.5 (-9.03 dBFS RMS).
    std::vector<float> x (8000, 0.0f);
    const auto tone = orvtest::makeSine (16000.0, 440.0, 0.5, 16000);
    x.insert (x.end(), tone.begin(), tone.end());
    const auto analysis = engine::analyse_signal (mono (x, 16000.0));

    const std::size_t inTone = 100; // frame 100 covers samples 16000..16399
    EXPECT_NEAR (analysis.frameLevels[inTone], 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 0.1);
    EXPECT_EQ (analysis.activity[inTone], engine::Activity::Active);
    EXPECT_EQ (analysis.activity[10], engine::Activity::Silent);
    // The onset of the tone shows in the flux; steady tone frames have next to none.
    const std::size_t onsetFrame = 48; // first frame reaching into the tone
    double largest = 0.0;
    std::size_t where = 0;
    for (std::size_t t = 0; t < analysis.spectralFlux.size(); ++t)
        if (analysis.spectralFlux[t] > largest)
        {
            largest = analysis.spectralFlux[t];
            where = t;
        }
    // Frame 47 ends at sample 7919 and frame 48 at 8079, so 48 is the first to contain tone. It
    // holds only 80 tone samples, hence the tolerance for a peak that comes slightly later.
    EXPECT_NEAR ((double) where, (double) onsetFrame, 2.0);
    // Measured against the peak, the limit does not depend on the scale of the flux.
    EXPECT_LT (analysis.spectralFlux[inTone], 0.01 * largest);
}

TEST (SignalAnalysis, ActivityRunsAndLowDynamics)
{
    // Only the levels are filled in; classify_activity derives the percentiles, lowDynamics and
    // the classes from them.
    engine::SignalAnalysis a;
    a.frameLevels.assign (100, -100.0);
    for (int t = 20; t < 24; ++t) // 4 frames
        a.frameLevels[(std::size_t) t] = -10.0;
    for (int t = 50; t < 55; ++t) // 5 frames
        a.frameLevels[(std::size_t) t] = -10.0;
    for (int t = 80; t < 96; ++t)
        a.frameLevels[(std::size_t) t] = -10.0;
    engine::classify_activity (a);

    // 25 of the 100 frames are loud, so the 10th percentile falls among the quiet ones and the
    // 95th among the loud ones.
    EXPECT_DOUBLE_EQ (a.levelP10, -100.0);
    EXPECT_DOUBLE_EQ (a.levelP95, -10.0);
    EXPECT_FALSE (a.lowDynamics);
    // Same level as the other runs, but four frames are too short to count as Active; five are
    // enough.
    for (int t = 20; t < 24; ++t)
        EXPECT_EQ (a.activity[(std::size_t) t], engine::Activity::Weak) << t;
    for (int t = 50; t < 55; ++t)
        EXPECT_EQ (a.activity[(std::size_t) t], engine::Activity::Active) << t;
    EXPECT_EQ (a.activity[60], engine::Activity::Silent);

    // Levels within 10 dB of each other: nothing is Active.
    engine::SignalAnalysis flat;
    // The levels run from -30 to -21.9 dB, a spread of 8.1 dB.
    for (int t = 0; t < 100; ++t)
        flat.frameLevels.push_back (-30.0 + (t % 10) * 0.9);
    engine::classify_activity (flat);
    EXPECT_TRUE (flat.lowDynamics);
    for (auto c : flat.activity)
        EXPECT_NE (c, engine::Activity::Active);

    // Quiet sound never counts as Active, very quiet sound is Silent.
    engine::SignalAnalysis quiet;
    quiet.frameLevels.assign (100, -110.0);
    // These 30 frames stand 50 dB above the background and last long enough, so only their
    // absolute level can keep them from being Active.
    for (int t = 30; t < 60; ++t)
        quiet.frameLevels[(std::size_t) t] = -60.0;
    for (int t = 70; t < 90; ++t)
        quiet.frameLevels[(std::size_t) t] = -70.0;
    engine::classify_activity (quiet);
    EXPECT_EQ (quiet.activity[45], engine::Activity::Weak);
    EXPECT_EQ (quiet.activity[80], engine::Activity::Silent);
}

TEST (SignalAnalysis, FftMatchesTheDiscreteFourierTransform)
{
    orvtest::TestRandom random (3);
    std::vector<std::complex<double>> x (512);
    for (auto& v : x)
        v = { random.between (-1.0, 1.0), random.between (-1.0, 1.0) };
    // The transform works in place, so the input is kept for the direct sum.
    auto y = x;
    engine::fft_radix2 (y);

    double worst = 0.0;
    // A step of 37 keeps the slow sum to 14 bins, and being odd it reaches both even and odd ones.
    for (std::size_t k = 0; k < x.size(); k += 37)
    {
        std::complex<double> sum = 0.0;
        // The exponent is negative and nothing is divided by the length: this fixes the sign and
        // scaling expected of fft_radix2.
        for (std::size_t n = 0; n < x.size(); ++n)
            sum += x[n] * std::polar (1.0, -2.0 * pi * (double) (k * n) / (double) x.size());
        worst = std::max (worst, std::abs (sum - y[k]));
    }
    EXPECT_LT (worst, 1e-9);
}

TEST (SignalAnalysis, MelFilterbankShape)
{
    const auto bank = engine::mel_filterbank();
    ASSERT_EQ (bank.size(), 40u);
    double previousCentre = 0.0;
    for (const auto& band : bank)
    {
        // A 512-point FFT of real input has 512 / 2 + 1 = 257 distinct bins, spaced 16000 / 512 =
        // 31.25 Hz apart.
        ASSERT_EQ (band.size(), 257u);
        const auto peak = std::max_element (band.begin(), band.end());
        // The top of a triangle can fall between two bins, so its largest weight may stay below 1.
        EXPECT_GT (*peak, 0.3);
        EXPECT_LE (*peak, 1.0);
        const double centre = (double) (peak - band.begin()) * 31.25;
        // Equality is allowed because narrow low bands may peak in the same bin.
        EXPECT_GE (centre, previousCentre);
        previousCentre = centre;
        for (double w : band)
            EXPECT_GE (w, 0.0);
    }
    EXPECT_EQ (bank[0][0], 0.0);    // nothing below 40 Hz
    EXPECT_EQ (bank[39][256], 0.0); // nothing above 7600 Hz
}

TEST (SignalAnalysis, Quantiles)
{
    // The input need not be sorted. The position is q * (n - 1), with linear interpolation: 0.1 *
    // 3 = 0.3 lies between 1 and 2 and gives 1.3. An empty list gives 0.
    EXPECT_DOUBLE_EQ (engine::quantile ({ 4.0, 1.0, 3.0, 2.0 }, 0.5), 2.5);
    EXPECT_DOUBLE_EQ (engine::quantile ({ 4.0, 1.0, 3.0, 2.0 }, 0.1), 1.3);
    EXPECT_DOUBLE_EQ (engine::quantile ({ 5.0, 1.0, 3.0 }, 0.5), 3.0);
    EXPECT_DOUBLE_EQ (engine::quantile ({ 5.0 }, 0.95), 5.0);
    EXPECT_DOUBLE_EQ (engine::quantile ({}, 0.5), 0.0);
}

TEST (SignalAnalysis, CheckpointStopsTheFrameLoop)
{
    int calls = 0;
    const std::function<void()> counting = [&calls] { ++calls; };
    const auto audio = mono (std::vector<float> (16000 * 10, 0.01f), 16000.0); // 998 frames
    {
        // The inner block ends this checkpoint before the second one is set, so the count stays
        // that of a single run.
        engine::ScopedCheckpoint scope (&counting);
        engine::analyse_signal (audio);
    }
    EXPECT_EQ (calls, 4); // frames 0, 256, 512 and 768

    // Two calls pass and the third throws, at frame 512, well inside the loop. The exception has
    // to come out of analyse_signal unchanged.
    int left = 2;
    const std::function<void()> stopLater = [&left]
    {
        if (--left < 0)
            throw engine::contract_detail::Stopped (9);
    };
    engine::ScopedCheckpoint scope (&stopLater);
    EXPECT_THROW (engine::analyse_signal (audio), engine::contract_detail::Stopped);
}

// The pair analysis reads each file block by block into the resampler: the analysis is exactly
// the one of the whole file read first, for a stereo 24-bit file as for a mono float one.
TEST (SignalAnalysis, AFileAnalysedAsItIsReadGivesTheSameAnalysis)
{
    orvtest::TemporaryFolder folder;
    const auto voice = orvtest::makeVoice ({ 44100.0, 3.0, 12, 0.3, 1e-4 });
    for (const auto channels : { 1, 2 })
    {
        const auto path = folder.path() + "/voice-" + std::to_string (channels) + ".wav";
        engine::WavInfo format;
        format.sampleRate = 44100;
        format.channels = (std::uint16_t) channels;
        format.bitsPerSample = channels == 2 ? 24 : 32;
        format.formatTag = channels == 2 ? 1 : 3;
        engine::WavWriter writer;
        writer.open (path, format);
        std::vector<std::vector<float>> samples (channels, voice);
        // The second channel is shifted by 30 samples, so a reader that took one channel instead
        // of combining both would give another result than read_mono_wav.
        if (channels == 2)
            samples[1] = orvtest::delayed (voice, 30, true);
        writer.write (samples, (std::int64_t) voice.size());
        // The file must be complete before the two readers below open it.
        writer.finalise();

        const auto whole = engine::analyse_signal (engine::read_mono_wav (path));
        engine::AnalysisBuffers buffers;
        double rate = 0.0;
        const auto read = engine::analyse_file (path, buffers, rate);
        EXPECT_EQ (rate, 44100.0);
        // Exact comparison is intended: where one block ends and the next begins must not alter a
        // single bit.
        EXPECT_EQ (read.duration, whole.duration);
        EXPECT_EQ (read.frameLevels, whole.frameLevels) << channels;
        EXPECT_EQ (read.features, whole.features) << channels;
        EXPECT_EQ (read.activity, whole.activity) << channels;
        EXPECT_EQ (read.spectralFlux, whole.spectralFlux) << channels;
    }
}
