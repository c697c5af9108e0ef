/*
 * Checks how the blocks of a panel page are built and when they show, without painting them. A
 * PageInput and a PanelPage go into a PageBuilder, whose calls return a block and may also write
 * facts about the whole page, such as the default action, the summary or the overlay. For several
 * of these facts the first call that can give one wins, so the order of calls matters. The
 * remaining tests hand plain values to free functions for names, visibility and progress.
 */
#include "panel/PageBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace orvantide::panel;

// Built from its code point, so the expected text does not depend on the encoding of this source
// file.
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

/** The bold words of a text, joined by blanks. */
juce::String boldWords (const PanelText& text)
{
    juce::StringArray bold;

    for (const auto& word : text.words)
        if (word.bold)
            bold.add (word.text);

    return bold.joinIntoString (" ");
}

// GoogleTest makes a new fixture for each test, but within one test the page keeps what earlier
// builders wrote into it.
struct BuildFixture : ::testing::Test
{
    PageInput input;
    PanelPage page;
};
} // namespace

TEST_F (BuildFixture, TheFirstEnabledPrimaryButtonIsTheDefaultAction)
{
    PageBuilder builder (input, page);
    // Two buttons that may not become the default come first, one for its style and one because
    // its last argument disables it. The compact button after Apply must not take the place over.
    builder.makeButton (ButtonStyle::secondary, "Show", "editShowEditor");
    builder.makeButton (ButtonStyle::primary, "Disabled", "editCommit", "", false);
    builder.makeButton (ButtonStyle::primary, "Apply", "editCommit", "all");
    builder.makeButton (ButtonStyle::primaryCompact, "Also", "alignApply");

    EXPECT_EQ (page.defaultLabel, "Apply");
    EXPECT_EQ (page.defaultAction, "editCommit");
    EXPECT_EQ (page.defaultArg, "all");

    // A new page has no default yet. Here the compact button comes first and wins, so both primary
    // styles count alike.
    PanelPage compactFirst;
    PageBuilder second (input, compactFirst);
    second.makeButton (ButtonStyle::primaryCompact, "Align", "align");
    second.makeButton (ButtonStyle::primary, "Apply", "commit");
    EXPECT_EQ (compactFirst.defaultAction, "align");
}

TEST_F (BuildFixture, OutOfTouchDisablesOnlyTheButtonsThatChangeTheEdit)
{
    struct Case
    {
        bool lock;
        const char* action;
        bool enabled;
    };

    // The last row repeats editCommit without the lock, to show that it is the lock that turns the
    // button off.
    const Case cases[] = {
        { true, "editCommit", false }, { true, "editShowEditor", false }, { true, "editAddClip", false },
        { true, "editDone", true },    { true, "settings", true },        { false, "editCommit", true },
    };

    for (const auto& c : cases)
    {
        input.outOfTouchLock = c.lock;
        PanelPage built;
        PageBuilder builder (input, built);
        const auto button = builder.makeButton (ButtonStyle::primary, "Go", c.action);
        EXPECT_EQ (button->enabled, c.enabled) << c.action << " lock " << c.lock;
        EXPECT_EQ (built.defaultAction.isNotEmpty(), c.enabled) << c.action;
    }
}

TEST_F (BuildFixture, NotesPutTheClipNameOfKnownPhrasesInBold)
{
    struct Case
    {
        const char* toast;
        const char* bold;
    };

    // The name stands before the phrase in the first two rows and between "so" and "didn't open"
    // in the third. The fourth brings its own stars, which must not end up in the bold word.
    const Case cases[] = {
        { "Lead Vox plays across a tempo change, so TELVA leaves it.", "Lead Vox" },
        { "Vox 2 is unticked because it plays across a tempo change.", "Vox 2" },
        { "Live could not keep the tempo in time, so Choir didn't open.", "Choir" },
        { "**Bass** plays across a tempo change.", "Bass" },
        { " plays across a tempo change at the start.", "" },
        { "Nothing to mark here.", "" },
    };

    for (const auto& c : cases)
    {
        PanelPage built;
        PageBuilder builder (input, built, c.toast);
        const auto note = builder.makeNote();
        ASSERT_NE (note, nullptr) << c.toast;
        EXPECT_EQ (note->kind, BlockKind::note);
        EXPECT_EQ (boldWords (note->text), c.bold) << c.toast;
        EXPECT_EQ (note->badge, 0);
    }
}

TEST_F (BuildFixture, TheLocalNoteWinsOverTheToastAndMayLookLikeAWarning)
{
    {
        // With neither a local note nor a toast there is no block at all, so callers must expect a
        // null pointer.
        PageBuilder builder (input, page);
        EXPECT_EQ (builder.makeNote(), nullptr);
    }

    input.uiState.note = "Stop editing first.";
    input.uiState.noteIsWhyNot = true;
    PageBuilder builder (input, page, "A toast.");
    const auto note = builder.makeNote();
    ASSERT_NE (note, nullptr);
    EXPECT_EQ (note->text.plainText(), "Stop editing first.");
    EXPECT_EQ (note->badge, 3);

    // noteIsWhyNot is still true here, but it speaks for the local note: the toast that takes over
    // has badge 0, not 3.
    input.uiState.note.clear();
    PageBuilder toastOnly (input, page, "A toast.");
    EXPECT_EQ (toastOnly.makeNote()->badge, 0);
}

