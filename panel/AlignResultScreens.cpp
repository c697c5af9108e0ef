/*
 * Builds what the panel shows once the Dubs have been lined up: the result to check before
 * applying, the applied state with its ways back, and the reverted state. Each screen works out
 * the selected Dubs from the view again, and the wording, labels and choice of buttons follow from
 * their number. On the aligned screen the built-in engine's check supplies waveforms and shifts,
 * while other engines get a plain list. Nothing here changes Live or the view; each button just
 * names an action such as alignCommit or alignRevert.
 */
#include "panel/AlignPage.h"

#include "panel/PanelFont.h"
#include "panel/SharedPageParts.h"

#include "messages/FormatMessage.h"

#include <cmath>

using namespace orvantide::messages;

namespace orvantide::panel
{
namespace
{
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    PanelText tagText (PageBuilder& builder, bool success, const juce::String& text)
    {
        const auto colour = success ? builder.theme.successText : builder.theme.secondaryText;
        return panelMarkupParse (textStyle (13.0f, lineHeightFor (13.0f), 0, colour), text);
    }

    /** A file of the engine's check, drawn whole. */
    PanelWave wholeWave (const juce::String& file)
    {
        PanelWave wave;
        wave.file = file;
        return wave;
    }

    std::unique_ptr<Block> makeButtonStack()
    {
        auto stack = std::make_unique<Block> (BlockKind::stack);
        stack->gap = 10.0f;
        return stack;
    }

    // Sends the same alignMakeGuide action as the offer in the Guide's card, but at this stage an
    // alignment would be lost, so the text says so first.
    std::unique_ptr<Block> makeNewGuideBox (PageBuilder& builder, const AlignView& view)
    {
        auto box = std::make_unique<Block> (BlockKind::box);
        box->add (
            builder.makeText ("**" + literalMarkup (shortName (view.newGuide.part)) + "** is selected on **"
                                  + literalMarkup (shortName (view.newGuide.track))
                                  + "**. Making it the Guide throws away this alignment; Live keeps the "
                                    "original clips.",
                              smallStyle (builder.theme),
                              true));
        box->add (builder.makeButton (ButtonStyle::secondary,
                                      "Make " + shortName (view.newGuide.part) + " the Guide",
                                      "alignMakeGuide"));
        return box;
    }

    // The state comes from alignerBusy, which belongs to the whole view, so all rows change from
    // "Lining up" to "Aligned" together and no row tells its own progress.
    std::unique_ptr<Block>
    makeLinedUpList (PageBuilder& builder, const AlignView& view, const std::vector<const DubRow*>& dubs)
    {
        auto card = std::make_unique<Block> (BlockKind::card);
        card->gap = 8.0f;

        for (const auto* dub : dubs)
        {
            auto clip = std::make_unique<Block> (BlockKind::clipCard);
            clip->hasSwatch = true;
            clip->swatch = dub->color;
            clip->title = panelMarkupParse (textStyle (14.0f, lineHeightFor (14.0f), 2, builder.theme.text),
                                            literalMarkup (dub->track));
            clip->tagTone = view.alignerBusy ? 2 : 1;
            clip->tagText = tagText (builder, ! view.alignerBusy, view.alignerBusy ? "Lining up" : "Aligned");
            card->add (std::move (clip));
        }

        return card;
    }

    juce::String stopPromptText (const AlignView&, bool aboutGuide)
    {
        if (aboutGuide)
            return formatMessage ("align-set-guide-confirm");

        return "Stop aligning? The aligned Dubs are thrown away. Live keeps the original clips.";
    }

    // With another engine the user is sent to that engine to check, while the built-in one has its
    // check on this page and the text explains Revert instead. A count of 0 takes the plural
    // wording.
    juce::String checkParagraph (const AlignView& view, int count)
    {
        if (! view.builtInEngine)
            return "Check " + juce::String (count == 1 ? "it" : "them") + " in "
                   + literalMarkup (shortEngineName (view))
                   + ". [[commit|Apply]] puts each aligned Dub on its own track.";

        return juce::String ("[[commit|Apply]] puts ")
               + (count == 1 ? "the aligned Dub on its track" : "each aligned Dub on its own track")
               + ". [[revert|Revert]] puts " + (count == 1 ? "the original" : "the originals") + " back.";
    }

