/*
 * Checks the Align page as data, without drawing it. A JSON view goes through readAlignView into
 * an AlignView, and buildAlignPage combines that with the fixture's PageInput into a PanelPage,
 * whose summary, default action and block tree the tests read. Helpers walk the tree in page order
 * and flatten buttons and texts into strings, so one comparison covers content and order together.
 * Fields such as builtInEngine, progress and check are set on the view after parsing. Two further
 * tests cover the name and duration helpers directly.
 */
#include "panel/AlignPage.h"
#include "panel/PageDump.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace orvantide::panel;

// Non-ASCII text is written as escaped UTF-8 bytes and has to be decoded explicitly, since
// juce::String's plain const char* constructor is meant for ASCII.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

const juce::String ellipsis = utf8 ("\xE2\x80\xA6");

AlignView viewFrom (const char* json)
{
    // EXPECT is used because ASSERT can't appear in a function that returns a value. A parse
    // failure is therefore reported with its JSON, and the test still goes on with whatever value
    // holds.
    juce::var value;
    EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (json), value).wasOk()) << json;
    return readAlignView (value);
}

// Walks depth first and adds a block before its children, so the result is in page order and tests
// may pick blocks by index. Only children are followed, which is why the engine menu test reads
// page.overlay separately.
void collect (const Block& block, std::vector<const Block*>& out)
{
    out.push_back (&block);

    for (const auto& child : block.children)
        collect (*child, out);
}

// The pointers lead into the page's own tree, so they're valid only while that page lives and
// isn't assigned a new value.
std::vector<const Block*> blocksOf (const Block& root, BlockKind kind)
{
    std::vector<const Block*> all, matching;
    collect (root, all);

    for (const auto* block : all)
        if (block->kind == kind)
            matching.push_back (block);

    return matching;
}

/** "label|action|arg|enabled|style" of every button, in page order. */
juce::StringArray buttonLines (const Block& root)
{
    juce::StringArray lines;

    // An empty arg leaves two bars side by side, as in "Clear the list|alignClearList||on|1". The
    // style is printed as its enum number, so renumbering ButtonStyle changes the expected lines.
    for (const auto* button : blocksOf (root, BlockKind::button))
        lines.add (button->label + "|" + button->action + "|" + button->arg + "|"
                   + (button->enabled ? "on" : "off") + "|" + juce::String (button->style));

    return lines;
}

juce::StringArray textsOf (const Block& root, BlockKind kind)
{
    juce::StringArray texts;

    // A block with no text still adds an empty string, so the array has one entry per block of the
    // kind. Formatting is dropped by plainText.
    for (const auto* block : blocksOf (root, kind))
        texts.add (block->text.plainText());

    return texts;
}

// Gives the first button in page order with exactly this label, or nullptr when there is none.
// Tests use the null result to show that a button is absent.
const Block* buttonLabelled (const Block& root, const juce::String& label)
{
    for (const auto* button : blocksOf (root, BlockKind::button))
        if (button->label == label)
            return button;

    return nullptr;
}

struct AlignPageFixture : ::testing::Test
{
    PageInput input;

    // Most pages need Live, since without it the page shrinks to the steps and the device box.
    // GoogleTest makes a new fixture for each test, so changes to input don't carry over.
    AlignPageFixture() { input.connected = true; }

    PanelPage build (const AlignView& view) { return buildAlignPage (view, input); }
};

// Neither row gives "ticked", and both come out ticked, so the default is on. The engine name
// carries its format so that the button label also shows the suffix being removed.
const char* const twoDubs = R"j({"screen": "dubs", "engine": "VocAlign 7 (VST3)",
        "guide": {"track": "Lead Vox", "part": "Verse 1"},
        "dubs": [{"track": "Dbl 1", "duration": "0:40"}, {"track": "Harm", "duration": "1:20"}]})j";
} // namespace

