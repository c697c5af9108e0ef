// The KIVO editing screen: a card per edited track, the compare switch, the notes and the
// Apply, Show and Stop buttons.

#include "panel/EditPage.h"

#include "messages/FormatMessage.h"
#include "panel/SharedPageParts.h"

using namespace orvantide::messages;

namespace orvantide::panel
{
namespace
{
    // The space is part of the word, so the result goes straight after a number: 1 gives "1 clip",
    // while 0 and 2 give "0 clips" and "2 clips".
    juce::String clipsWord (int count) { return count == 1 ? " clip" : " clips"; }

    // The colour applies to the text, while the tone is handed to the card as its tagTone. Neither
    // is derived from the other, so a new case has to choose both.
    struct Tag
    {
        juce::String text;
        int tone;
        juce::uint32 colour;
    };

    // The order of the tests is the order of importance: a moved clip hides every other state,
    // then a row without changes, then playback, then a partial count of unchanged clips. A new
    // case must go in at its rank, because the first match returns.
    Tag rowTag (const PageBuilder& builder, const EditView& view, const EditRow& row)
    {
        const auto& theme = builder.theme;

        if (row.moved)
            return { "1 clip moved", 3, theme.warningText };

        if (row.noChanges)
            return { "No changes", 2, theme.secondaryText };

        // Playback is read from the page input, the same flag that addTrackSection uses for the
        // playhead, so the tag and the playhead follow one source. The view's original flag then
        // chooses between the two texts.
        if (builder.input.playing)
            return view.original ? Tag{ "Playing original", 4, theme.secondaryText }
                                 : Tag{ "Playing edit", 1, theme.successText };

        // Both bounds are strict, so the count appears just for a real mixture: 2 unchanged of 5
        // gives "2 of 5 unchanged", while 0 of 5 and 5 of 5 fall through to the last line.
        if (! view.original && row.unchanged > 0 && row.unchanged < row.clips)
            return { juce::String (row.unchanged) + " of " + juce::String (row.clips) + " unchanged",
                     2,
                     theme.secondaryText };

        return { view.original ? "Original selected" : "Edit ready", 2, theme.secondaryText };
    }

    /** The transport sample of row i's playhead, or null when it has none. */
    const TransportSample* rowPlayhead (const PageInput& input, const EditView& view, size_t i)
    {
        // A single row may use the page's common transport when no per-track samples came. The
        // returned pointer refers into the input, so it must not outlive it.
        if (view.rows.size() == 1 && input.trackTransports.empty())
            return &input.transport;

        // Samples are matched to rows by position. With three rows and two samples, the third row
        // gets null and is drawn without a playhead.
        if (i < input.trackTransports.size())
            return &input.trackTransports[i];

        return nullptr;
    }

    // Adds one card per row in the view's order, each with a clip card above its waveform, then
    // the button for adding a clip. When a clip has moved, the remove crosses, the add button and
    // the playheads are all left out.
    void addTrackSection (PageBuilder& builder, Block& root, const EditView& view, bool moved)
    {
        auto section = std::make_unique<Block> (BlockKind::stack);
        section->gap = 10.0f;
        // The last remaining row has no remove cross, so an edit cannot be emptied from here. A
        // moved clip is taken out through the button in addMovedClipBox instead.
        const bool removable = ! view.wholeTrack && view.rows.size() > 1 && ! moved;

        for (size_t i = 0; i < view.rows.size(); ++i)
        {
            const auto& row = view.rows[i];
            auto card = std::make_unique<Block> (BlockKind::card);
            // The track and label pass through literalMarkup because makeClipCard parses its texts
            // as markup, and a name may hold characters that would be read as formatting. A row
            // without a label shows its clip count instead.
            auto clipCard = builder.makeClipCard (row.color,
                                                  literalMarkup (row.track),
                                                  row.label.isNotEmpty()
                                                      ? literalMarkup (row.label)
                                                      : juce::String (row.clips) + clipsWord (row.clips),
                                                  {});

            const auto tag = rowTag (builder, view, row);
            clipCard->tagText =
                panelMarkupParse (textStyle (13.0f, lineHeightFor (13.0f), 0, tag.colour), tag.text);
            // The width is far larger than these short phrases need at size 13, so the tag is laid
            // out on one line.
            clipCard->tagText.layout (1000.0f);
            clipCard->tagTone = tag.tone;

            if (removable)
            {
                clipCard->closeAction = "editRemoveRow";
                // The argument is the clip's id, or the zero-based row index as text when the row
                // has no id. Whatever handles editRemoveRow therefore receives either form.
                clipCard->closeArg = row.clipId.isNotEmpty() ? row.clipId : juce::String ((int) i);
            }

            card->add (std::move (clipCard));

            // The pointer can be null, so it is tested both for showing the playhead and before it
            // is dereferenced. A default sample fills the parameter when there is none.
            const auto* playhead = rowPlayhead (builder.input, view, i);
            const bool showPlayhead = builder.input.playing && ! moved && playhead != nullptr;
            card->add (builder.makeWaveform (row.clips,
                                             row.color,
                                             28.0f,
                                             showPlayhead,
                                             playhead != nullptr ? *playhead : TransportSample{},
                                             row.wave));
            section->add (std::move (card));
        }

        if (! moved && ! view.wholeTrack)
        {
            auto add = builder.makeButton (ButtonStyle::small, "+ Add selected clip", "editAddClip");
            add->fitToText = true;
            section->add (std::move (add));
        }

        root.add (std::move (section));
    }

