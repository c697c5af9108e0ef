// The KIVO choose screen: the picked clip, the doubles on other tracks, the neighbouring clips,
// the editor menu and the buttons that open the editor.

#include "panel/EditPage.h"

namespace orvantide::panel
{
namespace
{
    // Starts with a space so that it can follow a number directly; everything but 1 gets the
    // plural.
    juce::String clipsWord (int count) { return count == 1 ? " clip" : " clips"; }
    juce::String dot() { return juce::String::fromUTF8 (" \u00b7 "); }

    std::unique_ptr<Block> buttonStack()
    {
        auto stack = std::make_unique<Block> (BlockKind::stack);
        stack->gap = 10.0f;
        return stack;
    }

    // A tick on a row without a Bridge does not count, in line with doubleRow, which shows such a
    // row locked and unticked. The button labels would otherwise promise more clips than the rows
    // show.
    int tickedDoubles (const EditView& view)
    {
        int ticked = 0;

        for (const auto& row : view.doubles)
            if (row.ticked && row.bridge)
                ++ticked;

        return ticked;
    }

    // Shows the selected clip with its waveform and, where the editor takes several clips, a tick
    // for the neighbouring ones.
    std::unique_ptr<Block> pickedClip (PageBuilder& builder, const EditView& view)
    {
        const auto& picked = view.selection;
        auto card = std::make_unique<Block> (BlockKind::card);
        card->add (addStretchedBadge (
            builder,
            builder.makeClipCard (
                picked.color,
                literalMarkup (picked.track + juce::String::fromUTF8 (" \u2014 ") + picked.part),
                clipCountLine (picked),
                {}),
            picked));
        card->add (builder.makeWaveform (picked.clips, picked.color, 32.0f, false, {}, picked.wave));

        // The tick needs an editor that opens several clips at once and a run that holds more than
        // the selected clip.
        if (view.runClips > 1 && view.editor.multi)
        {
            // runClips includes the selected clip, so it is taken off: a run of 4 reads "Also the
            // 3 clips right next to it".
            const auto others = view.runClips - 1;
            auto run = std::make_unique<Block> (BlockKind::tickRow);
            run->checked = view.runTicked;
            run->title = panelMarkupParse (textStyle (14.0f, 19.0f, 0, builder.theme.text),
                                           "Also the " + juce::String (others) + clipsWord (others)
                                               + " right next to it");
            run->action = "editTickRun";
            card->add (std::move (run));
        }

        auto stack = std::make_unique<Block> (BlockKind::stack);
        stack->gap = 10.0f;
        stack->add (std::move (card));
        return stack;
    }

    // Builds one tick row. Without a Bridge the row is locked and greyed, and gains a badge, a
    // Show link and a text that says why it cannot be ticked.
    std::unique_ptr<Block> doubleRow (PageBuilder& builder, const TrackRow& row, int index, bool reserveShow)
    {
        auto tick = std::make_unique<Block> (BlockKind::tickRow);
        // Both flags are needed, so a tick left over in the view does not show on a row that has
        // no Bridge.
        tick->checked = row.ticked && row.bridge;
        tick->locked = ! row.bridge;
        tick->hasSwatch = true;
        tick->swatch = row.color;
        const auto titleColour = row.bridge ? builder.theme.text : builder.theme.secondaryText;
        // A row without a part name falls back to its track name, so that the title still
        // identifies it.
        tick->title = panelMarkupParse (textStyle (14.0f, 19.0f, 0, titleColour),
                                        literalMarkup (row.part.isNotEmpty() ? row.part : row.track));

        // The title shows the part alone, so the tooltip adds the track. Without a part the title
        // is the track already and needs no tooltip.
        if (row.part.isNotEmpty())
            tick->tooltip = row.track + juce::String::fromUTF8 (" \u2014 ") + row.part;

        tick->waves = row.wave;
        tick->hasWave = ! row.wave.empty();

        // doublesBox passes true for each row as soon as one of them has a Show link, so rows
        // without the link reserve the same width.
        if (reserveShow)
            tick->linkSpace = "Show";

        tick->action = "editTickDouble";
        // The position in view.doubles identifies the row to the action, so the rows must be built
        // with their original indexes, even if some were ever skipped.
        tick->arg = juce::String (index);

        if (! row.bridge)
        {
            tick->badge = 3;
            tick->badgeText = panelMarkupParse (textStyle (12.0f, 16.0f, 0, builder.theme.secondaryText),
                                                "[[noBridge|no Bridge]]");
            tick->hoverId = "noBridge";
            tick->waveAsBadge = true;
            tick->link = "Show";
            tick->linkAction = "editShowTrack";
            // The link takes the track's own index, unlike the tick action above, which takes the
            // position in the list of doubles.
            tick->linkArg = juce::String (row.trackIndex);
            tick->whyNot =
                "**" + literalMarkup (shortName (row.track))
                + "** needs its own [[bridge|KIVO Bridge]] first. **Show** opens its devices in Live.";
        }

        return tick;
    }

