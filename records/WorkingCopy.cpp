/*
 * Creates and edits WAV working files. New audio goes through one routine that writes to a
 * temporary file, reads the header back and then commits, so a failed write leaves the old file in
 * place. The edits for padding and gain load the whole file into memory, close the reader and
 * write the result over the same path, while trimming cuts a slice beside the file and renames it.
 * Peak measurement reads in blocks and changes nothing.
 */
#include "records/WorkingCopy.h"

#include "records/AudioFileHelpers.h"
#include "records/FileReplacement.h"
#include "records/SessionStore.h"

#include <cmath>
#include <limits>
#include <memory>

namespace orvantide::records
{
namespace
{
    // Audio buffers count frames in int, so lengths are held to this limit before they are
    // narrowed.
    constexpr int64_t largestFrameCount = std::numeric_limits<int32_t>::max();
    constexpr size_t outputBufferBytes = 32768;
    constexpr int peakBlockFrames = 8192;

    // Keeps the failures apart so that makeWorkingCopy can word its error; writeWavFile reduces
    // them to a bool.
    enum class WavWriteResult
    {
        written,
        streamFailed,
        noWriter,
        writeFailed
    };

    /** Writes a WAV file through a FileReplacement: the writer fills the temporary file, which is
        checked by reading its header back before it goes over the target. */
    WavWriteResult writeWavReplacing (const juce::File& target,
                                      double sampleRate,
                                      int channels,
                                      int32_t bitDepth,
                                      int64_t expectedFrames,
                                      const std::function<bool (juce::AudioFormatWriter&)>& writeAudio)
    {
        FileReplacement replacement (target);

        {
            // The scope ends before the header check because the writer has to be destroyed, and
            // the file closed, by then.
            auto stream = replacement.createStream (outputBufferBytes);

            if (stream == nullptr)
                return WavWriteResult::streamFailed;

            // Tested ahead of the cast below, which would turn a negative count into a huge
            // unsigned one.
            if (channels <= 0)
                return WavWriteResult::noWriter;

            // Kept as a raw pointer because finishStream still needs the stream after the writer
            // has taken ownership of it.
            auto* fileStream = stream.get();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (fileStream, sampleRate, (unsigned int) channels, bitDepth, {}, 0));

            // A failed createWriterFor does not take the stream, so the unique_ptr still owns and
            // frees it on this return.
            if (writer == nullptr)
                return WavWriteResult::noWriter;

            stream.release(); // now owned by the writer

            // The order matters: samples first, then the writer's flush, then the stream
            // underneath it. The first failure skips the rest.
            if (! writeAudio (*writer) || ! writer->flush() || ! finishStream (*fileStream))
                return WavWriteResult::writeFailed;
        }

        // The writer's last header update happens as it closes: read the header back to prove it.
        {
            const std::unique_ptr<juce::AudioFormatReader> check (
                sharedAudioFormatManager().createReaderFor (replacement.temporaryFile()));

            if (check == nullptr || (int) check->numChannels != channels
                || check->lengthInSamples != expectedFrames)
                return WavWriteResult::writeFailed;
        }

        return replacement.commit() ? WavWriteResult::written : WavWriteResult::writeFailed;
    }

    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
    {
        return openCheckedReader (sharedAudioFormatManager(), file);
    }

    /** Reads a whole file of 1 to 2^31-1 frames into a buffer at the given frame offset. */
    bool readWholeFile (juce::AudioFormatReader& reader,
                        juce::AudioBuffer<float>& buffer,
                        int64_t framesBefore,
                        int64_t framesAfter)
    {
        const auto length = reader.lengthInSamples;

        // The length is bounded first. With the padding bounded by the caller as well, the 64-bit
        // sum cannot overflow.
        if (length < 1 || length > largestFrameCount
            || framesBefore + length + framesAfter > largestFrameCount)
            return false;

        buffer.setSize ((int) reader.numChannels, (int) (framesBefore + length + framesAfter));
        // The cleared frames around the audio are the silence. With 10 frames before, 100 of audio
        // and 5 after, the buffer has 115 frames, the read fills 10 to 109 and the others stay
        // zero.
        buffer.clear();
        return reader.read (&buffer, (int) framesBefore, (int) length, 0, true, true);
    }

