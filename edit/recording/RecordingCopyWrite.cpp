/*
 * Builds a copy of a recording with a rendered edit written over one stretch of its samples; the
 * recording itself is just read. It is first copied byte for byte to a temporary sibling, so the
 * header read from the recording also describes the copy. The render then goes in block by block,
 * directly at equal rates or through a windowed sinc otherwise. The finished file is moved to its
 * final name, and the analysis file follows if the level comparison made on the way allows it.
 */
#include "edit/recording/RecordingCopyWrite.h"

#include "platform/NewFile.h"
#include "records/AudioFileHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace orvantide::records;

namespace orvantide::edit
{
namespace
{
    constexpr std::int64_t spareBytes = 268435456; // kept free beyond the copy: 256 MiB
    constexpr int copyChunkBytes = 4194304;
    constexpr int streamBufferBytes = 16384;
    constexpr int writerChunkFrames = 16384;
    constexpr int sameRateBlockFrames = 65536;
    constexpr int convertedBlockFrames = 16384;
    constexpr int converterHalfTaps = 32; // 64 taps: base - 31 .. base + 32

    bool stopRequested (const StopRequest& stop) { return stop != nullptr && stop(); }

    std::int64_t freeBytesOf (const juce::File& folder, const FreeSpaceQuery& freeSpace)
    {
        return freeSpace != nullptr ? freeSpace (folder) : folder.getBytesFreeOnVolume();
    }

    // Anything but a fresh creation is a failure, so the writers below start from a new, empty
    // file and don't add to someone else's.
    bool claimed (const juce::File& file,
                  platform::NewFileAccess access = platform::NewFileAccess::asUmaskAllows)
    {
        return platform::claimNewFile (file.getFullPathName().toStdString(), access)
               == platform::NewFileOutcome::created;
    }

    /** A free sibling name for the copy while it is built; the caller claims it. */
    juce::File temporarySiblingOf (const juce::File& copy)
    {
        // The random suffix keeps two copies built at once apart, and staying in the same folder
        // lets the final move be a rename.
        juce::Random random;
        return copy.getSiblingFile (copy.getFileName() + "." + juce::String::toHexString (random.nextInt64())
                                    + ".partial");
    }

    // Links are resolved when both files exist, so a link to the recording counts as the recording
    // itself.
    bool sameFile (const juce::File& a, const juce::File& b)
    {
        return a == b || (a.existsAsFile() && b.existsAsFile() && a.getLinkedTarget() == b.getLinkedTarget());
    }

    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
    {
        return openCheckedReader (sharedAudioFormatManager(), file);
    }

    bool readFrames (juce::AudioFormatReader& reader,
                     juce::AudioBuffer<float>& into,
                     int channels,
                     std::int64_t from,
                     int count)
    {
        into.setSize (channels, count, false, false, true);
        return reader.read (&into, 0, count, from, true, channels > 1);
    }

    bool appendPadByte (const juce::File& file)
    {
        juce::FileOutputStream out (file, streamBufferBytes);

        if (! out.openedOk())
            return false;

        const char zero = 0;
        const bool written = out.write (&zero, 1);
        out.flush();
        return written && ! out.getStatus().failed();
    }

