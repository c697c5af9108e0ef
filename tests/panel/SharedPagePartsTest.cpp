/*
 * Builds panel pages in memory and checks the resulting Block trees for wording, order, arguments,
 * actions and tick states. The fixture shares one PageInput and one PanelPage: a test changes the
 * input first, then calls settingsPage or problemPage, which replace the page and return its root.
 * The tests flatten that root with blocksOf or optionLines and compare the result with expected
 * lists. Since the returned references point into the shared page, the next build ends their use.
 * Other tests cover splitting a message into title and text, explanation ids and the JSON dump of
 * a page.
 */
#include "panel/SharedPageParts.h"
#include "panel/PageDump.h"
#include "panel/PanelProblems.h"

#include "messages/FixedUserTexts.h"
#include "messages/FormatMessage.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvantide::panel;

// Needed for expected texts with bytes outside ASCII, such as \xe2\x80\x99, where three bytes form
// one curly apostrophe. A hex escape takes in each hex digit that follows it, so a literal must be
// split if the next letter is a to f.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

/** Every Block of a tree, depth first. */
void collect (const Block& block, std::vector<const Block*>& out)
{
    // A parent goes in before its children, so the list follows page order, and a button deep
    // inside a box is found like one at the top.
    out.push_back (&block);

    for (const auto& child : block.children)
        collect (*child, out);
}

// The pointers are borrowed from the tree and end with the page that owns it. The root itself is a
// candidate too, so it is returned when its own kind matches.
std::vector<const Block*> blocksOf (const Block& root, BlockKind kind)
{
    std::vector<const Block*> all, matching;
    collect (root, all);

    for (const auto* block : all)
        if (block->kind == kind)
            matching.push_back (block);

    return matching;
}

/** "title|arg|checked" of each option, in page order. */
juce::StringArray optionLines (const Block& root)
{
    // An unticked option is written with "-" instead of being left out, so one comparison covers
    // wording, order, argument and state together, as in "Short|explain:short|-".
    juce::StringArray lines;

    for (const auto* option : blocksOf (root, BlockKind::option))
        lines.add (option->title.plainText() + "|" + option->arg + "|" + (option->checked ? "x" : "-"));

    return lines;
}

// GoogleTest makes a new fixture object for each test, so changes to input do not reach other
// tests. Within one test they last over repeated builds.
struct SharedPartsFixture : ::testing::Test
{
    PageInput input;
    PanelPage page;

    // builtInEngine matters only together with alignPanel, because the other panel gets nullptr
    // instead of the view. The view is a local that ends on return, so tests must read the built
    // blocks and not expect the page to reach back to it.
    const Block& settingsPage (bool alignPanel, bool builtInEngine = false)
    {
        // The builder adds to the root it is given, so a second call in a loop would pile its
        // blocks on top of the first without this reset. Block pointers from the earlier call must
        // not be used after it.
        page = PanelPage{};
        AlignView view;
        view.builtInEngine = builtInEngine;
        PageBuilder builder (input, page);
        addSettingsPage (builder, *page.root, alignPanel, alignPanel ? &view : nullptr);
        return *page.root;
    }

    // Puts numbered text blocks on the page first, so a test can see where the box lands. With the
    // default of two, the root ends up with three children: "Block 0", the box at index 1, then
    // "Block 1".
    Block& problemPage (const PanelProblem& problem, int blocksBefore = 2)
    {
        page = PanelPage{};
        PageBuilder builder (input, page);

        for (int i = 0; i < blocksBefore; ++i)
            page.root->add (builder.makeText ("Block " + juce::String (i), bodyStyle (input.theme)));

        addProblemBlock (builder, *page.root, problem);
        return *page.root;
    }
};

// An empty action means the problem names no button of its own; its text can still bring one, as
// the "Stop aligning" case below shows.
PanelProblem problemOf (const char* title, const char* text, const char* action = "")
{
    PanelProblem problem;
    problem.shown = true;
    problem.title = title;
    problem.text = text;
    problem.action = action;
    return problem;
}
} // namespace