    // Returns false in every case, so a caller can store the reason and leave in one statement; a
    // null errorOut drops the text.
    bool fail (juce::String* errorOut, const juce::String& reason)
    {
        if (errorOut != nullptr)
            *errorOut = reason;

        return false;
    }
} // namespace

bool resampleBuffer (const juce::AudioBuffer<float>& source,
                     double sourceRate,
                     juce::AudioBuffer<float>& target,
                     double targetRate)
{
    const auto sourceFrames = source.getNumSamples();

    if (sourceRate <= 0.0 || targetRate <= 0.0 || sourceFrames <= 0 || source.getNumChannels() <= 0)
        return false;

    // nearbyint rounds ties to even in the default rounding mode.
    const auto outputFrames =
        std::max (1.0, std::nearbyint ((double) sourceFrames * targetRate / sourceRate));
    // The delay to discard, 100 source frames expressed in output frames. From 44100 to 48000 Hz
    // that is 108.84, rounded to 109.
    const auto latency = std::nearbyint (100.0 * targetRate / sourceRate);

    // Compared as doubles, before the casts to int below could overflow.
    if (outputFrames + latency > (double) largestFrameCount)
        return false;

    const auto framesOut = (int) outputFrames;
    const auto delay = (int) latency;
    // Source frames consumed per output frame, the inverse of the length ratio: 44100 to 48000 Hz
    // gives 0.91875.
    const auto speedRatio = sourceRate / targetRate;

    // The target is resized and cleared before the source is read, so the two must be different
    // buffers. The refusals above leave the target as it was.
    target.setSize (source.getNumChannels(), framesOut);
    target.clear();
    std::vector<float> produced ((size_t) (framesOut + delay));

    for (int channel = 0; channel < source.getNumChannels(); ++channel)
    {
        // The interpolator carries filter history, so a new one per channel keeps one channel's
        // tail out of the next.
        juce::Interpolators::WindowedSinc interpolator;
        interpolator.reset();

        // Reads the channel once, then zeros (no wrap-around).
        interpolator.process (
            speedRatio, source.getReadPointer (channel), produced.data(), framesOut + delay, sourceFrames, 0);
        // Skipping the first delay frames lines the output up with the source; produced was made
        // that much longer so that framesOut frames remain.
        target.copyFrom (channel, 0, produced.data() + delay, framesOut);
    }

    return true;
}

// Passes the frame count along as the expected length, so a file whose header reads back shorter
// or longer is not committed. A buffer without channels is refused there and gives false.
bool writeWavFile (const juce::File& file,
                   const juce::AudioBuffer<float>& buffer,
                   double sampleRate,
                   int32_t bitDepth)
{
    const auto frames = buffer.getNumSamples();

    return writeWavReplacing (file,
                              sampleRate,
                              buffer.getNumChannels(),
                              clampBitDepth (bitDepth),
                              frames,
                              [&] (juce::AudioFormatWriter& writer)
                              { return writer.writeFromAudioSampleBuffer (buffer, 0, frames); })
           == WavWriteResult::written;
}