// Each screen's step name, summary and default action (the first enabled primary button).
TEST_F (AlignPageFixture, EachScreenNamesItsStepAndDefaultAction)
{
    struct Case
    {
        const char* view;
        const char* stepName;
        juce::String summary;
        const char* defaultLabel;
        const char* defaultAction;
        bool busy;
    };

    // Empty default strings stand for a page without an enabled primary button, which holds for
    // the four busy rows and for an empty page without a Guide. Sentences say "VocAlign" where the
    // Align button says "VocAlign 7". The last row shows that prepStretched overrides the aligned
    // screen and takes the step back to Dubs.
    const Case cases[] = {
        { R"({"screen": "empty"})", "Dubs", "Select your main take in Live.", "", "", false },
        { R"({"screen": "empty", "guide": {"track": "Lead Vox", "part": "Verse 1"}})",
          "Dubs",
          "Verse 1 is selected on Lead Vox.",
          "Set Guide",
          "setGuide",
          false },
        { R"({"screen": "finding", "guide": {"track": "Lead Vox", "part": "Verse 1"}})",
          "Dubs",
          "Looking for Dubs of Verse 1" + ellipsis,
          "",
          "",
          true },
        { twoDubs,
          "Dubs",
          utf8 ("Untick anything that isn\xE2\x80\x99t a Dub, then align them all in one go."),
          "Align 2 Dubs in VocAlign 7",
          "align",
          false },
        { R"({"screen": "aligning", "engine": "VocAlign 7", "dubs": [{"track": "A"}, {"track": "B"}, {"track": "C"}]})",
          "Align",
          "VocAlign is lining up 3 Dubs to the Guide" + ellipsis,
          "",
          "",
          true },
        { R"({"screen": "aligned", "engine": "VocAlign 7", "dubs": [{"track": "A"}, {"track": "B"}]})",
          "Apply",
          "Check them in VocAlign.",
          "Apply 2 Dubs",
          "alignCommit",
          false },
        { R"({"screen": "applying", "dubs": [{"track": "A"}, {"track": "B"}]})",
          "Apply",
          "Applying 2 Dubs to their tracks" + ellipsis,
          "",
          "",
          true },
        { R"({"screen": "applied", "dubs": [{"track": "A"}, {"track": "B"}]})",
          "Apply",
          "2 Dubs aligned",
          "Align another part",
          "alignNew",
          false },
        { R"({"screen": "reverted", "dubs": [{"track": "A"}]})",
          "Align",
          "Original is back",
          "Align again",
          "align",
          false },
        { R"({"screen": "aligned", "prepStretched": true, "dubs": [{"track": "A"}]})",
          "Dubs",
          "Preparing stretched clip" + ellipsis,
          "",
          "",
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.view);
        const auto page = build (viewFrom (c.view));
        EXPECT_EQ (page.product, "TELVA");
        EXPECT_EQ (page.status, "Live connected");
        EXPECT_EQ (page.stepName, c.stepName);
        EXPECT_EQ (page.summary, c.summary);
        EXPECT_EQ (page.defaultLabel, c.defaultLabel);
        EXPECT_EQ (page.defaultAction, c.defaultAction);
        EXPECT_EQ (page.busy, c.busy);
    }
}

TEST_F (AlignPageFixture, WithoutLiveOnlyTheStepsAndTheDeviceBoxShowEvenWithAProblem)
{
    input.connected = false;
    // The problem is set to show that it adds no block of its own: a missing connection wins and
    // the root still has just two children.
    input.problem.shown = true;
    input.problem.title = "TELVA stopped.";

    const auto page = build (viewFrom (twoDubs));
    EXPECT_EQ (page.status, "Not connected");
    // ASSERT stops the test here on a wrong count, before the lines below index into the children.
    ASSERT_EQ (page.root->children.size(), 2u);
    EXPECT_EQ (page.root->children[0]->kind, BlockKind::stepTracker);
    EXPECT_TRUE (page.root->children[0]->currentFramed);
    EXPECT_EQ (page.root->children[1]->kind, BlockKind::warningBox);
    EXPECT_EQ (page.root->children[1]->children[0]->title.plainText(),
               utf8 ("The Orvantide device isn\xE2\x80\x99t loaded in Live."));
}

TEST_F (AlignPageFixture, AGuideWithTwoDubsListsThemWithTheirLinksAndAlignButton)
{
    const auto page = build (viewFrom (twoDubs));

    const auto labels = blocksOf (*page.root, BlockKind::labelLine);
    ASSERT_EQ (labels.size(), 1u);
    // Compared in lower case, so the label's capitals are free to change without breaking the
    // test.
    EXPECT_EQ (labels[0]->text.plainText().toLowerCase(), "2 clips playing with the guide");
    EXPECT_EQ (labels[0]->link, "Which names count?");
    EXPECT_EQ (labels[0]->linkAction, "names");

    const auto rows = blocksOf (*page.root, BlockKind::tickRow);
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[1]->title.plainText(), "Harm");
    EXPECT_EQ (rows[1]->action, "alignTickDub");
    // The arg is the row's zero-based index in the view's dubs, so the second row sends 1.
    EXPECT_EQ (rows[1]->arg, "1");
    EXPECT_TRUE (rows[1]->checked);

    // Both rows are ticked, so the toggle reads "Deselect all" and carries 0. When it reads
    // "Select all", the same action carries 1.
    EXPECT_EQ (buttonLines (*page.root),
               juce::StringArray ({ "Deselect all|alignTickAllDubs|0|on|3",
                                    "Align 2 Dubs in VocAlign 7|align||on|0",
                                    "+ Add selected clip|addDub||on|1",
                                    "Clear the list|alignClearList||on|1" }));
    EXPECT_EQ (page.root->children.back()->spaceBefore, 12.0f);
}

