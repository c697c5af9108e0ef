// The KIVO screens that make the user wait: preparing stretched clips, opening the clips in the
// editor, and applying or reverting.

#include "panel/EditPage.h"

#include "messages/FormatMessage.h"
#include "messages/ProblemCatalogue.h"
#include "panel/SharedPageParts.h"

using namespace orvantide::messages;

namespace orvantide::panel
{
namespace
{
    // The leading space lets the word follow a number directly.
    juce::String clipsWord (int count) { return count == 1 ? " clip" : " clips"; }
    // Literals with characters outside ASCII must come through here, because juce::String's plain
    // const char* constructor expects ASCII.
    juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    juce::String catalogueText (const char* code, bool whatToDo)
    {
        // A code missing from the catalogue gives an empty text instead of a null dereference.
        const auto* entry = findProblemEntry (code);
        return entry == nullptr ? juce::String() : text (whatToDo ? entry->whatToDo : entry->whatHappened);
    }

    std::unique_ptr<Block> cancelButton (PageBuilder& builder)
    {
        // This action carries no question first, unlike the Cancel of the opening screen, which
        // uses confirmStop to bring up a prompt.
        return builder.makeButton (ButtonStyle::secondary, "Cancel", "editCancelPrep");
    }

    std::unique_ptr<Block> preparationCard (const EditView& view)
    {
        // Calling front() on an empty vector is undefined, so the selection's colour stands in
        // while the view has no rows.
        const auto colour = view.rows.empty() ? view.selection.color : view.rows.front().color;
        // prepIndex counts from 1 and names the clip in work, so only the ones before it count as
        // finished: clip 3 of 4 gives (3 - 1) / 4 = 0.5, and clip 1 gives 0. The jmax keeps index
        // 0 from going negative, and a prepCount of 0 skips the division.
        const double fraction =
            view.prepCount >= 1 ? (double) juce::jmax (view.prepIndex - 1, 0) / (double) view.prepCount : 0.0;
        auto card = std::make_unique<Block> (BlockKind::card);
        card->add (makeProgressBar (colour, fraction, 0.0, 1.8));
        return card;
    }

    void addWaitForClick (PageBuilder& builder, Block& root, const EditView& view)
    {
        // The clip's name is escaped because the sentence is markup; a name with asterisks could
        // otherwise break the bold.
        root.add (builder.makeParagraph (
            "Click **" + literalMarkup (view.prepWaitFor) + "** in Live to prepare it.", false));
        root.add (preparationCard (view));
        const juce::String goesOn (" KIVO goes on as soon as you click it.");

        // The most specific explanation wins: prepWhy, then prepWaitReason, then the general one
        // about stretched clips. The wait reason is set between "It " and ", so Live", so it has
        // to read as a verb phrase.
        if (view.prepWhy.isNotEmpty())
        {
            root.add (makeSmallStyleText (builder, "Live prepares it from the clip itself." + goesOn));
            root.add (builder.makeSmallText (literalMarkup (view.prepWhy), true, false));
        }
        else if (view.prepWaitReason.isNotEmpty())
            root.add (builder.makeSmallText ("It " + literalMarkup (view.prepWaitReason)
                                                 + ", so Live prepares it from the clip itself." + goesOn,
                                             true,
                                             false));
        else
            root.add (makeSmallStyleText (
                builder,
                "It is [[stretchedDub|stretched]], so Live prepares it from the clip itself." + goesOn));

        root.add (cancelButton (builder));
    }

    juce::String consolidatingNote (const EditView& view)
    {
        // The order decides when several flags are set. A cancel in Live comes first because it
        // needs an action from the user, then the long wait, then the single-clip text, and last
        // the general note.
        if (view.prepCancelledInLive)
            return text ("Live isn\u2019t consolidating right now. If you pressed Cancel in Live\u2019s "
                         "window, press "
                         "Cancel here.");

        if (view.prepWaitingLong)
            return formatMessage ("consolidate-waiting");

        if (view.prepOne)
            return catalogueText ("preparing-one", true);

        return text (
            "Live shows each stretched clip for a moment while Orvantide makes a copy at your Set\u2019s "
            "tempo. Please don\u2019t click in Live until this is done. Your clips stay as they are.");
    }

