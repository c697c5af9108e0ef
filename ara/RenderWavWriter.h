#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace orvantide::ara
{
/** Writes a finished render to a WAV file without ever losing the file it replaces: the audio
    goes to "<name>.partial" beside the target (made exclusively, so no other writer shares
    it), is flushed to disk and checked to hold every frame, and only then moved over the
    target. A write that fails removes the partial file; a process that dies half way leaves
    the target as it was. A render holding a sample that is not a number is never written.
    [the caller's thread] */
class RenderWavWriter
{
public:
    /** The whole buffer at the rate and bit depth; the result text goes to status:
        "Rendered " + the target's path, or why nothing was written. */
    static bool write (const juce::File& target,
                       const juce::AudioBuffer<float>& audio,
                       double sampleRate,
                       int bitsPerSample,
                       juce::String& status);

    static juce::File partialFileFor (const juce::File& target);

    /** True when every sample of the buffer is a finite number. */
    static bool allSamplesFinite (const juce::AudioBuffer<float>& audio);

    /** True when the WAV file on disk holds all the frames written to it: a stream's last
        buffered bytes reach the disk only in its final flush, and a flush cut short there (a
        full disk) is not reported by the stream. */
    static bool holdsAllFrames (const juce::File& file, std::int64_t frames, int channels, int bitsPerSample);

    /** "The editor rendered samples that are not numbers, so the render was not written." */
    static const char* const nonFiniteRenderText;
};
} // namespace orvantide::ara