// The rules of the Dubs list, one view each.
TEST_F (AlignPageFixture, DubsListRules)
{
    struct Case
    {
        const char* name;
        const char* view;
        // Each rule brings its own checks as a function. An ASSERT inside it leaves only that
        // function, so the loop still runs the remaining rules.
        std::function<void (const PanelPage&)> check;
    };

    const Case cases[] = {
        { "eight rows of eight fill the list",
          R"({"screen": "dubs", "guide": {"track": "G", "part": "g"}, "maxDubs": 8, "dubs": [{"track": "1"}, {"track": "2"},
              {"track": "3"}, {"track": "4"}, {"track": "5"}, {"track": "6"}, {"track": "7"}, {"track": "8"}]})",
          [] (const PanelPage& page)
          {
              ASSERT_NE (buttonLabelled (*page.root, "+ Add selected clip"), nullptr);
              // Eight rows meet a maxDubs of 8, so adding is refused, but the button stays on the
              // page, disabled. With no engine in the view, the label falls back to "VocAlign".
              EXPECT_FALSE (buttonLabelled (*page.root, "+ Add selected clip")->enabled);
              EXPECT_EQ (page.defaultLabel, "Align 8 Dubs in VocAlign");
          } },
        { "an added row leaves room for one more tick, so two ticked rows offer Select all",
          R"({"screen": "dubs", "maxDubs": 2, "dubs": [{"track": "A"}, {"track": "B"}, {"track": "C", "added": true}]})",
          [] (const PanelPage& page)
          {
              ASSERT_NE (buttonLabelled (*page.root, "Select all"), nullptr);
              EXPECT_EQ (buttonLabelled (*page.root, "Select all")->arg, "1");
              EXPECT_EQ (blocksOf (*page.root, BlockKind::tickRow)[2]->badgeText.plainText(),
                         utf8 ("\xE2\x9C\x93 added"));
          } },
        { "a missing row is unticked and locked and not counted",
          R"({"screen": "dubs", "dubs": [{"track": "A"}, {"track": "B"}, {"track": "C", "missing": true, "ticked": true}]})",
          [] (const PanelPage& page)
          {
              // The view asks for this row to be ticked, but missing overrides that. The empty
              // action means a click on it does nothing, and whyNot gives the user the reason.
              const auto* missing = blocksOf (*page.root, BlockKind::tickRow)[2];
              EXPECT_FALSE (missing->checked);
              EXPECT_TRUE (missing->locked);
              EXPECT_TRUE (missing->action.isEmpty());
              EXPECT_EQ (missing->whyNot,
                         utf8 ("Live can\xE2\x80\x99t find this clip\xE2\x80\x99s audio file, so it "
                               "can\xE2\x80\x99t be aligned."));
              // The other two rows are ticked. If the locked row counted as unticked, the toggle
              // would read "Select all" here.
              EXPECT_NE (buttonLabelled (*page.root, "Deselect all"), nullptr);
          } },
        { "a selected stretched row offers + Add",
          R"({"screen": "dubs", "dubs": [{"track": "A", "stretched": true, "selected": true, "ticked": false}]})",
          [] (const PanelPage& page)
          {
              const auto* row = blocksOf (*page.root, BlockKind::tickRow)[0];
              EXPECT_EQ (row->badgeText.plainText(), "+ Add");
              EXPECT_EQ (row->badgeAction, "addDub");
              EXPECT_TRUE (row->hoverId.isEmpty());
              // The only row is unticked, so the main button turns into a disabled prompt, and a
              // disabled button can't be the default.
              EXPECT_EQ (page.defaultLabel, "");
              EXPECT_EQ (buttonLabelled (*page.root, "Tick at least one Dub")->enabled, false);
          } },
        { "while two Dubs are prepared the stretched row keeps its badge",
          R"({"screen": "dubs", "preparing": 2, "dubs": [{"track": "A", "stretched": true, "selected": true}]})",
          [] (const PanelPage& page)
          {
              const auto* row = blocksOf (*page.root, BlockKind::tickRow)[0];
              // While clips are being prepared the row is still selected and stretched, but the
              // badge goes back from an offer to a plain label with its hover help.
              EXPECT_EQ (row->badgeText.plainText(), "stretched");
              EXPECT_EQ (row->hoverId, "stretchedDub");
              EXPECT_EQ (textsOf (*page.root, BlockKind::busyLine),
                         juce::StringArray ("Getting 2 Dubs ready" + ellipsis));
          } },
        { "a new Guide makes Align secondary and drops the guidance",
          R"({"screen": "dubs", "guide": {"track": "G", "part": "g"}, "newGuide": {"track": "Vox 2", "part": "Chorus"},
              "dubs": [{"track": "A"}]})",
          [] (const PanelPage& page)
          {
              // Taking the new Guide is the main step now. Align has to give up its primary style,
              // or the page would have two candidates for the default action.
              EXPECT_EQ (buttonLabelled (*page.root, "Align 1 Dub in VocAlign")->style,
                         (int) ButtonStyle::secondary);
              EXPECT_EQ (page.defaultLabel, "Make Chorus the Guide");
              EXPECT_FALSE (
                  textsOf (*page.root, BlockKind::text).contains ("Align this one Dub, or add more."));
          } },
        { "an empty list found by hand offers the name search again",
          R"({"screen": "dubs", "manual": true, "findDubsByName": true, "maxDubs": 4})",
          [] (const PanelPage& page)
          {
              // With no Dubs in the list, adding a clip is the main action and has style 0; beside
              // a filled list the same button has style 1.
              EXPECT_EQ (buttonLines (*page.root),
                         juce::StringArray ({ "+ Add selected clip|addDub||on|0",
                                              "Find Dubs by track name again|alignRefind||on|3" }));
              EXPECT_TRUE (
                  textsOf (*page.root, BlockKind::text)
                      .contains (
                          "Select a clip in Live, then press Add selected clip. Add one Dub or up to 4."));
              EXPECT_TRUE (blocksOf (*page.root, BlockKind::menuRow).empty());
          } },
        { "a Guide name of 40 characters is cut while finding",
          R"({"screen": "finding", "guide": {"track": "T", "part": "abcdefghijklmnopqrstuvwxyABCDEFGHIJKLMNO"}})",
          [] (const PanelPage& page) {
              // The name is 25 letters up to "y" followed by 15 capitals, 40 in all. It's cut
              // after the first 25 and given an ellipsis, and the sentence adds its own, so two
              // ellipses in a row are expected.
              EXPECT_EQ (page.summary, "Looking for Dubs of abcdefghijklmnopqrstuvwxy" + ellipsis + ellipsis);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.check (build (viewFrom (c.view)));
    }
}