TEST_F (SharedPartsFixture, TheKivoSettingsScreenOffersItsOptionsAndDone)
{
    // The input is untouched here, so the expected ticks are those of a default PageInput.
    const auto& root = settingsPage (false);

    const juce::StringArray expected{
        "When I start KIVO or TELVA|open:start|x",
        "Only when something needs me|open:problem|-",
        "Never, I use my keys|open:never|-",
        "Guided|explain:guided|x",
        "Short|explain:short|-",
        "Consolidate clips for me when needed|prepWarp|x",
        "Add Bridges for me|addBridges|x",
        "Ask before I stop with changes not applied|askStop|x",
    };
    EXPECT_EQ (optionLines (root), expected);

    // Radio choices and tick boxes share one action, so the argument alone tells which preference
    // and value an option stands for.
    for (const auto* option : blocksOf (root, BlockKind::option))
        EXPECT_EQ (option->action, "pref");

    const auto sectionLabels = blocksOf (root, BlockKind::text);
    // ASSERT ends the test here, where EXPECT would go on and read an index that may not exist.
    ASSERT_GE (sectionLabels.size(), 3u);
    EXPECT_EQ (sectionLabels[0]->text.plainText(), "SHOW THIS PANEL");

    const auto menuRows = blocksOf (root, BlockKind::menuRow);
    ASSERT_EQ (menuRows.size(), 1u);
    EXPECT_EQ (menuRows[0]->menuLabel, "LOOK");
    EXPECT_EQ (menuRows[0]->menuValue, "Like Live");
    EXPECT_EQ (menuRows[0]->arg, "look");
    EXPECT_EQ (menuRows[0]->hoverId, "look");
    // Three entries are needed before items[2] is read. The argument of an entry is that of its
    // row plus a value, as in "look:dark".
    ASSERT_EQ (menuRows[0]->items.size(), 3u);
    EXPECT_EQ (menuRows[0]->items[2].arg, "look:dark");
    EXPECT_TRUE (menuRows[0]->items[0].checked);

    juce::StringArray buttons;

    for (const auto* button : blocksOf (root, BlockKind::button))
        buttons.add (button->label + "|" + button->action);

    // The order counts as well: the list is compared as a whole, and "Done" has to come last.
    EXPECT_EQ (buttons,
               juce::StringArray (
                   { "Help and troubleshooting|openHelp", "Open Orvantide app|openApp", "Done|settings" }));
    EXPECT_EQ (page.defaultLabel, "Done");
    EXPECT_EQ (page.defaultAction, "settings");
    EXPECT_EQ (root.children.back()->kind, BlockKind::stack);
    // 10 has an exact float value, so plain equality is enough here.
    EXPECT_EQ (root.children.back()->gap, 10.0f);
}

// Without a help page the settings screen has no help button that would open nothing.
TEST_F (SharedPartsFixture, WithoutAHelpPageTheSettingsScreenOffersOnlyTheApp)
{
    // Must be set before settingsPage runs, because the page is built from the input at that
    // moment.
    input.helpAvailable = false;
    // Both panels are built by the same function, so each has to leave the button out. The value
    // printed on failure tells which pass it was.
    for (const bool alignPanel : { true, false })
    {
        const auto& root = settingsPage (alignPanel);
        juce::StringArray buttons;
        for (const auto* button : blocksOf (root, BlockKind::button))
            buttons.add (button->label + "|" + button->action);
        EXPECT_EQ (buttons, juce::StringArray ({ "Open Orvantide app|openApp", "Done|settings" }))
            << alignPanel;
    }
}

TEST_F (SharedPartsFixture, TheTelvaSettingsScreenOffersDubsOptionsWhileFindingByName)
{
    struct Case
    {
        bool findByName, builtIn;
        juce::StringArray ticks;
        const char* quickDetail;
    };

    // The first two cases differ only in the engine, which changes the detail from "opens VocAlign
    // with" to "aligns". In the third, finding by name is off, and the "quick" tick goes away
    // while "findDubs" stays, so it can be turned on again.
    const Case cases[] = {
        { true,
          false,
          { "prepWarp", "findDubs", "quick", "askStop" },
          "Skips the list: selecting the Guide opens VocAlign with every Dub that would be ticked." },
        { true,
          true,
          { "prepWarp", "findDubs", "quick", "askStop" },
          "Skips the list: selecting the Guide aligns every Dub that would be ticked." },
        { false, false, { "prepWarp", "findDubs", "askStop" }, "" },
    };

    for (const auto& c : cases)
    {
        // The two settings take different ways in: this one through the shared input, the engine
        // through the AlignView that settingsPage makes.
        input.prefs.findDubsByName = c.findByName;
        const auto& root = settingsPage (true, c.builtIn);
        juce::StringArray ticks;
        juce::String quickDetail;

        // Radio options are passed over so that the expected lists hold the tick boxes alone.
        for (const auto* option : blocksOf (root, BlockKind::option))
            if (! option->radio)
            {
                ticks.add (option->arg);

                // Without a "quick" option the detail stays empty, which is what the third case
                // expects.
                if (option->arg == "quick")
                    quickDetail = option->detail.plainText();
            }

        EXPECT_EQ (ticks, c.ticks);
        EXPECT_EQ (quickDetail, c.quickDetail);
        // Joining the lines lets one search cover the whole page. This label belongs to the other
        // panel, where the first test finds it.
        EXPECT_FALSE (optionLines (root).joinIntoString ("\n").contains ("Add Bridges for me"));
    }
}

