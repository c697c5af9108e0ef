// The KIVO applied screen: which clips carry their edit now, what happened to Warp and the fades,
// the next part, and the buttons to finish, revert or go back to the editor.

#include "panel/EditPage.h"

#include "messages/FormatMessage.h"
#include "panel/PanelFont.h"
#include "panel/SharedPageParts.h"

using namespace orvantide::messages;

namespace orvantide::panel
{
namespace
{
    // The leading space belongs to the word, so callers append it straight after a number: 1 gives
    // "1 clip", and 0 or 4 gives "0 clips" or "4 clips".
    juce::String clipsWord (int count) { return count == 1 ? " clip" : " clips"; }
    // Literals with curly quotes or a middle dot go through fromUTF8, because juce::String's plain
    // const char* constructor expects ASCII.
    juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }
    juce::String dot() { return text (" \u00b7 "); }

    // Worked out once per build and handed to each helper, so that the title, the notes and the
    // buttons speak of the same numbers.
    struct Counts
    {
        // Clips in all rows together. This decides between the wording for one clip and for
        // several, and whether Done stands beside the next-part button.
        int applied = 0;
        // Clips a revert would still put back. It never exceeds applied, and drops below it once
        // some clips have gone back.
        int revertable = 0;
        // Clips whose Warp is off, whatever the cause. Above 0 it also makes the page summary
        // mention Warp.
        int warpOff = 0;
    };

    Counts countsOf (const EditView& view)
    {
        Counts counts;
        counts.applied = rowClipTotal (view);
        // An appliedLeft below 1 counts as "not given" and falls back to applied, not as "nothing
        // left". With 5 applied, an appliedLeft of 3 gives 3, 9 is capped to 5, and 0 gives 5.
        counts.revertable =
            view.appliedLeft < 1 ? counts.applied : juce::jmin (counts.applied, view.appliedLeft);
        // The three causes are added here, but warpNote looks at them one by one again to choose
        // its reason.
        counts.warpOff = view.warpOffMoved + view.warpOffOther + view.warpOffEditor;
        return counts;
    }

    // Names the tracks in one of three forms: the whole track, a single row without a number, or
    // several rows each with its clip count.
    juce::String summarySentence (const EditView& view)
    {
        // The check for rows comes before front(), which is undefined on an empty vector.
        if (view.wholeTrack && ! view.rows.empty())
            return "Every clip on **" + literalMarkup (shortName (view.rows.front().track))
                   + "** has its edited audio.";

        if (view.rows.size() == 1)
            return "**" + literalMarkup (shortName (view.rows.front().track)) + "** has its edited audio.";

        juce::StringArray pieces;

        // Counts appear in brackets here because the clips are spread over rows: two rows read
        // "**Lead** (2) and **Double** (1) have their edited audio."
        for (const auto& row : view.rows)
            pieces.add ("**" + literalMarkup (shortName (row.track)) + "** (" + juce::String (row.clips)
                        + ")");

        return pieces.joinIntoString (" and ") + " have their edited audio.";
    }

    // Shared by the done header and by replaceSummaryForWarp, so both say the same: "Clip updated"
    // for 1, "3 clips updated" for 3.
    juce::String updatedTitle (int applied)
    {
        return applied == 1 ? juce::String ("Clip updated")
                            : juce::String (applied) + clipsWord (applied) + " updated";
    }