TEST_F (AlignPageFixture, NamesHelpReplacesTheList)
{
    // The "names" action works both ways: the link above the list opens the help with it, and the
    // help's one button closes it again.
    input.uiState.namesShown = true;
    const auto page = build (viewFrom (twoDubs));
    EXPECT_EQ (buttonLines (*page.root), juce::StringArray ("Back to the list|names||on|0"));
    EXPECT_TRUE (blocksOf (*page.root, BlockKind::tickRow).empty());
}

TEST (AlignPageParts, StripFormatSuffixDropsPluginFormats)
{
    // The suffix may be bare or in brackets and in either case, and outer spaces go too. Removal
    // repeats, so "Name VST3 (VST3)" loses both, but a name that consists of nothing but a format
    // is kept, so the result isn't empty.
    const std::pair<const char*, const char*> cases[] = {
        { "VocAlign 7 (VST3)", "VocAlign 7" },
        { "VocAlign vst3", "VocAlign" },
        { "  Sync Vx (AU) ", "Sync Vx" },
        { "Name VST3 (VST3)", "Name" },
        { " AU", "AU" },
        { "Plain", "Plain" },
        { "Tool (VST)", "Tool" },
    };

    for (const auto& [name, stripped] : cases)
        EXPECT_EQ (stripFormatSuffix (name), stripped) << name;
}

TEST (AlignPageParts, DurationsCountOnlyAsMinutesAndSeconds)
{
    // Two or three parts are accepted: "1:02:03" is 3600 + 120 + 3 = 3723 seconds. A text without
    // a colon, with a letter in a part or with a minus sign counts as 0 instead of failing, so
    // "40" isn't read as 40 seconds.
    const std::pair<const char*, double> cases[] = {
        { "1:05", 65.0 }, { " 0:40 ", 40.0 }, { "1:02:03", 3723.0 },
        { "40", 0.0 },    { "1:x5", 0.0 },    { "-1:05", 0.0 },
    };

    for (const auto& [text, seconds] : cases)
        EXPECT_EQ (durationSeconds (text), seconds) << text;
}

