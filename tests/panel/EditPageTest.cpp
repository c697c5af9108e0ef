/*
 * Tests the KIVO page as data: dump turns a view's JSON into a record, builds the page from it
 * together with a PageInput, and gives the page back as JSON. The helpers flatten that block tree
 * in page order and reduce it to texts or button lines, which checkCase compares with a table row.
 * Tests about single cards, menus or the page frame read the dumped properties directly. One test
 * inspects the built blocks without the dump, and another also calls clipCountLine by itself.
 */
#include "panel/EditPage.h"
#include "panel/PageDump.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace orvantide::panel;

// A juce::String made straight from a char pointer expects plain ASCII, so texts with dashes, dots
// or curly quotes written as byte escapes have to go through here.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

using Setup = std::function<void (PageInput&)>;

/** The dump of the KIVO page for a view given as JSON, built like the panel builds it: with
    Live's device connected unless the setup says otherwise. */
juce::var dump (const char* viewJson, const Setup& setup = {})
{
    juce::var view;
    // EXPECT and not ASSERT, because an ASSERT can leave only a function that returns void. Broken
    // JSON is reported with its text and the test goes on with whatever view is left.
    EXPECT_TRUE (juce::JSON::parse (utf8 (viewJson), view).wasOk()) << viewJson;
    const auto record = readEditView (view);
    PageInput input;
    input.connected = true;
    // The lock and the playing state come from the view as well, so a case can set them in its
    // JSON without a setup function.
    input.outOfTouchLock = record.outOfTouch;
    input.playing = record.playing;

    // Runs after the defaults so that a case can override them, connected included. Most of the
    // table rows pass an empty setup, which must not be called.
    if (setup)
        setup (input);

    return pageToJson (buildEditPage (record, input));
}

// Adds a block before its children and finishes one child before the next, which is what makes the
// lists built from it follow the page from top to bottom. A block without a children array ends
// the recursion.
void collect (const juce::var& block, juce::Array<juce::var>& out)
{
    out.add (block);

    if (const auto* children = block["children"].getArray())
        for (const auto& child : *children)
            collect (child, out);
}

// Starts at root, so the items of an open menu, which sit under overlay, are not among these
// blocks and have to be read separately.
juce::Array<juce::var> blocks (const juce::var& page)
{
    juce::Array<juce::var> all;
    collect (page["root"], all);
    return all;
}

juce::Array<juce::var> blocksOfKind (const juce::var& page, const char* kind)
{
    juce::Array<juce::var> matching;

    for (const auto& block : blocks (page))
        if (block["kind"].toString() == kind)
            matching.add (block);

    return matching;
}

/** Every text, title, detail and label of the page, one a line, in page order. */
juce::String allTexts (const juce::var& page)
{
    // A property the dump leaves out adds no line. Button labels are included, so a text check can
    // find a button's wording too.
    juce::StringArray lines;

    for (const auto& block : blocks (page))
        for (const auto* key :
             { "text", "title", "detail", "line2", "line3", "label", "tagText", "badgeText" })
            if (block.hasProperty (key))
                lines.add (block[key].toString());

    return lines.joinIntoString ("\n");
}

/** "label|action|enabled" of each button, in page order. */
juce::StringArray buttons (const juce::var& page)
{
    juce::StringArray lines;

    // Looks at blocks of kind button alone: links on tick rows, close actions on cards and the
    // editor row do not appear in the result.
    for (const auto& block : blocksOfKind (page, "button"))
        lines.add (block["label"].toString() + "|" + block["action"].toString() + "|"
                   + (block["enabled"] ? "on" : "off"));

    return lines;
}

// Gives a void var when the kind is missing. Its properties read as void too, so a check then sees
// an empty string or 0 and not a crash; an expected empty string would pass.
juce::var firstOfKind (const juce::var& page, const char* kind)
{
    const auto found = blocksOfKind (page, kind);
    return found.isEmpty() ? juce::var() : found.getFirst();
}

void expectContains (const juce::String& haystack, const char* needle, const char* where)
{
    // Prints the whole page text on failure, so the wording that was there instead can be seen at
    // once.
    EXPECT_TRUE (haystack.contains (utf8 (needle))) << where << ": no \"" << needle << "\" in\n" << haystack;
}

// Also passes on a page with no text at all, so it means something only next to a check that the
// page was built as expected.
void expectLacks (const juce::String& haystack, const char* needle, const char* where)
{
    EXPECT_FALSE (haystack.contains (utf8 (needle))) << where << ": unexpected \"" << needle << "\" in\n"
                                                     << haystack;
}

// A bare JSON member without outer braces, meant to be spliced into an object. Its multi flag
// makes it an editor that takes several clips at once.
const char* const melodyne =
    R"("editor": {"id": "integration.celemony.melodyne.vst3", "name": "Melodyne 5", "verb": "Tune", "multi": true})";

