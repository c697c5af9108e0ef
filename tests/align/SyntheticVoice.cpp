/*
 * Builds the test signals: a voice-like sequence of syllables over faint noise, plain sines, and
 * altered copies that stand for a second performance. makeVoice draws noise and syllables from one
 * seeded generator, so a spec gives the same samples again, while a change in the order of draws
 * gives another voice. The performed functions go through the dub sample by sample, work out which
 * guide time it corresponds to, and interpolate the guide there, so a test knows the true
 * alignment.
 */
#include "SyntheticVoice.h"

#include <algorithm>
#include <cmath>

namespace orvtest
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Three bell curves over a floor of 0.15, which keeps harmonics between the formants audible.
    // With f1 = 500 and f2 = 1500, a harmonic at 500 Hz gets about 1.15.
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

    // Adds to what out already holds, so the background noise stays, and stops at the end of out
    // when the syllable is longer than the space left.
    void addSyllable (std::vector<float>& out,
                      double rate,
                      std::int64_t start,
                      std::int64_t length,
                      TestRandom& random,
                      double level)
    {
        const double f0Start = random.between (110.0, 330.0);
        const double f0End = f0Start * random.between (0.85, 1.2);
        const double f1 = random.between (300.0, 900.0);
        const double f2 = random.between (900.0, 2500.0);
        const double attack = 0.012 * rate;
        const double release = 0.04 * rate;
        const bool burst = random.next() < 0.5;
        const auto burstLength = (std::int64_t) (0.02 * rate);

        // The count is set by the highest pitch of the glide, so the top harmonic stays below 7000
        // Hz and below half the sample rate. A steady 200 Hz gives 35.
        const int harmonics =
            std::max (1, (int) (std::min (7000.0, 0.45 * rate) / std::max (f0Start, f0End)));
        std::vector<double> phases ((std::size_t) harmonics, 0.0);
        std::vector<double> gains ((std::size_t) harmonics);
        for (int h = 0; h < harmonics; ++h)
        {
            phases[(std::size_t) h] = random.between (0.0, 2.0 * pi);
            gains[(std::size_t) h] = formantGain (f0Start * (h + 1), f1, f2) / (1.0 + 0.15 * h);
        }

        double norm = 0.0;
        for (double g : gains)
            norm += g;
        // Dividing by the sum of the gains keeps the loudness from growing with the number of
        // harmonics.
        const double scale = level / std::max (norm, 1e-9) * 2.0;

        double noiseState = 0.0;
        for (std::int64_t n = 0; n < length && start + n < (std::int64_t) out.size(); ++n)
        {
            const double progress = (double) n / (double) length;
            const double f0 = f0Start + (f0End - f0Start) * progress;
            double envelope = 1.0;
            // The attack takes 12 ms and the release 40 ms. The shortest syllable from makeVoice
            // lasts 120 ms, so the two do not overlap.
            if (n < attack)
                envelope = n / attack;
            else if (n > length - release)
                envelope = std::max (0.0, (length - n) / release);

            double sample = 0.0;
            // About half the syllables open with 20 ms of noise, like a consonant. The harmonics
            // then enter at full envelope, as the attack is over by that time.
            if (n >= (burst ? burstLength : 0))
            {
                for (int h = 0; h < harmonics; ++h)
                {
                    auto& phase = phases[(std::size_t) h];
                    // The phase is accumulated because the pitch glides; computing it from n and
                    // the current f0 would bend the pitch wrongly.
                    phase += 2.0 * pi * f0 * (h + 1) / rate;
                    if (phase > 2.0 * pi)
                        phase -= 2.0 * pi;
                    sample += gains[(std::size_t) h] * std::sin (phase);
                }
                sample *= scale * envelope;
            }
            else
            {
                const double white = random.between (-1.0, 1.0);
                noiseState = white - 0.6 * noiseState; // tilted towards high frequencies
                // The noise fades in over 3 ms to avoid a click.
                sample = 0.5 * level * noiseState * std::min (1.0, n / (0.003 * rate));
            }
            out[(std::size_t) (start + n)] += (float) sample;
        }
    }
} // namespace

