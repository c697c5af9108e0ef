/*
 * Builds pages in process from small JSON views and checks what the user would read and press on
 * the applied, reverted, missing-Bridge and progress screens. A view goes through dump, which
 * reads it into a record, fills a PageInput, lets the case adjust that input and turns the built
 * page into JSON. Helpers then flatten the block tree into buttons, texts or bar fractions. Most
 * tests are tables of ScreenCase run through check, and a few look at single blocks or call the
 * text functions directly. The cases share no state, so they can be added or reordered freely.
 */
#include "panel/EditPage.h"
#include "panel/PageDump.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace orvantide::panel;

// JUCE's plain char constructor is meant for ASCII, so literals with escaped bytes have to come
// through here. When adding such text, remember that a hex escape swallows the hex digits that
// follow it: a letter from a to f or a digit right after one needs a split literal.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

using PageSetup = std::function<void (PageInput&)>;

// The input starts connected, with the lock copied from the record as read. The setup runs after
// that, so a case can override either value. An empty setup is skipped, because calling an empty
// std::function throws.
juce::var dump (const juce::String& viewJson, const PageSetup& setup = {})
{
    juce::var view;
    EXPECT_TRUE (juce::JSON::parse (viewJson, view).wasOk()) << viewJson;
    const auto record = readEditView (view);
    PageInput input;
    input.connected = true;
    input.outOfTouchLock = record.outOfTouch;

    if (setup)
        setup (input);

    return pageToJson (buildEditPage (record, input));
}

// Puts a parent ahead of its children, so the filters built on it return blocks in page order. The
// button lists and bar fractions below depend on that order.
void collect (const juce::var& block, juce::Array<juce::var>& out)
{
    out.add (block);

    if (const auto* children = block["children"].getArray())
        for (const auto& child : *children)
            collect (child, out);
}

// Compares the kind exactly and keeps page order, so index 0 is the first such block on the page.
juce::Array<juce::var> blocksOfKind (const juce::var& page, const char* kind)
{
    juce::Array<juce::var> all, matching;
    collect (page["root"], all);

    for (const auto& block : all)
        if (block["kind"].toString() == kind)
            matching.add (block);

    return matching;
}

// Gathers the readable fields of the whole tree, button labels included, so an absent text also
// rules out a button with that label. Fields a block doesn't have are skipped instead of adding
// blank lines. The newline between entries keeps a one-line search from matching across two
// blocks.
juce::String allTexts (const juce::var& page)
{
    juce::Array<juce::var> all;
    collect (page["root"], all);
    juce::StringArray lines;

    for (const auto& block : all)
        for (const auto* key : { "text", "title", "detail", "line2", "line3", "label", "badgeText" })
            if (block.hasProperty (key))
                lines.add (block[key].toString());

    return lines.joinIntoString ("\n");
}

// Gives one "label|action|enabled" line for each button. A missing "enabled" reads as false and so
// prints "off".
juce::StringArray buttons (const juce::var& page)
{
    juce::StringArray lines;

    for (const auto& block : blocksOfKind (page, "button"))
        lines.add (block["label"].toString() + "|" + block["action"].toString() + "|"
                   + (block["enabled"] ? "on" : "off"));

    return lines;
}

// One row of a screen table. The texts must appear somewhere on the page and the absent ones
// nowhere, in any order.
struct ScreenCase
{
    const char* name;
    const char* view;
    // Changes the PageInput for things the view JSON doesn't carry, such as open prompts,
    // preferences and apply counts. Empty means dump's defaults stay.
    PageSetup setup;
    std::vector<const char*> buttons; // every button of the page, in order; empty: not checked
    std::vector<const char*> texts;
    std::vector<const char*> absent;
    // Null means the summary is not checked, while an empty string would demand an empty summary.
    // Cases that leave it out get null.
    const char* summary = nullptr;
};

