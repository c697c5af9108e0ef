// Names and texts that come from Live's side or from files are shown on the panels as they were
// typed: the panel markup's marks in them ("**", "[[id|words]]", "{{", "}}") are characters there,
// on every screen that shows them.

#include "panel/AlignPage.h"
#include "panel/EditPage.h"
#include "panel/PageDump.h"
#include "panel/PanelContent.h"
#include "panel/PanelProblems.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace orvantide::panel;

/** A track, clip, Dub, editor and aligner name with every mark in it, short enough to be shown
    whole (26 characters). */
const juce::String name ("Harm [[x|y]] **Vox** {{z}}");

/** An aligner's name: the panels show its first word. */
const juce::String engineName ("[[x|y]]**Vox**{{z}} Pro");

/** The view with "NAME" standing for the name and "ENGINE" for the aligner's. */
juce::var viewFrom (const char* json)
{
    // The swap is done on the raw JSON text, so one NAME can fill a whole value or part of one, as
    // in "NAME plays across a tempo change." It is case-sensitive, which leaves the key "name"
    // alone. It works without escaping because neither replacement holds a quote or a backslash.
    const auto text = juce::String (json).replace ("NAME", name).replace ("ENGINE", engineName);
    juce::var view;
    // A case with broken JSON fails here with the text after the swap, and the test carries on, so
    // more failures for the same case can follow.
    EXPECT_TRUE (juce::JSON::parse (text, view).wasOk()) << text;
    return view;
}

// Adds the block itself before its children, depth first, so the result is in tree order. The
// pointers are borrowed from the tree, so the page has to outlive the list.
void collect (const Block& block, std::vector<const Block*>& out)
{
    out.push_back (&block);

    for (const auto& child : block.children)
        collect (*child, out);
}

/** Every parsed text of a page, with where it stands. */
std::vector<std::pair<juce::String, const PanelText*>> textsOf (const PanelPage& page)
{
    std::vector<const Block*> blocks;
    collect (*page.root, blocks);

    // The overlay is a separate tree and may be null, while the root is taken to be there. Overlay
    // blocks come after the blocks of the root.
    if (page.overlay != nullptr)
        collect (*page.overlay, blocks);

    std::vector<std::pair<juce::String, const PanelText*>> texts;

    for (const auto* block : blocks)
    {
        const juce::String kind (blockKindName (block->kind));

        // This list decides what the tests can see: a parsed text that is missing from it could
        // misread a name without any case failing. Empty texts are skipped, so whatever is
        // returned has something to check.
        for (const auto* text : { &block->text,
                                  &block->detail,
                                  &block->title,
                                  &block->line2,
                                  &block->line3,
                                  &block->badgeText,
                                  &block->tagText })
            if (! text->isEmpty())
                texts.emplace_back (kind, text);

        // Menu items hold their text outside the block's own fields, so they are gathered apart,
        // under a kind of their own for the messages.
        for (const auto& item : block->items)
            if (! item.richText.isEmpty())
                texts.emplace_back ("menu item", &item.richText);
    }

    return texts;
}

/** What is wrong with how the page shows the name: a mark read as markup, or the name missing
    where the page should show it. Empty when nothing is. */
juce::String faultsOf (const PanelPage& page, int timesShown)
{
    juce::StringArray faults;
    int shown = 0;

    for (const auto& [kind, text] : textsOf (page))
    {
        const auto plain = text->plainText();

        // Looks at the parsed words, because a link or an accent is a property of a word and can't
        // be told from the plain text. Read as markup, [[x|y]] would give a word linked to "x",
        // and {{z}} an accented word with a "z".
        for (const auto& word : text->words)
        {
            if (word.link == "x")
                faults.add (kind + ": the name's [[x|y]] became a link: " + plain);

            if (word.accent && word.text.contains ("z"))
                faults.add (kind + ": the name's {{z}} became an accent: " + plain);
        }

        // "Vox" is in both the name and the aligner's name, so this covers both. If the marks were
        // taken as bold, the plain text would keep "Vox" and lose the asterisks around it.
        if (plain.contains ("Vox") && ! plain.contains ("**Vox**"))
            faults.add (kind + ": the name's ** were read as bold: " + plain);

        // "Harm" is only in the track name, so a text that has it must have all of the name. This
        // also catches a name cut short, such as "Harm [[x|y]]".
        if (plain.contains ("Harm") && ! plain.contains (name))
            faults.add (kind + ": the name is not whole: " + plain);

        // Checks the aligner's first word, which has no spaces. The track name has a space between
        // "[[x|y]]" and "**Vox**", so it can't set this off.
        if (plain.contains ("[[x|y]]**Vox**") && ! plain.contains ("[[x|y]]**Vox**{{z}}"))
            faults.add (kind + ": the name is not whole: " + plain);

        // Counts texts, not occurrences: a text with the name in it twice adds one. The aligner's
        // name adds nothing.
        shown += plain.contains (name) ? 1 : 0;
    }

    // The count is a lower bound, so a page may show the name more often. Without it, a page that
    // dropped the name altogether would have no faults.
    if (shown < timesShown)
        faults.add ("the name shows " + juce::String (shown) + " times, expected at least "
                    + juce::String (timesShown));

    return faults.joinIntoString ("\n");
}

