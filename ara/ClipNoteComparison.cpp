/*
 * Measures how far an edited set of notes lies from its source set, as one largest time shift and
 * one largest pitch shift. compare sorts both sets by onset, gathers close candidates, takes them
 * from the cheapest up, and pairs the remaining notes in order. The pairs whose pitch changed in
 * place then decide which edges of each pair count as moves. Pairs are pointers into the two
 * sorted vectors, so neither vector may be resized or reordered once pairing has begun.
 */
#include "ara/ClipNoteComparison.h"

#include <algorithm>
#include <cmath>

namespace orvantide::ara
{
namespace
{
    struct Candidate
    {
        std::size_t source = 0;
        std::size_t modification = 0;
        double cost = 0.0;
        double cents = 0.0;
    };

    using Pair = std::pair<const ClipNote*, const ClipNote*>;

    bool near (double a, double b) { return std::abs (a - b) <= ClipNoteComparison::edgeTolerance; }
} // namespace

// 440 Hz against 880 Hz gives log2 (2) x 1200 = 1200 cents, and so does 880 against 440, as the
// sign is dropped. A note without a pitch gives 0 and so counts as unchanged in compare.
double ClipNoteComparison::pitchCents (float sourceFrequency, float modificationFrequency)
{
    if (sourceFrequency <= 0.0f || modificationFrequency <= 0.0f)
        return 0.0;

    return std::abs (std::log2 (static_cast<double> (modificationFrequency) / sourceFrequency)) * 1200.0;
}

NoteDifference ClipNoteComparison::compare (std::vector<ClipNote> s, std::vector<ClipNote> m)
{
    NoteDifference result;
    result.sourceNoteCount = static_cast<std::int32_t> (s.size());
    result.modificationNoteCount = static_cast<std::int32_t> (m.size());

    const auto byOnset = [] (const ClipNote& a, const ClipNote& b) { return a.onset() < b.onset(); };
    std::stable_sort (s.begin(), s.end(), byOnset);
    std::stable_sort (m.begin(), m.end(), byOnset);

    // Candidates: onsets and signal ends within the tolerance, found with a forward cursor.
    std::vector<Candidate> candidates;
    std::size_t cursor = 0;

    for (std::size_t j = 0; j < m.size(); ++j)
    {
        const auto& modNote = m[j];

        // Both lists ascend by onset, so a source note too early for this edited note is too early
        // for the later ones as well; the cursor need not go back.
        while (cursor < s.size() && s[cursor].onset() < modNote.onset() - matchTolerance)
            ++cursor;

        for (auto k = cursor; k < s.size() && s[k].onset() <= modNote.onset() + matchTolerance; ++k)
        {
            const auto& srcNote = s[k];

            if (std::abs (modNote.onset() - srcNote.onset()) < matchTolerance
                && std::abs (modNote.signalEnd() - srcNote.signalEnd()) < matchTolerance)
                candidates.push_back ({ k,
                                        j,
                                        std::abs (modNote.noteEnd() - srcNote.noteEnd())
                                            + std::abs (modNote.start - srcNote.start),
                                        pitchCents (srcNote.frequency, modNote.frequency) });
        }
    }

    // Cost is the start difference plus the note end difference in seconds, so a pair off by
    // 0.0003 and 0.0005 costs 0.0008 and goes before one at 0.001; cents decide only on equal
    // cost.
    std::stable_sort (candidates.begin(),
                      candidates.end(),
                      [] (const Candidate& a, const Candidate& b)
                      { return a.cost != b.cost ? a.cost < b.cost : a.cents < b.cents; });

    std::vector<bool> sourceMatched (s.size(), false);
    std::vector<bool> modificationMatched (m.size(), false);
    std::vector<Pair> pairs;

    for (const auto& candidate : candidates)
    {
        if (sourceMatched[candidate.source] || modificationMatched[candidate.modification])
            continue;

        sourceMatched[candidate.source] = true;
        modificationMatched[candidate.modification] = true;
        pairs.emplace_back (&s[candidate.source], &m[candidate.modification]);
    }

    // The notes left over are paired by rank.
    std::vector<const ClipNote*> sourceLeft, modificationLeft;

    for (std::size_t k = 0; k < s.size(); ++k)
        if (! sourceMatched[k])
            sourceLeft.push_back (&s[k]);

    for (std::size_t j = 0; j < m.size(); ++j)
        if (! modificationMatched[j])
            modificationLeft.push_back (&m[j]);

    // With 3 source and 2 edited notes left over, ranks 0 and 1 pair up. The third note adds
    // nothing to the largest values and shows only in the counts.
    for (std::size_t r = 0; r < std::min (sourceLeft.size(), modificationLeft.size()); ++r)
        pairs.emplace_back (sourceLeft[r], modificationLeft[r]);

    std::vector<Pair> pitchChanged;

    // The onset test keeps out notes that were moved as well as transposed, and rank pairs that
    // lie elsewhere in time.
    for (const auto& [a, b] : pairs)
        if (a->frequency > 0.0f && b->frequency > 0.0f
            && pitchCents (a->frequency, b->frequency) >= pitchChangedCents
            && std::abs (a->onset() - b->onset()) < matchTolerance)
            pitchChanged.emplace_back (a, b);

    // Whether a transposed pair's notes sit exactly at these two edges.
    const auto transposedAt = [&pitchChanged] (auto sourceEdge, double sourceAt, auto modEdge, double modAt)
    {
        return std::any_of (pitchChanged.begin(),
                            pitchChanged.end(),
                            [&] (const Pair& p) {
                                return near (sourceEdge (*p.first), sourceAt)
                                       && near (modEdge (*p.second), modAt);
                            });
    };
    const auto startOf = [] (const ClipNote& n) { return n.start; };
    const auto noteEndOf = [] (const ClipNote& n) { return n.noteEnd(); };

    for (const auto& [a, b] : pairs)
    {
        const auto cents = pitchCents (a->frequency, b->frequency);
        auto move = std::abs (b->onset() - a->onset());

        // Example: a signal ends at 1.0 where the next note starts, and transposing that next note
        // shifts both edges to 0.98. The 0.02 s is then not a move of this note.
        if (! transposedAt (startOf, a->signalEnd(), startOf, b->signalEnd()))
            move = std::max (move, std::abs (b->signalEnd() - a->signalEnd()));

        if (cents < pitchChangedCents)
        {
            // The mirror case: this note starts where a transposed note ends, before and after the
            // edit, so the shift belongs to that neighbour.
            if (! transposedAt (noteEndOf, a->start, noteEndOf, b->start))
                move = std::max (move, std::abs (b->start - a->start));

            if (! transposedAt (startOf, a->noteEnd(), startOf, b->noteEnd()))
                move = std::max (move, std::abs (b->noteEnd() - a->noteEnd()));
        }

        result.largestMoveSeconds = std::max (result.largestMoveSeconds, move);
        result.largestPitchCents = std::max (result.largestPitchCents, cents);
    }

    return result;
}
} // namespace orvantide::ara