// Puts a comma after the editor, so body must hold at least one further member or the JSON becomes
// invalid.
juce::String withEditor (const char* body) { return juce::String ("{") + melodyne + ", " + body + "}"; }

// One row of a page table. A null summary and an empty buttons list mean that the part is not
// checked, not that it is absent. An empty default label and action do mean something: the page
// must offer no default. The entries of texts and absent are looked for as parts of the page text.
struct PageCase
{
    const char* name;
    juce::String view;
    Setup setup;
    const char* stepName;
    const char* summary;
    const char* defaultLabel;
    const char* defaultAction;
    std::vector<const char*> buttons;
    std::vector<const char*> texts;
    std::vector<const char*> absent;
};

void checkCase (const PageCase& c)
{
    const auto page = dump (c.view.toRawUTF8(), c.setup);
    EXPECT_EQ (page["stepName"].toString(), utf8 (c.stepName)) << c.name;

    if (c.summary != nullptr)
    {
        EXPECT_EQ (page["summary"].toString(), utf8 (c.summary)) << c.name;
    }

    // A page without a default gives void values here, which read as empty strings and so match
    // the empty entries of the table.
    EXPECT_EQ (page["default"]["label"].toString(), utf8 (c.defaultLabel)) << c.name;
    EXPECT_EQ (page["default"]["action"].toString(), utf8 (c.defaultAction)) << c.name;

    if (! c.buttons.empty())
    {
        juce::StringArray expected;

        for (const auto* line : c.buttons)
            expected.add (utf8 (line));

        // Compared as one text, so a button that is extra, missing, out of order or wrongly
        // switched off fails the case.
        EXPECT_EQ (buttons (page).joinIntoString ("\n"), expected.joinIntoString ("\n")) << c.name;
    }

    const auto texts = allTexts (page);

    for (const auto* text : c.texts)
        expectContains (texts, text, c.name);

    for (const auto* text : c.absent)
        expectLacks (texts, text, c.name);
}
} // namespace

// The default action follows the state of the edit. It is Apply as long as something may have
// changed, Show Melodyne when nothing has, removal of the clip when one was moved in Live, and
// none at all while the panel is out of touch. The out-of-touch lock switches off each button
// except Stop editing, so the user can still leave.
TEST (KivoEditingScreen, AppliesShowsAndStopsByTheEditAndTheLock)
{
    // The number on Apply is the clips of all rows minus the unchanged ones. Rows of 1, 2 and 2
    // clips with 2 unchanged give 5 - 2 = 3. With 9 unchanged of 2 clips the Apply button goes,
    // and -4 counts as 0, so both clips are applied. The editor that applies edited clips only
    // gets a label without a number. The two prompts differ by confirmForDone alone, and each
    // leaves the default action as it was.
    const std::vector<PageCase> cases = {
        { "one clip",
          withEditor (R"("screen": "editing", "rows": [{"track": "Lead", "clips": 1}])"),
          {},
          "Edit",
          "Tune in Melodyne.",
          "Apply to Live",
          "editCommit",
          { "+ Add selected clip|editAddClip|on",
            "Apply to Live|editCommit|on",
            "Show Melodyne|editShowEditor|on",
            "Stop editing|confirmStop|on" },
          { "Tune in Melodyne. When it sounds right, press Apply to Live." },
          { "stay as they are in Live" } },
        { "out of touch",
          withEditor (R"("screen": "editing", "outOfTouch": true, "rows": [{"track": "Lead", "clips": 1}])"),
          {},
          "Edit",
          "Tune in Melodyne.",
          "",
          "",
          { "+ Add selected clip|editAddClip|off",
            "Apply to Live|editCommit|off",
            "Show Melodyne|editShowEditor|off",
            "Stop editing|confirmStop|on" },
          {},
          {} },
        { "two of five unchanged",
          withEditor (R"("screen": "editing", "unchangedClips": 2,
                         "rows": [{"track": "A", "clips": 1}, {"track": "B", "clips": 2}, {"track": "C", "clips": 2}])"),
          {},
          "Edit",
          nullptr,
          "Apply 3 clips",
          "editCommit",
          {},
          { "Apply 3 clips \xc2\xb7 2 unchanged",
            "Clips you didn\xe2\x80\x99t change stay as they are in Live.",
            "When everything sounds right, apply your changes in one go." },
          {} },
        { "nothing changed",
          withEditor (R"("screen": "editing", "unchangedClips": 9, "rows": [{"track": "A", "clips": 2}])"),
          {},
          "Edit",
          nullptr,
          "Show Melodyne",
          "editShowEditor",
          { "+ Add selected clip|editAddClip|on",
            "Show Melodyne|editShowEditor|on",
            "Stop editing|confirmStop|on" },
          { "Apply appears once something has changed." },
          {} },
        { "negative unchanged counts as none",
          withEditor (R"("screen": "editing", "unchangedClips": -4, "rows": [{"track": "A", "clips": 2}])"),
          {},
          "Edit",
          nullptr,
          "Apply 2 clips",
          "editCommit",
          {},
          { "When both clips sound right, apply them in one go." },
          { "unchanged" } },
        { "no editor name",
          R"({"screen": "editing", "rows": [{"track": "A", "clips": 3}]})",
          {},
          "Edit",
          "Tune in the editor.",
          "Apply 3 clips",
          "editCommit",
          {},
          { "Show the editor", "When all 3 clips sound right, apply them in one go." },
          {} },
        { "an editor that applies edited clips only",
          R"({"screen": "editing", "editor": {"id": "integration.vovious.vovious.vst3", "name": "Vovious", "verb": "Shape"},
              "rows": [{"track": "A", "clips": 2}]})",
          {},
          "Edit",
          nullptr,
          "Apply edited clips",
          "editCommit",
          {},
          { "Shape in Vovious. When everything sounds right", "Clips you didn\xe2\x80\x99t change" },
          {} },
        { "moved clip",
          withEditor (R"("screen": "editing", "movedClip": "Verse 2",
                         "rows": [{"track": "A", "clips": 1}, {"track": "B", "clips": 1}])"),
          {},
          "Edit",
          nullptr,
          "Remove Verse 2 from this edit",
          "editMovedRemove",
          { "Remove Verse 2 from this edit|editMovedRemove|on",
            "I moved it back|editMovedBack|on",
            "Apply 2 clips|editCommit|off" },
          { "Verse 2 moved in Live", "Your audio is safe." },
          { "Stop editing" } },
        { "stop prompt",
          withEditor (R"("screen": "editing", "rows": [{"track": "A", "clips": 1}])"),
          [] (PageInput& in) { in.uiState.confirmStop = true; },
          "Edit",
          nullptr,
          "Apply to Live",
          "editCommit",
          {},
          { "Stop editing? Your changes in Melodyne are thrown away. Live keeps the original clips.",
            "Stop and throw away",
            "Keep editing" },
          { "Switch while the song plays" } },
        { "finish prompt",
          withEditor (R"("screen": "editing", "rows": [{"track": "A", "clips": 1}])"),
          [] (PageInput& in) { in.uiState.confirmStop = in.uiState.confirmForDone = true; },
          "Edit",
          nullptr,
          "Apply to Live",
          "editCommit",
          {},
          { "Done? The edits you made since Apply are thrown away.", "Throw away and finish" },
          { "Stop and throw away" } },
    };

    // Failures carry the case name, so the loop goes through all rows even when an early one does
    // not match.
    for (const auto& c : cases)
        checkCase (c);
}

