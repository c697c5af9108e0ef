/*
 * Synthesises speech-like and sung notes, puts Dubs with different timing through the
 * time-stretchers and prints how far each result strays from the Guide in onset, pitch and
 * spectrum. One list of notes makes both the Guide and its Dubs, so a perfect stretch would give
 * the Guide back and the Guide serves as the reference. runVoiceMeasurements first uses constant
 * ratios with a map built by hand, then a Dub of uneven timing with the map the engine measures
 * from two WAV files. Fixed random seeds make the material the same in each run of equal length.
 */
#include "VoiceMeasurements.h"

#include "align/engine/AlignmentCore.h"
#include "align/engine/Renderer.h"
#include "align/engine/WavWriter.h"
#include "align/engine/WsolaRenderer.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvantide::bench
{
namespace
{
    namespace engine = orvantide::align::engine;

    constexpr double rate = 48000.0;
    constexpr double pi = 3.14159265358979323846;

    /** One sung or spoken sound: where it sits on the Guide's timeline and how it sounds. */
    struct Note
    {
        double start = 0.0, length = 0.0; // Guide seconds
        // The pitch glides in a straight line from f0Start to f0End. vibratoCents is the peak
        // swing to either side: 30 cents is a factor of about 1.017.
        double f0Start = 200.0, f0End = 200.0, vibratoCents = 0.0;
        double f1 = 500.0, f2 = 1500.0;
        bool burst = false; // a short noise burst (a consonant) before the voiced part
        double level = 0.3;
    };

    /** Small deterministic random numbers, the same on every platform. */
    struct Random
    {
        // Must start at a non-zero value: the shifts and exclusive-ors in next() would keep a zero
        // state at zero for good.
        std::uint32_t state;
        double next()
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The state is at most 2^32 - 1 and is divided by 2^32, so the result stays below 1.
            // Callers rely on that when they turn it into an array index.
            return (double) state / 4294967296.0;
        }
        double between (double low, double high) { return low + (high - low) * next(); }
    };

    // Draws short gliding notes with pauses between them. The order of the draws is part of the
    // material: adding or moving one changes every note after it.
    std::vector<Note> speechNotes (double seconds)
    {
        Random random{ 12345u };
        std::vector<Note> notes;
        // A note starts before seconds - 0.6 and lasts at most 0.35 s, so at least 0.25 s stays
        // free at the end. With 0.9 s or less the list is empty.
        for (double t = 0.3; t < seconds - 0.6;)
        {
            Note note;
            note.start = t;
            note.length = random.between (0.14, 0.35);
            note.f0Start = random.between (110.0, 260.0);
            note.f0End = note.f0Start * random.between (0.88, 1.15);
            note.f1 = random.between (300.0, 850.0);
            note.f2 = random.between (900.0, 2400.0);
            note.burst = random.next() < 0.5;
            note.level = 0.3 * random.between (0.7, 1.0);
            notes.push_back (note);
            t += note.length + random.between (0.08, 0.3);
        }
        return notes;
    }

    // Draws longer notes of steady pitch with vibrato and smaller gaps, a contrast to the gliding
    // speech notes.
    std::vector<Note> sungNotes (double seconds)
    {
        const double scale[] = { 196.0, 220.0, 246.9, 261.6, 293.7, 329.6 };
        const double vowels[][2] = {
            { 730, 1090 }, { 530, 1840 }, { 270, 2290 }, { 570, 840 }, { 300, 870 }
        };
        Random random{ 777u };
        std::vector<Note> notes;
        // Notes last up to 1 s here, hence the larger margin: the last one still ends at least 0.1
        // s before the end.
        for (double t = 0.3; t < seconds - 1.1;)
        {
            Note note;
            note.start = t;
            note.length = random.between (0.5, 1.0);
            // Scaling a number below 1 by 6 and truncating gives 0 to 5; the remainder only guards
            // the index.
            note.f0Start = note.f0End = scale[(int) (random.next() * 6) % 6];
            note.vibratoCents = 30.0;
            const auto& vowel = vowels[(int) (random.next() * 5) % 5];
            note.f1 = vowel[0];
            note.f2 = vowel[1];
            note.level = 0.3;
            notes.push_back (note);
            t += note.length + random.between (0.06, 0.15);
        }
        return notes;
    }

    // Loudness of a partial at the given frequency: a floor of 0.15, so that no partial vanishes,
    // plus a bump at each formant and a fixed one at 2900 Hz. With f1 = 500 and f2 = 1500, a
    // partial at 620 Hz is one width from f1 and gets about 0.15 + 0.61 = 0.76.
    double formantGain (double frequency, double f1, double f2)
    {
        const auto bump = [] (double f, double centre, double width)
        {
            const double d = (f - centre) / width;
            return std::exp (-0.5 * d * d);
        };
        return 0.15 + bump (frequency, f1, 120.0) + 0.7 * bump (frequency, f2, 200.0)
               + 0.3 * bump (frequency, 2900.0, 300.0);
    }

    /** Renders the notes with their starts and ends moved by `timeAt` (Guide seconds to the
        recording's seconds); the pitch of a note follows its own progress, so that timing
        never changes pitch. */
    std::vector<float>
    renderNotes (const std::vector<Note>& notes, double seconds, const std::function<double (double)>& timeAt)
    {
        std::vector<float> out ((std::size_t) std::llround (seconds * rate), 0.0f);
        // Restarted for each recording. A burst uses 960 draws however the note is stretched, so
        // the Guide and its Dubs carry the same consonants.
        Random noise{ 99u };
        for (const auto& note : notes)
        {
            // Both ends of the note go through timeAt. With a ratio of 1.1, a note at 1.0 s
            // lasting 0.2 s starts at sample 52800 and runs for 10560 samples.
            const auto first = (std::int64_t) std::llround (timeAt (note.start) * rate);
            const auto length = (std::int64_t) std::llround (
                (timeAt (note.start + note.length) - timeAt (note.start)) * rate);
            const auto burstLength = note.burst ? (std::int64_t) (0.02 * rate) : 0;
            // Partials stop near 7 kHz, far below half the sample rate, so they cannot alias. A
            // note at 200 Hz gets 35 of them.
            const int harmonics = std::max (1, (int) (7000.0 / std::max (note.f0Start, note.f0End)));
            // Each partial accumulates its own phase, which keeps the wave continuous while the
            // pitch glides or swings. Computing the phase afresh from time and the current pitch
            // would bend the pitch.
            std::vector<double> phase ((std::size_t) harmonics, 0.0);
            double tilt = 0.0;
            for (std::int64_t n = 0; n < length && first + n < (std::int64_t) out.size(); ++n)
            {
                const double progress = (double) n / (double) length;
                const double heldSeconds = progress * note.length; // vibrato runs in Guide time
                double f0 = note.f0Start + (note.f0End - note.f0Start) * progress;
                f0 *= std::pow (2.0, note.vibratoCents / 1200.0 * std::sin (2.0 * pi * 5.5 * heldSeconds));
                // The ramps last 15 ms and 40 ms of the recording's own time and do not stretch
                // with the note. In a note with a burst the attack is over (720 samples) before
                // the voiced part begins (sample 960), so that part starts at full level.
                const double attack = std::min (1.0, (double) n / (0.015 * rate));
                const double release = std::min (1.0, (double) (length - n) / (0.04 * rate));
                double sample = 0.0;
                if (n < burstLength)
                {
                    // Feeding back the previous value with a negative sign favours high
                    // frequencies, by a factor of 2.5 at the top against 0.625 at the bottom,
                    // which makes the noise hiss like a consonant.
                    tilt = noise.between (-1.0, 1.0) - 0.6 * tilt;
                    sample = 0.5 * note.level * tilt;
                }
                else
                {
                    for (int h = 0; h < harmonics; ++h)
                    {
                        auto& p = phase[(std::size_t) h];
                        p = std::fmod (p + 2.0 * pi * f0 * (h + 1) / rate, 2.0 * pi);
                        sample +=
                            formantGain (f0 * (h + 1), note.f1, note.f2) / (1.0 + 0.15 * h) * std::sin (p);
                    }
                    sample *= note.level * 0.25 * attack * release;
                }
                // Adds instead of assigning, so notes that overlapped would mix.
                out[(std::size_t) (first + n)] += (float) sample;
            }
        }
        return out;
    }

    /** The time (seconds) at which the signal's 5 ms envelope first reaches a quarter of its
        peak within [from, to]; -1 when it does not. */
    double onsetWithin (const std::vector<float>& x, double from, double to)
    {
        // A negative start is clamped before the cast, since converting a negative double to an
        // unsigned size is undefined.
        const auto begin = (std::size_t) std::max (0.0, from * rate);
        const auto end = std::min (x.size(), (std::size_t) std::max (0.0, to * rate));
        const auto width = (std::size_t) (0.005 * rate);
        std::vector<double> envelope;
        double sum = 0.0;
        for (std::size_t n = begin; n < end; ++n)
        {
            // Keeps a running sum of squares over the last 240 samples: the new one enters and the
            // one that left the window is subtracted, so the cost does not grow with the window.
            sum += (double) x[n] * x[n];
            if (n >= begin + width)
                sum -= (double) x[n - width] * x[n - width];
            // Rounding in the subtractions can leave the sum slightly below zero, which would make
            // the root NaN. The first 5 ms also divide by the full width, so the envelope rises
            // from near zero there.
            envelope.push_back (std::sqrt (std::max (0.0, sum) / (double) width));
        }
        const double peak = envelope.empty() ? 0.0 : *std::max_element (envelope.begin(), envelope.end());
        // The time returned is that of the window's last sample. compare() measures both
        // recordings this way, so the lag this brings largely cancels in the difference.
        for (std::size_t i = 0; i < envelope.size(); ++i)
            if (peak > 0.0 && envelope[i] >= 0.25 * peak)
                return (double) (begin + i) / rate;
        return -1.0;
    }

    /** The fundamental (Hz) of the frame around `centre` seconds by the cumulative mean
        normalised difference; 0 when unvoiced. */
    double pitchAt (const std::vector<float>& x, double centre)
    {
        constexpr int window = 1200, lowestLag = 96, highestLag = 480; // 100 to 500 Hz
        const auto start = (std::int64_t) (centre * rate) - window / 2;
        // The lag loop runs to highestLag + 1, so the last sample read is start + window +
        // highestLag. Frames that would reach outside the signal count as unvoiced.
        if (start < 0 || start + window + highestLag >= (std::int64_t) x.size())
            return 0.0;
        double running = 0.0;
        int chosen = -1;
        std::vector<double> normalised (highestLag + 2, 1.0);
        for (int lag = 1; lag <= highestLag + 1; ++lag)
        {
            double s = 0.0;
            for (int n = 0; n < window; ++n)
            {
                const double diff =
                    (double) x[(std::size_t) (start + n)] - x[(std::size_t) (start + n + lag)];
                s += diff * diff;
            }
            running += s;
            // Divides the difference at this lag by the mean of those up to it. Lag 1 therefore
            // gives 1, and only a lag where the wave repeats falls near 0. Digital silence leaves
            // running at 0 and gives 1, hence unvoiced.
            normalised[(std::size_t) lag] = running > 0.0 ? s * lag / running : 1.0;
        }
        // Takes the first dip below the threshold, not the deepest: multiples of the period match
        // as well, and choosing one would report a pitch an octave or more too low. The inner loop
        // then slides down to the bottom of that dip.
        for (int lag = lowestLag; lag <= highestLag; ++lag)
            if (normalised[(std::size_t) lag] < 0.15)
            {
                while (lag + 1 <= highestLag
                       && normalised[(std::size_t) lag + 1] < normalised[(std::size_t) lag])
                    ++lag;
                chosen = lag;
                break;
            }
        if (chosen < 0)
            return 0.0;
        // Both neighbours exist because the search stays within 96 to 480 while the table covers 0
        // to 481.
        const double a = normalised[(std::size_t) chosen - 1], b = normalised[(std::size_t) chosen],
                     c = normalised[(std::size_t) chosen + 1];
        const double denominator = a - 2.0 * b + c;
        // The lowest point of a parabola through the three values gives a fraction of a lag. For
        // 0.12, 0.05 and 0.08 the shift is 0.5 * 0.04 / 0.10 = 0.2, so lag 240 becomes 240.2 and
        // the pitch 199.8 Hz instead of 200.
        const double shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
        // The clamp holds the correction to half a lag, which matters when the chosen lag lies at
        // the edge of the range and is no true minimum.
        return rate / ((double) chosen + std::clamp (shift, -0.5, 0.5));
    }

    // In-place forward transform, without scaling. The size must be a power of two, since the
    // passes below keep halving and doubling.
    void fft (std::vector<std::complex<double>>& a)
    {
        const auto n = a.size();
        // Puts the values in bit-reversed order by counting j upwards from its top bit. With 8
        // values, index 1 (001) trades places with 4 (100); the test i < j keeps a pair from being
        // swapped back.
        for (std::size_t i = 1, j = 0; i < n; ++i)
        {
            auto bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }
        // Joins transforms of half the length into longer ones, 2, 4, 8 and so on up to n. Both
        // halves are read before either is written, because they share the storage.
        for (std::size_t length = 2; length <= n; length <<= 1)
        {
            const auto step = std::polar (1.0, -2.0 * pi / (double) length);
            for (std::size_t i = 0; i < n; i += length)
            {
                std::complex<double> w (1.0);
                for (std::size_t k = 0; k < length / 2; ++k, w *= step)
                {
                    const auto u = a[i + k], v = a[i + k + length / 2] * w;
                    a[i + k] = u + v;
                    a[i + k + length / 2] = u - v;
                }
            }
        }
    }

    /** Power spectrum (dB) of the 2048-sample Hann frame starting at `first`, 50 Hz to 8 kHz. */
    std::vector<double> spectrumDb (const std::vector<float>& x, std::int64_t first)
    {
        constexpr std::size_t size = 2048;
        std::vector<std::complex<double>> frame (size);
        for (std::size_t n = 0; n < size; ++n)
        {
            const auto i = first + (std::int64_t) n;
            // Samples outside the recording read as zero, so a frame may start before it or run
            // past its end.
            const double value = i >= 0 && i < (std::int64_t) x.size() ? x[(std::size_t) i] : 0.0;
            frame[n] = value * (0.5 - 0.5 * std::cos (2.0 * pi * (double) n / (double) size));
        }
        fft (frame);
        std::vector<double> db;
        // Bins are 48000 / 2048 = 23.4 Hz apart, so this covers bins 2 to 341. The small term
        // added to the power avoids the logarithm of zero and sets a floor of -100 dB.
        for (auto k = (std::size_t) (50.0 * size / rate); k <= (std::size_t) (8000.0 * size / rate); ++k)
            db.push_back (10.0 * std::log10 (std::norm (frame[k]) + 1e-10));
        return db;
    }

    // The two "worst" figures differ in kind: the onset's is the maximum, the pitch's is the 95th
    // percentile, so that a few octave slips do not decide it.
    struct Figures
    {
        double onsetMedianMs = 0.0, onsetWorstMs = 0.0;
        double pitchMedianCents = 0.0, pitchWorstCents = 0.0;
        double logSpectralDb = 0.0;
    };

    // Takes a copy because it sorts. For an even count it returns the upper of the two middle
    // values, 3 for 1, 2, 3, 4; an empty list gives 0, which then means that nothing was measured.
    double median (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** Compares a recording laid on the Guide's timeline with the Guide, note by note. */
    Figures compare (const std::vector<float>& result,
                     const std::vector<float>& guide,
                     const std::vector<Note>& notes)
    {
        std::vector<double> onsetErrors, pitchErrors, distances;
        double previousEnd = 0.0;
        for (const auto& note : notes)
        {
            // From just after the previous note, so that its release is not taken for this onset.
            const double from = std::max (note.start - 0.05, previousEnd + 0.01);
            previousEnd = note.start + note.length;
            // The expected onset is measured in the Guide too, not taken from note.start, so that
            // the slope of the attack and the detector's lag affect both sides alike.
            const double expected = onsetWithin (guide, from, note.start + note.length);
            const double found = onsetWithin (result, from, note.start + note.length);
            if (expected >= 0.0 && found >= 0.0)
                onsetErrors.push_back (1000.0 * std::abs (found - expected));

            // Only the middle half of the note is sampled, every 20 ms, away from the burst, the
            // attack and the release. A frame counts when both recordings are voiced there; 202 Hz
            // against 200 Hz is an error of about 17 cents.
            for (double t = note.start + 0.25 * note.length; t < note.start + 0.75 * note.length; t += 0.02)
            {
                const double fg = pitchAt (guide, t), fr = pitchAt (result, t);
                if (fg > 0.0 && fr > 0.0)
                    pitchErrors.push_back (std::abs (1200.0 * std::log2 (fr / fg)));
            }

            // The margins of 50 ms exceed half a frame (1024 samples, 21 ms), so each frame lies
            // inside the note and clear of its 20 ms burst.
            for (double t = note.start + 0.05; t + 0.05 < note.start + note.length; t += 0.02)
            {
                const auto first = (std::int64_t) (t * rate) - 1024;
                const auto g = spectrumDb (guide, first), r = spectrumDb (result, first);
                const double top = *std::max_element (g.begin(), g.end());
                double sum = 0.0;
                int bins = 0;
                for (std::size_t k = 0; k < g.size(); ++k)
                    if (g[k] > top - 60.0) // the partials and formants, not the floor between them
                    {
                        const double d = r[k] - g[k];
                        sum += d * d;
                        ++bins;
                    }
                // Root mean square over the counted bins: differences of 3 and 4 dB give 3.5 dB.
                if (bins > 0)
                    distances.push_back (std::sqrt (sum / bins));
            }
        }

        Figures figures;
        figures.onsetMedianMs = median (onsetErrors);
        figures.onsetWorstMs =
            onsetErrors.empty() ? 0.0 : *std::max_element (onsetErrors.begin(), onsetErrors.end());
        figures.pitchMedianCents = median (pitchErrors);
        std::sort (pitchErrors.begin(), pitchErrors.end());
        // Needs the sort just above, as median() sorted only its own copy. The index is rounded
        // down: with 11 values it is 9, the second largest.
        figures.pitchWorstCents =
            pitchErrors.empty() ? 0.0 : pitchErrors[(std::size_t) (0.95 * (double) (pitchErrors.size() - 1))];
        figures.logSpectralDb = median (distances);
        return figures;
    }

    // Gathers what a renderer writes, block after block, into one signal. It keeps the first n
    // samples of channel 0, which is enough for the mono sources used here.
    class Collector : public engine::BlockSink
    {
    public:
        void write (const std::vector<std::vector<float>>& channels, std::int64_t n) override
        {
            samples.insert (samples.end(), channels[0].begin(), channels[0].begin() + n);
        }
        std::vector<float> samples;
    };

    // Describes a mono signal to the engine as 32-bit float (format tag 3 in WAV), the form the
    // samples already have. The same description serves as the renderers' input and as the format
    // for writeWav.
    engine::SourceAudio monoSource (const std::vector<float>& samples)
    {
        engine::SourceAudio source;
        source.sampleRate = (std::uint32_t) rate;
        source.channels = 1;
        source.bitsPerSample = 32;
        source.formatTag = 3;
        source.frames = (std::int64_t) samples.size();
        source.samples = { samples };
        return source;
    }

    void printRow (const char* renderer, const std::string& what, const Figures& f)
    {
        std::printf (
            "  %-16s %-26s onset %5.1f ms (worst %5.1f)  pitch %5.1f cents (95%% %5.1f)  LSD %5.2f dB\n",
            renderer,
            what.c_str(),
            f.onsetMedianMs,
            f.onsetWorstMs,
            f.pitchMedianCents,
            f.pitchWorstCents,
            f.logSpectralDb);
    }

    void writeWav (const std::filesystem::path& path, const std::vector<float>& samples)
    {
        engine::WavWriter writer;
        writer.open (path.string(), monoSource (samples));
        writer.write ({ samples }, (std::int64_t) samples.size());
        writer.finalise();
    }

    /** The Dub's timing against the Guide's for the engine's own map: late by 60 ms, then
        slower, then faster, then steady again. */
    double performedTime (double g)
    {
        // Each piece begins where the one before ends: 2.06 at 2 s, 2.06 + 2.16 = 4.22 at 4 s and
        // 4.22 + 1.88 = 6.10 at 6 s. Change one slope and the later constants must follow, or the
        // timing jumps.
        if (g < 2.0)
            return g + 0.06;
        if (g < 4.0)
            return 2.06 + 1.08 * (g - 2.0);
        if (g < 6.0)
            return 4.22 + 0.94 * (g - 4.0);
        return 6.10 + (g - 6.0);
    }
} // namespace

void runVoiceMeasurements (double seconds, const std::filesystem::path& folder)
{
    std::vector<std::unique_ptr<engine::Renderer>> renderers;
    renderers.push_back (std::make_unique<engine::WsolaRenderer> (engine::renderSeed));
    // Adds the engine's own choice of renderer only when its name differs from the first, so the
    // same one is not measured twice.
    if (auto own = engine::make_renderer (engine::renderSeed); own->name() != renderers.front()->name())
        renderers.push_back (std::move (own));

    std::printf ("voice through the time-stretchers, %.0f s of 48 kHz mono (median over notes; LSD: "
                 "log-spectral distance over each frame's partials)\n",
                 seconds);

    const std::pair<const char*, std::vector<Note>> materials[] = { { "speech", speechNotes (seconds) },
                                                                    { "sung vowels", sungNotes (seconds) } };
    for (const auto& [material, notes] : materials)
    {
        const auto guide = renderNotes (notes, seconds, [] (double t) { return t; });
        const auto guideFrames = (std::int64_t) guide.size();

        for (double ratio : { 0.9, 0.95, 1.05, 1.1 })
        {
            // The extra half second leaves silence after the last note, so a renderer has material
            // to read past the mapped end.
            const auto dub =
                renderNotes (notes, seconds * ratio + 0.5, [ratio] (double t) { return ratio * t; });
            engine::WarpMap map;
            // An anchor pairs a Guide time with the Dub time that belongs there. For 10 s at ratio
            // 1.1 the pairs are (0, 0) and (10, 11), the exact inverse of how the Dub was made, so
            // any error comes from the renderer and not from the map.
            map.anchors = { { 0.0, 0.0 }, { seconds, ratio * seconds } };
            map.anchorCount = 2;
            map.duration = seconds;
            char what[64];
            std::snprintf (what, sizeof what, "%s, ratio %.2f", material, ratio);
            for (const auto& renderer : renderers)
            {
                Collector out;
                renderer->render (monoSource (dub), map, guideFrames, out);
                printRow (renderer->name().c_str(), what, compare (out.samples, guide, notes));
            }
        }

        // The warp map the engine measures between the Guide and a Dub sung with other timing.
        const auto dub = renderNotes (notes, seconds + 0.5, performedTime);
        // Both materials use these names, so the earlier pair is removed first. The two files must
        // be written before align_core, which is given only their paths.
        const auto guidePath = folder / "voice-guide.wav", dubPath = folder / "voice-dub.wav";
        std::filesystem::remove (guidePath);
        std::filesystem::remove (dubPath);
        writeWav (guidePath, guide);
        writeWav (dubPath, dub);
        const auto core =
            engine::align_core (guidePath.string(), dubPath.string(), 1.0, [] (engine::Stage) {});
        const std::string what = std::string (material) + ", engine map";
        // With the Dub left as it was there is no alignment to judge, so the reason is printed and
        // the next material follows.
        if (core.map.passThrough)
        {
            std::printf ("  the engine left the %s Dub unchanged (%s)\n",
                         material,
                         core.map.labels.empty() ? "" : core.map.labels.front().c_str());
            continue;
        }
        // The untouched Dub, cut to the Guide's length, gives the baseline row against which the
        // aligned rows can be read.
        std::vector<float> asItIs (
            dub.begin(), dub.begin() + std::min<std::int64_t> (guideFrames, (std::int64_t) dub.size()));
        printRow ("(Dub unaligned)", what, compare (asItIs, guide, notes));
        for (const auto& renderer : renderers)
        {
            Collector out;
            // Here the errors of the measured map and those of the renderer add up, unlike in the
            // rows with a constant ratio.
            renderer->render (monoSource (dub), core.map, guideFrames, out);
            printRow (renderer->name().c_str(),
                      what + " (" + std::to_string (core.map.anchorCount) + " anchors)",
                      compare (out.samples, guide, notes));
        }
    }
}
} // namespace orvantide::bench
