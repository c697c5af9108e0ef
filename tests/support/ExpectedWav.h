#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace orvtest
{
/** The bytes the framework's WAV writer makes of the audio, written to memory: what a render
    written to disk must hold, byte for byte. */
inline juce::MemoryBlock expectedWavBytes (const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                 rate,
                                 static_cast<unsigned int> (audio.getNumChannels()),
                                 bits,
                                 {},
                                 0));

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return {};
    }
    return bytes;
}
} // namespace orvtest