TEST_F (SharedPartsFixture, SettingsReflectThePreferences)
{
    // Each preference is set to the opposite of, or away from, what the default page shows, so an
    // option that ignored its preference would fail the comparison.
    input.prefs.show = PanelPrefs::showNever;
    input.prefs.shortExplanations = true;
    // The look is a position in the menu: 2 selects items[2], whose value is "Dark".
    input.prefs.look = 2;
    input.prefs.prepareStretched = false;
    input.prefs.addBridges = false;
    input.prefs.askBeforeStop = false;
    // A note adds a block of its own to the page, checked at the end of this test.
    input.uiState.note = "Built-in is in beta.";

    const auto& root = settingsPage (false);
    const juce::StringArray expected{
        "When I start KIVO or TELVA|open:start|-",
        "Only when something needs me|open:problem|-",
        "Never, I use my keys|open:never|x",
        "Guided|explain:guided|-",
        "Short|explain:short|x",
        "Consolidate clips for me when needed|prepWarp|-",
        "Add Bridges for me|addBridges|-",
        "Ask before I stop with changes not applied|askStop|-",
    };
    EXPECT_EQ (optionLines (root), expected);

    // at throws on an empty list instead of reading outside it. The vector is a temporary, but the
    // copied pointer stays good because the block belongs to page.
    const auto menuRow = blocksOf (root, BlockKind::menuRow).at (0);
    EXPECT_EQ (menuRow->menuValue, "Dark");
    EXPECT_TRUE (menuRow->items[2].checked);
    EXPECT_FALSE (menuRow->items[0].checked);

    // The note sits between the two children that the page has without one, so the root now has
    // three.
    ASSERT_EQ (root.children.size(), 3u);
    EXPECT_EQ (root.children[1]->kind, BlockKind::note);
}

TEST_F (SharedPartsFixture, AProblemBoxOffersTheButtonOfItsAction)
{
    struct Case
    {
        const char* action;
        const char* text;
        juce::StringArray buttons;
    };

    // A button can come from the action id or from the phrase "Stop aligning" in the text. The
    // fifth case has the phrase without an action, and the last has both, with the button of the
    // action first. An unknown id gives no button but still a box.
    const Case cases[] = {
        { "copy-support-report", "Copy the report.", { "Copy support report|copySupportReport" } },
        { "open-troubleshooting", "See the log.", { "Open Troubleshooting|openTroubleshooting" } },
        { "revert-stopped", "Put it back.", { "Revert|editRevertStopped" } },
        { "something-else", "Nothing to press.", {} },
        { "", "VocAlign is busy. Stop aligning to let KIVO use it.", { "Stop aligning|editStopAligning" } },
        { "open-troubleshooting",
          "Stop aligning to let KIVO use it.",
          { "Open Troubleshooting|openTroubleshooting", "Stop aligning|editStopAligning" } },
    };

    for (const auto& c : cases)
    {
        auto& root = problemPage (problemOf ("It stopped.", c.text, c.action));
        // Two plain blocks and the box. The size is asserted because the next line reads index 1.
        ASSERT_EQ (root.children.size(), 3u) << c.action;
        const auto& box = *root.children[1];
        EXPECT_EQ (box.kind, BlockKind::warningBox);
        EXPECT_EQ (box.children[0]->kind, BlockKind::titledText);
        EXPECT_EQ (box.children[0]->title.plainText(), "It stopped.");
        EXPECT_EQ (box.children[0]->detail.plainText(), c.text);

        juce::StringArray buttons;

        for (const auto* button : blocksOf (box, BlockKind::button))
        {
            buttons.add (button->label + "|" + button->action);
            // Block keeps the style as an int, so the scoped enum has to be cast before the
            // comparison.
            EXPECT_EQ (button->style, (int) ButtonStyle::secondary);
        }

        EXPECT_EQ (buttons, c.buttons) << c.action;
        // problemPage starts from a new page, so this flag was set by the present case and not
        // left over from the one before.
        EXPECT_TRUE (page.needsYou);
    }

    // The place after the first block needs a first block. On an empty page the box is the only
    // child, and after a single block it is the last.
    EXPECT_EQ (problemPage (problemOf ("Stopped.", "Text."), 0).children.size(), 1u);
    EXPECT_EQ (problemPage (problemOf ("Stopped.", "Text."), 1).children.back()->kind, BlockKind::warningBox);
}