struct Case
{
    const char* what;
    const char* view;
    /** How many texts of the page show the name at least. */
    int timesShown;
    // Changes the input before the page is built, for state that isn't part of the view's JSON,
    // such as a problem or an open question. Empty by default, so it is tested before it is
    // called.
    std::function<void (PageInput&)> setup = {};
    // Changes the aligner's view after it has been read from JSON. Only the loop over the TELVA
    // screens calls it.
    std::function<void (AlignView&)> hostFields = {};
};

// Returns a new input each time, so what one case's setup changes can't reach the next case.
PageInput connectedInput()
{
    PageInput input;
    input.connected = true;
    return input;
}
} // namespace

TEST (LiteralNames, TheTelvaScreensShowNamesFromLiveAsTyped)
{
    const Case cases[] = {
        { "guide selected", R"({"screen": "empty", "guide": {"track": "NAME", "part": "NAME"}})", 1 },
        { "finding", R"({"screen": "finding", "guide": {"track": "NAME", "part": "NAME"}})", 2 },
        { "dubs with a new Guide",
          R"({"screen": "dubs", "engine": "ENGINE", "guide": {"track": "NAME", "part": "NAME"},
              "newGuide": {"track": "NAME", "part": "NAME"},
              "dubs": [{"track": "NAME", "part": "NAME", "duration": "0:31"}, {"track": "NAME"}]})",
          4 },
        { "aligning in a plug-in",
          R"({"screen": "aligning", "engine": "ENGINE", "dubs": [{"track": "NAME"}]})",
          1 },
        { "aligned in a plug-in",
          R"({"screen": "aligned", "engine": "ENGINE", "guide": {"track": "NAME"}, "dubs": [{"track": "NAME"}],
              "newGuide": {"track": "NAME", "part": "NAME"}})",
          2 },
        { "aligned by the built-in engine",
          R"({"screen": "aligned", "guide": {"track": "NAME"}, "dubs": [{"track": "NAME"}]})",
          2,
          {},
          [] (AlignView& view)
          {
              // The empty braces before this lambda fill the setup slot, so that it lands in
              // hostFields. The result carries the same name as the Dub in the JSON.
              view.builtInEngine = true;
              orvantide::align::AlignCheck::Result result;
              result.name = name;
              result.moved = true;
              result.maxShiftMs = 12.0f;
              view.check.results.push_back (result);
          } },
        { "applied, one Dub selected in Live",
          R"({"screen": "applied", "dubs": [{"track": "NAME"}, {"track": "NAME"}], "selectedDub": {"track": "NAME"}})",
          2 },
        { "a Dub's toast",
          R"({"screen": "dubs", "dubs": [{"track": "x"}], "toast": "NAME plays across a tempo change."})",
          1 },
        { "a Dub's toast with the name in bold",
          R"({"screen": "dubs", "dubs": [{"track": "x"}], "toast": "**NAME** plays across a tempo change."})",
          1 },
        { "a problem naming a clip",
          R"({"screen": "dubs", "dubs": [{"track": "x"}]})",
          1,
          [] (PageInput& input)
          { input.problem = problemFromMessage ("TELVA couldn't read " + name + ". Set it again.", {}); } },
    };

    for (const auto& c : cases)
    {
        auto view = readAlignView (viewFrom (c.view));
        auto input = connectedInput();

        if (c.setup)
            c.setup (input);

        if (c.hostFields)
            c.hostFields (view);

        // The faults are compared with an empty string, so a failure prints the whole list of
        // them, and the case's description says which screen it was.
        EXPECT_EQ (faultsOf (buildAlignPage (view, input), c.timesShown), "") << c.what;
    }
}