TEST (KivoEditingScreen, TracksCardsTagsAndPlayheads)
{
    struct TagCase
    {
        const char* row;
        bool playing, original;
        const char* tag;
        int tone;
    };

    // The order of the rows shows which state wins. A moved clip and a row without changes keep
    // their own tag although the song plays. While it plays, the tag names what is heard. When it
    // is stopped, 1 of 3 unchanged is counted out, 3 of 3 reads as ready, and choosing the
    // original hides the count.
    const TagCase cases[] = {
        { R"({"track": "A", "clips": 3, "moved": true})", true, false, "1 clip moved", 3 },
        { R"({"track": "A", "clips": 3, "noChanges": true})", true, false, "No changes", 2 },
        { R"({"track": "A", "clips": 3})", true, false, "Playing edit", 1 },
        { R"({"track": "A", "clips": 3})", true, true, "Playing original", 4 },
        { R"({"track": "A", "clips": 3, "unchanged": 1})", false, false, "1 of 3 unchanged", 2 },
        { R"({"track": "A", "clips": 3, "unchanged": 3})", false, false, "Edit ready", 2 },
        { R"({"track": "A", "clips": 3, "unchanged": 1})", false, true, "Original selected", 2 },
    };

    for (const auto& c : cases)
    {
        // The two flags are written as JSON words around the row, so each case states just the row
        // and the states that matter. With one row there is one card to look at.
        const auto view = juce::String (R"({"screen": "editing", "playing": )")
                          + (c.playing ? "true" : "false") + R"(, "original": )"
                          + (c.original ? "true" : "false") + R"(, "rows": [)" + c.row + "]}";
        const auto card = firstOfKind (dump (view.toRawUTF8()), "clipCard");
        EXPECT_EQ (card["tagText"].toString(), c.tag) << c.row;
        EXPECT_EQ ((int) card["tagTone"], c.tone) << c.row;
    }

    // Rows can be taken out one by one only from a group that is not a whole track.
    struct RemoveCase
    {
        // Expects one entry per card, in order; an empty entry means that the card offers no
        // removal.
        const char* view;
        std::vector<const char*> closeArgs;
    };

    // A row is named by its clipId when it has one and otherwise by its position, so the first
    // pair gives c7 and 1. A whole track and a group of one row offer no removal.
    const RemoveCase removals[] = {
        { R"({"screen": "editing", "rows": [{"track": "A", "clipId": "c7"}, {"track": "B"}]})",
          { "c7", "1" } },
        { R"({"screen": "editing", "wholeTrack": true, "rows": [{"track": "A"}, {"track": "B"}]})",
          { "", "" } },
        { R"({"screen": "editing", "rows": [{"track": "A"}]})", { "" } },
    };

    for (const auto& c : removals)
    {
        const auto cards = blocksOfKind (dump (c.view), "clipCard");
        // Stops here when the counts differ, since the loop uses the card's index on closeArgs.
        ASSERT_EQ ((size_t) cards.size(), c.closeArgs.size()) << c.view;

        for (int i = 0; i < cards.size(); ++i)
        {
            const bool removable = juce::String (c.closeArgs[(size_t) i]).isNotEmpty();
            EXPECT_EQ (cards[i]["closeAction"].toString(), removable ? "editRemoveRow" : "") << c.view;
            EXPECT_EQ (cards[i]["closeArg"].toString(), c.closeArgs[(size_t) i]) << c.view;
        }
    }

    // A row's waves reach its strip only when there is one per clip.
    const auto waves = blocksOfKind (
        dump (
            R"({"screen": "editing", "rows": [{"track": "A", "clips": 3, "wave": [{"file": "a.wav"}, {"file": "b.wav"}]},
                                                {"track": "B", "clips": 1, "wave": [{"file": "c.wav"}]}]})"),
        "waveform");
    ASSERT_EQ (waves.size(), 2);
    // Row A has two files for its three clips, so its strip gets none of them, while row B has one
    // file for one clip and keeps it.
    EXPECT_EQ ((int) waves[0]["waves"], 0);
    EXPECT_EQ ((int) waves[1]["waves"], 1);
}

