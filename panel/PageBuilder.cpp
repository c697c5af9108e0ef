/*
 * Builds the blocks that the panel's pages are made of and, while doing so, records facts about
 * the page as a whole: its summary, default action, step name, busy state and open menu. The make
 * methods hand a new block to the caller, who owns it and adds it to a parent. The order of calls
 * matters, because the summary, the step name and the default action go to the first block that
 * supplies them. The private helpers decide which name in a note is shown in bold. A note comes
 * from the panel's own state if there is one, otherwise from Live's toast.
 */
#include "panel/PageBuilder.h"

#include "messages/FixedUserTexts.h"

#include <cmath>
#include <optional>

namespace orvantide::panel
{
namespace
{
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    /** The phrases a clip name stands before in the program's notes, and the words around a
        clip name that did not open. */
    const char* const phrasesAfterAName[] = { " plays across a tempo change",
                                              " is unticked because it plays across a tempo change" };
    // The space at the end of this text and the one at the start of the next belong to the match,
    // so the bold marks sit directly against the name.
    const char* const beforeAClipThatDidNotOpen = " tempo in time, so ";
    const char* const afterAClipThatDidNotOpen = " didn't open.";

    /** The note text with the clip name that a known phrase follows in bold. */
    juce::String withBoldClipName (const juce::String& text)
    {
        // Text that already has bold marks is returned unchanged, since a second pair could break
        // up the first.
        if (text.contains ("**"))
            return text;

        auto marked = text;
        // The earliest phrase wins, because the second phrase contains the first. In "Verse is
        // unticked because it plays across a tempo change" the phrases are found at 28 and 5;
        // taking 5 puts just "Verse" in bold.
        int nameEnd = -1;

        for (const auto* phrase : phrasesAfterAName)
        {
            const auto at = marked.indexOf (phrase);

            // A match at 0 would leave an empty name, so it is ignored along with -1 for not
            // found.
            if (at > 0 && (nameEnd < 0 || at < nameEnd))
                nameEnd = at;
        }

        if (nameEnd > 0)
            marked = "**" + marked.substring (0, nameEnd) + "**" + marked.substring (nameEnd);

        const juce::String lead (beforeAClipThatDidNotOpen), tail (afterAClipThatDidNotOpen);
        // The search runs on the marked text and not the original, so the positions allow for any
        // asterisks inserted above.
        const auto leadAt = marked.indexOf (lead);

        if (leadAt > 0)
        {
            const auto nameStart = leadAt + lead.length();
            // The tail is searched for from the start of the name, so an earlier occurrence cannot
            // match. The test below also requires at least one character between the two.
            const auto tailAt = marked.indexOf (nameStart, tail);

            if (tailAt > nameStart)
                marked = marked.substring (0, nameStart) + "**" + marked.substring (nameStart, tailAt) + "**"
                         + marked.substring (tailAt);
        }

        return marked;
    }

    /** Straight and curly apostrophes alike, for comparing a text from Live with ours. */
    juce::String foldApostrophes (const juce::String& text)
    {
        // One character is replaced by one character, so positions in the folded text are valid in
        // the original too. toastMarkup depends on this when it cuts the toast.
        return text.replaceCharacter ((juce::juce_wchar) 0x2019, '\'');
    }

    /** Where the texts of Live's device put one name in bold: the words before the name (at the
        text's start, or anywhere) and the words after it (at its end, or anywhere after). */
    struct BoldNamePlace
    {
        juce::String lead, tail;
        bool leadAtStart = true, tailAtEnd = true;
    };

