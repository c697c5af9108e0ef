/*
 * Builds the body of the KIVO panel page from an EditView and the panel's local state, and holds
 * small helpers that the screen builders share. buildEditPage hands buildEditScreen to the page
 * frame as a callback. There the closed note, the settings and the missing-device box can each
 * take the place of the view's own screen; otherwise the screen value picks one builder. Blocks
 * are appended to the root passed in, while the PageBuilder carries the input, theme and page that
 * the steps share. The view is only read, so the same view and input can be built again.
 */
#include "panel/EditPage.h"

#include "panel/PanelPageFrame.h"
#include "panel/SharedPageParts.h"
#include "plugins/IntegrationCatalog.h"

namespace orvantide::panel
{
PanelPage buildEditPage (const EditView& view, const PageInput& input)
{
    // The callback holds the view by reference, so it must not be kept beyond the life of the
    // caller's view.
    return buildPanelPage (input,
                           "KIVO",
                           "Live connected",
                           view.toast,
                           [&view] (PageBuilder& builder, Block& root)
                           { buildEditScreen (builder, root, view); });
}

namespace
{
    void addScreen (PageBuilder& builder, Block& root, const EditView& view)
    {
        // There is no default case, so a compiler that checks enum switches can point out a new
        // screen that has no builder. Opening and preparing share one builder, which looks at
        // view.screen again to tell them apart.
        switch (view.screen)
        {
            case EditScreen::empty:
                buildStartScreen (builder, root, view);
                break;
            case EditScreen::choose:
                buildEditChooseScreen (builder, root, view);
                break;
            case EditScreen::noBridge:
                buildNoBridgeScreen (builder, root, view);
                break;
            case EditScreen::opening:
            case EditScreen::preparing:
                buildProgressScreen (builder, root, view, false);
                break;
            case EditScreen::editing:
                buildEditingScreen (builder, root, view);
                break;
            case EditScreen::applying:
                buildProgressScreen (builder, root, view, true);
                break;
            case EditScreen::applied:
                buildEditAppliedScreen (builder, root, view);
                break;
            case EditScreen::reverted:
                buildRevertedScreen (builder, root, view);
                break;
        }
    }
} // namespace

void buildEditScreen (PageBuilder& builder, Block& root, const EditView& view)
{
    const auto& input = builder.input;

    // The order of these checks is the priority: closed beats settings, and settings beat a
    // missing device. Each early return also skips the problem block at the end.
    if (input.uiState.panelClosed)
    {
        addPanelClosedNote (builder, root);
        return;
    }

    if (input.uiState.settingsOpen)
    {
        addSettingsPage (builder, root, false, nullptr);
        return;
    }

    // Without the device the view's screen is not consulted, so whatever it last said cannot show
    // through.
    if (! input.connected)
    {
        root.add (builder.makeStepTracker (editSteps(), 0, true, false));
        builder.addTitledTextBox (root,
                                  juce::String::fromUTF8 ("The Orvantide device isn\u2019t loaded in Live."),
                                  "Add it to your Master track to use TELVA and KIVO.");
        return;
    }

    addScreen (builder, root, view);

    // Tested after the screen is built, so if that build sets needsYou on the page, the problem
    // block stays off.
    if (input.problem.shown && ! builder.page.needsYou)
        addProblemBlock (builder, root, input.problem);
}

juce::String clipCountLine (const ClipRef& clip)
{
    // The result is markup, so the duration is escaped; the number needs no escaping. One clip
    // gives "1 clip", while 0 takes the plural, "0 clips".
    return juce::String (clip.clips) + (clip.clips == 1 ? " clip" : " clips")
           + juce::String::fromUTF8 (" \u00b7 ") + literalMarkup (clip.duration);
}

void addBridgeExplanation (PageBuilder& builder, Block& parent, bool applying)
{
    if (applying || ! builder.input.uiState.bridgesExplanation)
        return;

    parent.add (
        makeSmallStyleText (builder,
                            "I put the [[bridge|KIVO Bridge]] first on each track I change, so you hear "
                            "your edit through your effects."));
}

void addOptionalBlock (Block& parent, std::unique_ptr<Block> block)
{
    // Dropping a null here lets callers pass on a result such as makeNote's without testing it
    // first. Ownership moves to the parent.
    if (block != nullptr)
        parent.add (std::move (block));
}

juce::StringArray editSteps() { return { "Choose", "Edit", "Apply" }; }

int rowClipTotal (const EditView& view)
{
    int total = 0;

    // Rows of 2, 1 and 3 clips give 6, and no rows give 0.
    for (const auto& row : view.rows)
        total += row.clips;

    return total;
}

juce::String editorDisplayName (const EditView& view)
{
    // The name is returned unescaped, so callers must pass it through literalMarkup before they
    // put it in markup.
    if (view.editor.shortName.isNotEmpty())
        return view.editor.shortName;

    if (view.editor.name.isNotEmpty())
        return view.editor.name;

    return "the editor";
}

bool appliesEditedClipsOnly (const EditView& view, int clipCount)
{
    // A single clip has no group to apply, so the catalogue is not searched for it.
    if (clipCount < 2)
        return false;

    // An id the catalogue does not know gives null and so false. A known one must be an edit
    // product with both warpRegions and groupApply set.
    const auto* row = discovery::findWindowsCatalogEntry (view.editor.id.toStdString());
    return row != nullptr && row->product == discovery::CatalogProduct::edit && row->warpRegions
           && row->groupApply;
}

std::unique_ptr<Block>
addStretchedBadge (PageBuilder& builder, std::unique_ptr<Block> card, const ClipRef& clip)
{
    // The card goes back as it came, null included, so a call can wrap the making of a card
    // without a check.
    if (! clip.stretched || card == nullptr)
        return card;

    card->badge = 3;
    card->badgeText = panelMarkupParse (textStyle (12.0f, 16.0f, 0, builder.theme.secondaryText),
                                        "[[stretchedEdit|stretched]]");
    card->hoverId = "stretchedEdit";
    return card;
}

std::unique_ptr<Block> makeSmallStyleText (PageBuilder& builder, const juce::String& markup)
{
    return builder.makeText (markup, smallStyle (builder.theme), false);
}

std::unique_ptr<Block>
makeProgressBar (juce::uint32 colour, double fraction, double startDelay, double timeConstant)
{
    // The fraction is stored as given, without a clamp, so the caller must keep it within 0 to 1
    // or pass a negative one on purpose.
    auto bar = std::make_unique<Block> (BlockKind::progressBar);
    bar->barColour = colour;
    bar->fraction = fraction;
    bar->startDelay = startDelay;
    bar->timeConstant = timeConstant;
    return bar;
}
} // namespace orvantide::panel