TEST (LiteralNames, TheKivoScreensShowNamesFromLiveAsTyped)
{
// The macro is a string literal that joins its neighbours at compile time. It has no opening
// brace, so a case starts with "{" and goes on with a comma. The NAME inside it is swapped by
// viewFrom like the others.
#define EDITOR R"("editor": {"id": "vovious", "name": "NAME", "short": "NAME", "multi": true})"
    const Case cases[] = {
        { "choose with a double without its Bridge",
          "{" EDITOR
          R"(, "screen": "choose", "selection": {"track": "NAME", "part": "NAME", "clips": 1, "duration": "0:12"},
              "doubles": [{"track": "NAME", "part": "NAME", "bridge": false}], "trackClips": 3})",
          4 },
        { "choose in a one-clip editor",
          R"({"editor": {"id": "vovious", "name": "NAME", "short": "NAME"}, "screen": "choose",
              "selection": {"track": "NAME", "part": "NAME", "clips": 2}})",
          3 },
        { "no Bridge, track frozen",
          "{" EDITOR R"(, "screen": "noBridge", "script": "frozen", "selection": {"track": "NAME"}})",
          3 },
        { "no Bridge, by hand",
          "{" EDITOR R"(, "screen": "noBridge", "script": "not-loaded", "selection": {"track": "NAME"}})",
          3 },
        { "Bridge found",
          "{" EDITOR R"(, "screen": "noBridge", "bridgeFound": true, "selection": {"track": "NAME"}})",
          3 },
        { "opening",
          "{" EDITOR
          R"(, "screen": "opening", "rows": [{"track": "NAME", "label": "NAME"}], "leftOutNote": "NAME"})",
          4 },
        { "opening slowly",
          "{" EDITOR
          R"(, "screen": "opening", "rows": [{"track": "NAME"}], "slow": true, "totalClips": 3, "readClips": 1})",
          2 },
        { "waiting for a click",
          "{" EDITOR R"(, "screen": "preparing", "prepWaitFor": "NAME", "prepWhy": "NAME"})",
          2 },
        { "editing",
          "{" EDITOR
          R"(, "screen": "editing", "rows": [{"track": "NAME", "label": "NAME"}, {"track": "NAME"}],
              "warpMovedClip": "NAME", "leftOutNote": "NAME"})",
          6 },
        { "editing, asked to stop",
          "{" EDITOR R"(, "screen": "editing", "rows": [{"track": "NAME"}]})",
          3,
          [] (PageInput& input) { input.uiState.confirmStop = true; } },
        { "a clip moved in Live",
          "{" EDITOR R"(, "screen": "editing", "rows": [{"track": "NAME"}], "movedClip": "NAME"})",
          2 },
        { "applied with a next part",
          "{" EDITOR
          R"(, "screen": "applied", "rows": [{"track": "NAME", "clips": 2}], "next": {"track": "NAME", "part": "NAME"},
              "selectedClip": {"part": "NAME", "reverted": true}, "warp": {"offEditor": 1}})",
          4 },
        { "reverted", "{" EDITOR R"(, "screen": "reverted", "rows": [{"track": "NAME"}]})", 1 },
        { "the Bridge's toast",
          "{" EDITOR R"(, "screen": "editing", "rows": [{"track": "x"}],
              "toast": "The Bridge on **NAME** is inside a rack, where KIVO can't use it. Drag one to the start of the track."})",
          1 },
    };
#undef EDITOR

    for (const auto& c : cases)
    {
        const auto view = readEditView (viewFrom (c.view));
        auto input = connectedInput();

        if (c.setup)
            c.setup (input);

        const auto page = buildEditPage (view, input);
        EXPECT_EQ (faultsOf (page, c.timesShown), "") << c.what;
    }
}