// Builds the page once and tests it against every part of the case. It uses EXPECT throughout, so
// one wrong text doesn't hide the others, and the case name is printed to tell the table rows
// apart.
void check (const ScreenCase& c)
{
    const auto page = dump (utf8 (c.view), c.setup);

    if (! c.buttons.empty())
    {
        // Both lists are joined before comparing, so order, count and state all have to match and
        // a failure prints the two lists whole.
        juce::StringArray expected;

        for (const auto* line : c.buttons)
            expected.add (utf8 (line));

        EXPECT_EQ (buttons (page).joinIntoString ("\n"), expected.joinIntoString ("\n")) << c.name;
    }

    // Apostrophes compare straight and case is ignored: the markup curls the one and section
    // labels show in capitals.
    const auto straight = [] (const juce::String& text)
    { return text.replace (juce::String::charToString ((juce::juce_wchar) 0x2019), "'"); };
    // The expected strings go through the same straightening, so a case may write either kind of
    // apostrophe.
    const auto texts = straight (allTexts (page));

    for (const auto* text : c.texts)
        EXPECT_TRUE (texts.containsIgnoreCase (straight (utf8 (text))))
            << c.name << ": no \"" << text << "\" in\n"
            << texts;

    for (const auto* text : c.absent)
        EXPECT_FALSE (texts.containsIgnoreCase (straight (utf8 (text))))
            << c.name << ": unexpected \"" << text << "\" in\n"
            << texts;

    if (c.summary != nullptr)
    {
        EXPECT_EQ (page["summary"].toString(), utf8 (c.summary)) << c.name;
    }
}

// Reads the bars in page order. In the tables below, -1.0 is the value expected of a bar that
// creeps instead of showing measured progress.
std::vector<double> barFractions (const juce::var& page)
{
    std::vector<double> fractions;

    for (const auto& bar : blocksOfKind (page, "progressBar"))
        fractions.push_back ((double) bar["fraction"]);

    return fractions;
}
} // namespace

// Covers what the user sees after Apply: the title, the buttons in order, the notes and the Warp
// summary.
TEST (KivoAppliedScreen, TitlesSummariesRevertButtonsAndNotes)
{
    // Clip counts come from adding up the rows: 1 on A and 2 on B give "3 clips updated". The
    // revert button counts appliedLeft instead, so 2 gives "Revert all 2", or "Revert the other 2
    // clips" once the selected clip is back. A view without an editor name falls back to "the
    // editor". A whole-track edit shows no next part even if the view has one. Out of touch
    // switches off only the button back to the editor; Done and Revert stay on.
    const std::vector<ScreenCase> cases = {
        { "one clip with a next part",
          R"({"screen": "applied", "editor": {"name": "Melodyne"}, "rows": [{"track": "Vox", "clips": 1}],
              "next": {"track": "Vox", "part": "Chorus", "clips": 2, "duration": "0:20"}})",
          {},
          { "Edit Chorus|editNext|on",
            "Done|editDone|on",
            "Revert to original|editRevert|on",
            "Back to Melodyne|editShowEditor|on" },
          { "Clip updated",
            "Vox has its edited audio. The effects on the track are untouched. Revert puts your original "
            "back.",
            "Next on Vox",
            "2 clips \xc2\xb7 0:20",
            "After Done, use Live\xe2\x80\x99s Undo until your clip is back.",
            "This clip now has Live\xe2\x80\x99s default fades." },
          {},
          "Clip updated" },
        { "three clips in two rows, a selected clip",
          R"({"screen": "applied", "editor": {"name": "Melodyne"}, "appliedLeft": 2, "selectedClip": {"part": "Hook"},
              "rows": [{"track": "A", "clips": 1}, {"track": "B", "clips": 2}]})",
          {},
          { "Done|editDone|on",
            "Revert Hook|editRevertClip|on",
            "Revert all 2|editRevert|on",
            "Back to Melodyne|editShowEditor|on" },
          { "3 clips updated",
            "A (1) and B (2) have their edited audio. The effects on the tracks are untouched.",
            "Selected in Live: Hook. Only this clip goes back; the others keep their edit.",
            "It can take one Undo per clip." },
          {} },
        { "the selected clip is back",
          R"({"screen": "applied", "editor": {"name": "Melodyne"}, "appliedLeft": 2, "selectedClip": {"part": "Hook", "reverted": true},
              "rows": [{"track": "A", "clips": 1}, {"track": "B", "clips": 2}]})",
          {},
          { "Done|editDone|on",
            "Revert the other 2 clips|editRevert|on",
            "Back to Melodyne|editShowEditor|on" },
          { "Hook is back to its original. Apply in Melodyne puts the edit back." },
          {} },
        { "short explanations",
          R"({"screen": "applied", "selectedClip": {"part": "Hook"}, "rows": [{"track": "A", "clips": 3}]})",
          [] (PageInput& in) { in.prefs.shortExplanations = true; },
          {},
          { "Selected in Live: Hook." },
          { "Only this clip goes back" } },
        { "a part too wide for its revert button",
          R"({"screen": "applied", "selectedClip": {"part": "A very long part name of the chorus"}, "rows": [{"track": "A", "clips": 3}]})",
          {},
          {},
          { "Revert this clip" },
          { "Revert A very" } },
        { "Warp kept on two, off on one by the editor",
          R"({"screen": "applied", "editor": {"name": "Melodyne"}, "warp": {"kept": 2, "offEditor": 1}, "rows": [{"track": "A", "clips": 3}]})",
          {},
          {},
          { "Warp stayed on 2 clips. It\xe2\x80\x99s off on 1, because Melodyne moves the audio a little "
            "when it edits, so that one "
            "won\xe2\x80\x99t follow later tempo changes." },
          {},
          "3 clips updated \xc2\xb7 Warp off on 1" },
        { "Warp off on two because notes moved",
          R"({"screen": "applied", "warp": {"offMoved": 2}, "rows": [{"track": "A", "clips": 2}]})",
          {},
          {},
          { "Warp is off on 2 clips now, because notes moved in time. They won\xe2\x80\x99t follow later "
            "tempo changes." },
          {},
          "2 clips updated \xc2\xb7 Warp off on 2" },
        { "Warp kept on one",
          R"({"screen": "applied", "warp": {"kept": 1}, "rows": [{"track": "A", "clips": 1}]})",
          {},
          {},
          { "Your Warp markers stay, so the clip keeps following your Set\xe2\x80\x99s tempo." },
          {},
          "Clip updated" },
        { "whole track",
          R"({"screen": "applied", "wholeTrack": true, "rows": [{"track": "Vox", "clips": 4}], "next": {"track": "Vox", "part": "X"}})",
          {},
          { "Done|editDone|on", "Revert to originals|editRevert|on", "Back to the editor|editShowEditor|on" },
          { "Every clip on Vox has its edited audio." },
          { "Next on" } },
        { "out of touch",
          R"({"screen": "applied", "outOfTouch": true, "rows": [{"track": "Vox", "clips": 1}]})",
          {},
          { "Done|editDone|on", "Revert to original|editRevert|on", "Back to the editor|editShowEditor|off" },
          {},
          {} },
    };

    for (const auto& c : cases)
        check (c);
}