    // Counts over all the rows first and builds them second, because each row depends on whether
    // any other lacks a Bridge.
    std::unique_ptr<Block> doublesBox (PageBuilder& builder, const EditView& view)
    {
        auto box = std::make_unique<Block> (BlockKind::box);
        box->add (builder.makeText ("Also edit the clips on other tracks?", headingStyle (builder.theme)));
        // Only an editor with the pitch flag leads to the claim that the clips look like doubles;
        // for others the sentence sticks to the shared timing.
        const juce::String lead = view.editor.pitch ? "These look like doubles and play at the same time as "
                                                    : "These play at the same time as ";
        box->add (builder.makeText (lead + "**" + literalMarkup (shortName (view.selection.part)) + "**.",
                                    bodyStyle (builder.theme)));

        // These totals leave ticks without a Bridge aside, as tickedDoubles does.
        bool anyWithoutBridge = false;
        int withBridge = 0, tickedWithBridge = 0;

        for (const auto& row : view.doubles)
        {
            anyWithoutBridge = anyWithoutBridge || ! row.bridge;
            withBridge += row.bridge ? 1 : 0;
            tickedWithBridge += row.bridge && row.ticked ? 1 : 0;
        }

        for (size_t i = 0; i < view.doubles.size(); ++i)
            box->add (doubleRow (builder, view.doubles[i], (int) i, anyWithoutBridge));

        // With fewer than two rows that can be ticked, a button for all of them would do no more
        // than the row itself.
        if (withBridge >= 2)
        {
            // Locked rows take no part in the comparison. With three rows, one locked and the
            // other two ticked, it is 2 against 2, so the button reads "Deselect all" and sends
            // "0".
            const bool allTicked = tickedWithBridge == withBridge;
            box->add (builder.makeButton (ButtonStyle::textOnly,
                                          allTicked ? "Deselect all" : "Select all",
                                          "editTickAllDoubles",
                                          allTicked ? "0" : "1"));
        }

        if (! view.scriptAdds)
            box->add (
                builder.makeText ("Every track in the edit needs its own [[bridge|KIVO Bridge]], so you hear "
                                  "each one through its effects.",
                                  smallStyle (builder.theme),
                                  true));

        return box;
    }

    std::unique_ptr<Block> centredSmall (PageBuilder& builder, const juce::String& markup, bool explanation)
    {
        auto style = smallStyle (builder.theme);
        style.centred = true;
        return builder.makeText (markup, style, explanation);
    }