    // Takes the place of the normal notes and actions while a clip is out of position. The remove
    // button is an enabled primary one, so it becomes the page's default action if no earlier
    // button has claimed that.
    void addMovedClipBox (PageBuilder& builder, Block& root, const EditView& view, int total, bool editedOnly)
    {
        auto box = std::make_unique<Block> (BlockKind::warningBox);
        box->add (
            builder.makeTitledText (literalMarkup (view.movedClip) + " moved in Live",
                                    "**Your audio is safe.** Move the clip back to where it was, or take "
                                    "it out of this edit and carry on with the others."));
        // A button's label is stored as plain text and not parsed, so the clip name goes in
        // without literalMarkup, unlike in the title above.
        box->add (builder.makeButton (
            ButtonStyle::primary, "Remove " + view.movedClip + " from this edit", "editMovedRemove"));
        box->add (builder.makeButton (ButtonStyle::secondary, "I moved it back", "editMovedBack"));
        root.add (std::move (box));

        const auto label = editedOnly ? juce::String ("Apply edited clips")
                                      : "Apply " + juce::String (total) + clipsWord (total);
        // Apply stays visible but is created disabled. This also keeps it from becoming the page's
        // default action.
        root.add (builder.makeButton (ButtonStyle::primaryCompact, label, "editCommit", {}, false));
    }