// On the applied screen confirmStop alone brings up the "Done?" prompt, whereas the reverted
// screen also needs confirmForDone for it.
TEST (KivoAppliedScreen, FinishConfirmationHidesTheNotesAndComesLast)
{
    const auto page = dump (
        R"({"screen": "applied", "rows": [{"track": "Vox", "clips": 1}], "next": {"track": "Vox", "part": "Chorus"}})",
        [] (PageInput& in) { in.uiState.confirmStop = true; });
    const auto* top = page["root"]["children"].getArray();
    ASSERT_NE (top, nullptr);
    EXPECT_FALSE (allTexts (page).contains ("Next on"));
    EXPECT_TRUE (allTexts (page).contains ("Done? The edits you made since Apply are thrown away."));

    // Flattens only the last top-level block, which proves the prompt's button sits at the end of
    // the page and not just somewhere on it.
    juce::Array<juce::var> last;
    collect (top->getLast(), last);
    juce::StringArray lastTexts;

    // Text and label are glued together because a block may have only one of them, and the missing
    // one reads as an empty string.
    for (const auto& block : last)
        lastTexts.add (block["text"].toString() + block["label"].toString());

    EXPECT_TRUE (lastTexts.joinIntoString ("|").contains ("Throw away and finish"))
        << lastTexts.joinIntoString ("|");

    // While the prompt is open, the cards must carry the flag that hides them from level 3.
    for (const auto& card : blocksOfKind (page, "card"))
        EXPECT_TRUE ((bool) card["hideFromLevel3"]);

    // Of the buttons, only the one that leads back to the editor is required to carry the flag, so
    // the others are passed over.
    for (const auto& button : blocksOfKind (page, "button"))
    {
        if (button["action"].toString() == "editShowEditor")
        {
            EXPECT_TRUE ((bool) button["hideFromLevel3"]);
        }
    }
}

