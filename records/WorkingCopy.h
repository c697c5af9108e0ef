#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace orvantide::records
{
/** Working WAV files of KIVO and TELVA: sample-rate conversion and the small edits the workflows
    make on their own working copies. Every file is written under a temporary name and moved over
    the old one only when it is whole. SessionStore::makeWorkingCopy cuts the working copies from
    the clips' own audio, which is only ever read.
*/

/** Converts every channel with the framework's windowed-sinc interpolator, removing its delay so
    that the first output frame lines up with the first source frame. The output holds
    round (frames * targetRate / sourceRate) frames (ties to even, at least 1). */
bool resampleBuffer (const juce::AudioBuffer<float>& source,
                     double sourceRate,
                     juce::AudioBuffer<float>& target,
                     double targetRate);

/** Writes the whole buffer as a WAV file at the rate and clampBitDepth (bitDepth), replacing the
    file; 32 bits are floating-point samples. */
bool writeWavFile (const juce::File& file,
                   const juce::AudioBuffer<float>& buffer,
                   double sampleRate,
                   int32_t bitDepth);

/** Cuts a working file down to frames [start, start + count) at its own rate. The file is
    untouched when the cut fails. */
bool trimAudioFileInPlace (const juce::File& file, int64_t startFrame, int64_t frameCount);

/** The file the cut is written to beside the file before it moves over it. */
juce::File trimmedSliceFileOf (const juce::File& file);

/** Adds silence before and after a working file's audio. */
bool padAudioFileWithSilence (const juce::File& file, int64_t framesBefore, int64_t framesAfter);

/** Multiplies a working file by a positive linear gain; writes 32-bit floating samples when the
    result would clip. */
bool applyGainToAudioFile (const juce::File& file, float gain);

/** The largest absolute sample of a file over all channels; 0 when it cannot be read. */
float audioFilePeak (const juce::File& file);
} // namespace orvantide::records