TEST_F (AlignPageFixture, EngineMenuShowsTheChoiceAndLocksWhileBusy)
{
    // This engine name is the fallback for an engineId that matches no choice, so the "other" row
    // shows "Sync Vx", again without its format.
    auto view = viewFrom (R"({"screen": "empty", "engine": "Sync Vx VST3"})");
    view.engineChoices = { { "a.vocalign", "VocAlign 7 (VST3)", false },
                           { "orvantide.engine.align", "Built-in", true } };

    struct Case
    {
        const char* name;
        juce::String engineId;
        bool locked;
        int preparing;
        const char* value;
        bool enabled;
        const char* hoverId;
        bool overlay;
    };

    // Locking and preparing both disable the row, but only locking changes the hover help. The
    // overlay appears only while the row is enabled.
    const Case cases[] = {
        { "open", "a.vocalign", false, 0, "VocAlign 7", true, "alignengine", true },
        { "no match shows the engine", "other", false, 0, "Sync Vx", true, "alignengine", true },
        { "locked", "a.vocalign", true, 0, "VocAlign 7", false, "alignenginelocked", false },
        { "preparing", "a.vocalign", false, 1, "VocAlign 7", false, "alignengine", false },
    };

    // Stays set for all the rows, so where the overlay is missing it's the disabled row that holds
    // it back, not a closed menu.
    input.uiState.editorMenuOpen = true;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One view is reused, so each row has to set all three of these fields, or a lock from the
        // row before would leak into the next.
        view.engineId = c.engineId;
        view.engineLocked = c.locked;
        view.preparing = c.preparing;
        const auto page = build (view);
        const auto rows = blocksOf (*page.root, BlockKind::menuRow);
        ASSERT_EQ (rows.size(), 1u);
        EXPECT_EQ (rows[0]->menuLabel, "TELVA WITH");
        EXPECT_EQ (rows[0]->menuValue, c.value);
        EXPECT_EQ (rows[0]->action, "editorMenu");
        EXPECT_EQ (rows[0]->enabled, c.enabled);
        EXPECT_EQ (rows[0]->hoverId, c.hoverId);
        // Has to be an ASSERT: the block below dereferences the overlay.
        ASSERT_EQ (page.overlay != nullptr, c.overlay);

        if (c.overlay)
        {
            ASSERT_EQ (page.overlay->items.size(), 2u);
            EXPECT_EQ (page.overlay->items[0].label, "VocAlign 7");
            EXPECT_EQ (page.overlay->items[0].action, "alignSelectEngine");
            EXPECT_EQ (page.overlay->items[0].arg, "a.vocalign");
            // False for the "other" row, so an engineId without a match leaves this choice
            // unchecked.
            EXPECT_EQ (page.overlay->items[0].checked, c.engineId == "a.vocalign");
            EXPECT_EQ (page.overlay->items[1].arg, "orvantide.engine.align");
        }
    }
}

TEST_F (AlignPageFixture, LiningUpWithAPlugInTimesEveryBar)
{
    const auto page = build (viewFrom (
        R"({"screen": "aligning", "engine": "VocAlign 7", "dubs": [{"track": "A"}, {"track": "B"}, {"track": "C"}]})"));
    const auto bars = blocksOf (*page.root, BlockKind::progressBar);
    ASSERT_EQ (bars.size(), 3u);

    for (size_t j = 0; j < bars.size(); ++j)
    {
        // The plug-in gives no per-Dub progress in this view, so the bars run on time alone. Their
        // starts are staggered by 0.3 for each place in the list: 0, 0.3 and 0.6.
        EXPECT_EQ (bars[j]->fraction, -1.0);
        EXPECT_DOUBLE_EQ (bars[j]->startDelay, 0.3 * (double) j);
        EXPECT_DOUBLE_EQ (bars[j]->timeConstant, 1.4);
    }

    EXPECT_EQ (
        buttonLines (*page.root),
        juce::StringArray ({ "Show VocAlign|alignShowEngine||on|1", "Stop aligning|confirmStop||on|1" }));
}