// Covers the page after a revert, where the edit is still open and can be applied again.
TEST (KivoRevertedScreen, CountsAndPrompts)
{
    // The Apply button takes its number from applyCount when that is above zero, so 2 wins over a
    // row of 3 clips. With 0 it falls back to the rows' total: 2 + 2 gives "Apply 4 clips". For
    // the group editor the label carries no number at all. The last two cases differ only in
    // confirmForDone, which turns the "Stop editing?" prompt into the "Done?" one.
    const std::vector<ScreenCase> cases = {
        { "one clip",
          R"({"screen": "reverted", "editor": {"name": "Melodyne"}, "rows": [{"track": "A", "clips": 1}]})",
          {},
          { "Apply 1 clip|editCommit|on",
            "Back to Melodyne|editShowEditor|on",
            "Stop editing|confirmStop|on" },
          { "Original is back",
            "The clip plays exactly as it did before. Your edit is still open in Melodyne: change it as much "
            "as you like, then Apply it." },
          {},
          "Original is back" },
        { "three clips, two to apply",
          R"({"screen": "reverted", "applyCount": 2, "rows": [{"track": "A", "clips": 3}]})",
          {},
          { "Apply 2 clips|editCommit|on",
            "Back to the editor|editShowEditor|on",
            "Stop editing|confirmStop|on" },
          { "Originals are back", "The clips play exactly as they did before." },
          {} },
        { "no apply count: the rows' total",
          R"({"screen": "reverted", "applyCount": 0, "rows": [{"track": "A", "clips": 2}, {"track": "B", "clips": 2}]})",
          {},
          {},
          { "Apply 4 clips" },
          {} },
        { "a group editor",
          R"({"screen": "reverted", "editor": {"id": "integration.vovious.vovious.vst3", "name": "Vovious"}, "rows": [{"track": "A", "clips": 2}]})",
          {},
          {},
          { "Apply edited clips" },
          {} },
        { "stop prompt",
          R"({"screen": "reverted", "rows": [{"track": "A", "clips": 2}]})",
          [] (PageInput& in) { in.uiState.confirmStop = true; },
          {},
          { "Stop editing? Your changes in the editor are thrown away. Live keeps the original clips.",
            "Stop and throw away" },
          {} },
        { "finish prompt",
          R"({"screen": "reverted", "rows": [{"track": "A", "clips": 2}]})",
          [] (PageInput& in) { in.uiState.confirmStop = in.uiState.confirmForDone = true; },
          {},
          { "Done? The edits you made since Apply are thrown away. Live keeps what you applied.",
            "Throw away and finish" },
          {} },
    };

    for (const auto& c : cases)
        check (c);
}

