/*
 * Makes and reads the audio files the record tests work on. Ordinary fixtures go through JUCE's
 * own writers, while rawWav assembles a WAV byte by byte so that its header can disagree with its
 * content. readAll is the way back, turning a file into float samples for comparison.
 */
#include "WavFixtures.h"

#include <gtest/gtest.h>

namespace orvtest
{
void writeWav (const juce::File& file,
               double sampleRate,
               int channels,
               int bitDepth,
               int frames,
               const std::function<float (int, int)>& sample)
{
    juce::AudioBuffer<float> buffer (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, sample (c, i));

    // JUCE's FileOutputStream continues at the end of an existing file, so an old fixture must go
    // first or the new WAV would be appended to it.
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bitDepth, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream only once it has been created, so the release comes after the
    // null check. Releasing earlier would leak the stream on failure.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, frames));
}

void writeRampWav (const juce::File& file, double sampleRate, int channels, int frames)
{
    // Values stay within -10000 to 9999, so nothing clips and each is a whole 16-bit step. Frame 0
    // is -10000 in channel 0 and -6999 in channel 1.
    writeWav (file,
              sampleRate,
              channels,
              16,
              frames,
              [] (int c, int i) { return (float) (((i * 7 + c * 3001) % 20000) - 10000) / 32768.0f; });
}

juce::AudioBuffer<float> readAll (const juce::File& file, double* sampleRate, int* bitDepth)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;

    if (bitDepth != nullptr)
        *bitDepth = (int) reader->bitsPerSample;

    return buffer;
}

juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& content)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    // writeInt writes little-endian, as RIFF sizes require. The id must supply at least 4 bytes.
    out.writeInt ((int) content.getSize());
    out.write (content.getData(), content.getSize());
    return out.getMemoryBlock();
}

juce::MemoryBlock rawWav (int channels,
                          int sampleRate,
                          const juce::MemoryBlock& audioBytes,
                          uint32_t declaredDataSize,
                          const juce::MemoryBlock& trailingBytes)
{
    juce::MemoryOutputStream fmt;
    fmt.writeShort (1); // PCM
    fmt.writeShort ((short) channels);
    fmt.writeInt (sampleRate);
    // Bytes per second, then bytes per frame: mono at 44100 gives 88200 and 2.
    fmt.writeInt (sampleRate * channels * 2);
    fmt.writeShort ((short) (channels * 2));
    fmt.writeShort (16);

    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    body << chunk ("fmt ", fmt.getMemoryBlock());
    body.write ("data", 4);
    // Written by hand because chunk() would put in the true size, and callers need to declare a
    // false one.
    body.writeInt ((int) declaredDataSize);
    body.write (audioBytes.getData(), audioBytes.getSize());
    body.write (trailingBytes.getData(), trailingBytes.getSize());

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts the bytes really present from "WAVE" onwards, even when the declared
    // data size is false.
    out.writeInt ((int) body.getDataSize());
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock block;

    // Copies the first byte of each int, which on a little-endian machine is the lowest, so 258
    // would give 2.
    for (auto v : values)
        block.append (&v, 1);

    return block;
}
} // namespace orvtest