TEST (KivoPageFrame, ConnectionClosedPanelSettingsAndProblem)
{
    PanelProblem problem;
    problem.shown = true;
    problem.title = "Live stopped answering.";
    problem.text = "Save your Set.";
    // Captures the problem by value, so each call gives the input a copy of its own.
    const auto withProblem = [problem] (PageInput& in) { in.problem = problem; };

    // Disconnected: the step tracker and the device box only, and no problem box.
    const auto offline = dump (withEditor (R"("screen": "applied", "rows": [{"track": "A"}])").toRawUTF8(),
                               [problem] (PageInput& in)
                               {
                                   // Undoes the default that dump sets before it runs this setup.
                                   in.connected = false;
                                   in.problem = problem;
                               });
    EXPECT_EQ (offline["status"].toString(), "Not connected");
    EXPECT_FALSE ((bool) offline["connected"]);
    EXPECT_TRUE ((bool) offline["needsYou"]);
    // The view says applied, yet the step falls back to the first one, since nothing can be done
    // before the device is there.
    EXPECT_EQ (offline["stepName"].toString(), "Choose");
    const auto* top = offline["root"]["children"].getArray();
    // The pointer is null when root has no children array, so it has to be checked before its size
    // is read.
    ASSERT_NE (top, nullptr);
    ASSERT_EQ (top->size(), 2);
    EXPECT_EQ ((*top)[0]["kind"].toString(), "stepTracker");
    EXPECT_TRUE ((bool) (*top)[0]["framed"]);
    EXPECT_EQ ((*top)[1]["kind"].toString(), "warningBox");
    // The warning box wraps its message, so the title and detail are found on its first child and
    // not on the box.
    const auto box = (*top)[1]["children"][0];
    EXPECT_EQ (box["title"].toString(), utf8 ("The Orvantide device isn\xe2\x80\x99t loaded in Live."));
    EXPECT_EQ (box["detail"].toString(), "Add it to your Master track to use TELVA and KIVO.");
    expectLacks (allTexts (offline), "Live stopped answering", "offline");

    // Closed panel wins over the settings.
    const auto closed =
        dump (R"({"screen": "editing"})",
              [] (PageInput& in) { in.uiState.panelClosed = in.uiState.settingsOpen = true; });
    // Both flags are set, and the empty step name and the missing Apply show that the closed panel
    // hides the editing page too, while the status line still reports the connection.
    EXPECT_EQ (closed["status"].toString(), "Live connected");
    EXPECT_EQ (closed["stepName"].toString(), "");
    expectLacks (allTexts (closed), "Apply", "closed");

    // A problem follows a screen that asked nothing of the user, and not one that did.
    const auto applied =
        dump (withEditor (R"("screen": "applied", "rows": [{"track": "A"}])").toRawUTF8(), withProblem);
    expectContains (allTexts (applied), "Live stopped answering.", "applied");
    // The moved clip already asks for a decision, and with it on the page the problem text must
    // stay away.
    const auto moved = dump (
        withEditor (R"("screen": "editing", "movedClip": "V", "rows": [{"track": "A"}, {"track": "B"}])")
            .toRawUTF8(),
        withProblem);
    expectLacks (allTexts (moved), "Live stopped answering.", "moved");
}

