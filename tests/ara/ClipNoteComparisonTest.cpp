/*
 * Checks how two lists of clip notes are compared: how many notes each has, how far paired notes
 * moved, and how many cents their pitch changed. The first test feeds each result on into the
 * host's clip classification. The helpers build notes from onset and signal end, the two points a
 * move is measured on, so that a note's start and note end can be altered separately.
 */
#include "ara/ClipNoteComparison.h"
#include "ara/EditAraHost.h"

#include <gtest/gtest.h>

#include <cmath>

using orvantide::ara::ClipNote;
using orvantide::ara::ClipNoteComparison;

namespace
{
/** A note from onset to signal end, with a 10 ms attack and its note ending 50 ms before its signal. */
ClipNote note (double onset, double signalEnd, float frequency = 220.0f)
{
    ClipNote n;
    n.start = onset - 0.01;
    n.attackDuration = 0.01;
    // For note (0.5, 1.0) the start is 0.49, the signal lasts 0.51 and the note 0.46, so the note
    // ends at 0.95 and the signal at 1.0.
    n.signalDuration = signalEnd - n.start;
    n.noteDuration = n.signalDuration - 0.05;
    n.frequency = frequency;
    return n;
}

float transposed (float frequency, double cents)
{
    // 1200 cents double the frequency, so 100 cents turn 220 Hz into about 233.08 Hz.
    return static_cast<float> (frequency * std::pow (2.0, cents / 1200.0));
}

/** The same note with its own start and note end moved by shift, onset and signal end kept. */
ClipNote reshaped (ClipNote n, double shift)
{
    n.start -= shift;
    n.attackDuration += shift;
    n.signalDuration += shift;
    // Twice the shift, because the start already moved back by one. For note (2.0, 2.4) and a
    // shift of 0.01 the start goes from 1.99 to 1.98 and the note end from 2.35 to 2.36.
    n.noteDuration += 2.0 * shift;
    return n;
}
} // namespace

TEST (ClipNoteComparisonTest, MeasuresMovesAndTranspositionsOfPairedNotes)
{
    const std::vector<ClipNote> source = { note (0.5, 1.0), note (1.0, 1.5, 330.0f), note (2.0, 2.4) };

    struct Case
    {
        const char* name;
        std::vector<ClipNote> modification;
        double move;
        double cents;
        int classification;
    };

    auto up100 = source;
    // Start and note end are each 10 ms off while the expected move is 0, which shows that neither
    // of them is measured.
    up100[2] = reshaped (source[2], 0.01);
    up100[2].frequency = transposed (220.0f, 100.0);

    auto shifted = source;
    // Onset and signal end are both 5 ms later, hence the expected move of 0.005.
    shifted[2] = note (2.005, 2.405);

    auto oneMore = source;
    // The added note has no partner in the source, so it shows in the note count and not in the
    // move or the pitch.
    oneMore.push_back (note (3.0, 3.2));

    const Case cases[] = {
        { "identical notes", source, 0.0, 0.0, 2 },
        { "one note 100 cents up, its start and end not compared", up100, 0.0, 100.0, 2 },
        { "one note 5 ms late", shifted, 0.005, 0.0, 3 },
        { "one note more", oneMore, 0.0, 0.0, 3 },
    };

    for (const auto& c : cases)
    {
        const auto d = ClipNoteComparison::compare (source, c.modification);
        EXPECT_EQ (d.sourceNoteCount, 3) << c.name;
        EXPECT_EQ (d.modificationNoteCount, static_cast<int> (c.modification.size())) << c.name;
        EXPECT_NEAR (d.largestMoveSeconds, c.move, 1e-9) << c.name;
        EXPECT_NEAR (d.largestPitchCents, c.cents, 1e-3) << c.name;

        // As the host classifies a clip whose edit does not preserve its source.
        orvantide::ara::EditAraHost::ClipEditState state;
        state.preservationAsked = true;
        state.notesCompared = true;
        state.sourceNoteCount = d.sourceNoteCount;
        state.modificationNoteCount = d.modificationNoteCount;
        state.largestMoveSeconds = d.largestMoveSeconds;
        state.largestPitchCents = d.largestPitchCents;
        // A pitch change alone stays in the same class as identical notes, whereas a 5 ms move or
        // a different note count leads to the other class.
        EXPECT_EQ (orvantide::ara::EditAraHost::classifyClipEdit (state), c.classification) << c.name;
    }
}

TEST (ClipNoteComparisonTest, ANeighbourOfATransposedNoteIsNotCountedAsMovedWhereTheTranspositionMovedItsEdge)
{
    // The first note's signal ends where the second starts; in the edit both edges moved 1.5 ms.
    auto first = note (0.5, 1.0);
    auto second = note (1.01, 1.5);
    // Puts the start exactly on the first note's signal end at 1.0, so the two notes share an
    // edge.
    second.start = 1.0;
    second.attackDuration = 0.01;

    auto firstEdited = first;
    firstEdited.signalDuration += 0.0015;
    auto secondEdited = second;
    secondEdited.start += 0.0015;
    // Shortening these by the same 1.5 ms keeps the onset at 1.01, the signal end at 1.5 and the
    // note end at 1.45; only the start moves.
    secondEdited.attackDuration -= 0.0015;
    secondEdited.signalDuration -= 0.0015;
    secondEdited.noteDuration -= 0.0015;

    auto secondTransposed = secondEdited;
    secondTransposed.frequency = transposed (220.0f, 200.0);

    const auto kept = ClipNoteComparison::compare ({ first, second }, { firstEdited, secondEdited });
    EXPECT_NEAR (kept.largestMoveSeconds, 0.0015, 1e-9) << "untransposed, the moved edges count";

    // The same moved edges as above, but the second note is now 200 cents up. The first note's
    // signal end touches that note, so its 1.5 ms no longer count as a move.
    const auto moved = ClipNoteComparison::compare ({ first, second }, { firstEdited, secondTransposed });
    EXPECT_NEAR (moved.largestMoveSeconds, 0.0, 1e-9);
    EXPECT_NEAR (moved.largestPitchCents, 200.0, 1e-3);
}

TEST (ClipNoteComparisonTest, PitchDifferencesNeedTwoFrequencies)
{
    EXPECT_NEAR (ClipNoteComparison::pitchCents (220.0f, 440.0f), 1200.0, 1e-6);
    // The distance has no sign: an octave down gives 1200 just as an octave up does. A frequency
    // of 0 on either side gives 0 instead of a logarithm of zero or a division by it.
    EXPECT_NEAR (ClipNoteComparison::pitchCents (440.0f, 220.0f), 1200.0, 1e-6);
    EXPECT_EQ (ClipNoteComparison::pitchCents (0.0f, 440.0f), 0.0);
    EXPECT_EQ (ClipNoteComparison::pitchCents (220.0f, 0.0f), 0.0);
}