    void addPreparing (PageBuilder& builder, Block& root, const EditView& view, const juce::String& label)
    {
        // Stopping outranks the other states and shows no Cancel, since the stop is already under
        // way and only Live can finish it.
        if (view.prepStopping)
        {
            root.add (builder.makeBusyLine (text ("Stopping once Live has finished this clip\u2026"), true));
            root.add (makeSmallStyleText (builder,
                                          "Live puts the clip back exactly as it was. This takes a moment."));
            return;
        }

        // Waiting for a click comes before the opening and busy texts, because nothing goes on
        // until the user acts.
        if (view.prepWaitFor.isNotEmpty())
        {
            addWaitForClick (builder, root, view);
            return;
        }

        // By now the clips are going into the editor, so the line gives the whole prepCount
        // instead of one clip's position.
        if (view.prepOpening)
        {
            root.add (builder.makeBusyLine ("Opening " + juce::String (view.prepCount)
                                                + clipsWord (view.prepCount) + " in " + label
                                                + text ("\u2026"),
                                            true));
            root.add (preparationCard (view));
            root.add (cancelButton (builder));
            return;
        }

        // A single clip takes its sentence from the catalogue, without a position. Otherwise
        // prepIndex 2 and prepCount 5 give "Preparing stretched clip 2 of 5…".
        const auto busy = view.prepOne ? catalogueText ("preparing-one", false)
                                       : "Preparing stretched clip " + juce::String (view.prepIndex) + " of "
                                             + juce::String (view.prepCount) + text ("\u2026");
        root.add (builder.makeBusyLine (busy, true));
        root.add (preparationCard (view));
        root.add (builder.makeSmallText (consolidatingNote (view), true, false));

        if (view.prepWhy.isNotEmpty())
            root.add (builder.makeSmallText (literalMarkup (view.prepWhy), true, false));

        // A single-clip preparation normally has no Cancel. It must appear once
        // prepCancelledInLive is set, because consolidatingNote then tells the user to press it.
        if (! view.prepOne || view.prepCancelledInLive)
            root.add (cancelButton (builder));
    }

    /** The bar's fraction of a row while Apply progress is shown: each clip counts half when
        rendered and whole when placed in Live. */
    double rowFraction (const PageInput& input, const EditRow& row)
    {
        // The totals of the whole Apply are the fallback for a row whose track has no entry of its
        // own.
        int n = input.applyTotal;
        int done = input.applyRendered + input.applyPlaced;

        for (const auto& track : input.trackApplies)
        {
            // Tracks are matched by name. The loop does not stop at a match, so the last entry
            // with that name counts, and two rows on the same track show the same fraction. An
            // entry with a total of 0 is passed over to keep the divisor above zero.
            if (track.name == row.track && track.total > 0)
            {
                n = track.total;
                done = track.rendered + track.placed;
            }
        }

        // With 4 clips, 3 rendered and 1 placed, this is (3 + 1) / (2 * 4) = 0.5. The divisor
        // cannot be 0: the caller gets here only with applyTotal of at least 1, or n comes from a
        // track total above 0. The limit holds the bar in range if the counts run past the total.
        return juce::jlimit (0.0, 1.0, (double) done / (2.0 * (double) n));
    }

    std::unique_ptr<Block>
    rowsCard (PageBuilder& builder, const EditView& view, bool applying, bool progressShown)
    {
        auto card = std::make_unique<Block> (BlockKind::card);

        for (size_t j = 0; j < view.rows.size(); ++j)
        {
            const auto& row = view.rows[j];
            auto rowStack = std::make_unique<Block> (BlockKind::stack);
            rowStack->gap = 6.0f;
            // A row without a label shows its clip count instead, for example "3 clips".
            rowStack->add (builder.makeClipCard (row.color,
                                                 literalMarkup (row.track),
                                                 row.label.isNotEmpty()
                                                     ? literalMarkup (row.label)
                                                     : juce::String (row.clips) + clipsWord (row.clips),
                                                 {}));
            // A fraction of -1 selects the bar that creeps by itself, used when there are no real
            // counts. The delay grows by 0.25 per row, so the third row starts at 0.5 and the bars
            // do not move in step.
            const double fraction = progressShown ? rowFraction (builder.input, row) : -1.0;
            rowStack->add (makeProgressBar (row.color, fraction, (double) j * 0.25, applying ? 1.1 : 1.9));
            card->add (std::move (rowStack));
        }

        return card;
    }

    std::unique_ptr<Block> waitingText (PageBuilder& builder, const EditView& view, bool applying)
    {
        if (! applying)
        {
            // Only an ordinary opening is marked as an explanation. Once it is slow or stuck the
            // text is built without that mark, as makeSmallStyleText does for its texts.
            const bool quiet = ! view.slow && view.stuckMinutes < 1;
            return builder.makeText (openingProgressText (view), smallStyle (builder.theme), quiet);
        }

        const juce::String which = view.reverting ? "original audio back" : "edited audio";
        return makeSmallStyleText (builder,
                                   "Each track gets its " + which
                                       + text (". Their effects stay as they are. This can\u2019t be stopped "
                                               "halfway, so your Set stays in order."));
    }