// Works on the built page instead of the dump, because it compares the gap and the space before of
// the last block itself.
TEST (KivoPageFrame, ClosingButtonStackGetsItsSpace)
{
    juce::var json;
    ASSERT_TRUE (juce::JSON::parse (R"({"screen": "reverted", "rows": [{"track": "A"}]})", json).wasOk());
    PageInput input;
    // Has to be set by hand here, as dump is not there to do it; otherwise the page would be the
    // one for a missing device.
    input.connected = true;
    const auto page = buildEditPage (readEditView (json), input);
    // Calling back on an empty vector is undefined, so the test must stop before the next line.
    ASSERT_FALSE (page.root->children.empty());
    const auto& last = *page.root->children.back();
    EXPECT_EQ (last.kind, BlockKind::stack);
    EXPECT_EQ (last.gap, 10.0f);
    EXPECT_EQ (last.spaceBefore, 12.0f);

    // A confirmation after the stack: the stack keeps its space as it was.
    input.uiState.confirmStop = true;
    const auto prompted = buildEditPage (readEditView (json), input);
    // The last block is now the prompt, so a gap other than 10 shows that the closing space was
    // not given to whatever happens to come last.
    EXPECT_NE (prompted.root->children.back()->gap, 10.0f);
}

// Walks through the screen words a view can carry here, from the empty start to the reverted edit,
// and ends with a word that no screen has.
TEST (KivoScreens, EachScreenNamesItsStepAndDefaultAction)
{
    // Screens that wait for something, such as opening, preparing and applying, have no default
    // action, and neither has the start screen, where the Edit button is there but switched off. A
    // row or selection without a clips number counts as one clip, as in Apply 1 clip. Without a
    // Bridge the default depends on what is known: once it is found the clip can be edited, and
    // with the script connected the offer is to add it. The unknown word falls back to the Choose
    // step.
    const std::vector<PageCase> cases = {
        { "start",
          withEditor (R"("screen": "empty")"),
          {},
          "Choose",
          "Click one audio clip in the Arrangement.",
          "",
          "",
          { "Edit in Melodyne|editOpenEditor|off" },
          { "KIVO takes the clip shown in Clip View." },
          {} },
        { "choose",
          withEditor (
              R"("screen": "choose", "selection": {"track": "Vox", "part": "Verse", "clips": 1, "duration": "0:12"})"),
          {},
          "Choose",
          "Tune this clip in Melodyne.",
          "Edit in Melodyne",
          "editOpenEditor",
          {},
          { "Vox \xe2\x80\x94 Verse", "1 clip \xc2\xb7 0:12" },
          {} },
        { "no Bridge, found",
          withEditor (
              R"("screen": "noBridge", "bridgeFound": true, "script": "getting-ready", "selection": {"track": "Vox"})"),
          {},
          "Choose",
          nullptr,
          "Edit in Melodyne",
          "editOpenEditor",
          {},
          { "Found the KIVO Bridge on Vox." },
          {} },
        { "no Bridge, script connected",
          withEditor (R"("screen": "noBridge", "script": "connected", "selection": {"track": "Vox"})"),
          {},
          "Choose",
          nullptr,
          "Add the Bridge",
          "editAddBridge",
          {},
          { "Vox needs the KIVO Bridge" },
          {} },
        { "opening",
          withEditor (R"("screen": "opening", "rows": [{"track": "A", "clips": 2}])"),
          {},
          "Edit",
          "Opening 2 clips in Melodyne\xe2\x80\xa6",
          "",
          "",
          { "Cancel|confirmStop|on" },
          {},
          {} },
        { "preparing",
          withEditor (R"("screen": "preparing", "prepIndex": 3, "prepCount": 4)"),
          {},
          "Edit",
          "Preparing stretched clip 3 of 4\xe2\x80\xa6",
          "",
          "",
          { "Cancel|editCancelPrep|on" },
          {},
          {} },
        { "editing",
          withEditor (R"("screen": "editing", "rows": [{"track": "A"}])"),
          {},
          "Edit",
          "Tune in Melodyne.",
          "Apply to Live",
          "editCommit",
          {},
          {},
          {} },
        { "applying",
          withEditor (R"("screen": "applying", "rows": [{"track": "A", "clips": 3}])"),
          {},
          "Apply",
          "Applying 3 clips to Live\xe2\x80\xa6",
          "",
          "",
          {},
          { "Each track gets its edited audio." },
          { "Cancel" } },
        { "applied",
          withEditor (R"("screen": "applied", "rows": [{"track": "A"}])"),
          {},
          "Apply",
          "Clip updated",
          "Done",
          "editDone",
          {},
          {},
          {} },
        { "reverted",
          withEditor (R"("screen": "reverted", "rows": [{"track": "A"}])"),
          {},
          "Edit",
          "Original is back",
          "Apply 1 clip",
          "editCommit",
          {},
          {},
          {} },
        { "unknown screen word",
          withEditor (R"("screen": "elsewhere")"),
          {},
          "Choose",
          nullptr,
          "",
          "",
          {},
          {},
          {} },
    };

    for (const auto& c : cases)
        checkCase (c);
}

