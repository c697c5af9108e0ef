/*
 * Turns the entry records of a group Apply or Revert into counts, a kind and sentences, keeping no
 * state between calls. summariseGroupEntries counts the states first and then picks one outcome; a
 * Revert with skipped clips goes on to skippedRevertSummary, which groups them by reason and takes
 * one line per reason from describeSkipReason. A failed answer takes another path:
 * groupFailureText keeps the controller's text or swaps it for didntFinishMessage, and the count
 * of verified clips goes in through insertAfterFirstSentence.
 */
#include "edit/groupcommit/GroupCommitTypes.h"

#include "messages/FormatMessage.h"

#include <map>

using orvantide::messages::formatMessage;

namespace orvantide::edit
{
namespace
{
    // describeSkipReason appends one of these to "revert-skipped-" to get a message code, so the
    // words must match the codes.
    const juce::StringArray skipReasons{ "loops", "frozen", "outside", "length", "tempo", "replaced", "fit" };

    juce::String clipsWord (int count) { return count == 1 ? " clip." : " clips."; }

    /** Puts the text after the first ". " of the sentence (at its end when there is none). */
    juce::String insertAfterFirstSentence (const juce::String& sentence, const juce::String& text)
    {
        // With "A. B." and "X." the break is at 1, so "A. " stays in front and the result is "A.
        // X. B."; a full stop at the very end has no space after it and is not found.
        const auto at = sentence.indexOf (". ");

        if (at < 0)
            return sentence + " " + text;

        return sentence.substring (0, at + 2) + text + " " + sentence.substring (at + 2);
    }

    juce::String countSentence (bool isRevert, int k, int n)
    {
        return juce::String (k) + " of " + juce::String (n) + " clips were "
               + (isRevert ? "reverted." : "applied.");
    }

    struct SkipGroup
    {
        juce::StringArray labels;
        juce::String trackName;
        juce::String partsText;
    };