    /** The program's texts that put one name in bold ("The Bridge on **{*}** is inside a
        rack, ..."), and the notes that name a clip before a known phrase. */
    const std::vector<BoldNamePlace>& boldNamePlaces()
    {
        // The list is built on the first call and kept from then on. Its order counts, because
        // toastMarkup takes the first place that fits: the fixed texts come before the looser clip
        // phrases.
        static const auto places = []
        {
            std::vector<BoldNamePlace> found;
            const juce::String hole ("**{*}**");

            for (const auto& fixed : messages::fixedUserTexts())
            {
                const auto text = foldApostrophes (juce::String::fromUTF8 (fixed.c_str()));
                const auto at = text.indexOf (hole);

                // Accepts just texts whose single placeholder is the bold one. For "The Bridge on
                // **{*}** is inside a rack" the hole is at 14 and the first "{*}" at 16, as
                // required. Any further placeholder would end up in the lead or tail as literal
                // characters and keep a real toast from matching.
                if (at >= 0 && text.indexOf ("{*}") == at + 2 && text.indexOf (at + hole.length(), "{*}") < 0)
                    found.push_back ({ text.substring (0, at), text.substring (at + hole.length()) });
            }

            // With an empty lead that must be at the start, the toast has to begin with the bold
            // name, while text may still follow the phrase.
            for (const auto* phrase : phrasesAfterAName)
                found.push_back ({ {}, phrase, true, false });

            // Here both sides may lie anywhere, as the sentence with the clip name can have other
            // text before and after it.
            found.push_back ({ beforeAClipThatDidNotOpen, afterAClipThatDidNotOpen, false, false });
            return found;
        }();
        return places;
    }

    /** The name's start and end in a text of Live's device that puts it in bold at the place,
        or nothing. */
    std::optional<juce::Range<int>> boldNameIn (const juce::String& folded, const BoldNamePlace& place)
    {
        // The asterisks are part of both searches, so a toast with the right words but no bold of
        // its own does not match here.
        const auto open = place.lead + "**";
        const auto openAt = place.leadAtStart ? (folded.startsWith (open) ? 0 : -1) : folded.indexOf (open);

        if (openAt < 0)
            return std::nullopt;

        const auto nameStart = openAt + open.length();
        const auto close = "**" + place.tail;
        const auto closeAt = place.tailAtEnd
                                 ? (folded.endsWith (close) ? folded.length() - close.length() : -1)
                                 : folded.indexOf (nameStart, close);

        // This one test covers a missing end, an empty name and overlapping marks. In "The Bridge
        // on ** is inside a rack..." the same asterisks would serve as both start and end: the
        // name would start at 16 but close at 14, so there is no match.
        if (closeAt <= nameStart)
            return std::nullopt;

        return juce::Range<int> (nameStart, closeAt);
    }

