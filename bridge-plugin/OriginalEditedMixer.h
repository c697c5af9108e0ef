#pragma once

#include "bridge-plugin/EditSubstitution.h"

namespace orvantide::bridge
{
/** Keeps the changes between original and edited audio free of clicks: a gain ramp follows
    the session's Original/Edited choice, and every seam between the two is pulled back to the
    sample before it and eased into its own course within 96 samples. Audio thread only. */
class OriginalEditedMixer
{
public:
    static constexpr int seamLength = 96;

    /** The ramp's length in samples at a rate: 15 ms, at least 1. */
    static int rampLengthFor (double sampleRate) noexcept;

    void setRampLength (int samples) noexcept { rampLength = samples < 1 ? 1 : samples; }
    int getRampLength() const noexcept { return rampLength; }

    /** Forgets the last block's end (prepare, release). */
    void clearSeamMemory() noexcept;

    /** Moves toward the original (1) or the edit (0) over this block, mixing the block's own
        audio back into substituted output while the gain moves or rests at 1. */
    void applyRamp (float* const* out,
                    const float* const* original,
                    int channels,
                    int samples,
                    bool wantOriginal,
                    bool anySubstituted) noexcept;

    /** Smooths the block's seams: its start against the last block when one side changed,
        and both ends of each substituted piece. */
    void smoothSeams (float* const* out, int channels, int samples, const BlockPieces& pieces) noexcept;

    /** Remembers the block's last samples; endedSubstituted says the last substituted piece
        reached the block's end. */
    void
    rememberBlockEnd (const float* const* out, int channels, int samples, bool endedSubstituted) noexcept;

    /** The ended-substituted flag for this block's pieces. */
    static bool endsSubstituted (const BlockPieces& pieces, int samples) noexcept;

    float originalGain() const noexcept { return gain; }

private:
    void smoothSeam (float* const* out, int channels, int samples, int index) noexcept;

    float gain = 0.0f;
    int rampLength = 1;
    float lastSample[2] = { 0.0f, 0.0f };
    bool haveLast = false;
    bool lastEndedSubstituted = false;
};
} // namespace orvantide::bridge