TEST_F (AlignPageFixture, LiningUpWithTheBuiltInEngineFollowsTheJob)
{
    auto view = viewFrom (R"({"screen": "aligning", "dubs": [{"track": "A"}, {"track": "B"}, {"track": "C"},
        {"track": "D"}, {"track": "E"}]})");
    view.builtInEngine = true;
    // The job lists four labels while the view has five Dubs. The summary counts from the job, so
    // runningIndex 1 of four labels reads "Dub 2 of 4".
    view.progress.dubLabels = { "A", "B", "C", "D" };
    view.progress.runningIndex = 1;
    view.progress.changed = { true };
    view.progress.paceSeconds = 12.9;
    view.dubStartTimes = { 3.0, 7.5, -1.0, -1.0 };

    const auto page = build (view);
    EXPECT_EQ (page.summary, "Lining up Dub 2 of 4 to the Guide" + ellipsis);

    const auto cards = blocksOf (*page.root, BlockKind::clipCard);
    const auto bars = blocksOf (*page.root, BlockKind::progressBar);
    ASSERT_EQ (cards.size(), 5u);
    ASSERT_EQ (bars.size(), 5u);

    const struct
    {
        const char* tag;
        double fraction;
        // Comes from dubStartTimes for the running Dub only. The finished first Dub has a start of
        // 3.0 there but still expects -1.0, and the fifth, which isn't in the job, gets neither a
        // tag nor a start time.
        double phaseStart;
    } expected[] = { { "Aligned", 1.0, -1.0 },
                     { "", -1.0, 7.5 },
                     { "Waiting", 0.0, -1.0 },
                     { "Waiting", 0.0, -1.0 },
                     { "", -1.0, -1.0 } };

    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (cards[i]->tagText.plainText(), expected[i].tag);
        EXPECT_EQ (bars[i]->fraction, expected[i].fraction);
        EXPECT_EQ (bars[i]->phaseStart, expected[i].phaseStart);
    }

    // The pace is divided by 6.45: 12.9 / 6.45 = 2.0. The tolerance allows for rounding in that
    // division.
    EXPECT_NEAR (bars[0]->timeConstant, 2.0, 1e-9);
    EXPECT_EQ (buttonLines (*page.root), juce::StringArray ("Stop aligning|confirmStop||on|1"));

    // Once states is filled it decides the summary in place of runningIndex: two entries of 1 make
    // "2 Dubs at once".
    view.progress.states = { 1, 1, 0, 0 };
    EXPECT_EQ (build (view).summary, "Lining up 2 Dubs at once" + ellipsis);
}

TEST_F (AlignPageFixture, ApplyingPacesItsBarsByTheLongestDubAndOffersNoStop)
{
    const char* json = R"({"screen": "applying", "dubs": [{"track": "A", "duration": "0:40"},
        {"track": "B", "duration": "1:20"}]})";
    auto view = viewFrom (json);

    auto page = build (view);
    const auto bars = blocksOf (*page.root, BlockKind::progressBar);
    ASSERT_EQ (bars.size(), 2u);
    // The longest Dub is 1:20, or 80 seconds, so the constant is (5 + 3) / 6.45, about 1.24.
    EXPECT_NEAR (bars[1]->timeConstant, (80.0 * 0.0625 + 3.0) / 6.45, 1e-9);
    EXPECT_TRUE (buttonLines (*page.root).isEmpty());

    view.builtInEngine = true;
    // Assigning the page frees the old tree that bars points into, so the bars are looked up
    // afresh on the next line. The built-in engine uses a fixed constant instead of the durations.
    page = build (view);
    EXPECT_DOUBLE_EQ (blocksOf (*page.root, BlockKind::progressBar)[0]->timeConstant, 1.0);

    // Reverting shares the applying screen and differs by a flag. The count comes from
    // appliedLeft, so it says 1 Dub although three are listed.
    const auto reverting = build (viewFrom (R"({"screen": "applying", "reverting": true, "appliedLeft": 1,
        "dubs": [{"track": "A"}, {"track": "B"}, {"track": "C"}]})"));
    EXPECT_EQ (reverting.summary, "Reverting 1 Dub" + ellipsis);
    EXPECT_TRUE (
        textsOf (*reverting.root, BlockKind::text)
            .contains (utf8 ("Each Dub track gets its original audio back. This can\xE2\x80\x99t be stopped "
                             "halfway, so your Set stays in order.")));
}