    // Offers the larger and smaller alternatives to the primary button, then explains what the
    // whole track means and, where it applies, what happens to clips with Warp on.
    void addWholeTrackPart (PageBuilder& builder, Block& buttons, const EditView& view, int ticked)
    {
        const auto& picked = view.selection;
        juce::String wholeLabel = "Whole track";

        // The count is added only when it is known to be at least 1: 1 gives "1 clip", 8 gives
        // "all 8 clips", and 0 leaves the bare label.
        if (view.trackClips == 1)
            wholeLabel << dot() << "1 clip";
        else if (view.trackClips >= 2)
            wholeLabel << dot() << "all " << view.trackClips << " clips";

        // Once doubles are ticked, the primary button stands for them too, so a second button
        // offers the picked track alone. With none ticked it would repeat the primary button.
        if (ticked == 0)
            buttons.add (builder.makeButton (ButtonStyle::secondary, wholeLabel, "editTrack"));
        else
            buttons.add (builder.makePair (
                builder.makeButton (ButtonStyle::secondary,
                                    "Only " + shortName (picked.track) + dot() + juce::String (picked.clips)
                                        + clipsWord (picked.clips),
                                    "editOnlyRun"),
                builder.makeButton (ButtonStyle::secondary, wholeLabel, "editTrack")));

        buttons.add (centredSmall (builder,
                                   "Whole track takes every clip on **"
                                       + literalMarkup (shortName (picked.track))
                                       + "**, wherever it is in the song.",
                                   true));

        // The Warp notes are skipped when stretched clips are prepared anyway, or when no clip on
        // the track has Warp on.
        if (builder.input.prefs.prepareStretched || view.warpedOnTrack <= 0)
            return;

        const auto name = literalMarkup (editorDisplayName (view));

        // An editor that handles Warp regions needs no preparation, so its note just reassures.
        // Otherwise the text names the setting to turn on, with counts such as "Up to 3 of those 8
        // clips".
        if (view.editor.warpRegions)
            buttons.add (
                centredSmall (builder,
                              "Clips with Warp on open straight away. " + name
                                  + juce::String::fromUTF8 (
                                      " gets your original recording and follows Live\u2019s Warp markers."),
                              true));
        else
            buttons.add (centredSmall (
                builder,
                "Up to " + juce::String (view.warpedOnTrack) + " of those " + juce::String (view.trackClips)
                    + juce::String::fromUTF8 (
                        " clips have [[warped|Warp on]]. Stretched ones need \u201c"
                        "Consolidate clips for me when needed\u201d in Settings (the cog)."),
                false));
    }
} // namespace

// Chooses between the full screen and the one for editors that open a single clip, then adds the
// clip, the doubles or a plain sentence, the editor menu and the buttons.
void buildEditChooseScreen (PageBuilder& builder, Block& root, const EditView& view)
{
    bool oneClip = false;

    // An editor without a name is not treated as a one-clip editor, even when its multi flag is
    // off.
    if (! view.editor.multi && view.editor.name.isNotEmpty())
    {
        // Any sign of more than one clip, in the selection, the doubles, the run or the track,
        // calls for the screen that explains the limit. The switch happens before root gets a
        // block, so the two screens cannot mix.
        if (view.selection.clips > 1 || ! view.doubles.empty() || view.runClips > 1 || view.trackClips > 1)
        {
            buildOneClipEditorScreen (builder, root, view);
            return;
        }

        // From here on there is a single clip in every respect, so the normal screen fits and only
        // the end of the button stack differs.
        oneClip = true;
    }

    const auto name = editorDisplayName (view);
    const auto ticked = tickedDoubles (view);
    // Each ticked double adds one, whatever number of clips its row holds.
    const auto total = view.selection.clips + ticked;

    root.add (builder.makeStepTracker (editSteps(), 0, false, false));
    root.add (pickedClip (builder, view));

    // With no doubles to offer, a sentence takes the place of the box and says what the edit will
    // do.
    if (view.doubles.empty())
        root.add (builder.makeParagraph (
            literalMarkup (view.editor.verb
                           + (view.selection.clips == 1 ? " this clip in " : " these clips in ") + name)
                + ". You hear the edit through the effects on the track.",
            false));
    else
        root.add (doublesBox (builder, view));

    addEditorMenu (builder, root, view);
    addOptionalBlock (root, builder.makeNote());

    auto buttons = buttonStack();
    // The number appears only when nothing is ticked, so it is then the selection's own count: 3
    // selected clips give "Edit 3 clips in" and the editor's name. One clip, or any ticked double,
    // gives the short label.
    const auto primaryLabel =
        total == 1 || ticked > 0 ? "Edit in " + name : "Edit " + juce::String (total) + " clips in " + name;
    buttons->add (builder.makeButton (ButtonStyle::primary, primaryLabel, "editOpenEditor"));

    // A whole-track button would offer what this editor cannot do, so a sentence about its limit
    // stands there instead.
    if (oneClip)
        buttons->add (centredSmall (builder, literalMarkup (name) + " edits one clip at a time.", true));
    else
        addWholeTrackPart (builder, *buttons, view, ticked);

    root.add (std::move (buttons));
}

// Expects a root without blocks from the normal screen, since it adds its own step tracker. It has
// no tick rows and no whole-track button, because one clip is all that opens.
void buildOneClipEditorScreen (PageBuilder& builder, Block& root, const EditView& view)
{
    // The anchor is the clip to show when it is filled in, judged by its track name; otherwise the
    // selection stands in.
    const auto& clip = view.anchor.track.isNotEmpty() ? view.anchor : view.selection;
    const auto name = editorDisplayName (view);

    root.add (builder.makeStepTracker (editSteps(), 0, false, false));

    auto card = std::make_unique<Block> (BlockKind::card);
    // The count is fixed at 1 here and in the waveform below, rather than taken from the view,
    // because the selection may hold more clips than the editor will open.
    card->add (addStretchedBadge (
        builder,
        builder.makeClipCard (clip.color,
                              literalMarkup (clip.track + juce::String::fromUTF8 (" \u2014 ") + clip.part),
                              juce::String::fromUTF8 ("1 clip \u00b7 ") + literalMarkup (clip.duration),
                              {}),
        clip));
    card->add (builder.makeWaveform (1, clip.color, 32.0f, false, {}, clip.wave));
    card->add (
        makeSmallStyleText (builder,
                            literalMarkup (name)
                                + " opens one clip at a time, so only the clip you selected opens. Melodyne "
                                  "can open the whole verse, your doubles or the whole track."));
    root.add (std::move (card));

    root.add (builder.makeParagraph (literalMarkup (view.editor.verb + " this clip in " + name)
                                         + ". You hear the edit through the effects on its track.",
                                     false));
    addEditorMenu (builder, root, view);
    addOptionalBlock (root, builder.makeNote());

    auto buttons = buttonStack();
    buttons->add (builder.makeButton (ButtonStyle::primary, "Edit in " + name, "editOpenEditor"));
    root.add (std::move (buttons));
}
} // namespace orvantide::panel