    /** The same-rate path: the render block by block, each compared with the recording at the
        same place while a reader for it is at hand. */
    bool writeSameRate (juce::AudioFormatReader& render,
                        const juce::File& recording,
                        const juce::File& target,
                        const AudioFileHeader& header,
                        std::int64_t offsetFrames,
                        std::int64_t spanFrames,
                        const StopRequest& stop,
                        RecordingLevelCheck& check)
    {
        auto recordingReader = openReader (recording);
        // The comparison is optional: without a matching reader the render is still written, and
        // check stays as the caller made it.
        bool comparing = recordingReader != nullptr && int (recordingReader->numChannels) == header.channels;
        // Windows of a tenth of a second: 4410 frames at 44100 Hz, and at least one frame at very
        // low rates.
        LevelWindowMeter meter (
            std::max<std::int32_t> (1, std::int32_t (std::lround (header.sampleRate * 0.1))));
        juce::AudioBuffer<float> renderBlock, recordingBlock;

        for (std::int64_t position = 0; position < spanFrames; position += sameRateBlockFrames)
        {
            if (stopRequested (stop))
                return false;

            const int n = int (std::min<std::int64_t> (sameRateBlockFrames, spanFrames - position));

            if (! readFrames (render, renderBlock, header.channels, position, n))
                return false;

            if (comparing)
            {
                // The recording is read from its own file at the place the render goes to. A
                // failed read ends the comparison for good, as a meter with a gap wouldn't cover
                // the whole span.
                if (readFrames (
                        *recordingReader, recordingBlock, header.channels, offsetFrames + position, n))
                    meter.addBlock (renderBlock.getArrayOfReadPointers(),
                                    renderBlock.getNumChannels(),
                                    recordingBlock.getArrayOfReadPointers(),
                                    recordingBlock.getNumChannels(),
                                    n);
                else
                    comparing = false;
            }

            if (! writeFramesInPlace (target, header, offsetFrames + position, renderBlock))
                return false;
        }

        if (comparing)
            check = meter.finish();

        return true;
    }

    // The limit at 0 is 1; dividing there would give NaN.
    double sinc (double x) { return std::abs (x) < 1.0e-9 ? 1.0 : std::sin (x) / x; }

    /** The other-rate path: a 64-tap windowed sinc, block by block of output frames, reading only
        the stretch of the render each block needs, so neither the render nor the converted span
        is held whole. */
    bool writeConverted (juce::AudioFormatReader& render,
                         const juce::File& target,
                         const AudioFileHeader& header,
                         std::int64_t offsetFrames,
                         std::int64_t spanFrames,
                         double ratio,
                         const StopRequest& stop)
    {
        const std::int64_t renderLength = render.lengthInSamples;
        // The cutoff as a share of the render's Nyquist frequency. Going down in rate it shrinks
        // with the ratio to hold back aliases: 48000 to 44100 Hz gives 0.91875 x 0.97, about
        // 0.891. Going up it stays 0.97.
        const double fc = std::min (ratio, 1.0) * 0.97;
        const int channels = header.channels;
        juce::AudioBuffer<float> source, converted;
        std::vector<double> weights (2 * converterHalfTaps);

        for (std::int64_t k0 = 0; k0 < spanFrames; k0 += convertedBlockFrames)
        {
            if (stopRequested (stop))
                return false;

            const int n = int (std::min<std::int64_t> (convertedBlockFrames, spanFrames - k0));
            // The block's first and last output frames are mapped back to render frames, then
            // widened by the taps on either side. With a ratio of 0.91875 the block at 16384 runs
            // from base 17832 to 35664 and reads frames 17801 up to, but not including, 35697.
            const auto firstBase = std::int64_t (std::floor (double (k0) / ratio));
            const auto lastBase = std::int64_t (std::floor (double (k0 + n - 1) / ratio));
            const std::int64_t from = std::max<std::int64_t> (0, firstBase - (converterHalfTaps - 1));
            const std::int64_t to = std::min (renderLength, lastBase + converterHalfTaps + 1);

            if (to > from && ! readFrames (render, source, channels, from, int (to - from)))
                return false;

            converted.setSize (channels, n, false, false, true);

            for (int i = 0; i < n; ++i)
            {
                // Computed from the absolute frame index rather than by adding steps, so no
                // rounding error builds up and neighbouring blocks join without a jump.
                const double t = double (k0 + i) / ratio;
                const auto base = std::int64_t (std::floor (t));
                double weightSum = 0.0;

                for (int tap = 0; tap < 2 * converterHalfTaps; ++tap)
                {
                    // The tap's distance from t in render frames. It stays between -32 and 32,
                    // where the raised cosine falls to 0.
                    const double d = double (base - (converterHalfTaps - 1) + tap) - t;
                    const double w =
                        (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * d / converterHalfTaps))
                        * sinc (juce::MathConstants<double>::pi * fc * d);
                    weights[std::size_t (tap)] = w;
                    weightSum += w;
                }

                // Dividing by the sum of the weights gives a constant signal a gain of 1, whatever
                // the fraction of t.
                const double divisor = weightSum > 1.0e-9 ? weightSum : 1.0;

                for (int ch = 0; ch < channels; ++ch)
                {
                    const float* samples = source.getReadPointer (ch);
                    double sum = 0.0;

                    for (int tap = 0; tap < 2 * converterHalfTaps; ++tap)
                    {
                        const std::int64_t m = base - (converterHalfTaps - 1) + tap;

                        // Taps beyond the render's ends count as silence, while their weights stay
                        // in the divisor. The test also keeps the index m - from inside the
                        // stretch that was read.
                        if (m >= 0 && m < renderLength)
                            sum += weights[std::size_t (tap)] * samples[m - from];
                    }

                    converted.setSample (ch, i, float (sum / divisor));
                }
            }

            if (! writeFramesInPlace (target, header, offsetFrames + k0, converted))
                return false;
        }