TEST_F (SharedPartsFixture, ARestartProblemLeavesOnlyTheFirstBlockAndTheBox)
{
    // Four blocks go in and two children are left: "Block 1" to "Block 3" are removed, since the
    // root holds just the first block and the box.
    auto& root = problemPage (
        problemOf ("Orvantide needs a restart.", "Restart it to go on.", "restart-orvantide"), 4);
    ASSERT_EQ (root.children.size(), 2u);
    EXPECT_EQ (root.children[0]->text.plainText(), "Block 0");

    const auto buttons = blocksOf (*root.children[1], BlockKind::button);
    ASSERT_EQ (buttons.size(), 1u);
    EXPECT_EQ (buttons[0]->label, "Restart Orvantide");
    EXPECT_EQ (buttons[0]->action, "restartApp");
    // The buttons of other problems are secondary. This one is primary and also becomes the
    // default action of the page.
    EXPECT_EQ (buttons[0]->style, (int) ButtonStyle::primary);
    EXPECT_EQ (page.defaultAction, "restartApp");
}

TEST_F (SharedPartsFixture, AnEditProblemTextIsCutShorterAsThePanelSqueezes)
{
    const char* text =
        "Live stopped answering. Your edits are still in Melodyne. Stop editing keeps nothing.";
    auto& root = problemPage (problemOf ("KIVO lost Live.", text));
    const auto& box = *root.children[1];
    const auto texts = blocksOf (box, BlockKind::titledText);
    // The box holds three versions of the text side by side, for four squeeze levels. isBlockShown
    // picks the one to show, so levels 1 and 2 share a version.
    ASSERT_EQ (texts.size(), 3u);

    // Indexed by level: 0 shows three sentences, 1 and 2 drop the last one, and 3 keeps just the
    // first.
    const char* expected[4] = { text,
                                "Live stopped answering. Your edits are still in Melodyne.",
                                "Live stopped answering. Your edits are still in Melodyne.",
                                "Live stopped answering." };

    for (int level = 0; level < 4; ++level)
    {
        juce::StringArray shown;

        for (const auto* titled : texts)
            if (isBlockShown (*titled, level, false))
                shown.add (titled->detail.plainText());

        // Exactly one version may be visible at a level. Two would repeat the text, and none would
        // leave the box without it.
        ASSERT_EQ (shown.size(), 1) << "level " << level;
        EXPECT_EQ (shown[0], expected[level]) << "level " << level;
        EXPECT_EQ (texts[0]->title.plainText(), "KIVO lost Live.");
    }

    // Three versions need a sentence before "Your edits are still in" and the "Stop editing"
    // sentence after it. The first text here lacks the opening sentence and the second has the two
    // in reverse order, so each gets a single version.
    for (const auto* plain : { "Your edits are still in Melodyne. Stop editing keeps nothing.",
                               "Stop editing keeps it. Your edits are still in Melodyne." })
        EXPECT_EQ (
            blocksOf (*problemPage (problemOf ("T.", plain)).children[1], BlockKind::titledText).size(), 1u)
            << plain;
}