TEST (KivoChooseScreen, LayoutsLabelsAndDoubles)
{
    // Like the melodyne text above, but with multi off, which takes the whole-track choice away.
    const char* const oneClipEditor = R"("editor": {"name": "RePitch", "verb": "Fix", "multi": false})";
    // Works like withEditor but lets each case choose its editor and fixes the screen. The editor
    // text must be a complete member, since the comma follows it directly.
    const auto view = [] (const char* editor, const char* body)
    { return juce::String ("{") + editor + R"(, "screen": "choose", )" + body + "}"; };

    // An anchor replaces the selection on the card, so Anchor and 0:02 appear and not V and 0:04.
    // The whole-track label depends on trackClips: 0 gives no number, 1 gives 1 clip and 5 gives
    // all 5 clips. A run of 2 includes the picked clip, so 2 - 1 = 1 is offered, in the singular.
    // The Warp note appears only with prepareStretched off. One text is split after an escape
    // because a hex escape would otherwise swallow the C that follows.
    const std::vector<PageCase> cases = {
        { "one-clip editor, lone clip: the full layout",
          view (oneClipEditor, R"("trackClips": 1, "selection": {"track": "Vox", "part": "V", "clips": 1})"),
          {},
          "Choose",
          nullptr,
          "Edit in RePitch",
          "editOpenEditor",
          { "Edit in RePitch|editOpenEditor|on" },
          { "RePitch edits one clip at a time." },
          { "Whole track" } },
        { "one-clip editor, three clips on the track",
          view (
              oneClipEditor,
              R"("trackClips": 3, "selection": {"track": "Vox", "part": "V", "clips": 1, "duration": "0:04"},
                                  "anchor": {"track": "Vox", "part": "Anchor", "duration": "0:02"})"),
          {},
          "Choose",
          "Fix this clip in RePitch.",
          "Edit in RePitch",
          "editOpenEditor",
          { "Edit in RePitch|editOpenEditor|on" },
          { "Vox \xe2\x80\x94 Anchor", "1 clip \xc2\xb7 0:02", "RePitch opens one clip at a time" },
          { "Whole track" } },
        { "no editor yet",
          view (R"("editor": {})", R"("trackClips": 0, "selection": {"track": "Vox", "clips": 3})"),
          {},
          "Choose",
          "Tune these clips in the editor.",
          "Edit 3 clips in the editor",
          "editOpenEditor",
          { "Edit 3 clips in the editor|editOpenEditor|on", "Whole track|editTrack|on" },
          { "Whole track takes every clip on Vox, wherever it is in the song." },
          {} },
        { "track of one clip",
          view (melodyne, R"("trackClips": 1, "selection": {"track": "Vox"})"),
          {},
          "Choose",
          nullptr,
          "Edit in Melodyne",
          "editOpenEditor",
          { "Edit in Melodyne|editOpenEditor|on", "Whole track \xc2\xb7 1 clip|editTrack|on" },
          {},
          {} },
        { "track of five clips",
          view (melodyne, R"("trackClips": 5, "selection": {"track": "Vox"})"),
          {},
          "Choose",
          nullptr,
          "Edit in Melodyne",
          "editOpenEditor",
          { "Edit in Melodyne|editOpenEditor|on", "Whole track \xc2\xb7 all 5 clips|editTrack|on" },
          {},
          {} },
        { "run of two with a multi-clip editor",
          view (melodyne, R"("runClips": 2, "runTicked": true, "selection": {"track": "Vox"})"),
          {},
          "Choose",
          nullptr,
          "Edit in Melodyne",
          "editOpenEditor",
          {},
          { "Also the 1 clip right next to it" },
          { "1 clips" } },
        { "warped clips without preparing",
          view (melodyne, R"("trackClips": 4, "warpedOnTrack": 2, "selection": {"track": "Vox"})"),
          [] (PageInput& in) { in.prefs.prepareStretched = false; },
          "Choose",
          nullptr,
          "Edit in Melodyne",
          "editOpenEditor",
          {},
          { "Up to 2 of those 4 clips have Warp on. Stretched ones need \xe2\x80\x9c"
            "Consolidate clips for me when needed\xe2\x80\x9d" },
          {} },
        { "warped clips while preparing",
          view (melodyne, R"("trackClips": 4, "warpedOnTrack": 2, "selection": {"track": "Vox"})"),
          {},
          "Choose",
          nullptr,
          "Edit in Melodyne",
          "editOpenEditor",
          {},
          {},
          { "Warp on" } },
    };

    for (const auto& c : cases)
        checkCase (c);
}