std::vector<float> makeVoice (const VoiceSpec& spec)
{
    const auto frames = (std::int64_t) std::llround (spec.seconds * spec.sampleRate);
    std::vector<float> out ((std::size_t) frames, 0.0f);
    TestRandom random (spec.seed);

    // The noise uses up its draws before the first syllable, so the length of the signal also
    // affects the syllables that follow.
    for (auto& sample : out)
        sample = (float) (spec.noiseLevel * random.between (-1.0, 1.0));

    auto position = (std::int64_t) (random.between (0.2, 0.5) * spec.sampleRate);
    while (position < frames)
    {
        const auto length = (std::int64_t) (random.between (0.12, 0.35) * spec.sampleRate);
        addSyllable (out, spec.sampleRate, position, length, random, spec.level * random.between (0.6, 1.0));
        // A pause of 50 to 300 ms follows each syllable, which gives the analysis quiet stretches
        // between them.
        position += length + (std::int64_t) (random.between (0.05, 0.3) * spec.sampleRate);
    }
    return out;
}

// Puts zeros in front; samples must not be negative. With keepLength the end of the signal is cut
// off by the same amount.
std::vector<float> delayed (const std::vector<float>& signal, std::int64_t samples, bool keepLength)
{
    std::vector<float> out ((std::size_t) samples, 0.0f);
    out.insert (out.end(), signal.begin(), signal.end());
    if (keepLength)
        out.resize (signal.size());
    return out;
}

std::vector<float> makeSine (double sampleRate, double frequency, double amplitude, std::int64_t frames)
{
    std::vector<float> out ((std::size_t) frames);
    for (std::int64_t n = 0; n < frames; ++n)
        out[(std::size_t) n] =
            (float) (amplitude * std::sin (2.0 * pi * frequency * (double) n / sampleRate));
    return out;
}

// Time runs at normal speed outside the change and at guideSecondsPerDubSecond within it. With an
// offset of 0.1, a change from 2 to 4 and a factor of 1.1, dub time 1 maps to 0.9, 3 to 3.0 and 5
// to 1.9 + 2.2 + 1 = 5.1. changeStart must not exceed changeEnd, as clamp requires.
double Performance::guideTimeAt (double d) const
{
    const double before = std::min (d, changeStart) - offsetSeconds;
    const double inside = std::clamp (d, changeStart, changeEnd) - changeStart;
    const double after = std::max (d, changeEnd) - changeEnd;
    return before + inside * guideSecondsPerDubSecond + after;
}

std::vector<float>
performed (const std::vector<float>& guide, double sampleRate, const Performance& performance)
{
    std::vector<float> dub (guide.size(), 0.0f);
    for (std::size_t n = 0; n < dub.size(); ++n)
    {
        const double source = performance.guideTimeAt ((double) n / sampleRate) * sampleRate;
        const auto i = (std::int64_t) std::floor (source);
        const double f = source - (double) i;
        // Interpolation needs both neighbours; where the guide has none, the dub keeps its zero.
        if (i >= 0 && i + 1 < (std::int64_t) guide.size())
            dub[n] = (float) ((1.0 - f) * guide[(std::size_t) i] + f * guide[(std::size_t) i + 1]);
    }
    return dub;
}

// The delay swings around late with a period of 20 s. With late 0.1 and drift 0.05, dub time 5
// reads the guide at 4.85 and dub time 15 at 14.95.
std::vector<float> performedWithDrift (const std::vector<float>& guide,
                                       double sampleRate,
                                       double late,
                                       double drift,
                                       std::uint32_t noiseSeed)
{
    std::vector<float> dub (guide.size());
    TestRandom random (noiseSeed);
    for (std::size_t n = 0; n < dub.size(); ++n)
    {
        const double t = (double) n / sampleRate;
        const double source = (t - late - drift * std::sin (2.0 * pi * t / 20.0)) * sampleRate;
        const auto i = (std::int64_t) std::floor (source);
        const double f = source - (double) i;
        double value = 0.0;
        if (i >= 0 && i + 1 < (std::int64_t) guide.size())
            value = (1.0 - f) * guide[(std::size_t) i] + f * guide[(std::size_t) i + 1];
        // Noise is added even where the guide gives nothing, so the dub has no digital silence and
        // differs from a pure copy.
        dub[n] = (float) (value + 1e-4 * random.between (-1.0, 1.0));
    }
    return dub;
}
} // namespace orvtest