TEST_F (SharedPartsFixture, AProgramTextShowsWhatHappenedAsTitleAndWhatToDoBelowIt)
{
    struct Case
    {
        juce::String message;
        juce::String title, text;
    };

    // A blank line decides the split when there is one, so "TELVA stopped. It ran out of room."
    // stays whole as a title. Otherwise the cut comes after the first sentence. The dots in
    // "1.2.0" have no space after them and do not count. Spaces around the second part are
    // dropped.
    const Case cases[] = {
        { orvantide::messages::formatMessage ("device-other-copy", { { "product", "TELVA" } }),
          "This device and TELVA are different versions.",
          "Install the matching one, then restart Orvantide." },
        { "TELVA stopped.\n\nOpen Troubleshooting to see why.",
          "TELVA stopped.",
          "Open Troubleshooting to see why." },
        { "TELVA stopped. It ran out of room.\n\n  Free some space.  ",
          "TELVA stopped. It ran out of room.",
          "Free some space." },
        { "Aligning stopped.", "Aligning stopped.", "" },
        { "Version 1.2.0 is out.  Install it, then restart.",
          "Version 1.2.0 is out.",
          "Install it, then restart." },
    };

    for (const auto& c : cases)
    {
        const auto problem = problemFromMessage (c.message, "copy-support-report");
        EXPECT_TRUE (problem.shown) << c.message;
        EXPECT_EQ (problem.title, c.title) << c.message;
        EXPECT_EQ (problem.text, c.text) << c.message;
        EXPECT_EQ (problem.action, "copy-support-report");

        // The box on the page shows both.
        const auto& box = *problemPage (problem).children[1];
        const auto texts = blocksOf (box, BlockKind::titledText);
        // One titled text is expected even when the message has nothing below its title, as in
        // "Aligning stopped."
        ASSERT_EQ (texts.size(), 1u) << c.message;
        EXPECT_EQ (texts[0]->title.plainText(), c.title);
        EXPECT_EQ (texts[0]->detail.plainText(), c.text);
    }

    // An empty message makes a problem that is not shown, so a caller can pass on a missing
    // message as it is.
    EXPECT_FALSE (problemFromMessage ({}, {}).shown);
}

TEST_F (SharedPartsFixture, TheProgramsEditProblemTextsGetTheThreeLevelBox)
{
    // The texts of a clip changed in Live while it was open in the editor.
    int boxes = 0;

    for (const auto& fixed : orvantide::messages::fixedUserTexts())
    {
        const auto pattern = utf8 (fixed.c_str());

        if (! pattern.contains ("Your edits are still in"))
            continue;

        // The order matters: each call works on the result of the last, so the first mark becomes
        // the clip, the second the track, and those left over the editor. The brackets and the bar
        // in the track name must reach the title unchanged.
        const auto message = pattern.replaceFirstOccurrenceOf ("{*}", "Clip")
                                 .replaceFirstOccurrenceOf ("{*}", "Vox [[x|y]]")
                                 .replace ("{*}", "Melodyne");
        const auto& box = *problemPage (problemFromMessage (message, {})).children[1];
        const auto texts = blocksOf (box, BlockKind::titledText);
        ASSERT_EQ (texts.size(), 3u) << message;
        EXPECT_TRUE (texts[0]->title.plainText().contains ("Vox [[x|y]] changed while Melodyne was open."))
            << texts[0]->title.plainText();
        // Only the opening words are compared, so texts may go on differently after them.
        EXPECT_TRUE (texts[2]->detail.plainText().startsWith ("Use Live")) << texts[2]->detail.plainText();
        ++boxes;
    }

    EXPECT_GT (boxes, 0);
}

TEST_F (SharedPartsFixture, TheStopPromptAsksAgainOnlyWhenAskedTo)
{
    // Sets the state that the tick row has to show. It is read when the prompt is built, so it
    // comes first.
    input.uiState.dontAskAgain = true;
    PageBuilder builder (input, page);
    // The last argument asks for the tick row. With true the prompt has three children: text, tick
    // and button pair; with false it has two.
    const auto prompt = makeStopPrompt (
        builder, "Stop now? Your changes go.", "Stop editing", "editCloseSession", "Keep editing", true);

    ASSERT_EQ (prompt->kind, BlockKind::promptBox);
    ASSERT_EQ (prompt->children.size(), 3u);
    EXPECT_EQ (prompt->children[0]->text.style.colour, input.theme.text);
    const auto& tick = *prompt->children[1];
    EXPECT_EQ (tick.kind, BlockKind::tickRow);
    EXPECT_EQ (tick.title.plainText(), utf8 ("Don\xe2\x80\x99t ask again when I stop"));
    EXPECT_TRUE (tick.checked);
    EXPECT_EQ (tick.action, "dontAskStop");

    // The stopping button comes first. Its action is passed in by the caller, while "keepGoing" is
    // given by makeStopPrompt itself.
    const auto& pair = *prompt->children[2];
    EXPECT_EQ (pair.kind, BlockKind::pair);
    EXPECT_EQ (pair.children[0]->action, "editCloseSession");
    EXPECT_EQ (pair.children[1]->label, "Keep editing");
    EXPECT_EQ (pair.children[1]->action, "keepGoing");

    EXPECT_EQ (makeStopPrompt (builder, "Stop?", "Stop", "alignStop", "Keep", false)->children.size(), 2u);
    // Unlike the restart box, the prompt leaves the page without a default action, so stopping is
    // never preselected.
    EXPECT_TRUE (page.defaultAction.isEmpty());
}

