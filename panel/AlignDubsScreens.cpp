/*
 * Builds the screens on which the user picks a Guide and then the Dubs to align with it, as a tree
 * of blocks under the given root. The view supplies the state and decides which rows, hints and
 * buttons appear; nothing here changes it. Buttons and rows carry action names with optional text
 * arguments, so a click is handled elsewhere. The Dubs screen has two early exits, one for the
 * help on track names and one for an empty list, and otherwise adds its blocks from top to bottom
 * in display order.
 */
#include "panel/AlignPage.h"

#include <algorithm>

namespace orvantide::panel
{
namespace
{
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const juce::String dash = juce::String::charToString ((juce::juce_wchar) 0x2014);

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The button gives up its primary style while the view offers a new Guide, so it doesn't
    // compete with that offer. The empty list and the filled list both use it, which keeps the two
    // in step.
    std::unique_ptr<Block> makeAlignButton (PageBuilder& builder,
                                            const AlignView& view,
                                            const juce::String& label,
                                            const juce::String& action,
                                            bool enabled)
    {
        const auto style = offersNewGuide (view) ? ButtonStyle::secondary : ButtonStyle::primary;
        return builder.makeButton (style, label, action, {}, enabled);
    }

    std::unique_ptr<Block> makeButtonStack()
    {
        auto stack = std::make_unique<Block> (BlockKind::stack);
        stack->gap = 10.0f;
        return stack;
    }

    // Tells which rows the select-all link counts. A warped Dub is still tickable, unlike a
    // stretched one, which has to be added on its own.
    bool isTickable (const DubRow& row)
    {
        return ! (row.added || row.stretched || row.disabled || row.missing);
    }

    void setBadge (PageBuilder& builder, Block& row, int badge, const juce::String& markup)
    {
        row.badge = badge;
        row.badgeText = panelMarkupParse (textStyle (12.0f, 16.0f, 0, builder.theme.secondaryText), markup);
    }

    // Builds one row of the Dub list. The state of the Dub sets the badge, the lock and the reason
    // given for it, and the title and the click action come last because they depend on that
    // outcome.
    std::unique_ptr<Block>
    makeDubTickRow (PageBuilder& builder, const AlignView& view, const DubRow& dub, int index)
    {
        const auto& theme = builder.theme;
        auto row = std::make_unique<Block> (BlockKind::tickRow);
        // A disabled Dub shows as unticked even when its ticked flag is still set.
        row->checked = dub.ticked && ! dub.disabled;
        row->locked = dub.disabled;
        row->hasSwatch = true;
        row->swatch = dub.color;
        row->hasWave = true;
        row->waves = dub.wave;

        const bool hasPart = dub.part.isNotEmpty();

        if (hasPart)
            row->tooltip = dub.track + " " + dash + " " + dub.part;

        // Text that comes from the session goes through literalMarkup before it reaches the markup
        // parser, here and for the title below.
        row->line3 = panelMarkupParse (textStyle (14.0f, lineHeightFor (14.0f), 0, theme.secondaryText),
                                       literalMarkup (dub.duration));

        // The first matching state wins, so a Dub that is both missing and stretched shows only
        // the missing badge and its reason. Reordering the branches changes what such a row says.
        if (dub.added)
        {
            setBadge (builder, *row, 2, utf8 ("\xE2\x9C\x93 added"));
        }
        else if (dub.missing)
        {
            setBadge (builder, *row, 1, "missing audio");
            // Overrides the tick and the lock set above, since a clip without its audio file must
            // not look chosen.
            row->checked = false;
            row->locked = true;
            row->whyNot = utf8 ("Live can\xE2\x80\x99t find this clip\xE2\x80\x99s audio file, so it "
                                "can\xE2\x80\x99t be aligned.");
        }
        else if (dub.stretched)
        {
            setBadge (builder, *row, 3, "[[stretchedDub|stretched]]");
            row->hoverId = "stretchedDub";
            row->locked = true;
            row->whyNot = dub.selected
                              ? "A stretched Dub is added on its own: press **+ Add** in its row."
                              : "A stretched Dub is added on its own: click it in Live, then press **+ "
                                "Add** in its row.";

            // For the selected clip the badge turns into the add button, but only while no Dub is
            // being prepared. The hover help is removed along with the word it explained, and the
            // row itself stays locked.
            if (dub.selected && view.preparing == 0)
            {
                setBadge (builder, *row, 3, "+ Add");
                row->badgeAction = "addDub";
                row->hoverId = {};
            }
        }
        else if (dub.warped)
        {
            // Warping is only pointed out: the row is not locked here, and the help text depends
            // on which engine is in use.
            setBadge (builder, *row, 1, "[[warpedDub|warped]]");
            row->hoverId = view.builtInEngine ? "warpedDubBuiltIn" : "warpedDub";
        }

        // Must follow the branches above, because a missing Dub has its tick removed there and the
        // title colour is taken from the final tick.
        row->title = panelMarkupParse (
            textStyle (14.0f, lineHeightFor (14.0f), 0, row->checked ? theme.text : theme.secondaryText),
            literalMarkup (hasPart ? dub.part : dub.track));

        // Rows that can't be ticked get no click action, and none has one while Dubs are being
        // prepared. The argument is the position in view.dubs written as text, so the rows must be
        // numbered in the order of that list.
        if (! dub.added && ! dub.stretched && ! dub.missing && view.preparing == 0)
        {
            row->action = "alignTickDub";
            row->arg = juce::String (index);
        }

        return row;
    }