    // The confirmForDone flag changes the wording alone: both prompts run editCloseSession, which
    // the texts describe as throwing the changes away.
    void addStopPrompt (PageBuilder& builder, Block& root, const juce::String& label)
    {
        if (builder.input.uiState.confirmForDone)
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

    // Chooses the second half of the lead so that it agrees with the buttons from addActions. The
    // case without changes comes first because no Apply button is shown then; the clip-counting
    // texts need every clip to be changed, for example "When all 3 clips sound right".
    juce::String leadEnding (int total, int unchanged, bool nothingChanged, bool editedOnly)
    {
        if (nothingChanged)
            return "Apply appears once something has changed.";

        if (unchanged == 0 && ! editedOnly)
        {
            if (total == 1)
                return "When it sounds right, press Apply to Live.";

            if (total == 2)
                return "When both clips sound right, apply them in one go.";

            return "When all " + juce::String (total) + " clips sound right, apply them in one go.";
        }

        return "When everything sounds right, apply your changes in one go.";
    }

    void addActions (PageBuilder& builder,
                     Block& root,
                     const juce::String& label,
                     int total,
                     int unchanged,
                     bool nothingChanged,
                     bool editedOnly)
    {
        auto buttons = std::make_unique<Block> (BlockKind::stack);
        buttons->gap = 10.0f;

        // With nothing to apply, the Show button is the primary one and can become the default
        // action. The early return keeps Apply off the page.
        if (nothingChanged)
        {
            buttons->add (builder.makeButton (ButtonStyle::primary, "Show " + label, "editShowEditor"));
            buttons->add (builder.makeButton (ButtonStyle::secondary, "Stop editing", "confirmStop"));
            root.add (std::move (buttons));
            return;
        }

        // The caller has limited unchanged to 0 up to total, so this cannot be negative. With 5
        // clips and 2 unchanged, the full label reads "Apply 3 clips · 2 unchanged" and the short
        // one "Apply 3 clips".
        const auto changed = total - unchanged;
        const auto shortLabel = "Apply " + juce::String (changed) + clipsWord (changed);
        juce::String applyLabel;

        if (editedOnly)
            applyLabel = "Apply edited clips";
        else if (unchanged == 0)
            applyLabel =
                total == 1 ? juce::String ("Apply to Live") : "Apply " + juce::String (total) + " clips";
        else
            applyLabel =
                shortLabel + juce::String::fromUTF8 (" \u00b7 ") + juce::String (unchanged) + " unchanged";

        // This must be read before the next line, because makeButton itself fills in the default
        // action when it is free.
        const bool defaultWasFree = builder.page.defaultAction.isEmpty();
        buttons->add (builder.makeButton (ButtonStyle::primary, applyLabel, "editCommit"));

        // The default's label is shortened only if the button just made took the default. An
        // earlier default keeps its own label, and a button disabled by the out-of-touch lock
        // leaves the default action empty, so the last test fails.
        if (! editedOnly && unchanged > 0 && defaultWasFree && builder.page.defaultAction == "editCommit")
            builder.page.defaultLabel = shortLabel;

        buttons->add (
            builder.makePair (builder.makeButton (ButtonStyle::secondary, "Show " + label, "editShowEditor"),
                              builder.makeButton (ButtonStyle::secondary, "Stop editing", "confirmStop")));

        if (unchanged > 0 || editedOnly)
            buttons->add (builder.makeSmallText (
                juce::String::fromUTF8 ("Clips you didn\u2019t change stay as they are in Live."),
                false,
                true));

        buttons->add (builder.makeSmallText (
            "[[commit|Apply]] puts the edited audio on the same tracks in Live.", false, true));
        root.add (std::move (buttons));
    }
} // namespace

// Works out the clip counts once and passes them on, so the lead, the notes and the buttons agree.
// Block order on the page is the order of the add calls, and a moved clip ends the page early
// after its warning box.
void buildEditingScreen (PageBuilder& builder, Block& root, const EditView& view)
{
    const auto& input = builder.input;
    const auto& ui = input.uiState;
    const auto total = rowClipTotal (view);
    const bool moved = view.movedClip.isNotEmpty();
    const auto label = editorDisplayName (view);
    // The view's count is limited to the clips in the rows: a count of 7 with 5 clips becomes 5,
    // which then means that nothing has changed.
    const auto unchanged = juce::jlimit (0, total, view.unchangedClips);
    // The lower bound matters for an edit with no clips, where 0 == 0 would otherwise count as
    // nothing changed.
    const bool nothingChanged = unchanged >= 1 && unchanged == total;
    const bool editedOnly = appliesEditedClipsOnly (view, total);

    root.add (builder.makeStepTracker (editSteps(), 1, moved, false));
    addTrackSection (builder, root, view, moved);

    if (moved)
    {
        addMovedClipBox (builder, root, view, total, editedOnly);
        return;
    }

    // The compare switch is left out while the stop question is open.
    if (! ui.confirmStop)
    {
        auto compare = std::make_unique<Block> (BlockKind::stack);
        compare->gap = 8.0f;
        auto toggle = std::make_unique<Block> (BlockKind::compareSwitch);
        toggle->checked = view.original;
        toggle->action = "editOriginal";
        compare->add (std::move (toggle));
        compare->add (builder.makeText (
            juce::String::fromUTF8 ("Switch while the song plays. The track\u2019s effects stay on in both."),
            smallStyle (builder.theme),
            true));
        compare->hideFromLevel3 = input.problem.shown;
        root.add (std::move (compare));
    }

    addBridgeExplanation (builder, root, false);

    if (view.leftOutNote.isNotEmpty())
        root.add (makeSmallStyleText (builder, literalMarkup (view.leftOutNote)));

    if (view.warpMovedClip.isNotEmpty())
        root.add (builder.makeText (formatMessage ("markers-moved-note",
                                                   { { "clip", literalMarkup (view.warpMovedClip) },
                                                     { "editor", literalMarkup (label) } },
                                                   view.warpMovedEdits),
                                    smallStyle (builder.theme),
                                    true));

    // makeNote returns null when there is neither a local note nor a toast, so its result goes
    // through addOptionalBlock.
    addOptionalBlock (root, builder.makeNote());

    // The prompt is added before the actions, which still follow it. A primary button made for the
    // prompt would therefore have first claim on the page's default action.
    if (ui.confirmStop)
        addStopPrompt (builder, root, label);

    // makeParagraph offers the first sentence as the page's summary and shows just that sentence
    // when short explanations are on. The verb and editor name therefore come first, and the
    // ending can be dropped.
    auto lead = builder.makeParagraph (literalMarkup (view.editor.verb + " in " + label) + ". "
                                           + leadEnding (total, unchanged, nothingChanged, editedOnly),
                                       false);
    lead->hideFromLevel3 = input.problem.shown;
    root.add (std::move (lead));

    if (ui.splitNote)
        root.add (makeSmallStyleText (builder,
                                      "A note that crosses a Warp marker shows as two pieces in "
                                          + literalMarkup (label) + "."));

    addActions (builder, root, label, total, unchanged, nothingChanged, editedOnly);
}
} // namespace orvantide::panel