    /** A toast from Live as its note shows it: the text as it came, every character of it
        literal, but for the bold that Live's device puts on a name where the program's texts
        have it, which stays around the name; a toast with no bold of its own gets the clip name
        before a known phrase in bold. */
    juce::String toastMarkup (const juce::String& toast)
    {
        // Matching uses the folded copy, but the pieces are cut from the toast itself, so its own
        // apostrophes are what the user sees.
        const auto folded = foldApostrophes (toast);

        for (const auto& place : boldNamePlaces())
        {
            // The range covers the name without its asterisks, hence the steps of 2. In "The
            // Bridge on **Bass** is inside a rack..." the name is 16 to 20, the first piece ends
            // at 14 and the last starts at 22. Each piece is made literal on its own, so asterisks
            // within the track name are not taken as formatting.
            if (const auto name = boldNameIn (folded, place))
                return literalMarkup (toast.substring (0, name->getStart() - 2)) + "**"
                       + literalMarkup (toast.substring (name->getStart(), name->getEnd())) + "**"
                       + literalMarkup (toast.substring (name->getEnd() + 2));
        }

        const auto literal = literalMarkup (toast);
        // The test looks at the toast and not at the literal text. Bold marks in an unknown place
        // stay visible as characters, and no clip name is put in bold next to them.
        return toast.contains ("**") ? literal : withBoldClipName (literal);
    }
} // namespace

// Rounds to a whole number: size 13 gives 17.758 and so 18, size 14 gives 19.124 and so 19.
float lineHeightFor (float size) { return std::round (size * 1.366f); }

TextStyle textStyle (float size, float lineHeight, int weight, juce::uint32 colour, bool centred)
{
    TextStyle style;
    style.size = size;
    style.lineHeight = lineHeight;
    style.weight = weight;
    style.colour = colour;
    style.centred = centred;
    return style;
}

TextStyle titleStyle (const PanelTheme& theme) { return textStyle (20.0f, 27.0f, 3, theme.text, true); }
TextStyle headingStyle (const PanelTheme& theme) { return textStyle (15.0f, 20.0f, 2, theme.text); }
TextStyle bodyStyle (const PanelTheme& theme) { return textStyle (14.0f, 21.0f, 0, theme.bodyText); }
TextStyle leadStyle (const PanelTheme& theme) { return textStyle (15.0f, 22.5f, 0, theme.text); }
TextStyle smallStyle (const PanelTheme& theme) { return textStyle (13.0f, 18.85f, 0, theme.secondaryText); }

TextStyle sectionLabelStyle (const PanelTheme& theme)
{
    auto style = textStyle (12.0f, 16.0f, 0, theme.secondaryText);
    style.tracking = 0.06f;
    style.upperCase = true;
    return style;
}

// Names of up to 26 characters stay whole. A longer one keeps its first 25 plus the ellipsis, so
// the result is 26 at most; trimming keeps a space from standing before the ellipsis.
juce::String shortName (const juce::String& name)
{
    if (name.length() <= 26)
        return name;

    return name.substring (0, 25).trimEnd() + ellipsis;
}

PageBuilder::PageBuilder (const PageInput& in, PanelPage& built, juce::String currentToast)
    : theme (in.theme)
    , input (in)
    , page (built)
    , toast (std::move (currentToast))
{
}

// The first text that is not empty becomes the summary, so the order in which a page makes its
// blocks decides it. An empty text leaves the place free for a later block.
void PageBuilder::setSummaryOnce (const juce::String& text)
{
    if (page.summary.isEmpty())
        page.summary = text;
}

std::unique_ptr<Block>
PageBuilder::makeText (const juce::String& markup, const TextStyle& style, bool explanation)
{
    auto block = std::make_unique<Block> (BlockKind::text);
    block->text = panelMarkupParse (style, markup);
    block->explanation = explanation;
    return block;
}

// The summary is taken from the parsed text, so it has no markup in it, and it is the first
// sentence whether or not the user wants short explanations. That setting decides how much of the
// paragraph is shown.
std::unique_ptr<Block> PageBuilder::makeParagraph (const juce::String& markup, bool centred)
{
    auto style = leadStyle (theme);
    style.centred = centred;
    setSummaryOnce (firstSentence (panelMarkupParse (style, markup).plainText()));
    return makeText (input.prefs.shortExplanations ? firstSentence (markup) : markup, style);
}

// A strong line uses the lead style and may supply the page's summary; the quiet one is smaller
// and leaves the summary alone.
std::unique_ptr<Block> PageBuilder::makeBusyLine (const juce::String& markup, bool strong)
{
    auto block = std::make_unique<Block> (BlockKind::busyLine);

    if (strong)
    {
        block->text = panelMarkupParse (leadStyle (theme), markup);
        setSummaryOnce (firstSentence (block->text.plainText()));
    }
    else
    {
        block->text = panelMarkupParse (textStyle (13.5f, 18.0f, 0, theme.bodyText), markup);
        block->style = 2;
    }

    // Both kinds mark the page as busy as soon as the line is made, even if it is not added yet. A
    // caller that shows the line for mere waiting has to restore the flag, as addWaitingBox does.
    page.busy = true;
    return block;
}

std::unique_ptr<Block>
PageBuilder::makeSmallText (const juce::String& markup, bool shownWhenShort, bool centred)
{
    auto style = smallStyle (theme);
    style.centred = centred;
    // The flag is turned round here: text that is not to be shown in the short form is marked as
    // an explanation.
    return makeText (markup, style, ! shownWhenShort);
}

std::unique_ptr<Block> PageBuilder::makeSectionLabel (const juce::String& text)
{
    return makeText (text, sectionLabelStyle (theme));
}

// The section is returned with its label already in it but is not attached to a parent; the caller
// has to add its contents and then place it.
std::unique_ptr<Block> PageBuilder::addSection (const juce::String& label)
{
    auto section = std::make_unique<Block> (BlockKind::stack);
    section->gap = 6.0f;
    section->add (makeSectionLabel (label));
    return section;
}

std::unique_ptr<Block> PageBuilder::makeButton (ButtonStyle style,
                                                const juce::String& label,
                                                const juce::String& action,
                                                const juce::String& arg,
                                                bool enabled)
{
    auto button = std::make_unique<Block> (BlockKind::button);
    button->style = (int) style;
    button->label = label;
    button->action = action;
    button->arg = arg;
    button->enabled = enabled;

    // While the panel is out of touch, these three actions are disabled whatever the caller asked
    // for. This has to come before the default is chosen below.
    if (input.outOfTouchLock
        && (action == "editCommit" || action == "editShowEditor" || action == "editAddClip"))
        button->enabled = false;

    const bool primary = style == ButtonStyle::primary || style == ButtonStyle::primaryCompact;

    // The first enabled primary button becomes the page's default action. This happens when the
    // button is made, not when it is added, so the order of makeButton calls matters, and a
    // disabled button cannot take the place.
    if (primary && button->enabled && page.defaultAction.isEmpty())
    {
        page.defaultLabel = label;
        page.defaultAction = action;
        page.defaultArg = arg;
    }

    return button;
}

// The third text line comes before the second in the parameters, so check the order when calling.
// An empty line is left unset on the card.
std::unique_ptr<Block> PageBuilder::makeClipCard (juce::uint32 colour,
                                                  const juce::String& title,
                                                  const juce::String& line3,
                                                  const juce::String& line2)
{
    auto card = std::make_unique<Block> (BlockKind::clipCard);
    card->hasSwatch = true;
    card->swatch = colour;
    card->title = panelMarkupParse (textStyle (14.0f, 19.0f, 2, theme.text), title);

    if (line3.isNotEmpty())
        card->line3 = panelMarkupParse (textStyle (14.0f, 19.0f, 0, theme.secondaryText), line3);

    if (line2.isNotEmpty())
        card->line2 = panelMarkupParse (textStyle (14.0f, 19.0f, 0, theme.secondaryText), line2);

    return card;
}

std::unique_ptr<Block> PageBuilder::makeTitledText (const juce::String& title, const juce::String& text)
{
    auto block = std::make_unique<Block> (BlockKind::titledText);
    block->title = panelMarkupParse (headingStyle (theme), title);
    block->detail = panelMarkupParse (bodyStyle (theme), text);
    // Making this block marks the whole page as needing the user, so it suits just those messages
    // that ask for something to be done.
    page.needsYou = true;
    return block;
}

Block& PageBuilder::addTitledTextBox (Block& parent, const juce::String& title, const juce::String& text)
{
    auto box = std::make_unique<Block> (BlockKind::warningBox);
    box->add (makeTitledText (title, text));
    // The parent takes ownership, and the returned reference lets the caller put more blocks, such
    // as buttons, into the same box.
    return parent.add (std::move (box));
}

std::unique_ptr<Block> PageBuilder::makeOption (bool radio,
                                                bool checked,
                                                const juce::String& title,
                                                const juce::String& description,
                                                const juce::String& action,
                                                const juce::String& arg)
{
    auto option = std::make_unique<Block> (BlockKind::option);
    option->radio = radio;
    option->checked = checked;
    option->title = panelMarkupParse (textStyle (14.0f, 19.0f, 0, theme.text), title);

    if (description.isNotEmpty())
        option->detail = panelMarkupParse (textStyle (12.5f, 17.5f, 0, theme.secondaryText), description);

    option->action = action;
    option->arg = arg;
    return option;
}

std::unique_ptr<Block> PageBuilder::addMenuRow (const juce::String& label,
                                                const juce::String& menuId,
                                                const juce::String& value,
                                                const juce::String& hoverId,
                                                std::vector<MenuItem> items)
{
    auto row = std::make_unique<Block> (BlockKind::menuRow);
    row->menuLabel = label;
    row->menuValue = value;
    row->hoverId = hoverId;
    row->action = "settingsMenu";
    row->arg = menuId;
    // The test for an empty id keeps a row without a menu from counting as open when no menu is
    // open and both ids are empty.
    row->menuOpen = menuId.isNotEmpty() && input.uiState.openSettingsMenu == menuId;

    if (row->menuOpen)
    {
        // The page holds one overlay, so a later open row would replace it. The items are copied
        // here because the row needs them too; they are moved into the row afterwards, and that
        // order must stay.
        page.overlay = std::make_unique<Block> (BlockKind::menu);
        page.overlay->items = items;
    }

    row->items = std::move (items);
    return row;
}

std::unique_ptr<Block>
PageBuilder::makeStepTracker (const juce::StringArray& labels, int current, bool framed, bool allDone)
{
    auto tracker = std::make_unique<Block> (BlockKind::stepTracker);
    tracker->steps = labels;
    tracker->currentStep = current;
    tracker->currentFramed = framed;
    tracker->allDone = allDone;

    // The first tracker with labels names the step. The index is limited to the list, so with four
    // labels a current step of 6 gives the last one; an empty list is skipped because it has no
    // valid index.
    if (page.stepName.isEmpty() && ! labels.isEmpty())
        page.stepName =
            allDone ? labels[labels.size() - 1] : labels[juce::jlimit (0, labels.size() - 1, current)];

    return tracker;
}

// The panel's own note comes before Live's toast, which appears once that note is empty. The
// result is null when both are empty, so callers must allow for that.
std::unique_ptr<Block> PageBuilder::makeNote()
{
    const bool local = input.uiState.note.isNotEmpty();
    const auto text = local ? input.uiState.note : toast;

    if (text.isEmpty())
        return nullptr;

    auto note = std::make_unique<Block> (BlockKind::note);
    // The two sources are treated differently: a local note is parsed as markup, while a toast is
    // made literal first so that its characters cannot act as formatting.
    note->text = panelMarkupParse (textStyle (13.5f, 18.0f, 0, theme.text),
                                   local ? withBoldClipName (text) : toastMarkup (text));
    // The reason flag belongs to the local note, so it is ignored when the text is a toast.
    note->badge = local && input.uiState.noteIsWhyNot ? 3 : 0;
    return note;
}

std::unique_ptr<Block> PageBuilder::makePair (std::unique_ptr<Block> left, std::unique_ptr<Block> right)
{
    auto pair = std::make_unique<Block> (BlockKind::pair);
    pair->add (std::move (left));
    pair->add (std::move (right));
    return pair;
}

std::unique_ptr<Block> PageBuilder::makeWaveform (int count,
                                                  juce::uint32 colour,
                                                  float height,
                                                  bool showPlayhead,
                                                  const TransportSample& playhead,
                                                  const std::vector<PanelWave>& waves)
{
    auto strip = std::make_unique<Block> (BlockKind::waveform);
    strip->waveCount = count;
    strip->hasSwatch = true;
    strip->swatch = colour;
    strip->height = height;
    strip->showPlayhead = showPlayhead;
    strip->playhead = playhead;

    // Waves are taken only if there is exactly one per clip. With three clips and two waves none
    // are attached, since it would be unclear which clip each belongs to; the count is kept in
    // either case.
    if ((int) waves.size() == count)
        strip->waves = waves;

    strip->hideFromLevel2 = true;
    return strip;
}

std::unique_ptr<Block>
PageBuilder::makeDoneHeader (int icon, const juce::String& title, const juce::String& text)
{
    auto header = std::make_unique<Block> (BlockKind::doneHeader);
    header->icon = icon;
    header->text = panelMarkupParse (titleStyle (theme), title);
    auto detailStyle = bodyStyle (theme);
    detailStyle.centred = true;
    header->detail = panelMarkupParse (detailStyle, text);
    // The title offers itself as the summary in plain text, so a header made before any paragraph
    // decides what the page's summary says.
    setSummaryOnce (header->text.plainText());
    return header;
}
} // namespace orvantide::panel