// Each script word in the view selects its own explanation, and decides whether the by-hand steps
// are open, folded or left out.
TEST (KivoNoBridgeScreen, EachScriptStateGetsItsBoxAndSteps)
{
    // These three phrases stand for whole parts of the page: the by-hand steps, the tip after them
    // and the general explanation. Cases list them as present or absent to say which parts show.
    // If the wording on the page changes, update them here, or the absent checks will no longer
    // look for anything the page could say.
    const char* const openSteps = "In Live\xe2\x80\x99s browser, open Plug-Ins, then Orvantide.";
    const char* const tip = "want it on every new audio track?";
    const char* const defaultText = "The KIVO Bridge is a small Orvantide plug-in.";

    // For "turned-off" the steps are folded until editByHand is set, and the tip stays away either
    // way; "needs-restart" and "live-busy" show both at once. An unknown word gets the general
    // explanation and the steps but no claim about Live. A running check disables the button,
    // whether it comes from bridgeCheckBusy in the input or "checking" in the view. The long track
    // name is cut to its first 25 characters plus an ellipsis in one text, while the sentence
    // about the rack keeps it whole.
    const std::vector<ScreenCase> cases = {
        { "getting ready",
          R"({"screen": "noBridge", "script": "getting-ready", "selection": {"track": "Vox"}})",
          {},
          { "Check again|editCheckBridge|on" },
          { "Getting ready in Live. This takes a few seconds." },
          { defaultText } },
        { "turned off, steps closed",
          R"({"screen": "noBridge", "script": "turned-off", "selection": {"track": "Vox"}})",
          {},
          { "\xe2\x96\xb8  Or add it by hand|editByHand|on", "Check again|editCheckBridge|on" },
          { "KIVO can add Bridges for you after one step.",
            "In Options \xe2\x80\xba Settings \xe2\x80\xba Tempo & MIDI, set a free Control Surface to "
            "Orvantide.",
            "Waiting for the KIVO Bridge on Vox. This turns green by itself." },
          { openSteps, tip } },
        { "turned off, steps open",
          R"({"screen": "noBridge", "script": "turned-off", "selection": {"track": "Vox"}})",
          [] (PageInput& in) { in.uiState.editByHand = true; },
          { "\xe2\x96\xbe  Or add it by hand|editByHand|on", "Check again|editCheckBridge|on" },
          { openSteps,
            "Drag Orvantide KIVO Bridge onto Vox, before any other effect.",
            "If it isn't listed, open Options \xe2\x80\xba Settings \xe2\x80\xba Plug-Ins, turn on Use VST3 "
            "Plug-In System "
            "Folders, then press Rescan." },
          { tip } },
        { "needs a restart",
          R"({"screen": "noBridge", "script": "needs-restart", "selection": {"track": "Vox"}})",
          {},
          { "Check again|editCheckBridge|on" },
          { "Restart Live once to finish installing Orvantide.", "Or add it by hand", openSteps, tip },
          {} },
        { "slots full",
          R"({"screen": "noBridge", "script": "slots-full", "selection": {"track": "Vox"}})",
          {},
          {},
          { " Then press Check again." },
          {} },
        { "Live was busy",
          R"({"screen": "noBridge", "script": "live-busy", "selection": {"track": "Vox"}})",
          {},
          { "Check again|editCheckBridge|on" },
          { defaultText, "Live was busy, so KIVO didn't add the Bridge to Vox.", openSteps, tip },
          {} },
        { "an unknown word",
          R"({"screen": "noBridge", "script": "sideways", "selection": {"track": "Vox"}})",
          {},
          { "Check again|editCheckBridge|on" },
          { defaultText, openSteps, tip },
          { "Live was busy" } },
        { "script can add it, while a check runs",
          R"({"screen": "noBridge", "script": "connected", "selection": {"track": "Vox"}})",
          [] (PageInput& in) { in.uiState.bridgeCheckBusy = true; },
          { "Add the Bridge|editAddBridge|off" },
          {},
          { openSteps } },
        { "frozen track",
          R"({"screen": "noBridge", "script": "frozen", "checking": true, "selection": {"track": "Vox"}})",
          {},
          { "Check again|editCheckBridge|off" },
          { "Vox is frozen, so it can't take the Bridge. Unfreeze it first." },
          { openSteps } },
        { "not in the browser",
          R"({"screen": "noBridge", "script": "not-in-browser", "selection": {"track": "Vox"}})",
          {},
          { "Check again|editCheckBridge|on" },
          { "In Options \xe2\x80\xba Settings \xe2\x80\xba Plug-Ins, turn on Use VST3 Plug-In System "
            "Folders, then press Rescan. "
            "Then press Check again." },
          { openSteps } },
        { "a long track name is shortened in the page's texts",
          R"({"screen": "noBridge", "script": "in-rack", "selection": {"track": "Backing Vocals Left Double Take"}})",
          {},
          {},
          { "Backing Vocals Left Doubl\xe2\x80\xa6 needs the KIVO Bridge",
            "The Bridge on Backing Vocals Left Double Take is inside a rack" },
          {} },
    };

    for (const auto& c : cases)
        check (c);

    // While the screen waits for a Bridge the page is not busy; the framed step says it needs the user.
    const auto waiting =
        dump (R"({"screen": "noBridge", "script": "live-busy", "selection": {"track": "Vox"}})");
    EXPECT_FALSE ((bool) waiting["busy"]);
    EXPECT_TRUE ((bool) blocksOfKind (waiting, "stepTracker")[0]["framed"]);
    // The script word still says "getting-ready" here, so it is bridgeFound that takes the frame
    // off the step.
    const auto found = dump (
        R"({"screen": "noBridge", "bridgeFound": true, "script": "getting-ready", "selection": {"track": "Vox"}})");
    EXPECT_FALSE ((bool) blocksOfKind (found, "stepTracker")[0]["framed"]);
}