        return true;
    }

    std::int64_t integerSample (float sample, int bits)
    {
        // Full scale is 2^(bits - 1): at 16 bits 0.5 becomes 16384, and 1.0 is clamped from 32768
        // to 32767. The sums are in double because a float can't hold the 32-bit limit of
        // 2147483647.
        const double full = std::ldexp (1.0, bits - 1);

        // NaN would pass through the clamp unchanged and has no defined integer value, so it
        // becomes silence.
        if (std::isnan (sample))
            return 0;

        const double v = std::clamp (double (sample) * full, -full, full - 1.0);
        return std::int64_t (std::nearbyint (v));
    }

    void storeSample (char* into, std::uint32_t pattern, int bytes, bool bigEndian)
    {
        // Takes the low bytes of the pattern, which also suits negative numbers in two's
        // complement. Three bytes of 0x123456 are stored as 12 34 56 big-endian and 56 34 12
        // little-endian.
        for (int b = 0; b < bytes; ++b)
        {
            const auto byte = char ((pattern >> (8 * b)) & 0xFF);
            into[bigEndian ? bytes - 1 - b : b] = byte;
        }
    }

    bool copyThroughTemporary (const juce::File& source, const juce::File& destination)
    {
        const auto temporary = temporarySiblingOf (destination);

        if (! claimed (temporary))
            return false;

        bool copied = false;
        {
            // Both streams close at the end of this scope, before the temporary is moved or
            // deleted, so the destination doesn't appear half copied.
            juce::FileInputStream in (source);
            juce::FileOutputStream out (temporary, streamBufferBytes);

            if (in.openedOk() && out.openedOk())
            {
                const auto total = in.getTotalLength();
                copied = out.writeFromInputStream (in, -1) == total;
                out.flush();
                copied = copied && ! out.getStatus().failed();
            }
        }

        if (copied && temporary.moveFileTo (destination))
            return true;

        temporary.deleteFile();
        return false;
    }
} // namespace

juce::File analysisFileOf (const juce::File& audioFile)
{
    // The extension is kept, so Take.wav gives Take.wav.asd; partFileOf replaces it, so Take.aif
    // gives Take-part.wav.
    return audioFile.getSiblingFile (audioFile.getFileName() + ".asd");
}

juce::File partFileOf (const juce::File& outputFile)
{
    return outputFile.getSiblingFile (outputFile.getFileNameWithoutExtension() + "-part.wav");
}