    // Picks a sentence from how many clips kept Warp and how many lost it. The result is empty
    // when both numbers are 0, and notesCard then leaves the note out.
    juce::String warpNote (const EditView& view, const Counts& counts)
    {
        const auto off = counts.warpOff;
        juce::String reason;

        // A reason is given only when it holds for each clip that lost Warp. With 2 moved and 1
        // from the editor, off is 3, neither test passes and the sentence goes without a reason.
        // When off is 0 the first test passes too, but no sentence uses the reason then.
        if (view.warpOffOther + view.warpOffEditor == 0)
            reason = ", because notes moved in time";
        else if (view.warpOffEditor == off)
            reason = ", because " + literalMarkup (editorDisplayName (view))
                     + " moves the audio a little when it edits";

        // The mixed case has to be tested first, since either of the later tests would also accept
        // it and mention just one half. With 3 kept and 1 off it reads "Warp stayed on 3 clips.
        // It's off on 1", then the reason, then "so that one won't follow later tempo changes."
        if (view.warpKept > 0 && off > 0)
            return "Warp stayed on " + juce::String (view.warpKept) + clipsWord (view.warpKept)
                   + text (". It\u2019s off on ") + juce::String (off) + reason + ", so "
                   + text (off == 1 ? "that one won\u2019t follow later tempo changes."
                                    : "those won\u2019t follow later tempo changes.");

        // Reached only when no clip lost Warp, so there is nothing to warn about.
        if (view.warpKept > 0)
            return text (view.warpKept == 1
                             ? "Your Warp markers stay, so the clip keeps following your Set\u2019s tempo."
                             : "Your Warp markers stay, so the clips keep following your Set\u2019s tempo.");

        // No clip kept Warp here, so a single one can be called "this clip" without confusion.
        if (off > 0)
            return (off == 1 ? juce::String ("Warp is off on this clip now")
                             : "Warp is off on " + juce::String (off) + " clips now")
                   + reason + ". "
                   + text (off == 1 ? "It won\u2019t follow later tempo changes."
                                    : "They won\u2019t follow later tempo changes.");

        return {};
    }

    // Builds a card around a list of one or two notes. The fades note is added in every case, so
    // the list is never empty even when warpNote has nothing to say.
    std::unique_ptr<Block> notesCard (PageBuilder& builder, const EditView& view, const Counts& counts)
    {
        auto list = std::make_unique<Block> (BlockKind::list);
        list->chevrons = true;
        const auto warp = warpNote (view, counts);

        if (warp.isNotEmpty())
        {
            auto note = makeSmallStyleText (builder, warp);
            // The reassuring note that Warp stayed may be hidden; a note that tells of Warp being
            // off is not marked that way.
            note->hideFromLevel3 = counts.warpOff == 0;
            list->add (std::move (note));
        }

        // The wording follows the clips that still carry the edit, so with 3 applied and 1 left it
        // speaks of one clip.
        list->add (makeSmallStyleText (builder,
                                       text (counts.revertable == 1
                                                 ? "This clip now has Live\u2019s default fades. If "
                                                   "you\u2019d shaped a fade, set it again."
                                                 : "These clips now have Live\u2019s default fades. If "
                                                   "you\u2019d shaped a fade, set it again.")));

        auto card = std::make_unique<Block> (BlockKind::card);
        // While the stop prompt is up the whole card is marked, not just the Warp note, which
        // leaves more room for the question.
        card->hideFromLevel3 = builder.input.uiState.confirmStop;
        card->add (std::move (list));
        return card;
    }

    std::unique_ptr<Block> secondary (PageBuilder& builder, const juce::String& label, const char* action)
    {
        return builder.makeButton (ButtonStyle::secondary, label, action);
    }