// Calls the text functions directly, because the bold marks are part of their result and would get
// in the way of the plain phrases compared in the tables.
TEST (KivoNoBridgeScreen, HintTextsAndBoldSteps)
{
    // The settings path, the numbered Control Surface, the product name and "Input" are marked,
    // but "None" stays plain. The number is part of the marked name.
    EXPECT_EQ (
        boldScriptSteps (utf8 (
            "In Options \xe2\x80\xba Settings \xe2\x80\xba Tempo & MIDI, set Control Surface 3 to Orvantide "
            "and Input to None.")),
        utf8 ("In **Options \xe2\x80\xba Settings \xe2\x80\xba Tempo & MIDI**, set **Control Surface 3** to "
              "**Orvantide** and "
              "**Input** to None."));
    // Text without a known phrase must come back unchanged.
    EXPECT_EQ (boldScriptSteps ("Nothing to mark here."), "Nothing to mark here.");
    EXPECT_EQ (boldSettingsSteps (bridgeNotInBrowserStep()),
               utf8 ("In **Options \xe2\x80\xba Settings \xe2\x80\xba Plug-Ins**, turn on **Use VST3 Plug-In "
                     "System Folders**, then "
                     "press **Rescan**. Then press **Check again**."));

    // Pairs a script word with the start of its hint. An empty start means that there must be no
    // hint at all.
    const std::pair<const char*, const char*> hints[] = {
        { "hotswap", "Hot-Swap is on in Live's browser, so KIVO can't add the Bridge. Turn it off first." },
        { "not-loaded", "KIVO couldn't add the Bridge to **Vox**. Drag it on yourself." },
        { "unseen", "A Bridge went on Vox, but KIVO can't see it." },
        { "browser-slow", "Live's browser took too long to answer, so KIVO didn't add the Bridge to Vox." },
        { "connected", "" },
    };

    for (const auto& [script, start] : hints)
    {
        const auto hint = bridgeHint (script, "Vox");
        // The empty case needs its own test, because every string starts with an empty one and
        // startsWith alone would accept any hint.
        EXPECT_TRUE (juce::String (start).isEmpty() ? hint.isEmpty() : hint.startsWith (start))
            << script << ": " << hint;
    }

    // The leading space shows that the sentence is added after another one.
    EXPECT_TRUE (scriptHint ("slots-full-by-hand").endsWith (" Then press Check again."));
    // bridgeHint has words for "hotswap", but scriptHint must stay empty for it.
    EXPECT_EQ (scriptHint ("hotswap"), "");
}

// Covers the three waiting screens, above all which message wins when several fields are set and
// when Cancel is offered.
TEST (KivoProgressScreens, PreparingOpeningAndApplying)
{
    // Stopping wins over waiting for a click, so neither the click text nor Cancel may remain. A
    // single clip being consolidated has no Cancel until the view says it was cancelled in Live.
    // Cancel acts at once during preparation, through editCancelPrep, but while opening it goes
    // through the confirmStop prompt, and once that prompt is open Cancel is gone. The Bridge
    // explanation shows while opening and not while applying. Reverting says 3 clips although
    // appliedLeft is 5.
    const std::vector<ScreenCase> cases = {
        { "stopping wins over waiting for a click",
          R"({"screen": "preparing", "prepStopping": true, "prepWaitFor": "Verse"})",
          {},
          {},
          { "Stopping once Live has finished this clip\xe2\x80\xa6",
            "Live puts the clip back exactly as it was." },
          { "Click", "Cancel" } },
        { "waiting for a click with a reason",
          R"({"screen": "preparing", "prepWaitFor": "Verse", "prepWaitReason": "plays across a tempo change"})",
          {},
          { "Cancel|editCancelPrep|on" },
          { "Click Verse in Live to prepare it.",
            "It plays across a tempo change, so Live prepares it from the clip itself. KIVO goes on as soon "
            "as you click it." },
          {} },
        { "one clip being consolidated cannot be cancelled",
          R"({"screen": "preparing", "prepOne": true})",
          {},
          {},
          { "Preparing stretched clip\xe2\x80\xa6",
            "Please don't click in Live until this is done. Your clip stays as it is." },
          { "Cancel" } },
        { "one clip, cancelled in Live",
          R"({"screen": "preparing", "prepOne": true, "prepCancelledInLive": true})",
          {},
          { "Cancel|editCancelPrep|on" },
          { "Live isn\xe2\x80\x99t consolidating right now." },
          {} },
        { "waiting long for Consolidate",
          R"({"screen": "preparing", "prepIndex": 1, "prepCount": 2, "prepWaitingLong": true})",
          {},
          { "Cancel|editCancelPrep|on" },
          { "Still waiting for Live's Consolidate. If a window is open in Live, close it." },
          {} },
        { "opening the prepared clips",
          R"({"screen": "preparing", "prepOpening": true, "prepCount": 1, "editor": {"name": "Melodyne"}})",
          {},
          { "Cancel|editCancelPrep|on" },
          { "Opening 1 clip in Melodyne\xe2\x80\xa6" },
          {} },
        { "opening with the Bridge explained",
          R"({"screen": "opening", "editor": {"name": "Melodyne"}, "leftOutNote": "Intro stays out.", "rows": [{"track": "A", "clips": 2}]})",
          [] (PageInput& in) { in.uiState.bridgesExplanation = true; },
          { "Cancel|confirmStop|on" },
          { "I put the KIVO Bridge first on each track I change",
            "Intro stays out.",
            "Melodyne is analysing the audio. This takes a few seconds per clip." },
          {} },
        { "opening, asked to stop",
          R"({"screen": "opening", "rows": [{"track": "A", "clips": 2}]})",
          [] (PageInput& in) { in.uiState.confirmStop = true; },
          {},
          { "Stop editing? Your changes in the editor are thrown away. Live keeps the original clips." },
          { "Cancel" } },
        { "applying with the Bridge explained",
          R"({"screen": "applying", "rows": [{"track": "A", "clips": 3}]})",
          [] (PageInput& in)
          {
              // The Bridge explanation is switched on to show that this screen ignores it. With 2
              // of 3 clips rendered, the one in progress is the third, hence "Clip 3 of 3".
              in.uiState.bridgesExplanation = true;
              in.applyTotal = 3;
              in.applyRendered = 2;
              in.applyPlaced = 1;
          },
          {},
          { "Clip 3 of 3", "This can\xe2\x80\x99t be stopped halfway, so your Set stays in order." },
          { "I put the KIVO Bridge", "Cancel" } },
        { "reverting",
          R"({"screen": "applying", "reverting": true, "appliedLeft": 5, "rows": [{"track": "A", "clips": 3}]})",
          [] (PageInput& in) { in.applyTotal = 3; },
          {},
          { "Reverting 3 clips\xe2\x80\xa6", "Each track gets its original audio back." },
          { "Clip 1 of" } },
        { "everything rendered",
          R"({"screen": "applying", "rows": [{"track": "A", "clips": 2}]})",
          [] (PageInput& in)
          {
              // With both clips rendered there is no next one to name, so the text counts the
              // clips placed in Live: 1 of 2.
              in.applyTotal = 2;
              in.applyRendered = 2;
              in.applyPlaced = 1;
          },
          {},
          { "In Live: 1 of 2" },
          {} },
    };

    for (const auto& c : cases)
        check (c);
}

