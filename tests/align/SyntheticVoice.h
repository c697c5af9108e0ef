#pragma once

#include <cstdint>
#include <vector>

namespace orvtest
{
/** Describes a generated voice-like recording: syllables of harmonic sound with formants, short
    noise bursts at some syllable starts, and quiet gaps between them. */
struct VoiceSpec
{
    double sampleRate = 16000.0;
    double seconds = 10.0;
    std::uint32_t seed = 1;
    double level = 0.3;       // peak amplitude of a syllable
    double noiseLevel = 1e-4; // background noise amplitude
};

/** Generates the recording; the same description always gives the same samples. */
std::vector<float> makeVoice (const VoiceSpec& spec);

/** The signal delayed by a whole number of samples (zeros in front), same length kept or not. */
std::vector<float> delayed (const std::vector<float>& signal, std::int64_t samples, bool keepLength);

/** The Guide performed again with different timing: a start offset and one passage sung slower
    or faster. guideTimeAt gives the Guide time that a Dub time plays, so a correct alignment
    maps Guide time guideTimeAt(d) to Dub time d. */
struct Performance
{
    double offsetSeconds = 0.08;            // the Dub starts this much later
    double changeStart = 4.0;               // Dub seconds where the tempo change begins
    double changeEnd = 6.0;                 // and ends
    double guideSecondsPerDubSecond = 0.95; // inside the change: below 1 is a slower Dub

    double guideTimeAt (double dubSeconds) const;
};

/** Renders the Dub of a performance from the Guide by linear interpolation, same length. */
std::vector<float>
performed (const std::vector<float>& guide, double sampleRate, const Performance& performance);

/** The Guide performed again: late by `late` seconds, drifting by up to +-drift over a period of
    20 s, with its own noise (amplitude 1e-4 from noiseSeed). Same length as the Guide. */
std::vector<float> performedWithDrift (const std::vector<float>& guide,
                                       double sampleRate,
                                       double late,
                                       double drift,
                                       std::uint32_t noiseSeed);

/** A sine of the given frequency and amplitude. */
std::vector<float> makeSine (double sampleRate, double frequency, double amplitude, std::int64_t frames);

/** Small deterministic random generator (the same numbers on every platform). */
class TestRandom
{
public:
    explicit TestRandom (std::uint32_t seed)
        : state (seed * 2654435761u + 1u)
    {
    }

    /** Uniform in [0, 1). */
    double next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (double) (state >> 11) / 9007199254740992.0;
    }

    double between (double low, double high) { return low + (high - low) * next(); }

private:
    std::uint64_t state;
};
} // namespace orvtest
