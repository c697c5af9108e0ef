// The KIVO screen for a track without its Bridge, and the hint texts of the script and Bridge
// states it tells apart.

#include "panel/EditPage.h"

#include "messages/FormatMessage.h"
#include "messages/ScriptMessages.h"

using namespace orvantide::messages;

namespace orvantide::panel
{
namespace
{
    // Text with characters outside ASCII must go through fromUTF8, because juce::String's plain
    // char constructor expects ASCII.
    juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }
    // The path is put into messages and later searched for by boldSettingsSteps. Both use this
    // function so that the search finds exactly what was inserted.
    juce::String settingsPath() { return text ("Options \u203a Settings"); }
    // Shared in the same way: the wording placed in a message must equal the wording that
    // boldSettingsSteps looks for.
    const char* const vst3Option = "Use VST3 Plug-In System Folders";

    std::unique_ptr<Block> selectionCard (PageBuilder& builder, const EditView& view)
    {
        const auto& picked = view.selection;
        auto card = std::make_unique<Block> (BlockKind::card);
        card->add (addStretchedBadge (
            builder,
            builder.makeClipCard (picked.color,
                                  literalMarkup (picked.track + text (" \u2014 ") + picked.part),
                                  {},
                                  clipCountLine (picked)),
            picked));
        // The card draws one clip, and makeWaveform drops a wave list whose size differs from the
        // count. The selection's list is used when it holds exactly one wave, otherwise the
        // anchor's is tried.
        const auto& waves = picked.wave.size() == 1 ? picked.wave : view.anchor.wave;
        card->add (builder.makeWaveform (1, picked.color, 28.0f, false, {}, waves));
        return card;
    }

    std::unique_ptr<Block> buttonStack (std::unique_ptr<Block> button)
    {
        auto stack = std::make_unique<Block> (BlockKind::stack);
        stack->gap = 10.0f;
        stack->add (std::move (button));
        return stack;
    }

    // As a primary button it can become the page's default action, but not while it is disabled
    // during a check.
    std::unique_ptr<Block> checkAgain (PageBuilder& builder, bool enabled)
    {
        return builder.makeButton (ButtonStyle::primary, "Check again", "editCheckBridge", {}, enabled);
    }

    // The track name arrives as finished markup, bold and already made literal, so it is joined in
    // as it is. The editor name is raw: it needs literalMarkup in the paragraph, but not in the
    // button label, which is not parsed.
    void addFound (PageBuilder& builder, Block& root, const EditView& view, const juce::String& trackName)
    {
        const auto name = editorDisplayName (view);
        auto found = std::make_unique<Block> (BlockKind::doneNote);
        found->text = panelMarkupParse (textStyle (14.0f, lineHeightFor (14.0f), 0, builder.theme.text),
                                        "Found the [[bridge|KIVO Bridge]] on " + trackName
                                            + text (". You\u2019re ready to edit."));
        root.add (std::move (found));
        root.add (builder.makeParagraph (literalMarkup (view.editor.verb + " this clip in " + name)
                                             + ". You hear the edit through the effects on its track.",
                                         false));
        addEditorMenu (builder, root, view);
        addOptionalBlock (root, builder.makeNote());
        root.add (
            buttonStack (builder.makeButton (ButtonStyle::primary, "Edit in " + name, "editOpenEditor")));
    }

    std::unique_ptr<Block> byHandSteps (PageBuilder& builder, const juce::String& trackName)
    {
        const auto style = textStyle (14.0f, 21.7f, 0, builder.theme.bodyText);
        auto list = std::make_unique<Block> (BlockKind::list);
        list->add (builder.makeText (text ("In Live\u2019s browser, open **Plug-Ins**, then **Orvantide**."),
                                     style));
        list->add (builder.makeText (
            "Drag **Orvantide KIVO Bridge** onto " + trackName + ", before any other effect.", style));
        list->add (builder.makeText (
            formatMessage ("bridge-not-listed-note",
                           { { "settings", settingsPath() }, { "plugin_settings", vst3Option } }),
            style));
        return list;
    }