// Each double is ticked only if it asks for it and has its Bridge. The third one asks without
// having it, so it must come out locked and unticked.
TEST (KivoChooseScreen, DoublesTickOnlyWithTheirBridge)
{
    const auto page = dump (withEditor (R"("screen": "choose", "trackClips": 2,
        "selection": {"track": "Lead Vocal", "part": "Chorus", "clips": 1},
        "doubles": [{"track": "Dbl 1", "part": "Chorus L", "bridge": true, "ticked": true, "trackIndex": 4},
                    {"track": "Dbl 2", "bridge": true, "ticked": true, "trackIndex": 5},
                    {"track": "Harmony", "part": "Hi", "bridge": false, "ticked": true, "trackIndex": 9}])")
                                .toRawUTF8());
    const auto rows = blocksOfKind (page, "tickRow");
    // The rows are read by index from here on, so any other count has to end the test.
    ASSERT_EQ (rows.size(), 3);

    struct RowExpectation
    {
        const char* title;
        bool checked, locked;
        const char* arg;
        const char* link;
    };

    // The title is the part, or the track name where no part is given, as for Dbl 2. The arg is
    // the double's position in the list and not its trackIndex.
    const RowExpectation expected[] = {
        { "Chorus L", true, false, "0", "" },
        { "Dbl 2", true, false, "1", "" },
        { "Hi", false, true, "2", "Show" },
    };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (rows[i]["title"].toString(), expected[i].title);
        EXPECT_EQ ((bool) rows[i]["checked"], expected[i].checked) << i;
        EXPECT_EQ ((bool) rows[i]["locked"], expected[i].locked) << i;
        EXPECT_EQ (rows[i]["action"].toString(), "editTickDouble");
        EXPECT_EQ (rows[i]["arg"].toString(), expected[i].arg);
        EXPECT_EQ (rows[i]["link"].toString(), expected[i].link);
    }

    EXPECT_EQ (rows[2]["linkAction"].toString(), "editShowTrack");
    // Unlike the row's own arg, which is 2, the Show link passes the trackIndex, because it has to
    // point at a track in Live.
    EXPECT_EQ (rows[2]["linkArg"].toString(), "9");
    EXPECT_EQ ((int) rows[2]["badge"], 3);
    EXPECT_EQ (rows[2]["badgeText"].toString(), "no Bridge");
    // The tooltip brings back the track name, which the row's title leaves out when there is a
    // part.
    EXPECT_EQ (rows[0]["tooltip"].toString(), utf8 ("Dbl 1 \xe2\x80\x94 Chorus L"));
    EXPECT_TRUE (rows[2]["whyNot"].toString().startsWith ("**Harmony** needs its own"));

    const auto lines = buttons (page);
    // Both doubles that can be ticked are ticked, so the link offers to clear them. The locked
    // third row does not count, or it would read Select all.
    EXPECT_TRUE (lines.contains ("Deselect all|editTickAllDoubles|on")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains (utf8 ("Only Lead Vocal \xc2\xb7 1 clip|editOnlyRun|on")));
    EXPECT_TRUE (lines.contains (utf8 ("Whole track \xc2\xb7 all 2 clips|editTrack|on")));
    // The label goes by the picked clips alone: one clip is selected, and the two ticked doubles
    // do not change it.
    EXPECT_EQ (page["default"]["label"].toString(), "Edit in Melodyne");
    expectContains (
        allTexts (page), "These look like doubles and play at the same time as Chorus.", "doubles");

    // One ticked of two: "Select all"; a single double with its Bridge: no link at all.
    const auto someTicked = dump (withEditor (R"("screen": "choose", "selection": {"track": "V"},
        "doubles": [{"track": "A", "bridge": true, "ticked": true}, {"track": "B", "bridge": true}]})")
                                      .toRawUTF8());
    EXPECT_TRUE (buttons (someTicked).contains ("Select all|editTickAllDoubles|on"));
    const auto single = dump (withEditor (R"("screen": "choose", "selection": {"track": "V", "clips": 3},
        "doubles": [{"track": "A", "bridge": true}]})")
                                  .toRawUTF8());
    // The needle leaves out the first letter because the search minds upper and lower case: it
    // then matches both Select all and Deselect all.
    expectLacks (buttons (single).joinIntoString ("\n"), "elect all", "single double");
    EXPECT_EQ (single["default"]["label"].toString(), "Edit 3 clips in Melodyne");
}

