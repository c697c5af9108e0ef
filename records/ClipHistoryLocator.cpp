/*
 * Decides at which step of which recorded history a clip now stands, by comparing its file and
 * position with what the steps recorded. The search first looks for the clip's own path, then for
 * copies with the same name and audio, and with no match at all falls back on position. Usable
 * matches are narrowed by track until one history and step remain; if doubt is left, the clip
 * counts as new. Even a clear match is reported as unfinished while its history has an open step.
 * Matches point into the store's list, so they hold only while that list is unchanged.
 */
#include "records/ClipHistoryLocator.h"

#include <cmath>
#include <set>

namespace orvantide::records
{
namespace
{
    using cliphistory::ClipLocation;
    using cliphistory::ClipQuery;
    using cliphistory::FileRecord;
    using cliphistory::History;
    using cliphistory::Step;
    using cliphistory::StepState;

    // The stepId is where the clip stands, which for most roles is the parent of step rather than
    // step itself. A match that is not usable still matters: it says the file is known but has
    // moved, changed or gone.
    struct Match
    {
        const History* history = nullptr;
        const Step* step = nullptr;
        juce::String stepId;
        bool usable = false;
    };

    enum class RecordRole
    {
        output,
        revertCopy,
        restore,
        input
    };

    /** Where the clip stands when it plays this record: after the step for its output, where
        the step started for every other record. */
    juce::String standingStepId (const Step& step, RecordRole role)
    {
        // For a step s2 with parent s1, the output gives s2, while input, restore and revertCopy
        // give s1. A first step has an empty parent, which stands for the clip before any step.
        return role == RecordRole::output ? step.stepId : step.parent;
    }

    bool samePlaceAsQuery (const Step& step, const ClipQuery& query)
    {
        return cliphistory::isSamePlace (step.placement, query.startBeats, query.lengthBeats);
    }

    /** Pass 1: the records that name the clip's own file. */
    void matchRecordedFiles (const std::vector<History>& histories,
                             const ClipQuery& query,
                             std::vector<Match>& matches)
    {
        const juce::File queryFile (query.path);

        for (const auto& history : histories)
        {
            for (const auto& step : history.steps)
            {
                // A step marked not applied can still carry an output, the result file kept for
                // it. Matching that file would place the clip after a change that Live never took.
                if (step.state == StepState::notApplied)
                    continue;

                const std::pair<const FileRecord*, RecordRole> records[] = {
                    { &step.output, RecordRole::output },
                    { &step.revertCopy, RecordRole::revertCopy },
                    { &step.restore, RecordRole::restore },
                    { &step.input, RecordRole::input }
                };

                for (const auto& [record, role] : records)
                {
                    if (record->isEmpty() || ! cliphistory::isSameFile (record->path, query.path))
                        continue;

                    const auto samePlace = samePlaceAsQuery (step, query);

                    // The clip as first recorded, somewhere else: not this history at all.
                    if (role == RecordRole::input && step.parent.isEmpty() && ! samePlace)
                        continue;

                    // An unusable match is pushed as well. It keeps the list non-empty, so locate
                    // skips both the copy search and the fallback on position.
                    const auto usable = samePlace && queryFile.existsAsFile()
                                        && AudioFileFacts::stillMatches (queryFile, record->facts);
                    matches.push_back ({ &history, &step, standingStepId (step, role), usable });
                }
            }
        }
    }

    /** Pass 2: a copy that Live made of a recorded result (same name and audio, other folder). */
    void matchLiveCopies (const std::vector<History>& histories,
                          const ClipQuery& query,
                          std::vector<Match>& matches)
    {
        const juce::File queryFile (query.path);

        for (const auto& history : histories)
        {
            for (const auto& step : history.steps)
            {
                if (step.state == StepState::notApplied)
                    continue;

                const std::pair<const FileRecord*, RecordRole> records[] = {
                    { &step.output, RecordRole::output }, { &step.revertCopy, RecordRole::revertCopy }
                };

                for (const auto& [record, role] : records)
                {
                    // The facts are compared last, so only for records whose file name and place
                    // already fit. Place and audio are then both checked, which is why the match
                    // is entered as usable.
                    if (! record->isEmpty()
                        && juce::File (record->path).getFileName().equalsIgnoreCase (queryFile.getFileName())
                        && samePlaceAsQuery (step, query)
                        && AudioFileFacts::matches (queryFile, record->facts))
                        matches.push_back ({ &history, &step, standingStepId (step, role), true });
                }
            }
        }
    }