bool copyRecording (const juce::File& recording,
                    const juce::File& copy,
                    juce::String& error,
                    const StopRequest& stop,
                    const FreeSpaceQuery& freeSpace)
{
    // Goes first so that the space of an old copy counts as free and the name can be claimed
    // below.
    copy.deleteFile();

    const std::int64_t size = recording.getSize();
    const std::int64_t available = freeBytesOf (copy.getParentDirectory(), freeSpace);

    if (available < size + spareBytes)
    {
        // 269484031 is the spare 256 MiB plus one MiB less a byte, which rounds the need up:
        // exactly 10 MiB asks for 266, one byte more for 267. The free space is rounded down.
        error = "a copy of the recording needs " + juce::String ((size + 269484031) >> 20)
                + " MB free, the disk has " + juce::String (available >> 20) + " MB";
        return false;
    }

    juce::FileInputStream in (recording);

    if (! in.openedOk())
    {
        error = "the recording couldn't be read";
        return false;
    }

    juce::String failure;

    // Live plays the copy: writable by the user alone from the moment it exists.
    if (! claimed (copy, platform::NewFileAccess::writableByOwnerOnly))
    {
        error = "the recording couldn't be copied";
        return false;
    }

    {
        juce::FileOutputStream out (copy, streamBufferBytes);
        const std::int64_t total = in.getTotalLength();
        std::int64_t done = 0;

        if (! out.openedOk())
            failure = "the recording couldn't be copied";

        std::vector<char> buffer (static_cast<std::size_t> (copyChunkBytes));

        while (failure.isEmpty() && done < total)
        {
            if (stopRequested (stop))
            {
                failure = "stopped";
                break;
            }

            const int read = in.read (buffer.data(), copyChunkBytes);

            // A read of nothing before the total is reached means the recording got shorter or
            // can't be read; failing here also keeps the loop from running forever.
            if (read <= 0 || ! out.write (buffer.data(), std::size_t (read)))
                failure = "the recording couldn't be copied";
            else
                done += read;
        }

        if (failure.isEmpty())
        {
            out.flush();

            // Buffered bytes may fail as late as the flush, so the status is checked after it. A
            // count above the total means the recording grew meanwhile.
            if (out.getStatus().failed() || done != total)
                failure = "the recording couldn't be copied";
        }
    }

    if (failure.isNotEmpty())
    {
        copy.deleteFile();
        error = failure;
        return false;
    }

    return true;
}

bool writeFramesInPlace (const juce::File& file,
                         const AudioFileHeader& header,
                         std::int64_t position,
                         const juce::AudioBuffer<float>& frames)
{
    // The range must lie within the frames the header counts, so chunks after the samples stay
    // untouched. The existence check matters because an output stream would create a missing file.
    if (! header.ok || frames.getNumChannels() != header.channels || position < 0
        || position + frames.getNumSamples() > header.frames || ! file.existsAsFile())
        return false;

    juce::FileOutputStream out (file, streamBufferBytes);
    const int bytesPerSample = header.bits / 8;
    const int frameBytes = bytesPerSample * header.channels;

    // An existing file opens at its end, hence the seek: frame 1000 of 24-bit stereo with data at
    // byte 44 starts at 44 + 1000 x 6 = 6044.
    if (! out.openedOk() || ! out.setPosition (header.dataOffset + position * frameBytes))
        return false;

    std::vector<char> bytes (std::size_t (writerChunkFrames) * std::size_t (frameBytes));

    for (int start = 0; start < frames.getNumSamples(); start += writerChunkFrames)
    {
        const int count = std::min (writerChunkFrames, frames.getNumSamples() - start);
        char* at = bytes.data();

        for (int i = start; i < start + count; ++i)
        {
            for (int ch = 0; ch < header.channels; ++ch, at += bytesPerSample)
            {
                const float sample = frames.getSample (ch, i);
                std::uint32_t pattern = 0;

                if (header.isFloat)
                    std::memcpy (&pattern, &sample, sizeof (pattern));
                else
                    pattern = std::uint32_t (integerSample (sample, header.bits));

                storeSample (at, pattern, bytesPerSample, header.bigEndian);
            }
        }

        if (! out.write (bytes.data(), std::size_t (count) * std::size_t (frameBytes)))
            return false;
    }

    out.flush();
    return ! out.getStatus().failed();
}

