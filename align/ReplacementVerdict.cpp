/*
 * Turns Live's answer about one Dub into a verdict: outcome, record state, playing file and
 * message text. judge tries verified, then leftAsItWas, and both return nullopt when their
 * evidence does not hold; notVerified then has a result for whatever remains. The answer's flags
 * are weighed against the file facts gathered beforehand, except when a group stops at its first
 * Dub, where the flags alone decide. Nothing is kept between calls: the place in a group comes in
 * through position.
 */
#include "align/ReplacementVerdict.h"

#include "align/DubNames.h"
#include "align/RecordSettlement.h"
#include "messages/FormatMessage.h"

using namespace orvantide::messages;
using namespace orvantide::records;

namespace orvantide::align
{
namespace
{
    juce::String count (size_t n) { return juce::String ((int) n); }
} // namespace

ReplacementVerdict::Verdict ReplacementVerdict::judge (const RecoveryRecord& record,
                                                       const bridge::CommandRequest& answer,
                                                       const bridge::LiveSession& list,
                                                       bool revert,
                                                       const Position& position,
                                                       const Files& files)
{
    if (auto done = verified (record, answer, revert, position, files))
        return *done;

    // Also reached when Live reported success but the clip or the files did not bear it out; such
    // an answer can still settle here if it is marked unchanged.
    if (auto left = leftAsItWas (record, answer, list, revert, position, files))
        return *left;

    return notVerified (record, answer, list, revert, position, files);
}

int ReplacementVerdict::stoppingDub (const bridge::CommandRequest& answer, const bridge::LiveSession& list)
{
    // Clamps Live's number to the Dubs in the list: with 3 Dubs, 5 becomes 3 and 2 stays 2. Zero
    // or less gives 1, and the inner max makes an empty list give 1 as well.
    return answer.changedDub > 0 ? std::min (std::max (1, list.clipRangeCount()), answer.changedDub) : 1;
}

std::optional<ReplacementVerdict::Verdict> ReplacementVerdict::verified (const RecoveryRecord& record,
                                                                         const bridge::CommandRequest& answer,
                                                                         bool revert,
                                                                         const Position& position,
                                                                         const Files& files)
{
    // Without both flags, no file fact can make the answer verified.
    if (! answer.resultProvided || ! answer.operationOk)
        return std::nullopt;

    const auto& clip = answer.clip;
    const auto strictMatch = RecordSettlement::clipMatchesRecord (record, clip, true);
    Verdict verdict;

    // The record's pending facts are taken over only while the file still matches them; a clip
    // that plays that path is not enough.
    if (files.clipPlaysPending && strictMatch && files.pendingIntact)
    {
        verdict.activePath = record.pendingPath;
        verdict.active = record.pending;

        // Live plays a copy of the file it was given: the copy is what it plays.
        if (files.liveCopy)
        {
            verdict.activePath = clip.liveFilePath;
            verdict.active = *files.liveCopy;
        }
    }
    else if (strictMatch && clip.filePath.isNotEmpty() && files.clipFile)
    {
        // The pending check failed, so the record's pending facts are not used: path and facts
        // both come from the file the clip names, which must have read complete.
        verdict.activePath = clip.filePath;
        verdict.active = *files.clipFile;
    }
    else
    {
        return std::nullopt;
    }

    verdict.state = revert ? records::RecordState::reverted : records::RecordState::committed;
    verdict.answerState = records::RecoveryRecord::wordOf (verdict.state);

    // cursor counts the members before this one, so cursor + 1 is this Dub's place. In a group of
    // 3, cursor 1 gives 2 < 3 and "Applied 2 of 3 Dubs..."; cursor 2 gives 3 < 3, which is false,
    // so the last member ends the group as verified.
    if (position.member > 0 && position.cursor + 1 < position.count)
    {
        verdict.outcome = Outcome::memberVerified;
        verdict.text = juce::String (revert ? "Reverted " : "Applied ") + count (position.cursor + 1) + " of "
                       + count (position.count) + " Dubs...";
    }
    else if (position.member > 0)
    {
        verdict.outcome = Outcome::verified;
        verdict.text = revert ? "Originals are back for " + count (position.count) + " Dubs."
                              : count (position.count) + " Dubs aligned. Each one is on its own track.";
    }
    else
    {
        verdict.outcome = Outcome::verified;
        verdict.text = revert ? "Originals are back." : "Applied. The aligned Dub is in Live.";
    }

    return verdict;
}

std::optional<ReplacementVerdict::Verdict>
ReplacementVerdict::leftAsItWas (const RecoveryRecord& record,
                                 const bridge::CommandRequest& answer,
                                 const bridge::LiveSession& list,
                                 bool revert,
                                 const Position& position,
                                 const Files& files)
{
    // Live left the clip alone: it still plays the active file, or (never replaced) the clip it
    // had when the Dub was added, or the group stopped at its first Dub before changing any.
    const auto& clip = answer.clip;
    // Covers a Dub whose active file is still its source: the clip is compared with what it had
    // when added, and matched with the strict flag off.
    const auto untouched = answer.unchanged && record.clipSnapshot.liveClipPath.isNotEmpty()
                           && record.activePath == record.source.path && files.clipPlaysAddedClip
                           && RecordSettlement::clipMatchesRecord (record, clip, false);
    // Rests on Live's word, with no clip or file check, and holds only at cursor 0: later on,
    // members before this one have already been reported.
    const auto stoppedFirst =
        position.member > 0 && position.cursor == 0 && answer.unchanged && answer.stoppedBeforeChange;
    const auto onActive = files.clipPlaysActive && RecordSettlement::clipMatchesRecord (record, clip, true)
                          && files.activeIntact;

    // onActive does not include answer.unchanged, so it is tested here: a clip that plays the
    // active file counts as left alone only if Live says so too.
    if (! answer.unchanged || ! (onActive || untouched || stoppedFirst))
        return std::nullopt;

    const auto name = DubNames::displayName (list, position.member);
    Verdict verdict;
    // activePath and active stay unfilled, as no other file became the active one.
    verdict.outcome = Outcome::leftAsItWas;
    verdict.state = RecordSettlement::stateLeftAsItWas (record, files.activeIsPrepared);
    verdict.text =
        formatMessage (revert ? "dub-revert-left-as-it-was" : "dub-left-as-it-was", { { "clip", name } });

    if (stoppedFirst)
    {
        // The Dub that caused the stop can differ from the member being reported: at cursor 0 Live
        // may name Dub 3, so the texts use changed and not position.member.
        const auto changed = stoppingDub (answer, list);
        const auto changedName = DubNames::displayName (list, changed);
        verdict.outcome = Outcome::stoppedBeforeChange;
        verdict.answerState = "unchanged";

        // Comes before the revert test because a stop for length has one wording for both
        // directions, apart from the button to press.
        if (answer.stoppedForLength)
            verdict.text = DubNames::shortLabel (list, changed)
                           + ": its clip has empty space with no audio. Trim it to the audio, then press "
                           + (revert ? "Revert." : "Apply.") + " Nothing in Live changed.";
        else if (revert)
            verdict.text = changedName
                           + " changed after Apply: moved, or undone in Live. Nothing was changed. If you "
                             "moved it, move it back, then press Revert.";
        else
            verdict.text = changedName
                           + " changed after you added it. Your audio is safe. Nothing in Live was changed. "
                             "Add it again, then press Apply.";

        return verdict;
    }

    if (position.member > 0)
        verdict.text = name + ": " + verdict.text;

    // With cursor 2 and count 5, an Apply says "2 of 5 Dubs went in." and offers Revert for those
    // 2. This text replaces the prefixed one above, while state keeps its value because it
    // concerns this member's record alone.
    if (position.member > 0 && position.cursor > 0)
    {
        const auto done = count (position.cursor);
        verdict.outcome = Outcome::partial;
        verdict.answerState = "partial";
        verdict.text = done + " of " + count (position.count)
                       + (revert ? " Dubs went back. " : " Dubs went in. ")
                       + DubNames::shortLabel (list, position.member) + " was left as it was. "
                       + (revert ? juce::String ("Press Revert again for the rest.")
                                 : "Press Revert to bring back the " + done + ".");
    }

    return verdict;
}

ReplacementVerdict::Verdict ReplacementVerdict::notVerified (const RecoveryRecord& record,
                                                             const bridge::CommandRequest& answer,
                                                             const bridge::LiveSession& list,
                                                             bool revert,
                                                             const Position& position,
                                                             const Files& files)
{
    const auto name = DubNames::displayName (list, position.member);
    // operationOk plays no part, so a failed operation can still count as recovered. A degraded
    // recovery is matched with the strict flag off, but the clip must still play the prepared file
    // and that file must be intact.
    const auto recovered =
        answer.recovered && files.clipPlaysPrepared
        && RecordSettlement::clipMatchesRecord (record, answer.clip, ! answer.recoveryDegraded)
        && files.preparedIntact;
    Verdict verdict;

    if (! recovered)
    {
        // activePath stays unfilled, so an uncertain verdict names no playing file.
        verdict.outcome = Outcome::uncertain;
        verdict.state = records::RecordState::uncertain;
        verdict.text = formatMessage ("dub-action-unconfirmed",
                                      { { "action", revert ? "Revert" : "Apply" }, { "clip", name } });
        return verdict;
    }

    verdict.outcome = Outcome::recovered;
    verdict.state = records::RecordState::recovered;
    // Holds for Revert as for Apply: the protected original is what the clip was found to play, so
    // it becomes the active file.
    verdict.activePath = record.preparedPath;
    verdict.active = record.prepared;

    if (revert)
        verdict.text =
            formatMessage (answer.recoveryDegraded ? "dub-revert-settings-lost" : "dub-revert-unconfirmed",
                           { { "clip", name } });
    else
        verdict.text = formatMessage (
            answer.recoveryDegraded ? "dub-back-settings-lost" : "dub-back-to-start", { { "clip", name } });

    return verdict;
}
} // namespace orvantide::align