    bool isConsolidatedFile (const juce::String& path)
    {
        // Separators and case are levelled first, so "C:\Set\Processed\Consolidate\a.wav" is
        // tested as "c:/set/processed/consolidate/a.wav".
        const auto normal = path.replaceCharacter ('\\', '/').toLowerCase();
        return normal.contains ("/consolidate/") || normal.contains ("/processed/consolidate");
    }

    ClipLocation withoutAnyMatch (const std::vector<History>& histories, const ClipQuery& query)
    {
        // This has to come before the search for open steps: a consolidated file lying at a
        // history's place starts a new history even if an open step sits there too. A query
        // without a track name is compared by position alone.
        if (isConsolidatedFile (query.path))
        {
            for (const auto& history : histories)
                if (cliphistory::isSamePlace (history.placement, query.startBeats, query.lengthBeats)
                    && (query.trackName.isEmpty() || query.trackName == history.placement.trackName))
                    return {};
        }

        for (const auto& history : histories)
            for (const auto& step : history.steps)
                if (cliphistory::isOpen (step.state) && samePlaceAsQuery (step, query)
                    && step.placement.trackIndex == query.trackIndex)
                    return { ClipLocation::Outcome::unfinished, {}, {} };

        return {};
    }

    size_t distinctPairs (const std::vector<Match>& matches)
    {
        // Several matches can agree. The output of s1 and the input of s2, made from s1, both say
        // "s1" in the same history, which is two matches but one pair and so no ambiguity.
        std::set<std::pair<juce::String, juce::String>> pairs;

        for (const auto& match : matches)
            pairs.emplace (match.history->historyId, match.stepId);

        return pairs.size();
    }

    /** Keeps the matches the test accepts, unless it would keep none. */
    template <typename Test>
    void narrow (std::vector<Match>& matches, Test test)
    {
        std::vector<Match> kept;

        for (const auto& match : matches)
            if (test (match))
                kept.push_back (match);

        // A test that no match passes, for example after the track was renamed, leaves the list as
        // it was, so narrowing never turns candidates into none.
        if (! kept.empty())
            matches = std::move (kept);
    }
} // namespace

namespace cliphistory
{
    bool isSamePlace (const Placement& placement, double startBeats, double lengthBeats)
    {
        return std::abs (placement.startBeats - startBeats) <= 0.001
               && std::abs (placement.lengthBeats - lengthBeats) <= 0.001;
    }

    bool isSameFile (const juce::String& a, const juce::String& b)
    {
        if (a.isEmpty() || b.isEmpty())
            return false;

        return juce::File (a).getFullPathName().equalsIgnoreCase (juce::File (b).getFullPathName());
    }
} // namespace cliphistory

ClipHistoryLocator::ClipHistoryLocator (const ClipHistoryStore& storeToUse)
    : store (storeToUse)
{
}

cliphistory::ClipLocation ClipHistoryLocator::locate (const cliphistory::ClipQuery& query) const
{
    const auto& histories = store.histories();
    std::vector<Match> matches;

    if (query.path.isNotEmpty())
        matchRecordedFiles (histories, query, matches);

    if (matches.empty() && juce::File (query.path).existsAsFile())
        matchLiveCopies (histories, query, matches);

    if (matches.empty())
        return withoutAnyMatch (histories, query);

    std::vector<Match> usable;

    for (const auto& match : matches)
        if (match.usable)
            usable.push_back (match);

    // The file is known, but no record fits both its place and its present state, so the clip
    // starts a new history.
    if (usable.empty())
        return {};

    // The track is consulted only to settle a tie. A clip with a single candidate is found even if
    // its track was renamed or moved.
    if (distinctPairs (usable) > 1)
    {
        narrow (usable, [&query] (const Match& m) { return m.step->placement.trackName == query.trackName; });

        if (distinctPairs (usable) > 1)
            narrow (usable,
                    [&query] (const Match& m) { return m.step->placement.trackIndex == query.trackIndex; });
    }

    if (distinctPairs (usable) > 1)
        return {};

    // The remaining matches share one history and step, so whichever comes first gives the same
    // answer.
    const auto& chosen = usable.front();

    // An open step anywhere in the history counts, not only one at the matched step, because
    // addStep would refuse such a history too.
    if (chosen.history->hasOpenStep())
        return { ClipLocation::Outcome::unfinished, {}, {} };

    return { ClipLocation::Outcome::found, chosen.history->historyId, chosen.stepId };
}
} // namespace orvantide::records