    void addOpeningOrApplying (PageBuilder& builder,
                               Block& root,
                               const EditView& view,
                               bool applying,
                               const juce::String& label)
    {
        const auto& input = builder.input;
        const auto total = rowClipTotal (view);
        // Real counts are shown only for a forward Apply with a known total and no problem on
        // display. The test for applyTotal of at least 1 also protects the division in
        // rowFraction, so keep it if this condition changes.
        const bool progressShown =
            applying && ! view.reverting && input.applyTotal >= 1 && ! input.problem.shown;

        if (! applying)
            root.add (builder.makeBusyLine ("Opening " + juce::String (total) + clipsWord (total) + " in "
                                                + label + text ("\u2026"),
                                            true));
        else if (! view.reverting)
            root.add (builder.makeBusyLine (
                "Applying " + juce::String (total) + clipsWord (total) + " to Live" + text ("\u2026"), true));
        else
        {
            // appliedLeft is used only when it lies between 1 and the rows' total. With 5 clips in
            // the rows, 2 left gives "Reverting 2 clips", while 0 or 7 falls back to 5.
            const auto reverted =
                view.appliedLeft > 0 && view.appliedLeft <= total ? view.appliedLeft : total;
            root.add (builder.makeBusyLine (
                "Reverting " + juce::String (reverted) + clipsWord (reverted) + text ("\u2026"), true));
        }

        if (progressShown)
        {
            // The counter follows two phases. With 2 of 5 rendered it reads "Clip 3 of 5", the one
            // in work; once all 5 are rendered it changes to the placed count, such as "In Live: 1
            // of 5".
            const auto counter =
                input.applyRendered < input.applyTotal
                    ? "Clip " + juce::String (juce::jmin (input.applyRendered + 1, input.applyTotal)) + " of "
                          + juce::String (input.applyTotal)
                    : "In Live: " + juce::String (input.applyPlaced) + " of "
                          + juce::String (input.applyTotal);
            root.add (builder.makeSmallText (counter, true, false));
        }

        addBridgeExplanation (builder, root, applying);

        if (! applying && view.leftOutNote.isNotEmpty())
            root.add (builder.makeSmallText (literalMarkup (view.leftOutNote), true, false));

        root.add (rowsCard (builder, view, applying, progressShown));
        addOptionalBlock (root, builder.makeNote());
        root.add (waitingText (builder, view, applying));

        // Applying and reverting end here without a button, in keeping with the waiting text,
        // which says they can't be stopped halfway.
        if (applying)
            return;

        // The button only asks for the prompt, which takes its place when the page is built with
        // confirmStop set. The label in the prompt was already escaped by buildProgressScreen, so
        // it must not be escaped again.
        if (! input.uiState.confirmStop)
            root.add (builder.makeButton (ButtonStyle::secondary, "Cancel", "confirmStop"));
        else
            root.add (makeStopPrompt (builder,
                                      "Stop editing? Your changes in " + label
                                          + " are thrown away. Live keeps the original clips.",
                                      "Stop and throw away",
                                      "editCloseSession",
                                      "Keep editing",
                                      true));
    }
} // namespace

juce::String openingProgressText (const EditView& view)
{
    const auto label = literalMarkup (editorDisplayName (view));
    // readClips is -1 when the view gives no number; the messages then show 0.
    const auto k = juce::String (juce::jmax (view.readClips, 0));
    const auto n = view.totalClips;

    // The checks run from the most to the least serious state. The stuck message needs at least 2
    // clips, as it gives a count. A single clip that is stuck but not slow therefore falls through
    // to the last sentence.
    if (view.stuckMinutes > 0 && n >= 2)
        return formatMessage ("opening-stuck",
                              { { "editor", label },
                                { "minutes", juce::String (view.stuckMinutes) },
                                { "k", k },
                                { "n", juce::String (n) } });

    if (view.slow && n < 2)
        return label + " is taking longer than usual. You can keep waiting, or Cancel.";

    if (view.slow)
        return formatMessage ("opening-slow", { { "editor", label }, { "k", k }, { "n", juce::String (n) } });

    // With 3 of 8 clips read, k is 3 and n is 8. A readClips of 0 still shows the count, while -1
    // means no number has come and leads to the general sentence.
    if (n >= 2 && view.readClips >= 0)
        return formatMessage ("opening-count", { { "k", k }, { "n", juce::String (n) } });

    return label + " is analysing the audio. This takes a few seconds per clip.";
}

void buildProgressScreen (PageBuilder& builder, Block& root, const EditView& view, bool applying)
{
    // The index counts from 0 in editSteps, so 2 is "Apply" and 1 is "Edit". Reverting also
    // arrives with applying set and so stands at "Apply".
    root.add (builder.makeStepTracker (editSteps(), applying ? 2 : 1, false, false));
    // The editor's name as the busy lines and the stop prompt show it.
    const auto label = literalMarkup (editorDisplayName (view));

    // Both opening and preparing come with applying false, so the screen itself has to be checked
    // here.
    if (! applying && view.screen == EditScreen::preparing)
        addPreparing (builder, root, view, label);
    else
        addOpeningOrApplying (builder, root, view, applying, label);
}
} // namespace orvantide::panel
