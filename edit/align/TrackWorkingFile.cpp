/*
 * Mixes the clips of one track into a single WAV file, block by block. Every clip is opened and
 * checked before the output is touched, so a bad clip leaves an older file as it was. The readers
 * then stay open for the whole job while each block is cleared, filled from the clips that reach
 * into it and written. Failures after the clip check share one exit, which deletes the output and
 * sets the error.
 */
#include "edit/align/TrackWorkingFile.h"

#include "records/AudioFileHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvantide::edit
{
const char* const workingFilesNotSavedText =
    "TELVA couldn't save its working files. Your audio is safe. Check that "
    "the disk has space, then press Align again.";

namespace
{
    struct OpenClip
    {
        // Points into the track's own clip list, so the track must outlive this entry.
        const AlignClip* clip = nullptr;
        std::unique_ptr<juce::AudioFormatReader> reader;
        int channels = 1;
    };

    // A track without clips succeeds with one channel, which gives a silent mono file.
    bool openClips (const AlignTrack& track,
                    double sampleRate,
                    std::vector<OpenClip>& opened,
                    int& channelCount,
                    juce::String& error)
    {
        channelCount = 1;

        for (const auto& clip : track.clips)
        {
            OpenClip open;
            open.clip = &clip;
            open.reader =
                records::openCheckedReader (records::sharedAudioFormatManager(), juce::File (clip.filePath));

            // Nothing here resamples, so a clip at another rate would play at the wrong speed.
            // Against 44100, a rate of 44100.2 passes and 48000 fails.
            if (open.reader == nullptr || std::abs (open.reader->sampleRate - sampleRate) >= 0.5)
            {
                error =
                    clip.clipName + " couldn't be read. Your audio is safe. Add it again, then press Align.";
                return false;
            }

            open.channels = std::clamp ((int) open.reader->numChannels, 1, 2);
            channelCount = std::max (channelCount, open.channels);
            opened.push_back (std::move (open));
        }

        return true;
    }

    /** Adds the clip's frames that fall into the block [blockStart, blockStart + frames). */
    void mixClipIntoBlock (OpenClip& open,
                           juce::AudioBuffer<float>& block,
                           juce::AudioBuffer<float>& scratch,
                           std::int64_t blockStart,
                           int frames)
    {
        const auto& clip = *open.clip;
        // With blocks from 65536 and 131072, a clip at 100000 of length 50000 puts its first 31072
        // frames at offset 34464 of the one, and the other 18928 at offset 0 of the next, read
        // from clip frame 31072.
        const auto from = std::max (clip.start, blockStart);
        const auto to = std::min (clip.start + clip.length, blockStart + frames);

        if (to <= from)
            return;

        const auto count = (int) (to - from);
        scratch.setSize (open.channels, count, false, false, true);
        scratch.clear();
        // The clip's file holds exactly the clip: its first frame is the clip's start. A file
        // shorter than the clip reads as silence past its end.
        open.reader->read (&scratch, 0, count, from - clip.start, true, open.channels > 1);

        const auto offset = (int) (from - blockStart);

        // For a mono clip in a stereo file, channel 1 gives min (1, 0) = 0, so both sides take its
        // one channel.
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            block.addFrom (channel, offset, scratch, std::min (channel, open.channels - 1), 0, count);
    }
} // namespace

bool writeTrackWorkingFile (const AlignTrack& track,
                            std::int64_t spanStart,
                            std::int64_t spanLength,
                            double sampleRate,
                            const juce::File& output,
                            juce::String& error)
{
    std::vector<OpenClip> opened;
    int channelCount = 1;

    if (! openClips (track, sampleRate, opened, channelCount, error))
        return false;

    const auto notSaved = [&error, &output]
    {
        output.deleteFile();
        error = workingFilesNotSavedText;
        return false;
    };

    // FileOutputStream appends to an existing file, so an older one has to go first.
    if (! output.getParentDirectory().createDirectory() || (output.exists() && ! output.deleteFile()))
        return notSaved();

    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (output, 32768);

        if (stream->failedToOpen())
            return notSaved();

        juce::WavAudioFormat wav;
        // The writer takes the stream only on success; until then the unique_ptr must keep it, or
        // a null writer would leak it.
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channelCount, 32, {}, 0));

        if (writer == nullptr)
            return notSaved();

        stream.release(); // the writer owns it now
    }

    juce::AudioBuffer<float> block (channelCount, workingFileBlockFrames);
    juce::AudioBuffer<float> scratch (2, workingFileBlockFrames);

    // A span of 150000 frames is written as 65536, 65536 and 18928.
    for (std::int64_t done = 0; done < spanLength; done += workingFileBlockFrames)
    {
        const auto frames = (int) std::min<std::int64_t> (workingFileBlockFrames, spanLength - done);
        const auto blockStart = spanStart + done;
        block.clear();

        for (auto& open : opened)
            mixClipIntoBlock (open, block, scratch, blockStart, frames);

        if (! writer->writeFromAudioSampleBuffer (block, 0, frames))
        {
            // Closes the file first, since Windows won't delete one that is open.
            writer.reset();
            return notSaved();
        }
    }

    // The result is kept across the reset, because destroying the writer reports no failure and
    // the file must be closed before notSaved deletes it.
    const auto flushed = writer->flush();
    writer.reset();

    if (! flushed)
        return notSaved();

    return true;
}
} // namespace orvantide::edit
