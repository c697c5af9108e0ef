/*
 * Turns an AlignView into the TELVA page, a tree of Blocks put together from the view and the
 * builder's input. buildAlignPage hands a callback to buildPanelPage, and that callback runs
 * buildAlignScreen, where a closed panel, open settings or a missing device takes over the body
 * before the view's own screen is considered. The screen builders append to the root and share the
 * helpers here for the Guide's card, the engine menu and the ticked Dubs. Buttons and menu items
 * carry action words, which are acted on elsewhere. The overlay and the needsYou flag live on the
 * builder's page, not in the Block tree.
 */
#include "panel/AlignPage.h"

#include "panel/PanelPageFrame.h"
#include "panel/SharedPageParts.h"

#include "messages/FormatMessage.h"
#include "messages/ProblemCatalogue.h"

using namespace orvantide::messages;

namespace orvantide::panel
{
namespace
{
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const juce::String dash = juce::String::charToString ((juce::juce_wchar) 0x2014);

    // An unknown code gives an empty string, so callers get a blank line of text and need no null
    // test of their own.
    juce::String catalogueText (const char* code, bool whatToDo)
    {
        const auto* entry = findProblemEntry (code);

        if (entry == nullptr)
            return {};

        return juce::String::fromUTF8 (whatToDo ? entry->whatToDo : entry->whatHappened);
    }

    void addStretchedPreparation (PageBuilder& builder, Block& root, const AlignView& view)
    {
        root.add (builder.makeStepTracker (alignSteps(), 0, false, false));
        root.add (builder.makeBusyLine (catalogueText ("preparing-one", false), true));

        if (view.prepCancelledInLive)
        {
            // A hex escape runs on for as long as hex digits follow. Here the letters after \x99
            // are t and s, which end it; a letter from a to f would be swallowed and need a split
            // literal.
            root.add (builder.makeSmallText (
                juce::String::fromUTF8 ("Live isn\xE2\x80\x99t consolidating right now. If you pressed "
                                        "Cancel in Live\xE2\x80\x99s window, press Cancel here."),
                true,
                false));
            root.add (builder.makeButton (ButtonStyle::secondary, "Cancel", "editCancelPrep"));
            // Leaves before the waiting text, so the advice to wait is not shown next to the
            // request to press Cancel.
            return;
        }

        const auto text = view.prepWaitingLong ? formatMessage ("consolidate-waiting")
                                               : catalogueText ("preparing-one", true);
        root.add (builder.makeSmallText (text, true, false));
    }

    void buildFindingScreen (PageBuilder& builder, Block& root, const AlignView& view)
    {
        root.add (builder.makeStepTracker (alignSteps(), 0, false, false));
        root.add (makeGuideCard (builder, view, false));
        // The part's name goes through literalMarkup by itself, so that the ** on both sides stay
        // the line's own markup.
        root.add (builder.makeBusyLine (
            "Looking for Dubs of **" + literalMarkup (shortName (view.guide.part)) + "**" + ellipsis, true));
        root.add (builder.makeButton (ButtonStyle::secondary, "Cancel", "alignCancelGuide"));
    }

    void buildScreenOfView (PageBuilder& builder, Block& root, const AlignView& view)
    {
        // There is no default branch: a new AlignScreen value adds nothing to the page until it
        // gets a case here. Aligning and applying share one builder and differ in the last
        // argument.
        switch (view.screen)
        {
            case AlignScreen::empty:
                buildGuideScreen (builder, root, view);
                break;
            case AlignScreen::finding:
                buildFindingScreen (builder, root, view);
                break;
            case AlignScreen::dubs:
                buildDubsScreen (builder, root, view);
                break;
            case AlignScreen::aligning:
                buildLiningUpScreen (builder, root, view, false);
                break;
            case AlignScreen::aligned:
                buildAlignedScreen (builder, root, view);
                break;
            case AlignScreen::applying:
                buildLiningUpScreen (builder, root, view, true);
                break;
            case AlignScreen::applied:
                buildAlignAppliedScreen (builder, root, view);
                break;
            case AlignScreen::reverted:
                buildAlignRevertedScreen (builder, root, view);
                break;
        }
    }