    // Adds one block to the stack: a pair for the selected clip and all clips, a pair of Done and
    // revert, or a lone revert button. It relies on addButtons having placed the primary button
    // already.
    void addRevertButtons (PageBuilder& builder,
                           Block& buttons,
                           const EditView& view,
                           const Counts& counts,
                           bool hasNext)
    {
        const auto wanted = "Revert " + view.selectedClipPart;
        // The label is measured in the font size and weight given here. A name that makes it wider
        // than 171 is replaced by the fixed wording, so a long part name cannot overfill its half
        // of the pair.
        const auto singleLabel = panelFont (14.0f, 1).getStringWidthFloat (wanted) <= 171.0f
                                     ? wanted
                                     : juce::String ("Revert this clip");

        // Two separate reverts make sense only while the selected clip still has its edit and at
        // least one other does too. With 4 applied and 3 revertable, the pair offers the selected
        // clip and "Revert all 3".
        if (counts.applied >= 2 && view.selectedClipPart.isNotEmpty() && ! view.selectedClipReverted
            && counts.revertable >= 2)
        {
            buttons.add (builder.makePair (
                secondary (builder, singleLabel, "editRevertClip"),
                secondary (builder, "Revert all " + juce::String (counts.revertable), "editRevert")));
            return;
        }

        juce::String label;

        // Some clips have already gone back, so the label counts the rest: 4 applied and 3
        // revertable gives "Revert the other 3 clips".
        if (counts.applied > 1 && counts.revertable < counts.applied)
            label = "Revert the other " + juce::String (counts.revertable) + clipsWord (counts.revertable);
        else
            label = counts.applied == 1 ? "Revert to original" : "Revert to originals";

        // With one clip and a next part, addButtons makes the next part primary and adds no Done.
        // Done has to come from this pair, or the screen would have none.
        if (counts.applied == 1 && hasNext)
            buttons.add (builder.makePair (secondary (builder, "Done", "editDone"),
                                           secondary (builder, label, "editRevert")));
        else
            buttons.add (secondary (builder, label, "editRevert"));
    }

    std::unique_ptr<Block> centredSmall (PageBuilder& builder, const juce::String& markup, bool explanation)
    {
        auto style = smallStyle (builder.theme);
        style.centred = true;
        return builder.makeText (markup, style, explanation);
    }

    void addButtons (PageBuilder& builder, Block& root, const EditView& view, const Counts& counts)
    {
        const auto& input = builder.input;
        // The next-part card in buildEditAppliedScreen uses the same test, plus one for the stop
        // prompt. Change both together, or the card and the button will disagree.
        const bool hasNext = view.next.part.isNotEmpty() && ! view.wholeTrack;
        auto buttons = std::make_unique<Block> (BlockKind::stack);
        buttons->gap = 10.0f;

        if (! hasNext)
            buttons->add (builder.makeButton (ButtonStyle::primary, "Done", "editDone"));
        else
        {
            buttons->add (builder.makeButton (ButtonStyle::primary, "Edit " + view.next.part, "editNext"));

            // For a single clip addRevertButtons supplies Done beside the revert button, so adding
            // it here as well would show it twice.
            if (counts.applied > 1)
                buttons->add (secondary (builder, "Done", "editDone"));
        }

        addRevertButtons (builder, *buttons, view, counts, hasNext);

        // Says which clip a single revert concerns. With one applied clip there is no choice to
        // explain, so the sentence is left out.
        if (counts.applied > 1 && view.selectedClipPart.isNotEmpty())
        {
            const auto part = literalMarkup (shortName (view.selectedClipPart));
            // Short explanations keep the first sentence, which names the clip and its state, and
            // drop the one about what happens next.
            const bool brief = input.prefs.shortExplanations;
            juce::String sentence;

            if (view.selectedClipReverted)
                sentence = "**" + part + "** is back to its original."
                           + (brief ? juce::String()
                                    : " [[commit|Apply]] in " + literalMarkup (editorDisplayName (view))
                                          + " puts the edit back.");
            else
                sentence =
                    "Selected in Live: **" + part + "**."
                    + (brief ? juce::String()
                             : juce::String (" Only this clip goes back; the others keep their edit."));

            buttons->add (makeSmallStyleText (builder, sentence));
        }

        // Made directly: this link never becomes the page's default action.
        auto back = std::make_unique<Block> (BlockKind::button);
        // Block stores the style as an int, hence the cast from the enum.
        back->style = (int) ButtonStyle::textOnly;
        back->label = "Back to " + editorDisplayName (view);
        back->action = "editShowEditor";
        back->centred = true;
        back->hideFromLevel3 = input.uiState.confirmStop;
        // Set by hand because this block does not come from makeButton.
        back->enabled = ! input.outOfTouchLock;
        buttons->add (std::move (back));

        buttons->add (centredSmall (builder,
                                    text (counts.revertable == 1
                                              ? "After Done, use Live\u2019s Undo until your clip is back."
                                              : "After Done, use Live\u2019s Undo until your clips are back. "
                                                "It can take one Undo per clip."),
                                    true));
        root.add (std::move (buttons));
    }

