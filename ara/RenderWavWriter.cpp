/*
 * Saves a buffer as a WAV file by way of a partial file that takes the target's place only when
 * every earlier step has succeeded. Control passes from the sample check to the writing, then to a
 * look at the closed file's header, and last to the move. The flag written carries success from
 * step to step, and the status text is set where the outcome is decided.
 */
#include "ara/RenderWavWriter.h"

#include "ara/BorrowedOutputStream.h"
#include "platform/NewFileOutputStream.h"
#include "records/AudioFileHelpers.h"

#include <cmath>

namespace orvantide::ara
{
namespace
{
    constexpr std::size_t fileWriteBuffer = 32768;

    using platform::NewFileOutputStream;

    /** Writes the WAV into the stream and finishes it: every byte on the disk before the file
        may replace another. */
    bool writeWav (NewFileOutputStream& stream,
                   const juce::AudioBuffer<float>& audio,
                   double sampleRate,
                   int bitsPerSample,
                   juce::String& status)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new BorrowedOutputStream (stream),
                                 sampleRate,
                                 static_cast<unsigned int> (audio.getNumChannels()),
                                 bitsPerSample,
                                 {},
                                 0));

        if (writer == nullptr)
        {
            status = "Could not create a WAV writer.";
            return false;
        }

        const bool written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer.reset(); // completes the header
        // The writer has to be gone by now: finishing earlier would flush a file whose header is
        // not complete. This runs even after a failed write, and both results are judged together.
        const bool finished = stream.finish (NewFileOutputStream::Flush::toDisk);

        if (! written || ! finished)
        {
            status = "Render write failed.";
            return false;
        }

        return true;
    }
} // namespace

const char* const RenderWavWriter::nonFiniteRenderText =
    "The editor rendered samples that are not numbers, so the render was not written.";

juce::File RenderWavWriter::partialFileFor (const juce::File& target)
{
    // The extension stays, so take.wav gives take.wav.partial. Sharing the target's directory
    // spares the final move a copy between volumes.
    return target.getSiblingFile (target.getFileName() + ".partial");
}

bool RenderWavWriter::allSamplesFinite (const juce::AudioBuffer<float>& audio)
{
    // One NaN or infinity in a channel rejects the buffer; a buffer without samples passes.
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const auto* samples = audio.getReadPointer (c);

        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }

    return true;
}

bool RenderWavWriter::holdsAllFrames (const juce::File& file,
                                      std::int64_t frames,
                                      int channels,
                                      int bitsPerSample)
{
    const auto header = records::inspectWavHeader (file);
    // 48000 stereo frames at 24 bits must give 48000 * 2 * 3 = 288000 bytes.
    const auto expected = frames * channels * (bitsPerSample / 8);
    return header.valid && ! header.sizeFixed && header.dataSize == expected;
}

bool RenderWavWriter::write (const juce::File& target,
                             const juce::AudioBuffer<float>& audio,
                             double sampleRate,
                             int bitsPerSample,
                             juce::String& status)
{
    // Tested before the disk is touched, so a rejected render creates neither a directory nor a
    // partial file.
    if (! allSamplesFinite (audio))
    {
        status = nonFiniteRenderText;
        return false;
    }

    target.getParentDirectory().createDirectory();
    const auto partial = partialFileFor (target);

    // A partial file can only be left by a render that died: nothing else writes that name.
    if (partial.existsAsFile())
        partial.deleteFile();

    // A file cannot take the place of a directory, so this stops before any audio is written.
    if (target.isDirectory())
    {
        status = "Could not create " + target.getFullPathName();
        return false;
    }

    bool written = false;
    {
        // Closed at the end of this block, before the file is checked, moved or removed.
        NewFileOutputStream stream (partial, fileWriteBuffer);

        // Returns without deleting the partial path, because this call did not manage to open it.
        if (! stream.openedOk())
        {
            status = "Could not create " + target.getFullPathName();
            return false;
        }

        written = writeWav (stream, audio, sampleRate, bitsPerSample, status);
    }

    if (written && ! holdsAllFrames (partial, audio.getNumSamples(), audio.getNumChannels(), bitsPerSample))
    {
        status = "Render write failed.";
        written = false;
    }

    if (written && partial.replaceFileIn (target))
    {
        status = "Rendered " + target.getFullPathName();
        return true;
    }

    // Only a failed move arrives here with written still true; the earlier failures have already
    // set their own text.
    if (written)
        status = "Render write failed.";

    partial.deleteFile();
    return false;
}
} // namespace orvantide::ara