    juce::String closingSentence (const AlignView& view)
    {
        return view.findDubsByName ? "TELVA then lists the doubles and harmonies under it."
                                   : "Then you add each Dub yourself.";
    }

    void addEmptyDubList (PageBuilder& builder, Block& root, const AlignView& view)
    {
        auto card = std::make_unique<Block> (BlockKind::card);
        card->add (builder.makeParagraph ("No Dubs yet.", false));
        card->add (builder.makeSmallText (
            "Select a clip in Live, then press **Add selected clip**. Add one Dub or up to "
                + juce::String (view.maxDubs) + ".",
            true,
            false));
        root.add (std::move (card));

        // makeNote may return null when there is nothing to say, so its result is tested before it
        // is added, here and on the other screens.
        if (auto note = builder.makeNote())
            root.add (std::move (note));

        auto buttons = makeButtonStack();
        buttons->add (makeAlignButton (builder, view, "+ Add selected clip", "addDub", true));

        // Going back to the search by name makes sense only if the list is now filled by hand and
        // that search is available.
        if (view.manual && view.findDubsByName)
        {
            auto refind =
                builder.makeButton (ButtonStyle::textOnly, "Find Dubs by track name again", "alignRefind");
            refind->centred = true;
            buttons->add (std::move (refind));
        }

        root.add (std::move (buttons));
    }

    // A list filled by hand counts Dubs, while a found list counts clips, because its rows may
    // include clips that aren't Dubs. One found row reads "1 clip playing with the Guide" and
    // three read "3 clips playing with the Guide".
    juce::String countLabel (const AlignView& view)
    {
        const auto rows = (int) view.dubs.size();

        if (view.manual)
            return juce::String (rows) + " " + dubWord (rows) + " you added";

        return juce::String (rows) + " " + (rows == 1 ? "clip" : "clips") + " playing with the Guide";
    }

    // Counts the rows first, since both the presence of the link and its direction depend on the
    // totals. Returns null when no link is wanted, which the caller must test.
    std::unique_ptr<Block> makeSelectAllLink (PageBuilder& builder, const AlignView& view)
    {
        int tickable = 0, tickedTickable = 0, added = 0;

        for (const auto& row : view.dubs)
        {
            added += row.added ? 1 : 0;

            if (isTickable (row))
            {
                ++tickable;
                tickedTickable += row.ticked ? 1 : 0;
            }
        }

        if (tickable < 2 || view.preparing != 0)
            return nullptr;

        // Dubs already added use up places, so the link aims for what still fits. With maxDubs 8,
        // 3 added and 10 tickable rows, room is 5 and limit is 5, and the fifth tick turns the
        // link into "Deselect all". The clamp keeps room from going negative when more are added
        // than maxDubs.
        const auto room = std::max (0, view.maxDubs - added);
        const auto limit = std::min (tickable, room);
        const bool allTicked = tickedTickable == limit;
        // One action serves both directions, and the argument tells them apart: "1" to tick and
        // "0" to untick.
        auto link = builder.makeButton (ButtonStyle::textOnly,
                                        allTicked ? "Deselect all" : "Select all",
                                        "alignTickAllDubs",
                                        allTicked ? "0" : "1");
        link->hideFromLevel3 = true;
        return link;
    }

