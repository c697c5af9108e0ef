#pragma once

#include <cstdint>
#include <vector>

namespace orvantide::ara
{
/** One note an ARA editor detected, in seconds (and Hz). */
struct ClipNote
{
    double start = 0.0;
    double attackDuration = 0.0;
    double noteDuration = 0.0;
    double signalDuration = 0.0;
    float frequency = 0.0f;

    double onset() const { return start + attackDuration; }
    double noteEnd() const { return start + noteDuration; }
    double signalEnd() const { return start + signalDuration; }
};

/** How far the notes of an edited clip lie from the notes of its source. */
struct NoteDifference
{
    std::int32_t sourceNoteCount = 0;
    std::int32_t modificationNoteCount = 0;
    double largestMoveSeconds = 0.0;
    double largestPitchCents = 0.0;
};

/** Pairs the notes of a source with the notes of its edit and measures the largest timing
    and pitch differences between partners. Notes are first matched where their onsets and
    signal ends agree within 2 ms (the closest first), the rest by rank. A transposed note's
    own start and end are not counted as moves, nor are the edges of its neighbours that the
    transposition moved along with it. */
class ClipNoteComparison
{
public:
    static NoteDifference compare (std::vector<ClipNote> source, std::vector<ClipNote> modification);

    /** |log2 (m / s)| x 1200 when both are above 0, else 0. */
    static double pitchCents (float sourceFrequency, float modificationFrequency);

    static constexpr double matchTolerance = 0.002;
    static constexpr double edgeTolerance = 1e-6;
    static constexpr double pitchChangedCents = 1.0;
};
} // namespace orvantide::ara
