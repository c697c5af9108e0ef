/*
 * Brings a file that Live has consolidated into the sessions folder as a checked copy at the
 * clip's level, and does the frame and level arithmetic for clips. checkConsolidatedCopy is the
 * main path: it picks a free name, copies with retries, applies the gain to the copy and only then
 * reads back its format and length. That order matters, because the gain step can change the very
 * file the later checks describe. The silence padding and level step functions are separate
 * calculations that write nothing.
 */
#include "edit/warped/ConsolidatedCopyCheck.h"

#include "edit/warped/WarpedPreparation.h"
#include "records/AudioFileHelpers.h"
#include "records/SessionStore.h"
#include "records/WorkingCopy.h"

#include <cmath>
#include <thread>

using namespace orvantide::records;

namespace orvantide::edit
{
namespace
{
    // The last attempt does not pause, so the waiting adds up to at most 15 x 120 ms, or 1.8 s,
    // besides the copying itself.
    constexpr int copyAttempts = 16;
    constexpr int attemptPauseMs = 120;
    // Out of reach of a real measurement: with samples within full scale, the 1e-7 floor in
    // levelStepDb limits a step to about 140 dB.
    constexpr double notMeasurable = 1000.0;

    void pause() { std::this_thread::sleep_for (std::chrono::milliseconds (attemptPauseMs)); }

    uint32_t littleEndian32 (const uint8_t* bytes)
    {
        // Each byte is widened before its shift, since a promoted int would overflow for a top
        // byte of 128 or more.
        return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16)
               | ((uint32_t) bytes[3] << 24);
    }

    /** The copy attempts; the copy on success, else no file with the last attempt's error. */
    juce::File copyWhenWritten (const juce::File& consolidated,
                                const juce::File& copy,
                                juce::String& attemptError,
                                const std::function<void (const juce::String&, const juce::String&)>& logStep)
    {
        // No file has this size, so the first attempt looks at the header.
        int64_t previousSize = -1;

        for (int attempt = 1; attempt <= copyAttempts; ++attempt)
        {
            attemptError.clear();
            const int64_t size = consolidated.getSize();

            // The header is read only while the size is still changing. A size equal to the last
            // attempt's means the file has stopped growing for a whole pause, so the copy is tried
            // even if the header claims more data. Sizes of 4000, 9000 and 9000 with an oversized
            // data chunk wait twice and copy on the third attempt. The last attempt goes straight
            // to the copy.
            if (attempt < copyAttempts && size != previousSize)
            {
                previousSize = size;

                if (wavDataRunsPastFileEnd (consolidated))
                {
                    attemptError = "the file was still being written";
                    pause();
                    continue;
                }
            }

            previousSize = size;

            if (SessionStore::makeWorkingCopy (consolidated, copy, 0, -1, 0.0, &attemptError))
            {
                if (attempt > 1 && logStep)
                    logStep ("copy-waited",
                             "attempts=" + juce::String (attempt) + " src=" + consolidated.getFullPathName());
                return copy;
            }

            // The caller builds its sentence around this text, so it must not stay empty.
            if (attemptError.isEmpty())
                attemptError = "the copy could not be written";

            if (attempt < copyAttempts)
                pause();
        }

        return {};
    }

    juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }
} // namespace

bool wavDataRunsPastFileEnd (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    const int64_t fileSize = in.getTotalLength();
    uint8_t header[12] = {};

    // Anything that is not RIFF/WAVE counts as not running past its end, which lets
    // copyWhenWritten go on to the copy.
    if (in.read (header, 12) != 12 || std::memcmp (header, "RIFF", 4) != 0
        || std::memcmp (header + 8, "WAVE", 4) != 0)
        return false;

    int64_t position = 12;

    // Walks the chunks from the first one after the 12-byte RIFF header. With a 16-byte "fmt "
    // chunk, "data" starts at 12 + 8 + 16 = 36 and its audio at 44; if it claims 1000 bytes in a
    // 900-byte file, 1044 > 900 gives true.
    while (position + 8 <= fileSize)
    {
        uint8_t chunk[8] = {};
        in.setPosition (position);

        if (in.read (chunk, 8) != 8)
            return false;

        // Held in 64 bits so that adding a size near 4 GB to the position cannot wrap.
        const int64_t size = littleEndian32 (chunk + 4);

        if (std::memcmp (chunk, "data", 4) == 0)
            return position + 8 + size > fileSize;

        // RIFF chunks start on even offsets, so an odd size is followed by one pad byte. The step
        // is at least 8, so an empty chunk cannot stall the loop.
        position += 8 + size + (size & 1);
    }

    return false;
}

juce::File
consolidatedCopyName (const juce::File& sessionsFolder, const juce::String& sessionId, int64_t generation)
{
    const auto stem =
        "edit-prep-" + SessionStore::safeFolderName (sessionId) + "-" + juce::String (generation);
    auto candidate = sessionsFolder.getChildFile (stem + ".wav");

    for (int n = 2; candidate.exists(); ++n)
        candidate = sessionsFolder.getChildFile (stem + "_" + juce::String (n) + ".wav");

    return candidate;
}

