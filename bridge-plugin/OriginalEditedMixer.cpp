/*
 * Blends original audio into edited output by a gain and removes the jumps where one gives way to
 * the other. The gain, the last output sample of up to two channels and the side the block ended
 * on carry over from block to block. smoothSeams compares a block's start with what
 * rememberBlockEnd stored for the block before, so rememberBlockEnd must come after smoothSeams,
 * on the finished output. Channels past the second are left as they are.
 */
#include "bridge-plugin/OriginalEditedMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvantide::bridge
{
// Rounds to the nearest sample: 48000 Hz gives 720, and 44100 Hz gives 661.5, so 662.
int OriginalEditedMixer::rampLengthFor (double sampleRate) noexcept
{
    const auto samples = std::llround (sampleRate * 15.0 / 1000.0);
    return samples < 1 ? 1 : static_cast<int> (samples);
}

void OriginalEditedMixer::clearSeamMemory() noexcept
{
    lastSample[0] = lastSample[1] = 0.0f;
    haveLast = false;
    lastEndedSubstituted = false;
}

void OriginalEditedMixer::applyRamp (float* const* out,
                                     const float* const* original,
                                     int channels,
                                     int samples,
                                     bool wantOriginal,
                                     bool anySubstituted) noexcept
{
    const float target = wantOriginal ? 1.0f : 0.0f;
    const float step = 1.0f / static_cast<float> (rampLength);
    // Clamping at the target makes the gain land on exactly 0 or 1, which the exact comparisons
    // below rely on.
    const auto stepToward = [&] (float amount)
    { gain = gain < target ? std::min (target, gain + amount) : std::max (target, gain - amount); };
    const int mixed = std::min (channels, 2);

    if (! anySubstituted)
    {
        // The block is the original already; only the gain moves on.
        stepToward (step * static_cast<float> (samples));
        return;
    }

    if (gain != target)
    {
        // The gain steps before each sample is mixed. If it arrives inside the block, the
        // remaining samples are mixed at the resting value.
        for (int k = 0; k < samples; ++k)
        {
            stepToward (step);

            for (int c = 0; c < mixed; ++c)
                out[c][k] += (original[c][k] - out[c][k]) * gain;
        }

        return;
    }

    // At rest on 1 the original is copied exactly; at rest on 0 the output already holds the edit
    // and stays untouched.
    if (target == 1.0f)
        for (int c = 0; c < mixed; ++c)
            std::memcpy (out[c], original[c], sizeof (float) * static_cast<std::size_t> (samples));
}

// Adds the jump at the seam to the samples after it, fading out linearly. With 0.5 before the seam
// and 0.1 on it, the jump is 0.4: the first sample becomes 0.5, and with a length of 96 the one 48
// further on gets 0.2. Index 0 needs a remembered sample from the block before.
void OriginalEditedMixer::smoothSeam (float* const* out, int channels, int samples, int index) noexcept
{
    if (index < 0 || index >= samples)
        return;

    for (int c = 0; c < std::min (channels, 2); ++c)
    {
        const float before = index == 0 ? lastSample[c] : out[c][index - 1];
        const float jump = before - out[c][index];

        if (std::abs (jump) <= 1e-7f)
            continue;

        // Near the block's end the fade is shortened to finish inside the block, since no
        // remainder is carried over.
        const int length = std::min (samples - index, seamLength);

        for (int j = 0; j < length; ++j)
            out[c][index + j] += (1.0f - static_cast<float> (j) / static_cast<float> (length)) * jump;
    }
}

void OriginalEditedMixer::smoothSeams (float* const* out,
                                       int channels,
                                       int samples,
                                       const BlockPieces& pieces) noexcept
{
    const bool startsSubstituted = pieces.anySubstituted() && pieces.count > 0 && pieces.pieces[0].substituted
                                   && pieces.pieces[0].offset == 0;

    // Without a remembered block there is nothing to join to, so the first block after
    // clearSeamMemory keeps its start.
    if (haveLast && startsSubstituted != lastEndedSubstituted)
        smoothSeam (out, channels, samples, 0);

    for (int i = 0; i < pieces.count; ++i)
    {
        const auto& piece = pieces.pieces[i];

        if (! piece.substituted)
            continue;

        if (piece.offset > 0)
            smoothSeam (out, channels, samples, piece.offset);

        const int end = piece.offset + piece.length;

        // A piece that reaches the block's end has its seam, if there is one, at the start of the
        // next block, where the check on lastEndedSubstituted finds it.
        if (end < samples)
            smoothSeam (out, channels, samples, end);
    }
}

bool OriginalEditedMixer::endsSubstituted (const BlockPieces& pieces, int samples) noexcept
{
    // -1 matches no block length, so a block without substituted pieces gives false.
    int lastEnd = -1;

    for (int i = 0; i < pieces.count; ++i)
        if (pieces.pieces[i].substituted)
            lastEnd = pieces.pieces[i].offset + pieces.pieces[i].length;

    return lastEnd == samples;
}

void OriginalEditedMixer::rememberBlockEnd (const float* const* out,
                                            int channels,
                                            int samples,
                                            bool endedSubstituted) noexcept
{
    // An empty block has no last sample; the memory of the block before stays valid.
    if (samples < 1)
        return;

    for (int c = 0; c < std::min (channels, 2); ++c)
        lastSample[c] = out[c][samples - 1];

    haveLast = true;
    lastEndedSubstituted = endedSubstituted;
}
} // namespace orvantide::bridge