    // Reads the page's default action and label, so it has to run after addButtons has made the
    // primary button.
    void replaceSummaryForWarp (PageBuilder& builder, const Counts& counts)
    {
        auto& page = builder.page;
        // With 3 applied and 2 without Warp the summary becomes "3 clips updated · Warp off on 2".
        // For one clip the second number would add nothing.
        page.summary = counts.applied == 1 ? "Clip updated" + dot() + "Warp off"
                                           : updatedTitle (counts.applied) + dot() + "Warp off on "
                                                 + juce::String (counts.warpOff);

        // The next-part label carries a part name of unknown length; with another default action
        // there is no such label to shorten.
        if (page.defaultAction != "editNext")
            return;

        const auto summaryWidth = panelFont (14.0f, 0).getStringWidthFloat (page.summary);
        // The label's text width plus 28, capped at 211.2, so a very long name claims no more than
        // that.
        const auto labelWidth =
            juce::jmin (panelFont (14.0f, 3).getStringWidthFloat (page.defaultLabel) + 28.0f, 211.2f);

        // The summary gets what is left of 388 after the label and the gaps of 12 and 16. A label
        // of 148 leaves 212, and at the cap 148.8 remain. When the summary needs more, the label
        // loses the part name but the action stays editNext.
        if (summaryWidth > 388.0f - labelWidth - 12.0f - 16.0f)
            page.defaultLabel = "Edit next part";
    }
} // namespace

// Adds the blocks to root from top to bottom, so the order of the calls is the order on the page.
// Only the summary change near the end adds no block.
void buildEditAppliedScreen (PageBuilder& builder, Block& root, const EditView& view)
{
    const auto counts = countsOf (view);
    const bool confirming = builder.input.uiState.confirmStop;

    root.add (builder.makeStepTracker (editSteps(), 2, false, true));

    // The revert link has one explanation for a single remaining clip and another for several,
    // chosen by revertable, while "original" or "originals" goes by the number applied.
    const auto headerText = summarySentence (view)
                            + (view.rows.size() >= 2 ? " The effects on the tracks are untouched."
                                                     : " The effects on the track are untouched.")
                            + (counts.revertable == 1 ? " [[revertEditOne|Revert]] puts your "
                                                      : " [[revertEdit|Revert]] puts your ")
                            + (counts.applied < 2 ? "original" : "originals") + " back.";
    root.add (builder.makeDoneHeader (1, updatedTitle (counts.applied), headerText));
    root.add (notesCard (builder, view, counts));

    // The card gives way to the stop prompt while that is showing; the button for the next part
    // stays, as addButtons does not look at the prompt.
    if (view.next.part.isNotEmpty() && ! view.wholeTrack && ! confirming)
    {
        auto card = std::make_unique<Block> (BlockKind::card);
        card->add (builder.makeSectionLabel ("Next on " + literalMarkup (view.next.track)));
        card->add (builder.makeClipCard (
            view.next.color, literalMarkup (view.next.part), clipCountLine (view.next), {}));
        root.add (std::move (card));
    }

    addButtons (builder, root, view, counts);

    // Kept behind addButtons, because it may rewrite the default label that exists only once the
    // buttons are made.
    if (counts.warpOff > 0)
        replaceSummaryForWarp (builder, counts);

    if (confirming)
        root.add (makeStopPrompt (builder,
                                  formatMessage ("done-confirm"),
                                  "Throw away and finish",
                                  "editCloseSession",
                                  "Keep editing",
                                  true));
}
} // namespace orvantide::panel
