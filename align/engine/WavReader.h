#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace orvantide::align::engine
{
/** Lowest and highest sample rate the engine accepts from a file. Outside this range a rate is
    almost certainly a damaged header, and the analysis resampler's filter would be unusable. */
inline constexpr std::uint32_t lowestSampleRate = 8000;
inline constexpr std::uint32_t highestSampleRate = 384000;

/** True when a file's rate lies in the accepted range. */
inline bool isAcceptedSampleRate (std::uint32_t rate)
{
    return rate >= lowestSampleRate && rate <= highestSampleRate;
}

/** The accepted range in words, for a refusal: "8000 to 384000 Hz". */
inline std::string acceptedSampleRates()
{
    return std::to_string (lowestSampleRate) + " to " + std::to_string (highestSampleRate) + " Hz";
}

/** What a WAV header says about its audio. formatTag is 1 (PCM) or 3 (IEEE float); an
    extensible header is stored with its sub-format. */
struct WavInfo
{
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t formatTag = 1;
    std::int64_t frames = 0;
};

/** A whole recording for rendering: one de-interleaved vector per channel, full scale +-1.0. */
struct SourceAudio : WavInfo
{
    std::vector<std::vector<float>> samples;
};

/** A recording for analysis: the mean of its channels per frame. */
struct MonoAudio
{
    std::vector<float> samples;
    double sampleRate = 0.0;
    std::int32_t channels = 0;
    std::int32_t bitsPerSample = 0;
    std::string encoding; // "pcm" or "ieee_float"
    std::int64_t frames = 0;
};

/** Reads a RIFF/WAVE header from a stream opened in raw byte mode (its whole length is the file).
    Sets dataStart to the first byte of the audio. Messages start with the path. Throws Fail
    (codes 4, 5, 6); leaves the stream anywhere. */
WavInfo read_wav_header (std::istream& in, const std::string& path, std::int64_t& dataStart);

/** Opens the file and reads only its header. Throws Fail. */
WavInfo read_wav_info (const std::string& path);

/** Reads a whole file as 32-bit float channels, calling the checkpoint once per 1 MiB read.
    Throws Fail; never returns a shorter signal than the header promised. */
SourceAudio read_wav (const std::string& path);

/** Reads a file as one channel-averaged signal for analysis, calling the checkpoint once per
    buffer. Throws Fail. */
MonoAudio read_mono_wav (const std::string& path);

/** The same into a MonoAudio of the caller's, whose sample vector keeps its capacity. */
void read_mono_wav (const std::string& path, MonoAudio& into);
} // namespace orvantide::align::engine
