/*
 * Builds the larger Blocks of the panel pages and looks up the hover explanations. The builder
 * supplies the theme, the preferences and the factory calls; finished Blocks are moved into the
 * caller's root, except the stop prompt, which is returned for the caller to place. Controls carry
 * an action word, and the preference controls share the word "pref" plus an argument that tells
 * them apart, so nothing here changes a preference itself. The problem box is placed by what root
 * already holds, so it matters when in a build it is added.
 */
#include "panel/SharedPageParts.h"

namespace orvantide::panel
{
namespace
{
    /** The text with its straight apostrophes curled, as every panel text shows them. */
    juce::String curled (const char* text)
    {
        // Every straight apostrophe becomes U+2019, even one used as an opening quote. The
        // literals in this file can therefore stay plain ASCII.
        return juce::String (text).replace ("'", juce::String::charToString ((juce::juce_wchar) 0x2019));
    }

    std::unique_ptr<Block>
    makeSecondary (PageBuilder& builder, const juce::String& label, const juce::String& action)
    {
        return builder.makeButton (ButtonStyle::secondary, label, action);
    }

    // Each option is a title, a description and the argument sent with "pref". The position in the
    // list is what checkedIndex is compared with, so reordering the options changes which one
    // shows as chosen. An index outside the list leaves them all unchecked.
    void addRadios (PageBuilder& builder,
                    Block& section,
                    int checkedIndex,
                    std::initializer_list<std::array<const char*, 3>> options)
    {
        int index = 0;

        for (const auto& option : options)
            section.add (builder.makeOption (
                true, index++ == checkedIndex, curled (option[0]), curled (option[1]), "pref", option[2]));
    }

    // Only the title is curled here. The description is passed on as it is, so a caller whose
    // description has an apostrophe must curl it first.
    void addTick (PageBuilder& builder,
                  Block& section,
                  bool checked,
                  const char* title,
                  const juce::String& description,
                  const char* arg)
    {
        section.add (builder.makeOption (false, checked, curled (title), description, "pref", arg));
    }