    bool endsWithIgnoringCase (const juce::String& text, const juce::String& suffix)
    {
        // The length is tested first because a text shorter than the suffix would give substring a
        // negative start.
        return text.length() >= suffix.length()
               && text.substring (text.length() - suffix.length()).equalsIgnoreCase (suffix);
    }
} // namespace

PanelPage buildAlignPage (const AlignView& view, const PageInput& input)
{
    // The callback holds the view by reference, so the view must stay alive until the callback has
    // run.
    return buildPanelPage (input,
                           "TELVA",
                           "Live connected",
                           view.toast,
                           [&view] (PageBuilder& builder, Block& root)
                           { buildAlignScreen (builder, root, view); });
}

// The order of the tests is the order of precedence: a closed panel wins over open settings, and
// both win over a missing connection. Each of these returns early, so the problem block at the end
// is not added here for them.
void buildAlignScreen (PageBuilder& builder, Block& root, const AlignView& view)
{
    const auto& input = builder.input;

    if (input.uiState.panelClosed)
    {
        addPanelClosedNote (builder, root);
        return;
    }

    if (input.uiState.settingsOpen)
    {
        addSettingsPage (builder, root, true, &view);
        return;
    }

    if (! input.connected)
    {
        root.add (builder.makeStepTracker (alignSteps(), 0, true, false));
        builder.addTitledTextBox (
            root,
            juce::String::fromUTF8 ("The Orvantide device isn\xE2\x80\x99t loaded in Live."),
            "Add it to your Master track to use TELVA and KIVO.");
        return;
    }

    // The preparation replaces the screen whatever view.screen says, so the two never share a
    // page.
    if (view.prepStretched)
        addStretchedPreparation (builder, root, view);
    else
        buildScreenOfView (builder, root, view);

    // Comes after the body so that a needsYou flag set while the screen was being built is seen,
    // and so that the problem stands below the screen's own Blocks.
    if (input.problem.shown && ! builder.page.needsYou)
        addProblemBlock (builder, root, input.problem);
}

juce::StringArray alignSteps() { return { "Dubs", "Align", "Apply" }; }

// The offer is held back while preparing is above 0, even when another clip is selected.
bool offersNewGuide (const AlignView& view) { return view.newGuide.part.isNotEmpty() && view.preparing == 0; }

juce::String shortEngineName (const AlignView& view)
{
    const auto blank = view.engine.indexOfChar (' ');
    return blank >= 0 ? view.engine.substring (0, blank) : view.engine;
}

// Counts through selectedDubs so that the number on a page and the rows it lists follow the same
// rule.
int countTickedDubs (const AlignView& view) { return (int) selectedDubs (view).size(); }

// The pointers lead into view.dubs and keep its order. They hold as long as the view lives and its
// dubs vector is not changed, so use them within one build and do not store them.
std::vector<const DubRow*> selectedDubs (const AlignView& view)
{
    std::vector<const DubRow*> rows;

    for (const auto& row : view.dubs)
        if (row.ticked && ! row.disabled)
            rows.push_back (&row);

    return rows;
}

juce::String dubWord (int count) { return count == 1 ? "Dub" : "Dubs"; }

std::unique_ptr<Block> makeGuideCard (PageBuilder& builder, const AlignView& view, bool offerNewGuide)
{
    const auto& theme = builder.theme;
    auto card = std::make_unique<Block> (BlockKind::card);

    auto clip = std::make_unique<Block> (BlockKind::clipCard);
    clip->hasSwatch = true;
    clip->swatch = view.guide.color;
    clip->title = panelMarkupParse (textStyle (14.0f, lineHeightFor (14.0f), 0, theme.secondaryText),
                                    "[[guide|Guide]]");
    clip->line2 = panelMarkupParse (textStyle (14.0f, lineHeightFor (14.0f), 2, theme.text),
                                    literalMarkup (view.guide.track + " " + dash + " " + view.guide.part));
    clip->chip = "Change";
    clip->chipAction = "alignChangeGuide";
    card->add (std::move (clip));

    card->add (builder.makeWaveform (1, view.guide.color, 28.0f, false, {}, view.guide.wave));

    // The card does not test view.newGuide itself. The caller must pass true when there is a new
    // Guide to offer, which is what offersNewGuide tells.
    if (offerNewGuide)
    {
        card->add (builder.makeText ("**" + literalMarkup (shortName (view.newGuide.part))
                                         + "** is selected on **"
                                         + literalMarkup (shortName (view.newGuide.track)) + "**.",
                                     smallStyle (theme),
                                     true));
        card->add (builder.makeButton (
            ButtonStyle::primary, "Make " + shortName (view.newGuide.part) + " the Guide", "alignMakeGuide"));
    }
    else
    {
        card->add (builder.makeText (
            "Your main take. The [[dub|Dubs]] below get lined up to its timing.", smallStyle (theme), true));
    }

    return card;
}

void addEngineMenu (PageBuilder& builder, Block& parent, const AlignView& view, bool hideWhenSqueezed)
{
    if (view.engineChoices.empty())
        return;

    juce::String value;
    bool matched = false;

    for (const auto& choice : view.engineChoices)
    {
        if (choice.id == view.engineId)
        {
            value = stripFormatSuffix (choice.label);
            matched = true;
        }
    }

    // When engineId matches none of the choices, the row falls back on the engine name of the view
    // rather than staying blank.
    if (! matched)
        value = stripFormatSuffix (view.engine);

    auto row = std::make_unique<Block> (BlockKind::menuRow);
    row->menuLabel = "TELVA WITH";
    row->menuValue = value;
    row->action = "editorMenu";
    // A locked engine and a running preparation both disable the row, but only the lock changes
    // the hover id below.
    row->enabled = ! view.engineLocked && view.preparing == 0;
    row->menuOpen = builder.input.uiState.editorMenuOpen;
    row->hoverId = view.engineLocked ? "alignenginelocked" : "alignengine";
    // Worked out now because the row is moved into the stack below and its pointer is null
    // afterwards. A disabled row shows no menu even if the interface state still says it is open.
    const bool menuShown = row->menuOpen && row->enabled;

    auto stack = std::make_unique<Block> (BlockKind::stack);
    stack->gap = 6.0f;
    stack->hideFromLevel3 = hideWhenSqueezed;
    stack->add (std::move (row));
    parent.add (std::move (stack));

    if (menuShown)
    {
        auto menu = std::make_unique<Block> (BlockKind::menu);

        for (const auto& choice : view.engineChoices)
        {
            MenuItem item;
            item.label = stripFormatSuffix (choice.label);
            item.action = "alignSelectEngine";
            item.arg = choice.id;
            item.checked = choice.id == view.engineId;
            menu->items.push_back (item);
        }

        // The entries go to the page, not to the parent, and replace an overlay set earlier in the
        // same build.
        builder.page.overlay = std::move (menu);
    }
}

juce::String stripFormatSuffix (const juce::String& name)
{
    auto stripped = name.trim();

    // Each suffix is tried once, in this order, and a hit does not end the loop: "Name VST3 (VST)"
    // loses " (VST)" and then " VST3". The leading blank in each suffix protects names such as
    // "MyVST", and a name that is just "VST3" stays whole.
    for (const auto* suffix : { " (VST3)", " (VST)", " (AU)", " VST3", " VST", " AU" })
    {
        if (endsWithIgnoringCase (stripped, suffix))
            stripped = stripped.dropLastCharacters (juce::String (suffix).length()).trim();
    }

    return stripped;
}

// The first Block is added untested and must exist. The second may be null, as makeCheckList
// passes it for a Dub without a result.
std::unique_ptr<Block> makeTightStack (std::unique_ptr<Block> first, std::unique_ptr<Block> second)
{
    auto stack = std::make_unique<Block> (BlockKind::stack);
    stack->gap = 4.0f;
    stack->add (std::move (first));

    if (second != nullptr)
        stack->add (std::move (second));

    return stack;
}

double durationSeconds (const juce::String& duration)
{
    const auto parts = juce::StringArray::fromTokens (duration.trim(), ":", {});

    // A plain number without a colon counts as no duration.
    if (parts.size() < 2)
        return 0.0;

    double value = 0.0;

    for (const auto& part : parts)
    {
        // One bad part spoils the whole text, so "3:", "-1:00" and "3:25.5" all give 0.
        if (part.isEmpty() || ! part.containsOnly ("0123456789"))
            return 0.0;

        // Each further part moves the sum up by a factor of 60: "3:25" goes 3, then 3 * 60 + 25 =
        // 205, and "1:02:03" goes 1, 62, 3723. Parts are not limited to 59, so "1:75" gives 135.
        value = value * 60.0 + part.getDoubleValue();
    }

    return value;
}
} // namespace orvantide::panel