// Takes one of three routes once the range is known. Differing rates load the range, resample it
// and write it; a whole WAV file at its own rate is copied as a file; anything else goes from the
// reader to a WAV writer. Only the first route holds the entire range in memory.
bool SessionStore::makeWorkingCopy (const juce::File& source,
                                    const juce::File& target,
                                    int64_t startFrame,
                                    int64_t frameCount,
                                    double targetSampleRate,
                                    juce::String* errorOut)
{
    if (! source.existsAsFile())
        return fail (errorOut, "the source file is gone");

    // A copy never replaces the audio it is cut from.
    if (refersToSameFile (source, target))
        return fail (errorOut, "the working copy would replace its own source file");

    target.getParentDirectory().createDirectory();

    // Opens the source and closes it again at once, so a locked file gets its own message instead
    // of a later one about the format.
    if (! juce::FileInputStream (source).openedOk())
        return fail (errorOut, "the file is still in use by another program");

    if (const auto reason = unsupportedAudioReason (source); reason.isNotEmpty())
        return fail (errorOut, reason);

    // Declared before the reader, so the reader closes before this temporary file is deleted.
    const juce::TemporaryFile repaired (".wav");
    // Reads go through fileRead from here on. A repair is written to the temporary file, which
    // leaves the source unaltered.
    auto fileRead = source;

    if (inspectWavHeader (source).needsRepair())
    {
        if (! repairWavHeader (source, repaired.getFile()))
            return fail (errorOut,
                         "this file's RIFF chunks are malformed and could not be repaired for reading");

        fileRead = repaired.getFile();
    }

    const auto reader = openReader (fileRead);

    if (reader == nullptr)
        return fail (errorOut, "no reader for this audio format");

    const auto length = reader->lengthInSamples;
    // A negative start is moved to 0 without shortening the count: 100 frames from -50 become
    // frames 0 to 99.
    auto start = std::max<int64_t> (0, startFrame);
    int64_t count = 0;

    if (start < length)
    {
        // A negative count means up to the end, and a count that is too long is cut. For 1000
        // frames and a start of 900, both -1 and 200 give 100.
        count = frameCount < 0 ? length - start : std::min<int64_t> (length - start, frameCount);
    }
    else
    {
        // A start at or behind the end selects the whole file and ignores the requested count.
        start = 0;
        count = length;
    }

    // Reached with 0 for an empty file or a requested count of 0. The upper bound also makes the
    // casts to int below valid.
    if (count <= 0 || count > largestFrameCount)
        return fail (errorOut,
                     "the clip range is " + juce::String (count) + " samples of " + juce::String (length)
                         + " (asked for " + juce::String (frameCount) + " from " + juce::String (startFrame)
                         + ")");

    const auto sourceRate = reader->sampleRate;
    // A target rate of 0 or less keeps the source's rate, which is how trimAudioFileInPlace asks
    // for no conversion.
    const auto targetRate = targetSampleRate > 0.0 ? targetSampleRate : sourceRate;
    const auto channels = (int) reader->numChannels;
    const auto bitDepth = (int32_t) reader->bitsPerSample;
    const auto wholeFile = start == 0 && count == length;

    if (! sampleRatesMatch (sourceRate, targetRate))
    {
        juce::AudioBuffer<float> range (channels, (int) count);

        if (! reader->read (&range, 0, (int) count, start, true, true))
            return fail (errorOut, "the clip range could not be read");

        juce::AudioBuffer<float> converted;

        if (! resampleBuffer (range, sourceRate, converted, targetRate))
            return fail (errorOut,
                         "the sample rate could not be converted from " + juce::String (sourceRate) + " to "
                             + juce::String (targetRate));

        if (! writeWavFile (target, converted, targetRate, bitDepth))
            return fail (errorOut, "the converted working copy could not be written");

        return true;
    }

    // Taken from fileRead, not source: a repaired file has the suffix ".wav" and so is copied in
    // its repaired form.
    const auto extension = fileRead.getFileExtension().toLowerCase();

    // No sample is decoded and encoded again on this route, so the audio data stays as it was.
    if (wholeFile && (extension == ".wav" || extension == ".wave"))
    {
        if (! copyFileReplacing (fileRead, target))
            return fail (errorOut, "the working copy could not be written");

        return true;
    }

    const auto result = writeWavReplacing (target,
                                           sourceRate,
                                           channels,
                                           clampBitDepth (bitDepth),
                                           count,
                                           [&] (juce::AudioFormatWriter& writer)
                                           { return writer.writeFromAudioReader (*reader, start, count); });

    switch (result)
    {
        case WavWriteResult::written:
            return true;
        case WavWriteResult::streamFailed:
            return fail (errorOut, "the working copy could not be opened for writing");
        case WavWriteResult::noWriter:
            return fail (errorOut,
                         "no WAV writer for " + juce::String (channels) + " channels at "
                             + juce::String (bitDepth) + " bit");
        case WavWriteResult::writeFailed:
            break;
    }

    return fail (errorOut, "the clip range could not be written");
}

// "take.wav" gives "take.slice.wav" in the same folder, which lets the final step be a rename
// within one volume.
juce::File trimmedSliceFileOf (const juce::File& file)
{
    return file.getSiblingFile (file.getFileNameWithoutExtension() + ".slice.wav");
}