    GroupSummary skippedRevertSummary (const std::vector<GroupEntry>& entries,
                                       GroupSummary summary,
                                       const GroupClipLabel& labelOf)
    {
        // The map sorts by key, so the order in which the reasons first turn up is kept here for
        // the lines below.
        std::vector<juce::String> order;
        std::map<juce::String, SkipGroup> groups;
        int skipped = 0;
        bool mixed = false;

        for (const auto& entry : entries)
        {
            if (entry.skipReason.isEmpty())
                continue;

            const auto reason = entry.skipReason;

            if (groups.find (reason) == groups.end())
            {
                order.push_back (reason);
                // The track name is that of the first clip with this reason; clips that join the
                // group later don't change it.
                groups[reason].trackName = entry.trackName;
            }

            auto& group = groups[reason];
            const auto label = labelOf != nullptr ? labelOf (entry) : juce::String();
            group.labels.add (label.isNotEmpty() ? label : entry.clipName);
            ++skipped;
            // One replaced clip, or one with parts put back, makes the whole summary mixed, which
            // steers the choice of the opening message.
            mixed = mixed || reason == "replaced" || entry.partsBack > 0;

            if (entry.partsBack > 0)
                group.partsText = formatMessage (
                    "revert-parts-went-back",
                    { { "k", juce::String (entry.partsBack) }, { "m", juce::String (entry.parts) } });
        }

        summary.kind = summary.verified > 0 ? groupSomeReverted : groupNothingChanged;
        const auto k = juce::String (summary.verified);
        const auto n = juce::String (summary.total);
        const auto m = juce::String (skipped);
        juce::String text;

        if (summary.verified > 0)
        {
            // Only from two skipped clips on does mixed select a message of its own; otherwise it
            // is passed along as a flag. With 3 of 5 verified and 2 skipped, k is 3, n is 5 and m
            // is 2.
            if (mixed && skipped > 1)
                text = formatMessage ("revert-some-skipped-mixed", { { "k", k }, { "n", n }, { "m", m } });
            else if (skipped == 1)
                text = formatMessage ("revert-some-skipped-one", { { "k", k }, { "n", n } }, mixed);
            else
                text = formatMessage ("revert-some-skipped", { { "k", k }, { "n", n }, { "m", m } });
        }
        else
        {
            text = summary.total == 1 ? formatMessage ("revert-skipped-only", {}, mixed)
                                      : formatMessage ("revert-skipped-all", { { "n", n } }, mixed);
        }

        for (const auto& reason : order)
        {
            const auto& group = groups[reason];
            // The parts text holds the numbers of one clip, the last one that set it, so it is
            // left out when the reason covers several.
            const auto extra = group.labels.size() == 1 ? group.partsText : juce::String();
            text << "\n" << describeSkipReason (reason, group.labels, group.trackName, extra);
        }

        summary.text = text;
        return summary;
    }
} // namespace

GroupSummary summariseGroupEntries (const std::vector<GroupEntry>& entries,
                                    bool isRevert,
                                    bool running,
                                    const GroupClipLabel& labelOf)
{
    GroupSummary summary;
    summary.total = static_cast<std::int32_t> (entries.size());
    bool anySkip = false;

    // A waiting entry counts towards the total only, so the three state counts can add up to less
    // than the total.
    for (const auto& entry : entries)
    {
        summary.verified += entry.state == GroupEntry::verified ? 1 : 0;
        summary.notApplied += entry.state == GroupEntry::notApplied ? 1 : 0;
        summary.uncertain += entry.state == GroupEntry::uncertain ? 1 : 0;
        anySkip = anySkip || entry.skipReason.isNotEmpty();
    }

    const juce::String word = isRevert ? "Reverted " : "Applied ";
    const juce::String action = isRevert ? "Revert" : "Apply";

    if (running)
    {
        summary.kind = groupRunning;
        summary.text = juce::String (isRevert ? "Reverting " : "Applying ") + juce::String (summary.total)
                       + " clips" + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
        return summary;
    }

    // One uncertain clip outranks all the outcomes below, skips included, because the group can't
    // be called changed or unchanged while a clip's state is unknown.
    if (summary.uncertain > 0)
    {
        summary.kind = groupUncertain;
        summary.text = action + " didn't finish. Check the clips in Live. " + juce::String (summary.verified)
                       + " of " + juce::String (summary.total) + " were changed and verified.";
        return summary;
    }

    // This comes before the plain outcomes so that skipped clips get their reasons listed instead
    // of "The rest were not changed."
    if (isRevert && anySkip)
        return skippedRevertSummary (entries, summary, labelOf);

    // An empty group keeps groupNone and an empty text; without this return, 0 == 0 below would
    // report it as all applied or all reverted.
    if (summary.total == 0)
        return summary;

    if (summary.verified == summary.total)
    {
        summary.kind = isRevert ? groupAllReverted : groupAllApplied;
        summary.text = word + juce::String (summary.total) + clipsWord (summary.total);
    }
    else if (summary.verified > 0)
    {
        summary.kind = isRevert ? groupSomeReverted : groupSomeApplied;
        summary.text = word + juce::String (summary.verified) + " of " + juce::String (summary.total)
                       + " clips. The rest were not changed.";
    }
    else
    {
        summary.kind = groupNothingChanged;
        summary.text = action + " didn't change any clip.";
    }

    return summary;
}

juce::String describeSkipReason (const juce::String& reason,
                                 const juce::StringArray& labels,
                                 const juce::String& trackName,
                                 const juce::String& extra)
{
    // A reason that is not in the list takes the "length" message, so the code is one of the seven
    // known ones.
    const auto code = "revert-skipped-" + (skipReasons.contains (reason) ? reason : juce::String ("length"));
    // Only the first label is spelled out: A, B and C give "A and 2 more clips".
    juce::String clip = labels.isEmpty() ? juce::String() : labels[0];

    if (labels.size() == 2)
        clip << " and 1 more clip";
    else if (labels.size() > 2)
        clip << " and " << juce::String (labels.size() - 1) << " more clips";

    auto sentence = formatMessage (code, { { "clip", clip }, { "track", trackName } }, labels.size() > 1);

    // In a message of one sentence extra is dropped; insertAfterFirstSentence alone would put it
    // at the end.
    if (extra.isNotEmpty() && sentence.contains (". "))
        sentence = insertAfterFirstSentence (sentence, extra);

    return sentence;
}

juce::String didntFinishMessage (bool isRevert, const juce::String& clipLabel, int k, int n)
{
    const auto text =
        formatMessage ("action-didnt-finish",
                       { { "action", isRevert ? "Revert" : "Apply" },
                         { "clip", clipLabel.isNotEmpty() ? clipLabel : juce::String ("this clip") } });

    // The count is added only for a real group with a verified clip; with k 0 or n 1 the plain
    // text comes back.
    if (k > 0 && n > 1)
        return insertAfterFirstSentence (text, countSentence (isRevert, k, n));

    return text;
}

juce::String groupFailureText (const EditActionMessage& message,
                               const juce::String& controllerText,
                               bool isRevert,
                               const juce::String& clipLabel,
                               int k,
                               int n)
{
    if (message.uncertain)
        return didntFinishMessage (isRevert, clipLabel, k, n);

    // With no clip verified yet there is no count to add, and the controller's text stands
    // unchanged.
    if (k < 1)
        return controllerText;

    // Once k clips are verified, a text saying that nothing changed would contradict them, so it
    // is replaced. The match ignores case but depends on these two wordings, so it must follow the
    // controller's texts.
    if (controllerText.containsIgnoreCase ("nothing changed in live")
        || controllerText.containsIgnoreCase ("nothing in live changed"))
        return didntFinishMessage (isRevert, clipLabel, k, n);

    // The count goes after the first sentence; a message of one sentence gets it at its end.
    return insertAfterFirstSentence (controllerText, countSentence (isRevert, k, n));
}
} // namespace orvantide::edit