    /** The problem's texts carry names from Live and files: they are shown as they are. */
    void addProblemTexts (PageBuilder& builder, Block& box, const PanelProblem& problem)
    {
        // These phrases must match the wording of the problem text exactly. If that wording
        // changes, the split is not found and the full text is shown without level bounds.
        const juce::String stillIn ("Your edits are still in"), keeps ("Stop editing keeps");
        const auto stillInAt = problem.text.indexOf (stillIn);
        // The second phrase counts only after the first. A text that begins with the first phrase
        // is not split either, as its shortest version would be empty.
        const auto keepsAt = stillInAt > 0 ? problem.text.indexOf (stillInAt + stillIn.length(), keeps) : -1;
        const auto title = literalMarkup (problem.title);
        const auto titled = [&] (const juce::String& text) -> Block&
        { return box.add (builder.makeTitledText (title, literalMarkup (text))); };

        if (keepsAt < 0)
        {
            titled (problem.text);
            return;
        }

        // Three versions of one text share the box, and their level ranges must neither overlap
        // nor leave a gap: the full text at level 0, a shorter one at 1 and 2, the shortest from 3
        // on.
        titled (problem.text).maxLevel = 0;

        // For "It failed. Your edits are still in the editor. Stop editing keeps them." this
        // version ends after "editor." and the shortest one is "It failed."
        auto& shorter = titled (problem.text.substring (0, keepsAt).trim());
        shorter.minLevel = 1;
        shorter.maxLevel = 2;

        titled (problem.text.substring (0, stillInAt).trim()).minLevel = 3;
    }
} // namespace

std::unique_ptr<Block> makeStopPrompt (PageBuilder& builder,
                                       const juce::String& text,
                                       const juce::String& stopLabel,
                                       const juce::String& stopAction,
                                       const juce::String& keepLabel,
                                       bool askAgainRow)
{
    auto prompt = std::make_unique<Block> (BlockKind::promptBox);
    auto style = bodyStyle (builder.theme);
    style.colour = builder.theme.text;
    prompt->add (builder.makeText (text, style));

    if (askAgainRow)
    {
        // The mark comes from uiState, not from the stored preferences that the settings page
        // reads.
        auto tick = std::make_unique<Block> (BlockKind::tickRow);
        tick->title = panelMarkupParse (textStyle (13.0f, 18.0f, 0, builder.theme.bodyText),
                                        curled ("Don't ask again when I stop"));
        tick->checked = builder.input.uiState.dontAskAgain;
        tick->action = "dontAskStop";
        prompt->add (std::move (tick));
    }

    // The stop action is the caller's, while the second button sends "keepGoing" whatever its
    // label says.
    prompt->add (builder.makePair (makeSecondary (builder, stopLabel, stopAction),
                                   makeSecondary (builder, keepLabel, "keepGoing")));
    return prompt;
}

void addPanelClosedNote (PageBuilder& builder, Block& root)
{
    auto spacer = std::make_unique<Block> (BlockKind::spacer);
    spacer->gap = 22.0f;
    root.add (std::move (spacer));
    root.add (builder.makeText ("The panel is closed. It opens again when you start KIVO or TELVA from Live.",
                                textStyle (14.0f, 19.0f, 0, builder.theme.secondaryText, true)));
    root.add (makeSecondary (builder, "Open the panel", "reopen"));
}

void addProblemBlock (PageBuilder& builder, Block& root, const PanelProblem& problem)
{
    auto box = std::make_unique<Block> (BlockKind::warningBox);
    addProblemTexts (builder, *box, problem);

    // This case returns early: the box goes to the end of the shortened root, and the buttons
    // further down are not considered.
    if (problem.action == "restart-orvantide")
    {
        // Resizing destroys the Blocks behind the first, so references to them must not be used
        // afterwards. The size check matters because resizing an empty list to 1 would add a null
        // entry.
        if (root.children.size() > 1)
            root.children.resize (1);

        box->add (builder.makeButton (ButtonStyle::primary, "Restart Orvantide", "restartApp"));
        root.add (std::move (box));
        return;
    }

    // An action word not listed here adds no button, and the box then holds just the texts.
    if (problem.action == "copy-support-report")
        box->add (makeSecondary (builder, "Copy support report", "copySupportReport"));
    else if (problem.action == "open-troubleshooting")
        box->add (makeSecondary (builder, "Open Troubleshooting", "openTroubleshooting"));
    else if (problem.action == "revert-stopped")
        box->add (makeSecondary (builder, "Revert", "editRevertStopped"));

    // Chosen by the wording, not by the action, so this button can appear beside one of those
    // above. Title and text are joined so that the phrase is found in either one; it must stay
    // identical to the wording used in the problem.
    if ((problem.title + " " + problem.text).contains ("Stop aligning to let KIVO use it"))
        box->add (makeSecondary (builder, "Stop aligning", "editStopAligning"));

    // Stepping past the first entry is valid only when there is one, so an empty root gets the box
    // at its start. A root of header and rows becomes header, box, rows; a second call would put
    // its box above the earlier one.
    const auto at = root.children.empty() ? root.children.begin() : root.children.begin() + 1;
    root.children.insert (at, std::move (box));
}

void addSettingsPage (PageBuilder& builder, Block& root, bool isAlignPanel, const AlignView* alignView)
{
    const auto& prefs = builder.input.prefs;
    auto settings = std::make_unique<Block> (BlockKind::stack);
    settings->gap = 12.0f;

    // prefs.show is the position in this list: 0 is "open:start", 1 "open:problem" and 2
    // "open:never". The order of the options has to stay in step with it.
    auto show = builder.addSection ("Show this panel");
    addRadios (
        builder,
        *show,
        prefs.show,
        { { "When I start KIVO or TELVA", "It opens next to Live and follows what happens.", "open:start" },
          { "Only when something needs me",
            "Keys work as usual; the panel stays hidden until there is a problem.",
            "open:problem" },
          { "Never, I use my keys",
            "The light on the device and the menu bar show the state.",
            "open:never" } });
    settings->add (std::move (show));

    auto explanations = builder.addSection ("Explanations");
    addRadios (builder,
               *explanations,
               prefs.shortExplanations ? 1 : 0,
               { { "Guided",
                   "Short explanations under each step, and dotted words explain themselves on hover.",
                   "explain:guided" },
                 { "Short",
                   "Only what you need to act. Problems are always explained in full.",
                   "explain:short" } });
    settings->add (std::move (explanations));

    // The two arrays run in parallel: entry i of one is the label for the argument at i in the
    // other. A new look needs an entry in both, a higher limit below and a longer loop.
    static const char* const looks[] = { "Like Live", "Light", "Dark" };
    static const char* const lookArgs[] = { "look:live", "look:light", "look:dark" };
    // The stored value indexes looks, so it is clamped first: 7 reads as 2, "Dark", and -1 as 0,
    // "Like Live".
    const int look = juce::jlimit (0, 2, prefs.look);
    std::vector<MenuItem> lookItems;

    for (int i = 0; i < 3; ++i)
    {
        MenuItem item;
        item.label = looks[i];
        item.action = "pref";
        item.arg = lookArgs[i];
        item.checked = i == look;
        lookItems.push_back (std::move (item));
    }

    // The row shows the label of the current look, and the items are moved into it, so lookItems
    // must not be read after this call.
    settings->add (builder.addMenuRow ("LOOK", "look", looks[look], "look", std::move (lookItems)));

    auto options = builder.addSection ("Options");
    addTick (
        builder,
        *options,
        prefs.prepareStretched,
        "Consolidate clips for me when needed",
        curled ("Melodyne and Vovious get stretched clips as they are, Warp markers included. Clips they "
                "can't "
                "take, like transposed or Re-Pitch ones, and anything TELVA needs at your Set's tempo, get "
                "Live's Consolidate first."),
        "prepWarp");

    if (isAlignPanel)
    {
        addTick (builder,
                 *options,
                 prefs.findDubsByName,
                 "Find Dubs by track name",
                 "Off: you add every Dub yourself.",
                 "findDubs");

        // Aligning found Dubs has no meaning while finding them is off, so this tick is left out
        // then. Its stored value is not touched.
        if (prefs.findDubsByName)
        {
            // Without a view the engine counts as not built in, and the description is the one
            // about the separate window.
            const bool builtIn = alignView != nullptr && alignView->builtInEngine;
            addTick (builder,
                     *options,
                     prefs.alignStraightAway,
                     "Align found Dubs straight away",
                     builtIn ? "Skips the list: selecting the Guide aligns every Dub that would be ticked."
                             : "Skips the list: selecting the Guide opens VocAlign with every Dub that would "
                               "be ticked.",
                     "quick");
        }
    }
    else
    {
        addTick (builder,
                 *options,
                 prefs.addBridges,
                 "Add Bridges for me",
                 "KIVO puts its Bridge first on each track in an edit. Turn this off to add them yourself.",
                 "addBridges");
    }

    // Added for both panels, after the ticks that differ between them.
    addTick (builder,
             *options,
             prefs.askBeforeStop,
             "Ask before I stop with changes not applied",
             "Off: Stop editing and Stop aligning stop at once.",
             "askStop");
    settings->add (std::move (options));

    // The help button exists only when help is available; otherwise the app button stands alone
    // instead of in a pair.
    if (builder.input.helpAvailable)
        settings->add (builder.makePair (makeSecondary (builder, "Help and troubleshooting", "openHelp"),
                                         makeSecondary (builder, "Open Orvantide app", "openApp")));
    else
        settings->add (makeSecondary (builder, "Open Orvantide app", "openApp"));
    // The stack is handed over here and the pointer is null afterwards, so anything that belongs
    // inside it must be added before.
    root.add (std::move (settings));

    // makeNote can return null when there is nothing to say, and a null Block must not get into
    // root.
    if (auto note = builder.makeNote())
        root.add (std::move (note));

    auto done = std::make_unique<Block> (BlockKind::stack);
    done->gap = 10.0f;
    // Nothing is collected on "Done": the options above send their own "pref" actions, and this
    // button just sends "settings".
    done->add (builder.makeButton (ButtonStyle::primary, "Done", "settings"));
    root.add (std::move (done));
}

juce::String explanationText (const juce::String& id)
{
    // Such an id carries its explanation in itself: "text:Hello" gives "Hello". This is tested
    // first and the text is returned without curling, so "text:guide" gives the word "guide" and
    // not the table entry.
    if (id.startsWith ("text:"))
        return id.substring (5);

    if (id == "revertEdit")
        return curled (
            "Revert puts your original clips back. After Done, use Live's Undo until your clips are "
            "back. It can take one Undo per clip.");

    // The wording for a single clip; the id above is for several.
    if (id == "revertEditOne")
        return curled (
            "Revert puts your original clip back. After Done, use Live's Undo until your clip is back.");

    // Pairs of id and text, written with straight apostrophes because the lookup below curls them
    // on the way out. Ids have to be unique, as a second row with the same id would never be
    // reached.
    static const char* const table[][2] = {
        { "guide", "The Guide is the main take. The Dubs are lined up to its timing." },
        { "dub", "A Dub is a double or harmony that should follow the Guide's timing." },
        { "commit", "Puts the edited audio into your Live Set, on the same tracks. Revert takes it back." },
        { "revert",
          "Revert puts your original clips back, exactly as they were before you applied the edit." },
        { "bridge",
          "The KIVO Bridge is a small Orvantide plug-in, first on the track. It lets you hear your edit "
          "through "
          "the track's effects." },
        { "close",
          "Ends this session. Anything you haven't applied is thrown away. Live keeps the original "
          "clips." },
        { "noBridge",
          "This track needs its own KIVO Bridge, first on the track. Show opens its devices in Live." },
        { "stretchedEdit",
          "Live plays this clip faster or slower than it was recorded. KIVO first makes a copy at your "
          "Set's tempo "
          "with Live's Consolidate, then opens that. Your clip stays as it is." },
        { "warped",
          "Clips with Warp on that play at your Set's tempo open as they are. Stretched ones get a copy "
          "rendered at "
          "the Set's tempo first. You don't need to do anything." },
        { "stretchedDub",
          "Live plays this clip faster or slower than it was recorded. Orvantide prepares it from the "
          "clip itself: "
          "click it in Live's Arrangement, then press + Add in its row here." },
        { "warpedDubBuiltIn",
          "This clip has Warp on. TELVA lines up its original audio, and the result plays at your Set's "
          "tempo. You "
          "don't need to do anything." },
        { "warpedDub",
          "This clip has Warp on. VocAlign lines up its original audio, and the result plays at your "
          "Set's tempo. "
          "You don't need to do anything." },
        { "findclips",
          "Orvantide takes the clip you selected plus the clips right next to it on the same track, with "
          "no gap "
          "between them." },
        { "editor",
          "The ARA editor KIVO opens your clips in. Pick it before you start; to switch later, stop the "
          "session "
          "first." },
        { "editorlocked", "To switch editors, stop this session first. Your Live Set stays as it is." },
        { "alignengine",
          "What lines your Dubs up with the Guide. VocAlign opens in its own window; Built-in does it "
          "inside "
          "Orvantide, no plug-in needed (it's in beta). Orvantide remembers your choice." },
        { "alignenginelocked", "To switch, press Stop aligning first. Nothing in Live changes." },
        { "alignNoBridge",
          "Aligned and applied as usual. You hear it before Apply once a Bridge is on this track." },
        { "leftAsItWas", "TELVA couldn't line this Dub up well enough, so it stays as you recorded it." },
        { "look", "Like Live: light or dark, as Live's theme is. Light or Dark: always that one." },
    };

    // The whole id must match, including its case. The first match ends the search, and an unknown
    // id falls through to the empty string.
    for (const auto& row : table)
        if (id == row[0])
            return curled (row[1]);

    return {};
}

juce::String windowsFocusPermissionTitle() { return "Windows focus permission"; }

juce::String windowsFocusPermissionText()
{
    // This text has no apostrophe and so does not go through curled; one added later would show
    // straight.
    return "Close both apps, then reopen Ableton Live and Orvantide normally; do not use \"Run as "
           "administrator\" "
           "for either";
}
} // namespace orvantide::panel