TEST_F (SharedPartsFixture, TheClosedNoteOffersToOpenThePanel)
{
    // The note goes into the block it is given, here a root that is not part of page.
    Block root;
    PageBuilder builder (input, page);
    addPanelClosedNote (builder, root);
    ASSERT_EQ (root.children.size(), 3u);
    EXPECT_EQ (root.children[0]->kind, BlockKind::spacer);
    // A spacer carries its size in gap, the same field the settings test reads from a stack.
    EXPECT_EQ (root.children[0]->gap, 22.0f);
    EXPECT_EQ (root.children[1]->text.plainText(),
               "The panel is closed. It opens again when you start KIVO or TELVA from Live.");
    EXPECT_TRUE (root.children[1]->text.style.centred);
    EXPECT_EQ (root.children[2]->action, "reopen");
}

TEST (PanelExplanations, IdsGiveTheirFixedTexts)
{
    struct Case
    {
        const char* id;
        const char* text;
    };

    // What follows "text:" is returned as it is, so a title cut on the page can be given in full.
    // Other ids are matched exactly: "guide" has a text, while "Guide" and unknown ids give an
    // empty string. "revertEditOne" and "revertEdit" differ in speaking of one clip or several.
    const Case cases[] = {
        { "text:A title that was cut", "A title that was cut" },
        { "text:", "" },
        { "guide", "The Guide is the main take. The Dubs are lined up to its timing." },
        { "bridge",
          "The KIVO Bridge is a small Orvantide plug-in, first on the track. It lets you hear your edit "
          "through the track\xe2\x80\x99s effects." },
        { "revertEditOne",
          "Revert puts your original clip back. After Done, use Live\xe2\x80\x99s Undo until your clip is "
          "back." },
        { "revertEdit",
          "Revert puts your original clips back. After Done, use Live\xe2\x80\x99s Undo until your clips are "
          "back. It can take one Undo per clip." },
        { "look",
          "Like Live: light or dark, as Live\xe2\x80\x99s theme is. Light or Dark: always that one." },
        { "leftAsItWas",
          "TELVA couldn\xe2\x80\x99t line this Dub up well enough, so it stays as you recorded it." },
        { "Guide", "" },
        { "nothing", "" },
        { "", "" },
    };

    // The table holds raw bytes, so the expected text is decoded before the comparison.
    for (const auto& c : cases)
        EXPECT_EQ (explanationText (c.id), utf8 (c.text)) << c.id;

    EXPECT_EQ (windowsFocusPermissionTitle(), "Windows focus permission");
    EXPECT_EQ (windowsFocusPermissionText(),
               "Close both apps, then reopen Ableton Live and Orvantide normally; do not use \"Run as "
               "administrator\" for either");
}

TEST_F (SharedPartsFixture, ThePageDumpNamesKindsActionsAndFlags)
{
    const auto& root = settingsPage (false);
    // Dumps the fixture's page, which the call above has just filled; root refers into the same
    // page.
    const auto dumped = pageToJson (page);
    EXPECT_EQ (dumped["default"]["action"].toString(), "settings");
    // Goes from the root to its first child and on to the first section. The option is at index 1
    // there, because the section label comes before it.
    const auto& firstSection = dumped["root"]["children"][0]["children"][0];
    EXPECT_EQ (firstSection["kind"].toString(), "stack");
    EXPECT_EQ (firstSection["children"][1]["kind"].toString(), "option");
    EXPECT_EQ (firstSection["children"][1]["arg"].toString(), "open:start");
    // A missing property reads as a void var, which casts to false, so this also fails when the
    // dump leaves the flag out.
    EXPECT_TRUE ((bool) firstSection["children"][1]["enabled"]);
    EXPECT_TRUE ((bool) firstSection["children"][1]["checked"]);
    // Two children without a note, against three in the test that sets one.
    EXPECT_EQ (root.children.size(), 2u);
}