bool trimAudioFileInPlace (const juce::File& file, int64_t startFrame, int64_t frameCount)
{
    const auto slice = trimmedSliceFileOf (file);
    // Clears a slice left behind by an earlier run that was interrupted.
    slice.deleteFile();

    // The range rules of makeWorkingCopy apply here as well: a start behind the end keeps the
    // whole file, and a count of 0 fails.
    if (! SessionStore::makeWorkingCopy (file, slice, startFrame, frameCount, 0.0))
        return false;

    // A rename over the old file: it is never missing, whatever happens in between.
    return slice.replaceFileIn (file);
}

bool padAudioFileWithSilence (const juce::File& file, int64_t framesBefore, int64_t framesAfter)
{
    // Bounds each amount by itself so that the sum in readWholeFile stays within 64 bits.
    if (framesBefore < 0 || framesAfter < 0 || framesBefore > largestFrameCount
        || framesAfter > largestFrameCount)
        return false;

    // Nothing to add counts as success before the file is opened, so this does not show that the
    // file can be read.
    if (framesBefore == 0 && framesAfter == 0)
        return true;

    auto reader = openReader (file);
    juce::AudioBuffer<float> buffer;

    if (reader == nullptr || ! readWholeFile (*reader, buffer, framesBefore, framesAfter))
        return false;

    const auto sampleRate = reader->sampleRate;
    const auto bitDepth = (int32_t) reader->bitsPerSample;
    // The reader holds the file open, and on Windows an open file can block its replacement. The
    // rate and depth are taken from it first.
    reader.reset();

    return writeWavFile (file, buffer, sampleRate, bitDepth);
}

bool applyGainToAudioFile (const juce::File& file, float gain)
{
    // Refuses NaN, infinities, zero and negative values, so a gain of 0 does not silence a file.
    if (! std::isfinite (gain) || gain <= 0.0f)
        return false;

    // A gain this close to 1 leaves the file unwritten and reports success, for example 1.00005.
    if (std::abs (gain - 1.0f) <= 0.0001f)
        return true;

    auto reader = openReader (file);
    juce::AudioBuffer<float> buffer;

    if (reader == nullptr || ! readWholeFile (*reader, buffer, 0, 0))
        return false;

    buffer.applyGain (gain);
    const auto sampleRate = reader->sampleRate;
    // Integer samples cannot hold values above 1.0. A peak of 0.8 with a gain of 1.5 becomes 1.2,
    // so the file is written as 32-bit floating point.
    const auto bitDepth =
        buffer.getMagnitude (0, buffer.getNumSamples()) > 1.0f ? 32 : (int32_t) reader->bitsPerSample;
    // Closed before the write below replaces the file it was reading.
    reader.reset();

    return writeWavFile (file, buffer, sampleRate, bitDepth);
}

static float largestMagnitude (const juce::File& file);

float audioFilePeak (const juce::File& file)
{
    try
    {
        return largestMagnitude (file);
    }
    catch (const std::exception&)
    {
        return 0.0f; // a reader that fails inside: no peak is known
    }
}

static float largestMagnitude (const juce::File& file)
{
    // Outlives the reader, which may have this file open, and is deleted when the function ends.
    const juce::TemporaryFile spare (".wav");
    const auto reader = openReader (juce::File (readableAudioPath (file, spare.getFile())));

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
        return 0.0f;

    juce::AudioBuffer<float> block ((int) reader->numChannels, peakBlockFrames);
    auto peak = 0.0f;

    for (juce::int64 position = 0; position < reader->lengthInSamples; position += peakBlockFrames)
    {
        // The last block is cut to what is left: 20000 frames are read as 8192, 8192 and 3616.
        const auto frames = (int) std::min<juce::int64> (peakBlockFrames, reader->lengthInSamples - position);

        // One unreadable block discards the peak found so far, since a partial maximum could be
        // too low.
        if (! reader->read (&block, 0, frames, position, true, true))
            return 0.0f;

        // Limited to the frames just read, because the rest of a short last block still holds
        // samples of the block before.
        peak = std::max (peak, block.getMagnitude (0, frames));
    }

    return peak;
}
} // namespace orvantide::records
