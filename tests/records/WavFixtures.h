#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace orvtest
{
/** Writes a WAV fixture with the framework's own writer; sample (channel, frame) gives each value. */
void writeWav (const juce::File& file,
               double sampleRate,
               int channels,
               int bitDepth,
               int frames,
               const std::function<float (int, int)>& sample);

/** A 16-bit fixture whose samples are a ramp distinct per channel and frame. */
void writeRampWav (const juce::File& file, double sampleRate, int channels, int frames);

/** Reads a whole file into a buffer; the buffer is empty when no reader opens it. */
juce::AudioBuffer<float>
readAll (const juce::File& file, double* sampleRate = nullptr, int* bitDepth = nullptr);

/** Raw bytes of a 16-bit PCM WAV: "RIFF", "WAVE", a "fmt " chunk and a "data" chunk whose
    declared size may differ from the bytes that follow; extra chunk bytes go after. */
juce::MemoryBlock rawWav (int channels,
                          int sampleRate,
                          const juce::MemoryBlock& audioBytes,
                          uint32_t declaredDataSize,
                          const juce::MemoryBlock& trailingBytes = {});

/** The bytes of one chunk: id, size and content (no pad byte). */
juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& content);

juce::MemoryBlock bytesOf (std::initializer_list<int> values);
} // namespace orvtest