    // Builds one warning box whose contents depend on the script word. The words "connected" and
    // "frozen" return early with a single button; the others get the manual steps, a waiting line
    // and the check button.
    void
    addWaitingBox (PageBuilder& builder, Block& root, const EditView& view, const juce::String& trackName)
    {
        const auto& ui = builder.input.uiState;
        const auto& script = view.script;
        const bool pick = script == "turned-off" || script == "pick-by-hand";
        // A check counts as running if either Live's view or the panel's own state says so. It
        // disables the buttons, so a second request cannot be started from them meanwhile.
        const bool busy = view.checking || ui.bridgeCheckBusy;
        const auto hint = scriptHint (script);

        auto box = std::make_unique<Block> (BlockKind::warningBox);
        // For the two pick words, the box opens with a general lead, and the hint follows as
        // separate steps with bold words. Otherwise the hint itself is the text, or the plain
        // explanation when the script word has no hint.
        const auto boxText =
            pick ? formatMessage ("script-pick-lead")
            : hint.isNotEmpty()
                ? hint
                : juce::String ("The KIVO Bridge is a small Orvantide plug-in. It goes first on the "
                                "track, so you hear your edit through all the effects on the track.");
        box->add (builder.makeTitledText (trackName + " needs the [[bridge|KIVO Bridge]]", boxText));

        if (pick)
            box->add (builder.makeText (boldScriptSteps (hint), leadStyle (builder.theme)));

        if (script == "connected")
        {
            addOptionalBlock (*box, builder.makeNote());
            box->add (
                builder.makeButton (ButtonStyle::primary, "Add the Bridge", "editAddBridge", {}, ! busy));
            root.add (std::move (box));
            return;
        }

        // The steps for dragging the Bridge on by hand are skipped, because a frozen track cannot
        // take it until it is unfrozen.
        if (script == "frozen")
        {
            box->add (builder.makeSmallText (bridgeHint ("frozen", view.selection.track), true, false));
            addOptionalBlock (*box, builder.makeNote());
            box->add (checkAgain (builder, ! busy));
            root.add (std::move (box));
            return;
        }

        // The steps are open unless the script word is one of the pick words; then they stay
        // folded until the user opens them through the editByHand state.
        bool stepsOpen = true;

        if (hint.isEmpty() || pick)
        {
            const auto trackHint = bridgeHint (script, view.selection.track);

            // The track hint is a fallback for script words without a hint of their own, such as a
            // Bridge that went inside a rack, so the box does not carry two explanations.
            if (trackHint.isNotEmpty() && hint.isEmpty())
                box->add (makeSmallStyleText (builder, trackHint));

            stepsOpen = ! pick || ui.editByHand;
        }
        else
            box->add (builder.makeText ("Or add it by hand", sectionLabelStyle (builder.theme)));

        // The arrow shows the current state: pointing down while the steps are open, to the right
        // while they are folded.
        if (pick)
            box->add (builder.makeButton (ButtonStyle::textOnly,
                                          text (stepsOpen ? "\u25be  " : "\u25b8  ") + "Or add it by hand",
                                          "editByHand"));

        if (stepsOpen)
            box->add (byHandSteps (builder, trackName));

        // makeBusyLine marks the whole page as busy. Waiting for the user to add the Bridge should
        // not count as that, so the flag is saved here and put back after the line is made.
        const bool pageWasBusy = builder.page.busy;
        box->add (builder.makeBusyLine (busy ? "Looking for the KIVO Bridge on " + trackName + text ("\u2026")
                                             : "Waiting for the KIVO Bridge on " + trackName
                                                   + ". This turns green by itself.",
                                        false));
        builder.page.busy = pageWasBusy;

        addOptionalBlock (*box, builder.makeNote());
        box->add (checkAgain (builder, ! busy));

        if (! pick)
            box->add (builder.makeText (
                "{{Tip:}} want it on every new audio track? After you add it, right-click " + trackName
                    + text ("\u2019s name in Live and choose **Save as Default Audio Track**."),
                smallStyle (builder.theme),
                true));

        root.add (std::move (box));
    }
} // namespace

// Checks the states in order of precedence: a found Bridge wins over any script word, then come
// "getting-ready" and "not-in-browser", and the remaining words go to addWaitingBox. Each branch
// adds its own note and button, so each must return.
void buildNoBridgeScreen (PageBuilder& builder, Block& root, const EditView& view)
{
    // The name is shortened first, so the length limit counts the name's own characters and not
    // the markup. The result is finished markup and must not be made literal again.
    const auto trackName = "**" + literalMarkup (shortName (view.selection.track)) + "**";
    const bool busy = view.checking || builder.input.uiState.bridgeCheckBusy;

    // The first step is framed while the user has something to do, so not when the Bridge is found
    // or Live is still getting ready.
    root.add (builder.makeStepTracker (
        editSteps(), 0, ! view.bridgeFound && view.script != "getting-ready", false));
    root.add (selectionCard (builder, view));

    if (view.bridgeFound)
    {
        addFound (builder, root, view, trackName);
        return;
    }

    if (view.script == "getting-ready")
    {
        // Here the busy flag set by makeBusyLine is kept, unlike in addWaitingBox, because Live
        // really is working.
        root.add (builder.makeBusyLine ("Getting ready in Live. This takes a few seconds.", false));
        addOptionalBlock (root, builder.makeNote());
        root.add (checkAgain (builder, true));
        return;
    }

    if (view.script == "not-in-browser")
    {
        auto box = std::make_unique<Block> (BlockKind::warningBox);
        box->add (builder.makeTitledText (trackName + " needs the [[bridge|KIVO Bridge]]", {}));
        box->add (builder.makeText (boldSettingsSteps (bridgeNotInBrowserStep()), leadStyle (builder.theme)));
        addOptionalBlock (*box, builder.makeNote());
        box->add (checkAgain (builder, ! busy));
        root.add (std::move (box));
        return;
    }

    addWaitingBox (builder, root, view, trackName);
}