juce::File
checkConsolidatedCopy (const ConsolidatedCopyRequest& request,
                       const juce::File& consolidated,
                       const juce::File& sessionsFolder,
                       juce::String& error,
                       juce::String& code,
                       int64_t expectedFrames,
                       const std::function<void (const juce::String&, const juce::String&)>& logStep)
{
    // Every failure leaves through here, so that a copy already made is deleted before the error
    // and code are set.
    const auto fail = [&] (const juce::File& made, const juce::String& text, const juce::String& failureCode)
    {
        if (made != juce::File())
            made.deleteFile();
        error = text;
        code = failureCode;
        return juce::File();
    };

    sessionsFolder.createDirectory();
    juce::String attemptError;
    // The name is chosen once, before the first attempt, so each retry writes to the same file.
    const auto copy =
        copyWhenWritten (consolidated,
                         consolidatedCopyName (sessionsFolder, request.sessionId, request.warpedGeneration),
                         attemptError,
                         logStep);

    if (copy == juce::File())
        return fail ({},
                     "KIVO could not copy the consolidated audio: " + attemptError + ".",
                     consolidateFailureCode (sessionsFolder, consolidated.getSize()));

    const auto gain = parseDecibelText (request.gainDisplay);

    if (! gain.valid)
    {
        if (logStep)
            logStep ("copy-level-refused", "gainDisplay=" + quoted (request.gainDisplay));
        return fail (copy,
                     "KIVO could not read the volume Live gave the consolidated clip, so it cannot keep the "
                     "clip's level.",
                     "consolidate-level");
    }

    // The gain is a linear factor. Within 0.0001 of 1 the copy is left as it is; "-3.5 dB", about
    // 0.668, is applied.
    if (std::abs (gain.gain - 1.0f) > 0.0001f && ! applyGainToAudioFile (copy, gain.gain))
        return fail (copy,
                     "KIVO could not match the consolidated copy to the original clip level.",
                     "consolidate-level");

    if (logStep)
        logStep ("copy-level",
                 "gainDisplay=" + quoted (request.gainDisplay) + " gain=" + juce::String (gain.gain, 6)
                     + " peak=" + juce::String (audioFilePeak (copy), 6));

    const auto facts = readAudioFileInfo (copy);

    if (! copy.existsAsFile() || copy.getSize() <= 0 || facts.sampleRate <= 0.0 || facts.channels <= 0
        || facts.lengthInSamples <= 0 || facts.bitDepth <= 0)
        return fail (copy,
                     "KIVO couldn't check the consolidated copy of this clip. Undo Consolidate in Live, then "
                     "press Edit again.",
                     "consolidate-copy-check");

    // An expected length of 0 or less turns this check off, and a copy longer than expected
    // passes.
    if (expectedFrames > 0 && facts.lengthInSamples < expectedFrames)
    {
        if (logStep)
            logStep ("copy-short",
                     "frames=" + juce::String (facts.lengthInSamples)
                         + " expected=" + juce::String (expectedFrames));
        return fail (copy,
                     "the consolidated copy holds " + juce::String (facts.lengthInSamples) + " of "
                         + juce::String (expectedFrames) + " frames",
                     "consolidate-file-unreadable");
    }

    // Only the error text is cleared on success. The code keeps what the caller passed in, so it
    // has meaning only after a failure.
    error.clear();
    return copy;
}

// Turns the clip's length in beats into frames at the given tempo and splits what the source does
// not cover into silence before and after it. Both counts stay 0 when the clip is not warped, is
// stretched, or has a length, tempo, rate or source size that is not positive.
SilencePadding silencePaddingForClip (double lengthBeats,
                                      double startOffsetBeats,
                                      bool warped,
                                      bool stretched,
                                      double bpm,
                                      double sampleRate,
                                      int64_t sourceFrames)
{
    SilencePadding padding;

    if (! warped || stretched || lengthBeats <= 0.0 || bpm <= 0.0 || sampleRate <= 0.0 || sourceFrames <= 0)
        return padding;

    const double framesPerBeat = 60.0 / bpm * sampleRate;
    const int64_t missing = (int64_t) std::llround (framesPerBeat * lengthBeats) - sourceFrames;

    // A gap of up to a twentieth of a beat is ignored, as is a source longer than the clip. At 120
    // bpm and 48000 Hz a beat is 24000 frames, so the limit is 1200.
    if ((double) missing <= 0.05 * framesPerBeat)
        return padding;

    // Only a negative start offset puts silence in front, and never more than is missing. At 24000
    // frames per beat, 8 beats over 144000 source frames miss 48000: an offset of -0.5 gives 12000
    // lead and 36000 tail, while -3 is clamped to 48000 lead and no tail.
    const int64_t lead = (int64_t) std::llround (std::max (-startOffsetBeats, 0.0) * framesPerBeat);
    padding.leadFrames = std::clamp<int64_t> (lead, 0, missing);
    padding.tailFrames = missing - padding.leadFrames;
    return padding;
}

double levelStepDb (juce::AudioFormatReader* reader, double seconds)
{
    if (reader == nullptr || reader->sampleRate <= 0.0)
        return notMeasurable;

    const auto w = (int64_t) std::llround (0.02 * reader->sampleRate);
    const auto c = (int64_t) std::llround (seconds * reader->sampleRate);

    // Both windows must lie wholly inside the file, so points within 20 ms of either end are not
    // measured.
    if (c - w < 0 || c + w > reader->lengthInSamples || w <= 0)
        return notMeasurable;

    const int channels = reader->numChannels > 1 ? (int) reader->numChannels : 1;
    juce::AudioBuffer<float> block (channels, (int) (2 * w));

    if (! reader->read (&block, 0, (int) (2 * w), c - w, true, channels > 1))
        return notMeasurable;

    // Root mean square over all channels together. The small floor keeps the division and
    // logarithm finite on digital silence; silence on both sides gives 0 dB.
    const auto rms = [&] (int from, int to)
    {
        double sum = 0.0;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = from; i < to; ++i)
                sum += (double) block.getSample (ch, i) * block.getSample (ch, i);
        return std::sqrt (sum / ((double) (to - from) * channels)) + 1e-7;
    };

    // Positive when the sound gets louder after the point; a doubled level gives about 6 dB.
    return 20.0 * std::log10 (rms ((int) w, (int) (2 * w)) / rms (0, (int) w));
}
} // namespace orvantide::edit