TEST_F (AlignPageFixture, AlignedWhileThePlugInStillWorks)
{
    auto view = viewFrom (
        R"({"screen": "aligned", "engine": "VocAlign 7", "dubs": [{"track": "A"}, {"track": "B"}]})");
    // Apply stays in place but is disabled while the plug-in works, and because of that the page
    // has no default action either.
    view.alignerBusy = true;

    const auto page = build (view);
    EXPECT_EQ (textsOf (*page.root, BlockKind::busyLine),
               juce::StringArray ("VocAlign is still lining up" + ellipsis));

    for (const auto* card : blocksOf (*page.root, BlockKind::clipCard))
        EXPECT_EQ (card->tagText.plainText(), "Lining up");

    EXPECT_FALSE (buttonLabelled (*page.root, "Apply 2 Dubs")->enabled);
    EXPECT_TRUE (page.defaultAction.isEmpty());
}

TEST_F (AlignPageFixture, AlignedWithTheBuiltInEngineShowsWhatItDid)
{
    auto view = viewFrom (R"({"screen": "aligned", "dubs": [{"track": "A"}, {"track": "B"}, {"track": "C"},
        {"track": "D"}]})");
    view.builtInEngine = true;
    view.check.guideFile = "/g.wav";
    const auto result = [] (const char* name, bool moved, float ms)
    {
        orvantide::align::AlignCheck::Result r;
        r.name = name;
        r.moved = moved;
        r.maxShiftMs = ms;
        r.dubFile = juce::String ("/") + name + ".wav";
        r.alignedFile = juce::String ("/") + name + "-aligned.wav";
        r.marks = { { 0.25, 1.0 }, { 0.5, 2.0 } };
        return r;
    };
    // 4.4 ms is small enough to read "already in time", and 12.6 ms is rounded to 13. For C, moved
    // is false and outweighs its 30 ms, so no shift is shown. D has no result at all and gets a
    // plain "Aligned" card without a waveform.
    view.check.results = { result ("A", true, 4.4f), result ("B", true, 12.6f), result ("C", false, 30.0f) };

    auto page = build (view);
    const auto cards = blocksOf (*page.root, BlockKind::clipCard);
    ASSERT_EQ (cards.size(), 5u);
    EXPECT_EQ (cards[0]->line2.plainText(), "Guide");

    const char* const expected[][2] = { { "already in time", "Aligned" },
                                        { "moved up to 13 ms", "Aligned" },
                                        { "", "Left as it was" },
                                        { "", "Aligned" } };

    for (size_t i = 0; i < 4; ++i)
    {
        // The Guide's card comes first, so Dub i sits at i + 1.
        EXPECT_EQ (cards[i + 1]->line2.plainText(), expected[i][0]) << i;
        EXPECT_EQ (cards[i + 1]->tagText.plainText(), expected[i][1]) << i;
    }

    const auto waves = blocksOf (*page.root, BlockKind::waveform);
    ASSERT_EQ (waves.size(), 4u); // the Guide and the three Dubs with a result
    EXPECT_EQ (waves[1]->waves[0].file, "/A-aligned.wav");
    // Only the first number of each pair in marks reaches the waveform.
    EXPECT_EQ (waves[1]->marks, std::vector<double> ({ 0.25, 0.5 }));
    ASSERT_EQ (blocksOf (*page.root, BlockKind::compareSwitch).size(), 1u);
    EXPECT_EQ (buttonLines (*page.root),
               juce::StringArray ({ "Apply 4 Dubs|alignCommit||on|0", "Stop aligning|confirmStop||on|1" }));

    input.uiState.alignOriginal = true;
    // Rebuilding replaces the tree, so cards and waves from the first page can't be used any more.
    // The switch now picks dubFile over alignedFile for the same waveform.
    page = build (view);
    EXPECT_EQ (blocksOf (*page.root, BlockKind::waveform)[1]->waves[0].file, "/A.wav");
    EXPECT_TRUE (blocksOf (*page.root, BlockKind::compareSwitch)[0]->checked);
}

TEST_F (AlignPageFixture, AStopPromptAskedForANewGuideUsesTheCatalogueSentence)
{
    input.uiState.confirmStop = true;
    input.uiState.confirmAboutGuide = true;
    const auto page =
        build (viewFrom (R"({"screen": "aligned", "engine": "VocAlign", "dubs": [{"track": "A"}],
        "newGuide": {"track": "Vox", "part": "Take 3"}, "preparing": 2})"));

    const auto texts = textsOf (*page.root, BlockKind::text);
    // The texts are joined so that a sentence is found inside a longer text; StringArray::contains
    // would need a whole entry to match.
    EXPECT_TRUE (texts.joinIntoString ("\n").contains ("Set a new Guide? The aligned Dubs are thrown away."));
    EXPECT_FALSE (texts.joinIntoString ("\n").contains ("Nothing in Live changes until you press"));
    // The prompt hides the compare switch, but the buttons for the new Guide and for Apply stay on
    // the page beside the prompt's own two.
    EXPECT_TRUE (blocksOf (*page.root, BlockKind::compareSwitch).empty());
    EXPECT_NE (buttonLabelled (*page.root, "Set new Guide"), nullptr);
    EXPECT_NE (buttonLabelled (*page.root, "Keep aligning"), nullptr);
    EXPECT_NE (buttonLabelled (*page.root, "Make Take 3 the Guide"), nullptr);
    EXPECT_NE (buttonLabelled (*page.root, "Apply 1 Dub"), nullptr);
    EXPECT_TRUE (blocksOf (*page.root, BlockKind::option).empty());
}