// Returns the slot message for a script word. An empty result has a meaning: addWaitingBox then
// uses its general explanation and the track hint.
juce::String scriptHint (const juce::String& script)
{
    const auto slot = scriptSlotMessage (script);

    // The request to check again is appended just to a message that exists; otherwise it would
    // stand alone and make an empty hint look filled.
    if ((script == "slots-full" || script == "slots-full-by-hand") && slot.isNotEmpty())
        return slot + " " + formatMessage ("script-check-again");

    return slot;
}

// Takes the raw track name and makes it literal itself, so callers must not pass the bold name
// built in buildNoBridgeScreen. A script word without a case here gives an empty text, which
// callers can test for.
juce::String bridgeHint (const juce::String& script, const juce::String& trackName)
{
    const auto track = literalMarkup (trackName);

    if (script == "frozen")
        return "**" + track + "** is frozen, so it can't take the Bridge. Unfreeze it first.";

    if (script == "live-busy")
        return formatMessage ("bridge-live-busy", { { "track", track } });

    if (script == "browser-slow")
        return formatMessage ("bridge-browser-slow", { { "track", track } });

    if (script == "unseen")
        return formatMessage ("bridge-unseen", { { "track", track } });

    if (script == "hotswap")
        return "Hot-Swap is on in Live's browser, so KIVO can't add the Bridge. Turn it off first.";

    if (script == "in-rack")
        return "The Bridge on **" + track
               + "** is inside a rack, where KIVO can't use it. Drag one to the start of the track.";

    if (script == "not-loaded")
        return "KIVO couldn't add the Bridge to **" + track + "**. Drag it on yourself.";

    return {};
}

// Returns the step without bold; buildNoBridgeScreen passes it through boldSettingsSteps before
// showing it.
juce::String bridgeNotInBrowserStep()
{
    return formatMessage ("bridge-not-in-browser-step",
                          { { "settings", settingsPath() }, { "plugin_settings", vst3Option } });
}

// Adds bold marks by searching the finished text, so wording that does not match stays unmarked
// and still reads correctly.
juce::String boldScriptSteps (const juce::String& source)
{
    auto marked = source;
    const auto comma = marked.indexOf (", ");

    // The words between "In " and the first comma become bold: in "In Settings, pick Orvantide"
    // the comma is at 11, which gives "In **Settings**, pick Orvantide". The test for more than 3
    // rejects both a missing comma and an empty name.
    if (marked.startsWith ("In ") && comma > 3)
        marked = "In **" + marked.substring (3, comma) + "**" + marked.substring (comma);

    // The space before the word is part of the search, so it stays outside the bold marks, and a
    // word at the very start of the text is left alone.
    for (const auto* word : { "Orvantide", "Input", "Output" })
        marked = marked.replace (" " + juce::String (word), " **" + juce::String (word) + "**");

    for (int n = 1; n <= 6; ++n)
    {
        const auto slot = "Control Surface " + juce::String (n);
        marked = marked.replace (slot, "**" + slot + "**");
    }

    return marked;
}

// The searches are case-sensitive and rely on the same path and option texts that
// bridgeNotInBrowserStep inserts. For the two buttons the word "press" is matched too but stays
// outside the bold.
juce::String boldSettingsSteps (const juce::String& source)
{
    const auto menu = settingsPath() + text (" \u203a Plug-Ins");
    return source.replace (menu, "**" + menu + "**")
        .replace (vst3Option, "**" + juce::String (vst3Option) + "**")
        .replace ("press Rescan", "press **Rescan**")
        .replace ("press Check again", "press **Check again**");
}
} // namespace orvantide::panel