TEST (PanelNames, LongNamesAreShortenedToTwentySixCharacters)
{
    struct Case
    {
        juce::String name, shortened;
    };

    // Twenty-six letters fit as they are. With 27, the first 25 stay and the ellipsis is the 26th.
    // In the third row those 25 characters end in three blanks, which are dropped, leaving 22 and
    // the ellipsis.
    const Case cases[] = {
        { "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz" },
        { "abcdefghijklmnopqrstuvwxyz1", "abcdefghijklmnopqrstuvwxy" + ellipsis },
        { "Lead vocal double take   and more", "Lead vocal double take" + ellipsis },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (shortName (c.name), c.shortened) << c.name;
}

TEST (PanelBlocks, VisibilityFollowsTheSqueezeLevelAndShortExplanations)
{
    struct Case
    {
        const char* what;
        std::function<void (Block&)> mark;
        bool shown[4];
        bool shownShort[4];
    };

    // Short explanations hide what is marked as explanation and otherwise act as if level 0 were
    // level 1: a block with minLevel 1 already shows at level 0, and one with maxLevel 0 shows
    // nowhere.
    const Case cases[] = {
        { "plain", [] (Block&) {}, { true, true, true, true }, { true, true, true, true } },
        { "explanation",
          [] (Block& b) { b.explanation = true; },
          { true, false, false, false },
          { false, false, false, false } },
        { "hideFromLevel2",
          [] (Block& b) { b.hideFromLevel2 = true; },
          { true, true, false, false },
          { true, true, false, false } },
        { "hideFromLevel3",
          [] (Block& b) { b.hideFromLevel3 = true; },
          { true, true, true, false },
          { true, true, true, false } },
        { "minLevel 1",
          [] (Block& b) { b.minLevel = 1; },
          { false, true, true, true },
          { true, true, true, true } },
        { "maxLevel 0",
          [] (Block& b) { b.maxLevel = 0; },
          { true, false, false, false },
          { false, false, false, false } },
        { "levels 1-2",
          [] (Block& b)
          {
              b.minLevel = 1;
              b.maxLevel = 2;
          },
          { false, true, true, false },
          { true, true, true, false } },
    };

    for (const auto& c : cases)
    {
        Block block (BlockKind::text);
        c.mark (block);

        for (int level = 0; level < 4; ++level)
        {
            EXPECT_EQ (isBlockShown (block, level, false), c.shown[level]) << c.what << " level " << level;
            EXPECT_EQ (isBlockShown (block, level, true), c.shownShort[level])
                << c.what << " short, level " << level;
        }
    }
}

TEST_F (BuildFixture, StepTrackersNameTheCurrentStepFirstWins)
{
    const juce::StringArray steps{ "Guide", "Dubs", "Align" };

    struct Case
    {
        int current;
        bool allDone;
        const char* name;
    };

    // The index is held within the list: -1 gives the first step and 3, one past the end, the
    // last. When all is done the last step is named, even with index 0.
    for (const auto& c : { Case{ 1, false, "Dubs" },
                           Case{ -1, false, "Guide" },
                           Case{ 3, false, "Align" },
                           Case{ 0, true, "Align" } })
    {
        PanelPage built;
        PageBuilder builder (input, built);
        const auto tracker = builder.makeStepTracker (steps, c.current, false, c.allDone);
        // A second tracker at step 0 would name Guide; the page must keep the name from the first.
        builder.makeStepTracker (steps, 0, false, false);
        EXPECT_EQ (built.stepName, c.name) << c.current;
        EXPECT_EQ (tracker->kind, BlockKind::stepTracker);
    }
}

TEST_F (BuildFixture, TheFirstParagraphGivesTheSummaryAndShortExplanationsKeepItsFirstSentence)
{
    PageBuilder builder (input, page);
    // The first paragraph claims the summary with its first sentence, so neither the next
    // paragraph nor the done header replaces it.
    const auto first = builder.makeParagraph ("Pick the **Guide** in Live. Then add the Dubs.", true);
    builder.makeParagraph ("Another paragraph. With more.", false);
    builder.makeDoneHeader (1, "Applied", "Done.");

    EXPECT_EQ (page.summary, "Pick the Guide in Live.");
    EXPECT_EQ (first->text.plainText(), "Pick the Guide in Live. Then add the Dubs.");
    EXPECT_TRUE (first->text.style.centred);

    // Now the text of the block itself is cut to the first sentence, not just the summary.
    input.prefs.shortExplanations = true;
    PanelPage brief;
    PageBuilder shortBuilder (input, brief);
    EXPECT_EQ (shortBuilder.makeParagraph ("Pick the **Guide** in Live. Then add the Dubs.", false)
                   ->text.plainText(),
               "Pick the Guide in Live.");

    PanelPage done;
    PageBuilder doneBuilder (input, done);
    // A busy line leaves the summary open, so the done header after it can still fill it, with its
    // title and not its sentence.
    doneBuilder.makeBusyLine ("Quiet work.", false);
    EXPECT_TRUE (done.summary.isEmpty());
    EXPECT_TRUE (done.busy);
    doneBuilder.makeDoneHeader (1, "Applied", "Your Dubs are in Live.");
    EXPECT_EQ (done.summary, "Applied");
}

TEST_F (BuildFixture, MenuRowsOpenTheirMenuAsThePageOverlay)
{
    std::vector<MenuItem> items (2);
    items[0].label = "Light";
    items[1].label = "Dark";

    PageBuilder closed (input, page);
    const auto row = closed.addMenuRow ("LOOK", "look", "Dark", "look", items);
    EXPECT_FALSE (row->menuOpen);
    EXPECT_EQ (row->action, "settingsMenu");
    EXPECT_EQ (row->arg, "look");
    EXPECT_EQ (page.overlay, nullptr);

    // The row is open when the open menu in uiState bears its name. The items then hang on the
    // page as its overlay.
    input.uiState.openSettingsMenu = "look";
    PanelPage open;
    PageBuilder opened (input, open);
    EXPECT_TRUE (opened.addMenuRow ("LOOK", "look", "Dark", "look", items)->menuOpen);
    ASSERT_NE (open.overlay, nullptr);
    EXPECT_EQ (open.overlay->kind, BlockKind::menu);
    EXPECT_EQ (open.overlay->items.size(), 2u);
}

TEST_F (BuildFixture, WaveformsTakeTheirWavesOnlyWhenThereIsOnePerClip)
{
    PageBuilder builder (input, page);
    const std::vector<PanelWave> two (2);
    EXPECT_EQ (builder.makeWaveform (2, 0xff112233, 28.0f, false, {}, two)->waves.size(), 2u);

    // Two waves for three clips cannot be matched up, so none is taken; waveCount still says
    // three.
    const auto mismatch = builder.makeWaveform (3, 0xff112233, 28.0f, true, {}, two);
    EXPECT_TRUE (mismatch->waves.empty());
    EXPECT_EQ (mismatch->waveCount, 3);
    EXPECT_TRUE (mismatch->hideFromLevel2);
    EXPECT_FLOAT_EQ (mismatch->height, 28.0f);
}

TEST_F (BuildFixture, TitledTextsMarkThePageAsNeedingTheUser)
{
    Block root;
    PageBuilder builder (input, page);
    // The title and text share one child inside the box. Adding it also marks the builder's page,
    // which is not an argument of the call.
    auto& box = builder.addTitledTextBox (root, "Something stopped", "Try again.");
    EXPECT_EQ (box.kind, BlockKind::warningBox);
    ASSERT_EQ (box.children.size(), 1u);
    EXPECT_EQ (box.children[0]->kind, BlockKind::titledText);
    EXPECT_EQ (box.children[0]->title.plainText(), "Something stopped");
    EXPECT_TRUE (page.needsYou);
}

TEST (PanelBlocks, ProgressBarsFillByFractionOrCreepTowardTheirCap)
{
    struct Case
    {
        double fraction, phaseStart, startDelay, now, sinceScreen, share;
    };

    // One time constant of the creep: after 4.5 seconds the bar stands at 0.92 * (1 - 1/e), about
    // 0.58, on its way to the cap of 0.92.
    const double creptOneStep = 0.92 * (1.0 - std::exp (-1.0));
    // A known fraction is used as it is, but no higher than 1. At -1 the bar creeps by time: from
    // phaseStart when that is set (100 - 95.5 = 4.5), else by the time since the screen came up
    // less startDelay (5.5 - 1 = 4.5). A delay not yet over, as in 1 - 2, gives 0.
    const Case cases[] = {
        { 0.25, -1.0, 0.0, 0.0, 0.0, 0.25 },           { 1.5, -1.0, 0.0, 0.0, 0.0, 1.0 },
        { -1.0, -1.0, 0.0, 100.0, 0.0, 0.0 },          { -1.0, -1.0, 0.0, 100.0, 4.5, creptOneStep },
        { -1.0, -1.0, 1.0, 100.0, 5.5, creptOneStep }, { -1.0, -1.0, 2.0, 100.0, 1.0, 0.0 },
        { -1.0, 95.5, 0.0, 100.0, 0.0, creptOneStep }, { -1.0, -1.0, 0.0, 0.0, 1.0e6, 0.92 },
    };

    for (const auto& c : cases)
    {
        Block bar (BlockKind::progressBar);
        bar.fraction = c.fraction;
        bar.phaseStart = c.phaseStart;
        bar.startDelay = c.startDelay;
        EXPECT_NEAR (progressBarShare (bar, c.now, c.sinceScreen), c.share, 1e-9)
            << c.fraction << " " << c.sinceScreen;
    }
}
