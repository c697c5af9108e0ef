// The KIVO editor menu, the start screen and the reverted screen.

#include "panel/EditPage.h"

#include "messages/FormatMessage.h"
#include "messages/ProblemCatalogue.h"
#include "panel/SharedPageParts.h"

using namespace orvantide::messages;

namespace orvantide::panel
{
namespace
{
    juce::String catalogueText (const char* code, bool whatToDo)
    {
        const auto* entry = findProblemEntry (code);

        // A code missing from the catalogue leaves its text blank and the page still builds.
        if (entry == nullptr)
            return {};

        return juce::String::fromUTF8 (whatToDo ? entry->whatToDo : entry->whatHappened);
    }

    juce::String clipsWord (int count) { return count == 1 ? " clip" : " clips"; }
} // namespace

void addEditorMenu (PageBuilder& builder, Block& parent, const EditView& view)
{
    const auto& current = view.editor;
    auto row = std::make_unique<Block> (BlockKind::menuRow);
    row->menuValue = current.name.isNotEmpty() ? current.name : juce::String ("No editor yet");
    row->menuNote = current.untested ? "untested" : "";
    row->action = "editorMenu";
    // The row can be pressed only when there is a choice to make: the editor is not locked and the
    // list has at least one entry.
    row->enabled = ! view.editorLocked && ! view.editors.empty();
    row->menuOpen = builder.input.uiState.editorMenuOpen;
    row->hoverId = view.editorLocked ? "editorlocked" : "editor";

    auto stack = std::make_unique<Block> (BlockKind::stack);
    stack->gap = 6.0f;
    stack->add (std::move (row));
    parent.add (std::move (stack));

    // A locked editor gets no menu, even while the panel's state still has it open.
    if (! builder.input.uiState.editorMenuOpen || view.editorLocked)
        return;

    auto menu = std::make_unique<Block> (BlockKind::menu);

    for (size_t i = 0; i < view.editors.size(); ++i)
    {
        const auto& entry = view.editors[i];
        MenuItem item;
        item.label = entry.name;
        item.detail = entry.untested ? "untested" : "";
        item.action = "editSelectEditor";
        // The argument is the position in view.editors, "0" for the first. It names the same
        // editor only as long as the list keeps its order.
        item.arg = juce::String ((int) i);
        // Both id and name must match, so entries that share an id but differ in name are not
        // ticked together.
        item.checked = entry.id == current.id && entry.name == current.name;
        menu->items.push_back (item);
    }

    // This entry follows the listed editors and is added even when the list is empty.
    MenuItem add;
    add.label = juce::String::fromUTF8 ("Add another ARA editor\u2026");
    add.action = "addEditor";
    add.separatorBefore = true;
    add.dimmed = true;
    menu->items.push_back (add);

    // The menu belongs to the page and not to the parent block, and it replaces an overlay set
    // earlier in the same build.
    builder.page.overlay = std::move (menu);
}

void buildStartScreen (PageBuilder& builder, Block& root, const EditView& view)
{
    root.add (builder.makeStepTracker (editSteps(), 0, false, false));

    auto card = std::make_unique<Block> (BlockKind::roomyCard);
    // makeParagraph supplies the block, then its text is replaced by the same sentence parsed in
    // this card's own text style. Both calls must use the same catalogue text.
    auto lead = builder.makeParagraph (catalogueText ("select-hint", false), false);
    lead->text = panelMarkupParse (textStyle (15.0f, 22.5f, 1, builder.theme.text),
                                   catalogueText ("select-hint", false));
    card->add (std::move (lead));
    card->add (builder.makeSmallText (catalogueText ("select-hint", true), false, true));
    root.add (std::move (card));

    addEditorMenu (builder, root, view);
    addOptionalBlock (root, builder.makeNote());

    auto buttons = std::make_unique<Block> (BlockKind::stack);
    buttons->gap = 10.0f;
    // An editor without any name gives "Edit in the editor".
    buttons->add (builder.makeButton (
        ButtonStyle::primary, "Edit in " + editorDisplayName (view), "editOpenEditor", {}, false));
    root.add (std::move (buttons));
}

void buildRevertedScreen (PageBuilder& builder, Block& root, const EditView& view)
{
    const auto total = rowClipTotal (view);
    // Kept unescaped because the button below takes the name as plain text; the markup sentences
    // escape it where they use it.
    const auto label = editorDisplayName (view);
    const auto& ui = builder.input.uiState;

    root.add (builder.makeStepTracker (editSteps(), 1, false, false));

    // Only a total of exactly 1 takes the singular, so a view without rows reads as plural.
    const juce::String title = total == 1 ? "Original is back" : "Originals are back";
    const juce::String played = total == 1 ? "The clip plays exactly as it did before."
                                           : "The clips play exactly as they did before.";
    root.add (builder.makeDoneHeader (2,
                                      title,
                                      played + " Your edit is still open in " + literalMarkup (label)
                                          + ": change it as much as you like, then Apply it."));

    auto buttons = std::make_unique<Block> (BlockKind::stack);
    buttons->gap = 10.0f;
    // An applyCount below 1 counts as not given. With 4 clips in the rows, an applyCount of 2
    // gives "Apply 2 clips" and one of 0 gives "Apply 4 clips".
    const auto count = view.applyCount >= 1 ? view.applyCount : total;
    // The choice of wording rests on the total of the session and not on count, so a group session
    // keeps "Apply edited clips" even when just one clip is to be applied.
    const auto applyLabel = appliesEditedClipsOnly (view, total)
                                ? juce::String ("Apply edited clips")
                                : "Apply " + juce::String (count) + clipsWord (count);
    buttons->add (builder.makeButton (ButtonStyle::primary, applyLabel, "editCommit"));
    // "Stop editing" does not end the session itself. It asks for the prompt, which is added below
    // these buttons when the page is built with confirmStop set.
    buttons->add (
        builder.makePair (builder.makeButton (ButtonStyle::secondary, "Back to " + label, "editShowEditor"),
                          builder.makeButton (ButtonStyle::secondary, "Stop editing", "confirmStop")));
    root.add (std::move (buttons));

    if (! ui.confirmStop)
        return;

    // The two prompts differ in wording only: either way the confirming button sends
    // editCloseSession, which throws the edit away.
    if (ui.confirmForDone)
        root.add (makeStopPrompt (builder,
                                  formatMessage ("done-confirm"),
                                  "Throw away and finish",
                                  "editCloseSession",
                                  "Keep editing",
                                  true));
    else
        root.add (makeStopPrompt (builder,
                                  "Stop editing? Your changes in " + literalMarkup (label)
                                      + " are thrown away. Live keeps the original clips.",
                                  "Stop and throw away",
                                  "editCloseSession",
                                  "Keep editing",
                                  true));
}
} // namespace orvantide::panel