// The applied screen's buttons and the line under them, by what is selected in Live.
TEST_F (AlignPageFixture, AppliedOffersTheRevertsThatFit)
{
    struct Case
    {
        const char* view;
        const char* title;
        juce::StringArray buttons;
        const char* line;
    };

    // Without appliedLeft the count is taken from the Dubs that aren't marked reverted, so the
    // last row has 1 left of 2. When some are already back, the button says "the other". A
    // selected Dub that is still aligned gets its own button, and a track name too long for the
    // label becomes "this Dub".
    const Case cases[] = {
        { R"({"screen": "applied", "dubs": [{"track": "A"}, {"track": "B"}, {"track": "C"}]})",
          "3 Dubs aligned",
          { "Align another part|alignNew||on|0", "Revert to originals|alignRevert||on|1" },
          "To put back one Dub only, click it in Live." },
        { R"({"screen": "applied", "appliedLeft": 3, "selectedDub": {"track": "Dbl 2"},
              "dubs": [{"track": "A"}, {"track": "B"}, {"track": "C"}]})",
          "3 Dubs aligned",
          { "Align another part|alignNew||on|0",
            "Revert Dbl 2|alignRevertDub||on|1",
            "Revert all 3|alignRevert||on|1" },
          "Selected in Live: Dbl 2. Only this Dub goes back; the others stay aligned." },
        { R"({"screen": "applied", "appliedLeft": 3, "selectedDub": {"track": "A very long track name for one Dub"},
              "dubs": [{"track": "A"}, {"track": "B"}, {"track": "C"}]})",
          "3 Dubs aligned",
          { "Align another part|alignNew||on|0",
            "Revert this Dub|alignRevertDub||on|1",
            "Revert all 3|alignRevert||on|1" },
          nullptr },
        { R"({"screen": "applied", "appliedLeft": 1, "dubs": [{"track": "A"}, {"track": "B"}, {"track": "C"}]})",
          "1 Dub aligned",
          { "Align another part|alignNew||on|0", "Revert the other 1 Dub|alignRevert||on|1" },
          nullptr },
        { R"({"screen": "applied", "dubs": [{"track": "A"}]})",
          "1 Dub aligned",
          { "Align another part|alignNew||on|0", "Revert to original|alignRevert||on|1" },
          nullptr },
        { R"({"screen": "applied", "selectedDub": {"track": "B", "reverted": true},
              "dubs": [{"track": "A"}, {"track": "B", "reverted": true}]})",
          "1 Dub aligned",
          { "Align another part|alignNew||on|0", "Revert the other 1 Dub|alignRevert||on|1" },
          "B is back to its original." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.view);
        const auto page = build (viewFrom (c.view));
        EXPECT_EQ (page.summary, c.title);
        EXPECT_EQ (buttonLines (*page.root), c.buttons);

        // A null line means the row makes no claim about the text under the buttons, not that
        // there is none.
        if (c.line != nullptr)
        {
            EXPECT_EQ (page.root->children.back()->children.back()->text.plainText(), c.line);
        }
    }
}

TEST_F (AlignPageFixture, RevertedWithOneDub)
{
    const auto page = build (viewFrom (R"({"screen": "reverted", "dubs": [{"track": "A"}]})"));
    const auto headers = blocksOf (*page.root, BlockKind::doneHeader);
    ASSERT_EQ (headers.size(), 1u);
    EXPECT_EQ (headers[0]->icon, 0);
    EXPECT_EQ (
        headers[0]->detail.plainText(),
        "The Dub plays exactly as it did before TELVA. To use the alignment again, press Align again.");
    // Align again sends the same action as the first alignment, and starting over sends the one
    // behind "Align another part" on the applied screen.
    EXPECT_EQ (
        buttonLines (*page.root),
        juce::StringArray ({ "Align again|align||on|0", "Start over with a new Guide|alignNew||on|1" }));
}