    /** Whole milliseconds, halves to the even number. */
    int roundedMs (float ms) { return (int) std::nearbyint ((double) ms); }
} // namespace

// Puts the Guide on top and then one clip with its waveform for each Dub passed in, in that order.
// Results are matched to Dubs by track name, so a Dub's track must read the same in the view and
// in the check.
std::unique_ptr<Block>
makeCheckList (PageBuilder& builder, const AlignView& view, const std::vector<const DubRow*>& dubs)
{
    auto card = std::make_unique<Block> (BlockKind::card);
    card->gap = 8.0f;

    auto guideCard = builder.makeClipCard (view.guide.color,
                                           view.guide.track.isNotEmpty() ? literalMarkup (view.guide.track)
                                                                         : juce::String ("Guide"),
                                           {},
                                           "Guide");
    guideCard->hideFromLevel2 = true;
    card->add (makeTightStack (
        std::move (guideCard),
        builder.makeWaveform (1, view.guide.color, 20.0f, false, {}, { wholeWave (view.check.guideFile) })));

    for (const auto* dub : dubs)
    {
        const auto* result = view.check.findDub (dub->track);
        juce::String status;
        bool aligned = true;

        // A result that did not move is tagged "Left as it was" and has no status. A moved one
        // gets its shift as status. Without a result the Dub keeps the "Aligned" tag, with an
        // empty status and no waveform.
        if (result != nullptr && ! result->moved)
        {
            aligned = false;
        }
        else if (result != nullptr)
        {
            // The limit is tested on the rounded number, so the text cannot name a shift below 5
            // ms: 4.4 becomes 4 and reads "already in time", while 4.6 becomes 5 and reads "moved
            // up to 5 ms".
            const auto ms = roundedMs (result->maxShiftMs);
            status = ms < 5 ? juce::String ("already in time") : "moved up to " + juce::String (ms) + " ms";
        }

        auto clip = builder.makeClipCard (dub->color, literalMarkup (dub->track), {}, status);
        clip->tagTone = aligned ? 1 : 2;
        clip->tagText = tagText (builder, aligned, aligned ? "Aligned" : "Left as it was");

        std::unique_ptr<Block> wave;

        // The wave stays null without a result, which makeTightStack accepts by leaving the second
        // place out.
        if (result != nullptr)
        {
            // The compare switch on the aligned screen shows this same flag, and here it picks
            // which file is drawn for every Dub at once.
            const auto& shown = builder.input.uiState.alignOriginal ? result->dubFile : result->alignedFile;
            wave = builder.makeWaveform (1, dub->color, 20.0f, false, {}, { wholeWave (shown) });

            // The marks are the same for both files; the first value of each pair is what the
            // waveform gets.
            for (const auto& mark : result->marks)
                wave->marks.push_back (mark.first);
        }

        card->add (makeTightStack (std::move (clip), std::move (wave)));
    }

    return card;
}

// Stacks the result, a possible offer of a new Guide, and then either the stop prompt or the
// explanation. The Apply and Stop buttons close the page in both cases.
void buildAlignedScreen (PageBuilder& builder, Block& root, const AlignView& view)
{
    const auto& ui = builder.input.uiState;
    const auto dubs = selectedDubs (view);
    const auto count = (int) dubs.size();

    root.add (builder.makeStepTracker (alignSteps(), 2, false, false));

    if (view.alignNote.isNotEmpty())
        root.add (builder.makeBusyLine (view.alignNote, true));

    // The built-in engine has no results to draw until its check is filled, and until then it gets
    // the same plain list as the other engines.
    const bool checkShown = view.builtInEngine && ! view.check.results.empty();

    if (checkShown)
    {
        root.add (makeCheckList (builder, view, dubs));
    }
    else
    {
        if (view.alignerBusy)
            root.add (builder.makeBusyLine (
                literalMarkup (shortEngineName (view)) + " is still lining up" + ellipsis, true));

        root.add (makeLinedUpList (builder, view, dubs));
    }

    if (view.newGuide.part.isNotEmpty())
        root.add (makeNewGuideBox (builder, view));

    // makeNote can return null, and then nothing is added.
    if (auto note = builder.makeNote())
        root.add (std::move (note));

    // The prompt takes the place of the compare switch and the explanation, so the question is not
    // lost among them.
    if (ui.confirmStop)
    {
        // The same prompt serves two questions, a plain stop and a change of Guide. Text, button
        // label and the last argument differ, but both confirm with alignStop.
        const bool aboutGuide = ui.confirmAboutGuide;
        root.add (makeStopPrompt (builder,
                                  stopPromptText (view, aboutGuide),
                                  aboutGuide ? "Set new Guide" : "Stop and throw away",
                                  "alignStop",
                                  "Keep aligning",
                                  ! aboutGuide));
    }
    else
    {
        if (checkShown)
        {
            auto compare = std::make_unique<Block> (BlockKind::compareSwitch);
            compare->label = "Aligned";
            compare->link = "Original";
            compare->checked = ui.alignOriginal;
            compare->action = "alignOriginal";
            compare->hideFromLevel2 = true;
            root.add (std::move (compare));
        }

        root.add (builder.makeParagraph (checkParagraph (view, count), false));
        root.add (builder.makeText (
            "Nothing in Live changes until you press Apply.", smallStyle (builder.theme), false));
    }

    auto buttons = makeButtonStack();
    // Apply depends on alignerBusy, so that Dubs still being lined up are not committed.
    buttons->add (builder.makeButton (ButtonStyle::primary,
                                      "Apply " + juce::String (count) + " " + dubWord (count),
                                      "alignCommit",
                                      {},
                                      ! view.alignerBusy));

    // "Stop aligning" sends confirmStop, which asks first; the prompt's own button is the one that
    // sends alignStop. The built-in engine gets no "Show" button beside it.
    if (view.builtInEngine)
        buttons->add (builder.makeButton (ButtonStyle::secondary, "Stop aligning", "confirmStop"));
    else
        buttons->add (builder.makePair (
            builder.makeButton (ButtonStyle::secondary, "Show " + shortEngineName (view), "alignShowEngine"),
            builder.makeButton (ButtonStyle::secondary, "Stop aligning", "confirmStop")));

    root.add (std::move (buttons));
}

// Keeps two numbers apart: n counts all selected Dubs, including those already put back, and shown
// is how many the page speaks of as still aligned. Header, labels and hints are chosen from these
// two and from the Dub selected in Live.
void buildAlignAppliedScreen (PageBuilder& builder, Block& root, const AlignView& view)
{
    const auto dubs = selectedDubs (view);
    const auto n = (int) dubs.size();
    juce::StringArray names;

    for (const auto* dub : dubs)
        if (! dub->reverted)
            names.add (literalMarkup (dub->track));

    // A count sent by Live wins but is capped at n: with 4 Dubs, an appliedLeft of 3 gives 3 and
    // one of 6 gives 4. Below 1, the Dubs not marked as reverted are counted, and if there are
    // none, n is used. So shown never exceeds n.
    const auto shown =
        view.appliedLeft >= 1 ? std::min (view.appliedLeft, n) : (names.isEmpty() ? n : names.size());

    root.add (builder.makeStepTracker (alignSteps(), 2, false, true));
    root.add (builder.makeDoneHeader (1,
                                      juce::String (shown) + " " + dubWord (shown) + " aligned",
                                      "Each Dub is on its own track: " + names.joinIntoString (", ")
                                          + ". [[revert|Revert]] puts the originals back."));

    // A single Dub can be offered for revert when there are at least two and the one selected in
    // Live is still aligned.
    const bool oneAlone = n >= 2 && view.selectedDubTrack.isNotEmpty() && ! view.selectedDubReverted;
    auto dubLabel = "Revert " + view.selectedDubTrack;

    // Track names have no fixed length, so the label is measured in the font given here and
    // swapped for a short fixed one when it is wider than 171.
    if (panelFont (14.0f, 1).getStringWidthFloat (dubLabel) > 171.0f)
        dubLabel = "Revert this Dub";

    auto buttons = makeButtonStack();
    buttons->add (builder.makeButton (ButtonStyle::primary, "Align another part", "alignNew"));

    if (! oneAlone)
    {
        juce::String label;

        // As shown is at most n, the second case means that no Dub has gone back yet. Otherwise
        // some have: with n at 4 and shown at 2 the label is "Revert the other 2 Dubs".
        if (n == 1)
            label = "Revert to original";
        else if (n == 0 || n <= shown)
            label = "Revert to originals";
        else
            label = "Revert the other " + juce::String (shown) + " " + dubWord (shown);

        buttons->add (builder.makeButton (ButtonStyle::secondary, label, "alignRevert"));
    }
    else if (shown < 2)
    {
        // With one Dub left, reverting it and reverting all come to the same, so the label names
        // the Dub while the action is the general alignRevert.
        buttons->add (builder.makeButton (ButtonStyle::secondary, dubLabel, "alignRevert"));
    }
    else
    {
        // The two actions must not be mixed up: alignRevertDub is for the Dub selected in Live,
        // alignRevert for all that are left.
        buttons->add (builder.makePair (
            builder.makeButton (ButtonStyle::secondary, dubLabel, "alignRevertDub"),
            builder.makeButton (
                ButtonStyle::secondary, "Revert all " + juce::String (shown), "alignRevert")));
    }

    const auto selectedName = literalMarkup (shortName (view.selectedDubTrack));

    // The same condition as for the pair of buttons above, so this line explains which Dub the
    // first button means.
    if (oneAlone && shown >= 2)
    {
        juce::String text = "Selected in Live: **" + selectedName + "**.";

        if (! builder.input.prefs.shortExplanations)
            text << " Only this Dub goes back; the others stay aligned.";

        buttons->add (builder.makeText (text, smallStyle (builder.theme), false));
    }
    else if (n >= 2)
    {
        // Also reached when a single aligned Dub is left and selected; then neither branch applies
        // and no hint is added. The hint to click a Dub needs two still aligned, since otherwise
        // there is no choice to make.
        if (view.selectedDubTrack.isNotEmpty() && view.selectedDubReverted)
            buttons->add (
                builder.makeSmallText ("**" + selectedName + "** is back to its original.", true, false));
        else if (shown >= 2)
            buttons->add (builder.makeText (
                "To put back one Dub only, click it in Live.", smallStyle (builder.theme), true));
    }

    root.add (std::move (buttons));
}

// The wording turns on the number of ticked Dubs, and 0 reads as plural like any number but 1.
void buildAlignRevertedScreen (PageBuilder& builder, Block& root, const AlignView& view)
{
    const auto n = countTickedDubs (view);
    root.add (builder.makeStepTracker (alignSteps(), 1, false, false));
    root.add (
        builder.makeDoneHeader (0,
                                n == 1 ? "Original is back" : "Originals are back",
                                juce::String (n == 1 ? "The Dub plays exactly as it did before TELVA."
                                                     : "The Dubs play exactly as they did before TELVA.")
                                    + " To use the alignment again, press Align again."));

    auto buttons = makeButtonStack();
    buttons->add (builder.makeButton (ButtonStyle::primary, "Align again", "align"));
    // Sends the same alignNew action as "Align another part" on the applied screen, whereas "Align
    // again" sends align.
    buttons->add (builder.makeButton (ButtonStyle::secondary, "Start over with a new Guide", "alignNew"));
    root.add (std::move (buttons));
}
} // namespace orvantide::panel
