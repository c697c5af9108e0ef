/*
 * Compares a Dub clip as Live reports it with the files on disk and works out what the Dub's
 * recovery record should say. settle is the main path: it accepts an unsettled record whose clip
 * is still in place, then tries the pending, active and prepared files in that order, and the
 * first one that the clip plays and that still matches its signed facts decides the new state. The
 * smaller checks serve settle and are also used when Live's answer to a running operation is
 * judged. Nothing here writes a file: the caller gets a changed copy of the record and saves it.
 */
#include "align/RecordSettlement.h"

#include "records/FileReplacement.h"

#include <cmath>

using namespace orvantide::records;

namespace orvantide::align
{
namespace
{
    // A record at beat 16 with length 8 accepts a start of 16.05 and a length of 8.1, but not a
    // start of 16.1 or a length of 8.3.
    constexpr double sameStartBeats = 0.08;
    constexpr double lengthSlackBeats = 0.2;

    // Incomplete facts are refused before the file is compared, so a record that never signed a
    // file cannot vouch for it.
    bool stillSigned (const juce::String& path, const AudioFileFacts& facts)
    {
        return path.isNotEmpty() && AudioFileFacts::isComplete (facts)
               && AudioFileFacts::stillMatches (juce::File (path), facts);
    }
} // namespace

bool RecordSettlement::sameFile (const juce::String& a, const juce::String& b)
{
    // Two empty paths do not count as equal; otherwise a cleared pendingPath would match a clip
    // that reports no file.
    return a.isNotEmpty() && b.isNotEmpty() && refersToSameFile (juce::File (a), juce::File (b));
}

bool RecordSettlement::clipMatchesRecord (const RecoveryRecord& record,
                                          const bridge::LiveClip& clip,
                                          bool strict)
{
    // An empty track name in the record skips the name check. The length test is written as a
    // negated "greater than", so a length that is not a number fails too.
    if (clip.trackIndex != record.trackIndex
        || (record.trackName.isNotEmpty() && clip.track != record.trackName) || ! clip.isArrangement
        || clip.startBeats < 0.0 || std::abs (clip.startBeats - record.startBeats) > sameStartBeats
        || ! (clip.lengthBeats > 0.0) || std::abs (clip.lengthBeats - record.lengthBeats) > lengthSlackBeats)
        return false;

    const auto& snapshot = record.clipSnapshot;

    // Without a captured snapshot there is nothing to compare with, so a strict check then passes
    // on the clip's place alone.
    if (! strict || ! snapshot.stateCaptured)
        return true;

    // A negative recorded colour means the colour is not compared.
    return clip.name == snapshot.name && std::abs (clip.gain - snapshot.gain) <= 0.01
           && (snapshot.color < 0 || snapshot.color == clip.color) && clip.muted == snapshot.muted
           && clip.pitchCoarse == snapshot.pitchCoarse && clip.pitchFine == snapshot.pitchFine;
}

bool RecordSettlement::liveClipPlaysExpectedFile (const RecoveryRecord& record,
                                                  const bridge::LiveClip& clip,
                                                  const juce::String& path,
                                                  const AudioFileFacts& facts)
{
    // The file is compared last, so the disk is not touched when the clip itself already fails.
    return sameFile (clip.filePath, path) && clipMatchesRecord (record, clip, true)
           && AudioFileFacts::stillMatches (juce::File (path), facts);
}

bool RecordSettlement::isUnsettled (records::RecordState state)
{
    return records::RecoveryRecord::isUnverified (state);
}

records::RecordState RecordSettlement::stateLeftAsItWas (const RecoveryRecord& record)
{
    return stateLeftAsItWas (record, sameFile (record.activePath, record.preparedPath));
}

records::RecordState RecordSettlement::stateLeftAsItWas (const RecoveryRecord& record, bool activeIsPrepared)
{
    using records::RecordState;

    // This test goes first: an active file that is the prepared one counts as reverted even when
    // its path also equals the source path.
    if (activeIsPrepared)
        return RecordState::reverted;

    return record.activePath == record.source.path ? RecordState::prepared : RecordState::committed;
}

RecordSettlement::Verdict RecordSettlement::settle (const RecoveryRecord& record,
                                                    const bridge::LiveClip& clip)
{
    Verdict verdict;
    // The verdict starts with an unchanged copy, so every early return hands the record back as it
    // came.
    verdict.record = record;

    if (! isUnsettled (record.state))
    {
        verdict.reason = "the record is settled already";
        return verdict;
    }

    // Only the clip's place is compared: its settings say nothing about the file it plays.
    if (! clipMatchesRecord (record, clip, false))
    {
        verdict.reason = "the clip is not where the record put it";
        return verdict;
    }

    // This is a reference into the verdict, so what settleOn writes lands in the returned record.
    // Its arguments come from the untouched input or from locals, so clearing the pending fields
    // cannot empty them.
    auto& settled = verdict.record;
    const auto settleOn = [&verdict, &settled] (const juce::String& path,
                                                const AudioFileFacts& facts,
                                                records::RecordState state,
                                                const juce::String& reason)
    {
        settled.activePath = path;
        settled.active = facts;
        settled.pendingPath = {};
        settled.pending = {};
        settled.state = state;
        verdict.settled = true;
        verdict.reason = reason;
        return verdict;
    };

    // An uncertain record no longer says whether an Apply or a Revert was under way.
    const auto operationKnown = record.state != records::RecordState::uncertain;

    if (operationKnown && sameFile (clip.filePath, record.pendingPath)
        && stillSigned (record.pendingPath, record.pending))
    {
        const auto revert = record.state == records::RecordState::pendingRevert;
        auto path = record.pendingPath;
        auto facts = record.pending;

        // Live plays a copy of the file it was given: the copy is what it plays.
        if (clip.liveFilePath.isNotEmpty() && ! sameFile (clip.liveFilePath, record.pendingPath))
        {
            // The record signed only the pending file, so the copy's facts are taken now and
            // checked at once. If they are incomplete or no longer match, the pending path and
            // facts are kept.
            const auto played = AudioFileFacts::capture (juce::File (clip.liveFilePath));

            if (stillSigned (clip.liveFilePath, played))
            {
                path = clip.liveFilePath;
                facts = played;
            }
        }

        return settleOn (path,
                         facts,
                         revert ? records::RecordState::reverted : records::RecordState::committed,
                         revert ? "Live plays the reverted Dub" : "Live plays the aligned Dub");
    }

    // Reached when the clip does not play an intact pending file, or when the record is uncertain.
    if (sameFile (clip.filePath, record.activePath) && stillSigned (record.activePath, record.active))
        return settleOn (record.activePath,
                         record.active,
                         stateLeftAsItWas (record),
                         "Live plays the audio the clip had before");

    if (sameFile (clip.filePath, record.preparedPath) && stillSigned (record.preparedPath, record.prepared))
        return settleOn (record.preparedPath,
                         record.prepared,
                         records::RecordState::recovered,
                         "Live plays the protected original");

    verdict.reason = "Live plays a file the record does not know, or that file changed";
    return verdict;
}
} // namespace orvantide::align
