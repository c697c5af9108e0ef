#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace orvantide::ara
{
/** Writes a finished render to a WAV file without ever losing the file it replaces: the audio
    goes to "<name>.partial" beside the target (made exclusively, so no other writer shares
    it), is flushed to disk, and only then moved over the target. A write that fails removes
    the partial file; a process that dies half way leaves the target as it was.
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
};
} // namespace orvantide::ara