TEST (LiteralNames, ABoldNameOfTheBridgesToastStaysBoldAndWhole)
{
    auto input = connectedInput();
    const auto view = readEditView (viewFrom (R"({"screen": "editing", "rows": [{"track": "x"}],
        "toast": "KIVO couldn't add the Bridge to **NAME**. Drag it on yourself."})"));
    const auto page = buildEditPage (view, input);

    for (const auto& [kind, text] : textsOf (page))
    {
        if (kind != "note")
            continue;

        // The outer ** of the toast are gone while those typed in the name remain. The straight
        // apostrophe is expected as a curly one, written as its three UTF-8 bytes. The last escape
        // ends at the "t" because that is not a hex digit.
        EXPECT_EQ (text->plainText(),
                   juce::String::fromUTF8 ("KIVO couldn\xe2\x80\x99t add the Bridge to ") + name
                       + ". Drag it on yourself.");

        // A word should be bold exactly when it is a piece of the name, so bold must neither stop
        // at the name's inner ** nor run on into the sentence after it.
        for (const auto& word : text->words)
            EXPECT_EQ (word.bold, word.text != "KIVO" && name.contains (word.text)) << word.text;

        // Only the first note is checked. Leaving the loop without one reaches the failure below,
        // so a page with no note can't pass.
        return;
    }

    FAIL() << "no note";
}

TEST (LiteralNames, AShownWhyNotNoteKeepsTheNameAsTyped)
{
    // The name comes in only through the double's track; the editor and the selection have plain
    // names. Both showings expected at the end therefore stem from that one value.
    auto input = connectedInput();
    const auto view = readEditView (viewFrom (R"({"editor": {"id": "vovious", "name": "Tuner", "multi": true},
        "screen": "choose", "selection": {"track": "a", "part": "b", "clips": 1},
        "doubles": [{"track": "NAME", "bridge": false}]})"));

    // The panel content shows the locked row's reason as its note when the row is clicked.
    juce::String whyNot;
    std::vector<const Block*> blocks;
    // Kept in a variable because the collected blocks point into it.
    const auto first = buildEditPage (view, input);
    collect (*first.root, blocks);

    for (const auto* block : blocks)
        if (block->whyNot.isNotEmpty())
            whyNot = block->whyNot;

    ASSERT_TRUE (whyNot.isNotEmpty());
    // The reason goes back in as the note, and the same view is built again. The name has by then
    // been through one page as text, and its marks must still be characters on the second.
    input.uiState.note = whyNot;
    input.uiState.noteIsWhyNot = true;
    EXPECT_EQ (faultsOf (buildEditPage (view, input), 2), "");
}

TEST (LiteralNames, ThePanelIsPicturedWithTheNamesAsTyped)
{
    PanelContent telva (Product::align);
    double clockNow = 100.0;
    // The panel reads the time through this reference, so adding to clockNow below moves it past
    // the fade without waiting.
    telva.clock = [&] { return clockNow; };
    const auto connected = PanelEvent::connectionChanged (true);
    telva.setState (reducePanelState ({}, &connected));
    // Each name here has one kind of mark, so a failure tells which kind was misread.
    telva.setAlignView (readAlignView (juce::JSON::parse (R"({"screen": "dubs",
        "guide": {"track": "Lead **Vox**", "part": "Verse {{1}}"},
        "dubs": [{"track": "Harm [[x|y]]", "duration": "0:31"}, {"track": "Double **L**"}]})")));
    // The height is asked for only once the state and the view are in place, so that the picture
    // fits this page.
    telva.setSize (440, telva.preferredHeight());
    clockNow += 2.0; // past the page's fade

    const auto folder = juce::File (ORV_TEST_ARTEFACTS_DIR).getChildFile ("panel-content");
    folder.createDirectory();
    const auto image = telva.createComponentSnapshot (telva.getLocalBounds());
    juce::FileOutputStream stream (folder.getChildFile ("telva-dubs-names-as-typed.png"));
    ASSERT_TRUE (stream.openedOk());
    // JUCE opens an existing file for appending. Without going back to the start and truncating, a
    // second run would write its picture after the old one.
    stream.setPosition (0);
    stream.truncate();
    juce::PNGImageFormat().writeImageToStream (image, stream);

    // The picture is for looking at; the check is made on the page's JSON. None of the marks is
    // escaped in JSON, so the names can be searched for as typed.
    const auto shown = juce::JSON::toString (pageToJson (telva.page()));
    for (const auto* typed : { "Lead **Vox**", "Verse {{1}}", "Harm [[x|y]]", "Double **L**" })
        EXPECT_TRUE (shown.contains (typed)) << typed;
}