// The recording's analysis is reused when the level was measured and found unchanged, and the copy
// then takes the recording's modification time too. In the other cases, a failed analysis copy
// included, the copy is stamped with the present time.
bool carryAnalysisFile (const juce::File& recording, const juce::File& copy, const RecordingLevelCheck& check)
{
    const auto recordingAnalysis = analysisFileOf (recording);

    if (check.measured && ! check.levelChanged && recordingAnalysis.existsAsFile()
        && copyThroughTemporary (recordingAnalysis, analysisFileOf (copy)))
    {
        copy.setLastModificationTime (recording.getLastModificationTime());
        return true;
    }

    copy.setLastModificationTime (juce::Time::getCurrentTime());
    return false;
}

bool writeEditIntoRecordingCopy (const juce::File& recording,
                                 const juce::File& render,
                                 double offsetSeconds,
                                 const juce::File& copy,
                                 juce::String& error,
                                 const StopRequest& stop,
                                 RecordingLevelCheck* levelCheck,
                                 bool* analysisCarried,
                                 const FreeSpaceQuery& freeSpace)
{
    // The copy's first step deletes whatever is at its path: never the recording or the render.
    if (sameFile (copy, recording) || sameFile (copy, render))
    {
        error = "the copy would replace the recording or the render";
        return false;
    }

    // An older copy goes before the checks, so that after a failure below it isn't taken for the
    // new one.
    copy.deleteFile();

    const auto header = AudioFileHeader::read (recording);

    if (! header.ok)
    {
        error = "the recording: " + header.error;
        return false;
    }

    auto renderReader = openReader (render);

    if (renderReader == nullptr)
    {
        error = "can't read the render";
        return false;
    }

    // Recording frames per render frame. A render of 1000 frames at 48000 Hz spans 918.75 frames
    // of a 44100 Hz recording, floored to 918; an offset of 1.5 s is frame 66150.
    const double ratio = header.sampleRate / renderReader->sampleRate;
    const auto offsetFrames = std::int64_t (std::llround (header.sampleRate * offsetSeconds));
    const auto spanFrames = std::int64_t (std::floor (double (renderReader->lengthInSamples) * ratio));

    // The edit must lie wholly within the recording, since writing in place can't lengthen it; an
    // empty render fails the span test.
    if (int (renderReader->numChannels) != header.channels || offsetSeconds < 0.0
        || offsetFrames + spanFrames > header.frames || spanFrames < 1)
    {
        error = "the render doesn't fit the recording";
        return false;
    }

    const auto temporary = temporarySiblingOf (copy);

    if (! copyRecording (recording, temporary, error, stop, freeSpace))
        return false;

    // A data chunk of odd size needs a pad byte to end at an even position. It goes to the
    // temporary, so the recording stays as it is.
    if (header.padByteMissing && ! appendPadByte (temporary))
    {
        temporary.deleteFile();
        error = "the copy couldn't be padded";
        return false;
    }

    // Filled by the same-rate path. writeConverted compares no levels, so after it the check is
    // still as constructed here.
    RecordingLevelCheck check;
    const bool sameRate = std::abs (ratio - 1.0) < 1.0e-9;
    const bool written =
        sameRate ? writeSameRate (
            *renderReader, recording, temporary, header, offsetFrames, spanFrames, stop, check)
                 : writeConverted (*renderReader, temporary, header, offsetFrames, spanFrames, ratio, stop);
    renderReader.reset();

    if (! written)
    {
        temporary.deleteFile();
        // Both writers report a stop and a failure alike as false, so the request is asked again
        // to choose the message.
        error = stopRequested (stop) ? "stopped" : "the edit couldn't be written into the copy";
        return false;
    }

    if (! temporary.moveFileTo (copy))
    {
        temporary.deleteFile();
        error = "the copy couldn't be put in place";
        return false;
    }

    // Comes after the move because the analysis file is named after the final path, and the
    // modification time has to be set after the last write.
    const bool carried = carryAnalysisFile (recording, copy, check);

    // The optional results are set on success alone; after an early return the caller's values are
    // as they were.
    if (levelCheck != nullptr)
        *levelCheck = check;

    if (analysisCarried != nullptr)
        *analysisCarried = carried;

    return true;
}
} // namespace orvantide::edit