// Checks the number behind each bar, then the colour and timing that the fractions don't show.
TEST (KivoProgressScreens, BarsFollowPreparationAndApplyProgress)
{
    struct BarCase
    {
        const char* name;
        const char* view;
        PageSetup setup;
        // One value for each bar, in page order. The vectors are compared exactly, which works
        // here because values such as 0.5 and 0.125 have exact binary forms.
        std::vector<double> fractions;
    };

    // Makes a setup out of plain counts. The inner lambda copies the arguments because it runs
    // later, inside dump, when the outer call has long returned.
    const auto applying = [] (int total, int rendered, int placed, std::vector<TrackApply> tracks = {})
    {
        return [=] (PageInput& in)
        {
            in.applyTotal = total;
            in.applyRendered = rendered;
            in.applyPlaced = placed;
            in.trackApplies = tracks;
        };
    };

    PanelProblem problem;
    problem.shown = true;
    problem.title = "Rendering failed.";

    // While preparing, the bar counts finished clips: the third of four gives (3 - 1) / 4 = 0.5,
    // and a count of 0 gives 0.0. While applying, rendering and placing weigh the same: 2 rendered
    // and 1 placed of 3 give 3 / 6 = 0.5. A track's own counts are found by name, not position, so
    // B, listed first, fills the second bar with 4 / 4. A's own counts are all zero, so its bar
    // uses the overall ones: 1 / 8 = 0.125.
    const std::vector<BarCase> cases = {
        { "no count", R"({"screen": "preparing", "prepCount": 0, "prepIndex": 2})", {}, { 0.0 } },
        { "third of four", R"({"screen": "preparing", "prepCount": 4, "prepIndex": 3})", {}, { 0.5 } },
        { "opening creeps",
          R"({"screen": "opening", "rows": [{"track": "A"}, {"track": "B"}]})",
          {},
          { -1.0, -1.0 } },
        { "two rendered, one placed",
          R"({"screen": "applying", "rows": [{"track": "A", "clips": 3}]})",
          applying (3, 2, 1),
          { 0.5 } },
        { "a track's own progress",
          R"({"screen": "applying", "rows": [{"track": "A", "clips": 2}, {"track": "B", "clips": 2}]})",
          applying (4, 1, 0, { { "B", 2, 2, 2 }, { "A", 0, 0, 0 } }),
          { 0.125, 1.0 } },
        { "a problem: bars creep",
          R"({"screen": "applying", "rows": [{"track": "A", "clips": 3}]})",
          [problem] (PageInput& in)
          {
              // These counts would give a measured fraction, so the expected -1.0 shows that the
              // problem overrides them.
              in.applyTotal = 3;
              in.applyRendered = 2;
              in.problem = problem;
          },
          { -1.0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (barFractions (dump (c.view, c.setup)), c.fractions) << c.name;

    // Without rows the preparation bar takes the selection's colour; rows start one after another.
    juce::var view;
    ASSERT_TRUE (
        juce::JSON::parse (R"({"screen": "preparing", "selection": {"color": "#112233"}})", view).wasOk());
    const auto record = readEditView (view);
    PageInput input;
    input.connected = true;
    // Uses the built page itself and not its JSON, so the colour can be compared with the record's
    // own value.
    const auto page = buildEditPage (record, input);
    // Without this flag the loops below would pass on a page that has no bar.
    bool sawBar = false;

    // Looks exactly two levels below the root, so moving the bar deeper or higher fails the test.
    for (const auto& child : page.root->children)
        for (const auto& inner : child->children)
            if (inner->kind == BlockKind::progressBar)
            {
                sawBar = true;
                EXPECT_EQ (inner->barColour, record.selection.color);
                EXPECT_EQ (inner->timeConstant, 1.8);
            }

    EXPECT_TRUE (sawBar);

    const auto opening = dump (R"({"screen": "opening", "rows": [{"track": "A"}, {"track": "B"}]})");
    const auto bars = blocksOfKind (opening, "progressBar");
    // Stops the test here if a bar is missing, since the next lines read the second one.
    ASSERT_EQ (bars.size(), 2);
    // The second row's bar starts 0.25 after the first, which gives the staggered look.
    EXPECT_EQ ((double) bars[1]["startDelay"], 0.25);
    EXPECT_EQ ((double) bars[1]["timeConstant"], 1.9);
}

// Checks the progress sentence twice: as the function returns it, and as it appears on the opening
// page.
TEST (KivoProgressScreens, OpeningTextSaysHowFarTheEditorGot)
{
    struct TextCase
    {
        const char* view;
        // Only the start of the sentence, so a case can leave out what follows.
        const char* text;
        // Whether the page marks the sentence as an explanation. It is off when the view reports a
        // slow or stuck editor. The last case shows that the view decides and not the wording:
        // with one clip the stuck text gives way to the ordinary one, yet the flag stays off.
        bool explanation;
    };

    const TextCase cases[] = {
        { R"({"stuckMinutes": 7, "readClips": 2, "totalClips": 4, "editor": {"name": "Melodyne"}})",
          "Melodyne hasn't finished another clip in 7 minutes. It has read 2 of 4, and it may be stuck.",
          false },
        { R"({"slow": true, "totalClips": 1})",
          "the editor is taking longer than usual. You can keep waiting, or Cancel.",
          false },
        { R"({"slow": true, "readClips": 3, "totalClips": 5})",
          "the editor has read 3 of 5 clips. This is taking longer than usual.",
          false },
        { R"({"readClips": 1, "totalClips": 3})", "1 of 3 clips read.", true },
        { R"({"readClips": -1, "totalClips": 4})", "the editor is analysing the audio.", true },
        { R"({"stuckMinutes": 7, "totalClips": 1})", "the editor is analysing the audio.", false },
    };

    for (const auto& c : cases)
    {
        juce::var view;
        ASSERT_TRUE (juce::JSON::parse (c.view, view).wasOk());
        // Copying a var that holds an object copies only the reference. The properties set below
        // therefore land in view too, and both names describe the same opening screen. Separate
        // objects would need a clone.
        auto object = view;
        object.getDynamicObject()->setProperty ("screen", "opening");
        object.getDynamicObject()->setProperty ("rows", juce::JSON::parse (R"([{"track": "A"}])"));
        const auto text = openingProgressText (readEditView (view));
        EXPECT_TRUE (text.startsWith (c.text)) << c.view << ": " << text;

        // dump takes JSON text, so the completed object is written out again before it is read
        // back.
        const auto page = dump (juce::JSON::toString (object));
        bool found = false;

        // The page curls its apostrophes while the function returns straight ones, so the block's
        // text is straightened before the two are compared for equality.
        for (const auto& block : blocksOfKind (page, "text"))
            if (block["text"].toString().replace (juce::String::charToString ((juce::juce_wchar) 0x2019), "'")
                == text)
            {
                found = true;
                EXPECT_EQ ((bool) block["explanation"], c.explanation) << c.view;
            }

        // Fails when no block held the sentence, in which case the flag check inside the loop
        // never ran.
        EXPECT_TRUE (found) << c.view;
    }
}
