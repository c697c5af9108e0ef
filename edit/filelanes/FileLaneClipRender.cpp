// A file-lane clip's Apply render: the clip's span copied out of its aligned file into a new
// WAV file. No editor is involved; runs on the message thread under the engine's lock.
#include "edit/filelanes/FileLaneClipRender.h"

#include "ara/BorrowedOutputStream.h"
#include "ara/RenderWavWriter.h"
#include "platform/NewFileOutputStream.h"
#include "records/AudioFileHelpers.h"

#include <algorithm>
#include <cmath>

namespace orvantide::edit
{
namespace
{
    constexpr int blockFrames = 65536;
    constexpr int outputBits = 32;
    constexpr double rateTolerance = 0.5;

    juce::File partialFileOf (const juce::File& target)
    {
        return target.getSiblingFile (target.getFileName() + ".partial");
    }

    /** Copies frames from the reader into the writer, block by block; output channel c reads
        file channel min(c, file channels - 1). */
    bool copyFrames (juce::AudioFormatReader& reader,
                     juce::AudioFormatWriter& writer,
                     std::int64_t firstFrame,
                     std::int64_t frames,
                     int outputChannels)
    {
        const auto fileChannels = static_cast<int> (reader.numChannels);
        juce::AudioBuffer<float> input (fileChannels, blockFrames);
        juce::AudioBuffer<float> output (outputChannels, blockFrames);

        for (std::int64_t done = 0; done < frames;)
        {
            const auto count = static_cast<int> (std::min<std::int64_t> (blockFrames, frames - done));

            // Frames past the file's end read as silence.
            if (! reader.read (&input, 0, count, firstFrame + done, true, true))
                return false;

            for (int c = 0; c < outputChannels; ++c)
                output.copyFrom (c, 0, input, std::min (c, fileChannels - 1), 0, count);

            if (! writer.writeFromAudioSampleBuffer (output, 0, count))
                return false;

            done += count;
        }

        return true;
    }

    /** Writes the WAV into a partial file made for this render alone (never through a link or
        over another file, and written through its own handle only), puts it on the disk and
        checks it holds every frame, then moves it into place. */
    bool writeOutput (juce::AudioFormatReader& reader,
                      const juce::File& target,
                      double sampleRate,
                      int outputChannels,
                      std::int64_t firstFrame,
                      std::int64_t frames)
    {
        const auto partial = partialFileOf (target);

        // Only a render that died leaves a partial file: nothing else writes that name.
        if (partial.existsAsFile())
            partial.deleteFile();

        bool written = false;
        {
            // Closed at the end of this block, before the file is checked, moved or removed.
            platform::NewFileOutputStream stream (partial);

            if (! stream.openedOk())
                return false;

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new ara::BorrowedOutputStream (stream),
                                     sampleRate,
                                     static_cast<unsigned int> (outputChannels),
                                     outputBits,
                                     {},
                                     0));

            if (writer != nullptr)
            {
                written = copyFrames (reader, *writer, firstFrame, frames, outputChannels);
                writer.reset(); // completes the header
                written = stream.finish (platform::NewFileOutputStream::Flush::toDisk) && written;
            }
        }

        written =
            written && ara::RenderWavWriter::holdsAllFrames (partial, frames, outputChannels, outputBits);

        if (written && ! target.exists() && partial.moveFileTo (target))
            return true;

        partial.deleteFile();
        return false;
    }
} // namespace

bool renderGroupClipFromFileLane (const SessionClip& clip, const EditCommitController::RenderRequest& request)
{
    if (clip.alignedFile.isEmpty() || ! juce::File::isAbsolutePath (clip.alignedFile))
        return false;

    const juce::File aligned (clip.alignedFile);

    if (! aligned.existsAsFile())
        return false;

    const auto reader = records::openCheckedReader (records::sharedAudioFormatManager(), aligned);

    if (reader == nullptr || reader->numChannels < 1
        || std::abs (reader->sampleRate - request.sampleRate) > rateTolerance)
        return false;

    const auto frames = request.length >= 1 ? request.length : clip.length;
    const auto firstFrame = clip.start - clip.alignedFileStart;

    if (frames < 1 || firstFrame < 0)
        return false;

    const auto& target = request.outputFile;

    if (! target.getParentDirectory().createDirectory())
        return false;

    // The empty file the Apply claimed (or an old render) gives way to the new one.
    if (target.isDirectory() || (target.exists() && ! target.deleteFile()))
        return false;

    return writeOutput (
        *reader, target, request.sampleRate, std::max (1, request.channels), firstFrame, frames);
}
} // namespace orvantide::edit