TEST (KivoEditorMenu, RowAndMenuFollowTheEditorsAndTheLock)
{
    // Describes the editor row and the menu below it. An empty items list means that no menu may
    // be open, and not merely that it has no entries.
    struct MenuCase
    {
        const char* name;
        const char* view;
        bool menuOpen;
        const char* value;
        const char* note;
        bool enabled;
        const char* hoverId;
        std::vector<const char*> items; // "label|detail|arg|checked"
    };

    // The lock keeps the menu shut although the state says open. The tick goes by id, so of two
    // editors called Tuner the one with id b is marked and its arg is its position, 1. An open
    // menu ends with the entry for adding an editor, and that entry is there even when no editors
    // are listed and the row itself is disabled.
    const std::vector<MenuCase> cases = {
        { "nothing offered",
          R"({"screen": "empty", "editor": {}})",
          false,
          "No editor yet",
          "",
          false,
          "editor",
          {} },
        { "locked keeps the menu shut",
          R"({"screen": "empty", "editorLocked": true, "editor": {"id": "a", "name": "Melodyne"}, "editors": [{"id": "a", "name": "Melodyne"}]})",
          true,
          "Melodyne",
          "",
          false,
          "editorlocked",
          {} },
        { "same names, other ids",
          R"({"screen": "empty", "editor": {"id": "b", "name": "Tuner", "untested": true},
              "editors": [{"id": "a", "name": "Tuner"}, {"id": "b", "name": "Tuner", "untested": true}]})",
          true,
          "Tuner",
          "untested",
          true,
          "editor",
          { "Tuner||0|-", "Tuner|untested|1|x", "Add another ARA editor\xe2\x80\xa6|||-" } },
        { "open with no editors",
          R"({"screen": "empty", "editor": {"name": "X"}})",
          true,
          "X",
          "",
          false,
          "editor",
          { "Add another ARA editor\xe2\x80\xa6|||-" } },
    };

    for (const auto& c : cases)
    {
        // Captures the case by reference, which is enough because dump calls the setup before it
        // returns.
        const auto page = dump (c.view, [&c] (PageInput& in) { in.uiState.editorMenuOpen = c.menuOpen; });
        const auto row = firstOfKind (page, "menuRow");
        EXPECT_EQ (row["menuValue"].toString(), c.value) << c.name;
        EXPECT_EQ (row["menuNote"].toString(), c.note) << c.name;
        EXPECT_EQ (row["menuLabel"].toString(), "EDITOR") << c.name;
        EXPECT_EQ (row["action"].toString(), "editorMenu") << c.name;
        EXPECT_EQ ((bool) row["enabled"], c.enabled) << c.name;
        EXPECT_EQ (row["hoverId"].toString(), c.hoverId) << c.name;

        juce::StringArray items;

        // Without an overlay the pointer is null and the list stays empty, so closed and open
        // menus go through the same comparison.
        if (const auto* list = page["overlay"]["items"].getArray())
            for (const auto& item : *list)
                items.add (item["label"].toString() + "|" + item["detail"].toString() + "|"
                           + item["arg"].toString() + "|" + (item["checked"] ? "x" : "-"));

        juce::StringArray expected;

        for (const auto* item : c.items)
            expected.add (utf8 (item));

        EXPECT_EQ (items.joinIntoString ("\n"), expected.joinIntoString ("\n")) << c.name;
        // A closed menu must leave the property out altogether; an overlay with an empty list
        // would pass the comparison above and fail here.
        EXPECT_EQ (page.hasProperty ("overlay"), ! c.items.empty()) << c.name;
    }

    const auto open = dump (R"({"screen": "empty", "editor": {"name": "X"}})",
                            [] (PageInput& in) { in.uiState.editorMenuOpen = true; });
    // With no editors listed, the entry for adding one is the first item, and it keeps its
    // separator even though nothing stands above it.
    const auto add = open["overlay"]["items"][0];
    EXPECT_EQ (add["action"].toString(), "addEditor");
    EXPECT_TRUE ((bool) add["separatorBefore"]);
    EXPECT_TRUE ((bool) add["dimmed"]);
}

TEST (KivoSharedPieces, ClipCountLineAndStretchedBadge)
{
    struct CountCase
    {
        int clips;
        const char* duration;
        const char* line;
    };

    // An empty duration still leaves the dot and the space after it, so the first line ends in a
    // blank.
    const CountCase counts[] = {
        { 1, "", "1 clip \xc2\xb7 " },
        { 3, "0:12", "3 clips \xc2\xb7 0:12" },
    };

    for (const auto& c : counts)
    {
        ClipRef clip;
        clip.clips = c.clips;
        clip.duration = c.duration;
        EXPECT_EQ (clipCountLine (clip), utf8 (c.line));
    }

    // The picked clip's card carries the badge on the screens that show it, and only when stretched.
    for (const auto* screen : { "choose", "noBridge" })
        for (const bool stretched : { true, false })
        {
            // The screen word and the flag are spliced in, giving four views. The selection has no
            // clips number, and the editor is left out since the badge does not depend on it.
            const auto view = juce::String (R"({"screen": ")") + screen
                              + R"(", "selection": {"track": "Vox", "stretched": )"
                              + (stretched ? "true" : "false") + "}}";
            const auto card = firstOfKind (dump (view.toRawUTF8()), "clipCard");
            // Without stretching the badge, its text and the hover id must all be empty, so a card
            // cannot keep a hover for a badge that is not shown.
            EXPECT_EQ ((int) card["badge"], stretched ? 3 : 0) << view;
            EXPECT_EQ (card["badgeText"].toString(), stretched ? "stretched" : "") << view;
            EXPECT_EQ (card["hoverId"].toString(), stretched ? "stretchedEdit" : "") << view;
        }
}