    juce::String guidanceParagraph (int ticked)
    {
        if (ticked == 0)
            return "Tick the clips that are [[dub|Dubs]], then align them.";

        if (ticked == 1)
            return "Align this one Dub, or add more.";

        return utf8 ("Untick anything that isn\xE2\x80\x99t a [[dub|Dub]], then align them all in one go.");
    }

    // With nothing ticked the label says what is needed, because the button is disabled then. The
    // engine is named only when it is an external one with a known name.
    juce::String alignLabel (const AlignView& view, int ticked)
    {
        if (ticked == 0)
            return "Tick at least one Dub";

        auto label = "Align " + juce::String (ticked) + " " + dubWord (ticked);

        if (! view.builtInEngine && view.engine.isNotEmpty())
            label << " in " << stripFormatSuffix (view.engine);

        return label;
    }
} // namespace

// Builds the first screen, before a Guide is set. A non-empty track name in view.guide is what
// counts as a selection, and it switches the heading, the waveform, the explanation and the
// buttons together.
void buildGuideScreen (PageBuilder& builder, Block& root, const AlignView& view)
{
    const auto& theme = builder.theme;
    root.add (builder.makeStepTracker (alignSteps(), 0, false, false));

    const bool selected = view.guide.track.isNotEmpty();
    auto card = std::make_unique<Block> (BlockKind::roomyCard);
    // Names are shortened before literalMarkup, so the shortening works on the plain name, and the
    // bold marks are added around the result.
    card->add (builder.makeParagraph (selected ? "**" + literalMarkup (shortName (view.guide.part))
                                                     + "** is selected on **"
                                                     + literalMarkup (shortName (view.guide.track)) + "**."
                                               : juce::String ("Select your main take in Live."),
                                      true));

    if (selected && ! view.guide.wave.empty())
        card->add (builder.makeWaveform (1, view.guide.color, 28.0f, false, {}, view.guide.wave));

    auto small = smallStyle (theme);
    small.centred = true;
    card->add (
        builder.makeText ((selected ? utf8 ("If it\xE2\x80\x99s your main take, Set Guide makes it the "
                                            "[[guide|Guide]]. ")
                                    : juce::String ("It becomes the [[guide|Guide]]. "))
                              + closingSentence (view),
                          small,
                          true));
    root.add (std::move (card));

    addEngineMenu (builder, root, view, false);

    if (auto note = builder.makeNote())
        root.add (std::move (note));

    auto buttons = makeButtonStack();

    if (selected)
    {
        buttons->add (builder.makeButton (ButtonStyle::primary, "Set Guide", "setGuide"));
    }
    else
    {
        // Without a selection the screen still shows where aligning will happen, but as a disabled
        // button with the reason under it.
        buttons->add (builder.makeButton (ButtonStyle::primary, "Align", "align", {}, false));
        buttons->add (builder.makeText ("Select your main take first.", small, false));
    }

    root.add (std::move (buttons));
}

// Builds the screen that lists the Dubs. The same preparing count disables the buttons here and
// removes the click actions from the rows, so the list stays fixed while a Dub is being made
// ready.
void buildDubsScreen (PageBuilder& builder, Block& root, const AlignView& view)
{
    const auto& input = builder.input;

    // The help on names replaces the whole screen, so this test comes before anything is added to
    // the root.
    if (input.uiState.namesShown)
    {
        addNamesHelp (builder, root);
        return;
    }

    const bool newGuide = offersNewGuide (view);
    root.add (builder.makeStepTracker (alignSteps(), 0, false, false));
    root.add (makeGuideCard (builder, view, newGuide));

    if (view.dubs.empty())
    {
        addEmptyDubList (builder, root, view);
        return;
    }

    auto list = std::make_unique<Block> (BlockKind::stack);
    list->gap = 8.0f;

    auto label = std::make_unique<Block> (BlockKind::labelLine);
    label->text = panelMarkupParse (sectionLabelStyle (builder.theme), countLabel (view));

    // Track names play no part in a list filled by hand, so the link to their rules is left out
    // there.
    if (! view.manual)
    {
        label->link = "Which names count?";
        label->linkAction = "names";
    }

    list->add (std::move (label));

    auto rows = std::make_unique<Block> (BlockKind::card);
    rows->gap = 2.0f;

    for (size_t i = 0; i < view.dubs.size(); ++i)
        rows->add (makeDubTickRow (builder, view, view.dubs[i], (int) i));

    list->add (std::move (rows));

    if (auto link = makeSelectAllLink (builder, view))
        list->add (std::move (link));

    root.add (std::move (list));

    addEngineMenu (builder, root, view, true);

    if (auto note = builder.makeNote())
        root.add (std::move (note));

    const bool anyStretched =
        std::any_of (view.dubs.begin(), view.dubs.end(), [] (const DubRow& row) { return row.stretched; });
    // A why-not note has just been added above, so the general hint on stretched Dubs is dropped
    // to avoid two explanations at once.
    const bool warningNote = input.uiState.noteIsWhyNot && input.uiState.note.isNotEmpty();

    // Work in progress takes the place of the stretched hint. A count of 1 reads "Getting the Dub
    // ready" and a count of 3 reads "Getting 3 Dubs ready".
    if (view.preparing > 0)
    {
        root.add (builder.makeBusyLine (view.preparing == 1 ? "Getting the Dub ready" + ellipsis
                                                            : "Getting " + juce::String (view.preparing)
                                                                  + " Dubs ready" + ellipsis,
                                        true));
    }
    else if (anyStretched && ! newGuide && ! warningNote)
    {
        root.add (
            builder.makeText ("A [[stretchedDub|stretched]] Dub is added on its own: click it in Live, then "
                              "press **+ Add** in its row.",
                              smallStyle (builder.theme),
                              true));
    }

    // Counted once, so that the guidance, the label of the button and its enabled state agree.
    const auto ticked = countTickedDubs (view);

    if (! newGuide && view.preparing == 0 && ! input.prefs.shortExplanations)
        root.add (builder.makeParagraph (guidanceParagraph (ticked), false));

    auto buttons = makeButtonStack();
    buttons->add (makeAlignButton (
        builder, view, alignLabel (view, ticked), "align", ticked > 0 && view.preparing == 0));
    // The limit is checked against the rows in the list, ticked or not: with maxDubs 8, an eighth
    // row disables adding.
    buttons->add (builder.makePair (
        builder.makeButton (ButtonStyle::secondary,
                            "+ Add selected clip",
                            "addDub",
                            {},
                            (int) view.dubs.size() < view.maxDubs && ! view.addedOne && view.preparing == 0),
        builder.makeButton (
            ButtonStyle::secondary, "Clear the list", "alignClearList", {}, view.preparing == 0)));
    root.add (std::move (buttons));
}

// Builds the help that stands in for the Dubs screen. Its back button sends the same "names"
// action as the link that opens it, so the handler has to work as a toggle.
void addNamesHelp (PageBuilder& builder, Block& root)
{
    root.add (builder.makeStepTracker (alignSteps(), 0, false, false));
    root.add (builder.makeParagraph ("Which track names count", false));

    auto style = smallStyle (builder.theme);
    style.size = 14.0f;
    // The line height is 1.55 times the size: 14 times 1.55 is 21.7. Change the two together.
    style.lineHeight = 21.7f;
    style.colour = builder.theme.bodyText;
    root.add (builder.makeText (utf8 ("Ticked automatically: tracks whose name has a word like **Vox**, "
                                      "**Vocal**, **Lead**, **Double**, "
                                      "**Dbl**, **Dub**, **Harm**, **Harmony**, **BV**, **BGV**, "
                                      "**Backing**, **Adlib**, **Choir** or "
                                      "**Stack** (also German: **Gesang**, **Stimme**, **Chor**), or a "
                                      "word that also appears in the "
                                      "Guide\xE2\x80\x99s track name, or tracks in the "
                                      "Guide\xE2\x80\x99s group. The clip must play during "
                                      "at least half of the Guide, on any track above or below it. "
                                      "Anything else that plays with the "
                                      "Guide is listed unticked. Rename a track to change it."),
                                style,
                                false));

    auto buttons = makeButtonStack();
    buttons->add (builder.makeButton (ButtonStyle::primary, "Back to the list", "names"));
    root.add (std::move (buttons));
}
} // namespace orvantide::panel
