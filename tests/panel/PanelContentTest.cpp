/*
 * Drives a PanelContent from outside and checks what comes back. Connection, playhead and problem
 * states go in through setState, views through setAlignView and setEditView, and clicks as mouse
 * events or straight through localClick. The results are read from callbacks, from the page's
 * blocks and regions, and from counts of repaints. Where time matters a test puts in its own
 * clock, and where the panel has to act later by itself the test also runs the message loop. Some
 * tests also save pictures of the panel.
 */
#include "panel/PanelContent.h"
#include "panel/PanelProblems.h"

#include "messages/FormatMessage.h"

#include "support/MessageLoop.h"
#include "support/PanelPointer.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvantide::panel;
using namespace std::chrono_literals;

namespace
{
// Reduces a connection event onto an empty state instead of setting fields by hand, so it holds
// whatever the reducer sets on connecting. The event needs a name because its address is passed.
PanelState connectedState()
{
    const auto event = PanelEvent::connectionChanged (true);
    return reducePanelState ({}, &event);
}

// Fields left out of the JSON get the reader's defaults. The tests rely on one of them: a Dub
// without "ticked" is read as ticked.
AlignView alignViewFrom (const char* json) { return readAlignView (juce::JSON::parse (json)); }

/** A content with its callbacks recorded. */
struct RecordedContent
{
    explicit RecordedContent (Product product)
        : content (product)
    {
        // The callbacks hold a pointer to this object, so it must stay where it was made.
        content.onAction = [this] (const juce::String& id, const juce::String& arg)
        { actions.add (id + "|" + arg); };
        // What the panel reports is handed straight back, so that theme() and preferredHeight()
        // can be read right after a choice.
        content.onPrefsChanged = [this] (const PanelPrefs& prefs)
        {
            saved.push_back (prefs);
            content.setPrefs (prefs);
        };
        content.onLog = [this] (const juce::String& line) { logged.add (line); };
        content.dragStart = [this] { ++drags; };
        // Starts connected, as a page without Live's device asks for it and so needs the user.
        content.setState (connectedState());
    }

    void click (float x, float y) { orvtest::clickAt (content, { x, y }); }

    /** Clicks the middle of the first pointer region with this id and argument. */
    bool clickRegion (const juce::String& id, const juce::String& arg)
    {
        // The centre is copied first and the loop is left right after the click, since a click can
        // rebuild the page and with it the regions.
        for (const auto& region : content.pointerRegions())
            if (region.id == id && region.arg == arg)
            {
                const auto centre = region.area().getCentre();
                click (centre.x, centre.y);
                return true;
            }

        return false;
    }

    PanelContent content;
    // An action is kept as "id|arg", so one without an argument ends in a bar, as in "close|".
    juce::StringArray actions, logged;
    std::vector<PanelPrefs> saved;
    int drags = 0;
};

const char* const guideAndDubs = R"({"screen": "dubs", "guide": {"track": "Lead", "part": "Verse"},
    "dubs": [{"track": "Double"}, {"track": "Harmony"}]})";
} // namespace

TEST (PanelContentTest, TheHeaderButtonsSitWhereTheyShouldAndCloseLeavesThePanel)
{
    RecordedContent telva (Product::align);
    telva.content.setAlignView (alignViewFrom (guideAndDubs));

    // The header is 46 high, so y 23 is its middle. Close sits at x 412 and settings at x 378; the
    // settings button toggles, so a second click at the same place closes the screen again.
    telva.click (412, 23);
    EXPECT_EQ (telva.actions.joinIntoString (","), "close|");
    EXPECT_TRUE (telva.content.pendingSpinner().isEmpty()) << "close waits for nothing";

    telva.click (378, 23);
    EXPECT_TRUE (telva.content.uiState().settingsOpen);
    telva.click (378, 23);
    EXPECT_FALSE (telva.content.uiState().settingsOpen);

    telva.click (200, 23);
    EXPECT_EQ (telva.drags, 1) << "a press on empty header space starts a drag";
}

TEST (PanelContentTest, AClickCountsOnlyWhereItWasPressed)
{
    RecordedContent telva (Product::align);
    telva.content.setAlignView (alignViewFrom (guideAndDubs));

    // Pressed on close and let go 68 to the left of it: neither place may act.
    telva.content.mouseDown (orvtest::mouseEventAt (telva.content, { 412, 23 }));
    telva.content.mouseUp (orvtest::mouseEventAt (telva.content, { 344, 23 }));
    EXPECT_TRUE (telva.actions.isEmpty());
    EXPECT_FALSE (telva.content.uiState().settingsOpen);

    // The same id with another argument does not count either: Dub rows 0 and 1.
    const auto regions = telva.content.pageRegions();
    // Finds the middle of a row in a copy of the regions. The origin stands for not found, and the
    // checks below catch it before a stray press there lets the test pass for nothing.
    const auto row = [&] (const char* arg)
    {
        for (const auto& r : regions)
            if (r.id == "alignTickDub" && r.arg == arg)
                return r.area().getCentre();
        return juce::Point<float>();
    };
    ASSERT_NE (row ("0"), juce::Point<float>());
    ASSERT_NE (row ("1"), juce::Point<float>());
    telva.content.mouseDown (orvtest::mouseEventAt (telva.content, row ("0")));
    telva.content.mouseUp (orvtest::mouseEventAt (telva.content, row ("1")));
    EXPECT_TRUE (telva.actions.isEmpty());

    // Pressed and released on the same row, the click both sends the action and flips the tick in
    // the panel's own copy of the view.
    ASSERT_TRUE (telva.clickRegion ("alignTickDub", "0"));
    EXPECT_EQ (telva.actions.joinIntoString (","), "alignTickDub|0");
    EXPECT_FALSE (telva.content.alignView().dubs[0].ticked)
        << "the tick changes at once, before Live answers";
}

TEST (PanelContentTest, AnUnchangedRevisionIsStoredWithoutARebuild)
{
    RecordedContent telva (Product::align);
    // Repaint requests stand in for rebuilds here. The revision decides: a state with the same
    // revision is stored, but a caller who wants a change shown must raise the revision.
    const auto before = telva.content.repaintRequests();
    auto same = telva.content.state();
    same.alignStatus.text = "kept";
    telva.content.setState (same);
    EXPECT_EQ (telva.content.repaintRequests(), before);
    EXPECT_EQ (telva.content.state().alignStatus.text, "kept");

    telva.content.setMaxHeight (150);
    EXPECT_EQ (telva.content.getMaxHeight(), 200);
}

TEST (PanelContentTest, PreferencesChosenOnThePanelAreReportedWhole)
{
    RecordedContent telva (Product::align);

    // localClick takes an id and argument as a region would carry them, so no position is needed.
    // Looks are numbered 0 like Live, 1 light and 2 dark.
    telva.content.localClick ("pref", "look:dark");
    ASSERT_EQ (telva.saved.size(), 1u);
    EXPECT_EQ (telva.saved.back().look, 2);
    EXPECT_EQ (telva.content.theme(), darkPanelPalette());

    telva.content.localClick ("pref", "look:light");
    EXPECT_EQ (telva.saved.back().look, 1);
    EXPECT_TRUE (telva.content.theme().light);

    telva.content.localClick ("pref", "open:problem");
    ASSERT_EQ (telva.saved.size(), 3u);
    EXPECT_EQ (telva.saved.back().show, PanelPrefs::showOnProblem);
    EXPECT_EQ (telva.content.uiState().note, "The panel will stay hidden until something needs you.");

    telva.content.localClick ("pref", "askStop");
    EXPECT_FALSE (telva.saved.back().askBeforeStop);
    telva.content.localClick ("pref", "something");
    EXPECT_EQ (telva.saved.size(), 5u) << "an unknown preference is still reported";

    // In compact form the header keeps a way back to the full panel but offers no close. Regions
    // that begin above y 46 belong to the header.
    telva.content.localClick ("compact", {});
    EXPECT_TRUE (telva.saved.back().compact);
    EXPECT_EQ (telva.content.preferredHeight(), 58);
    juce::StringArray header;
    for (const auto& region : telva.content.pointerRegions())
        if (region.y < 46)
            header.add (region.id);
    EXPECT_TRUE (header.contains ("expand"));
    EXPECT_FALSE (header.contains ("close"));
}

TEST (PanelContentTest, StopAsksFirstOnlyWhenWorkCouldBeLost)
{
    for (const auto mayLose : { false, true })
    {
        RecordedContent kivo (Product::edit);
        // The stop click depends on canInteract. If it returns true the panel opens its question
        // and sends nothing yet; if false, editCloseSession goes out at once.
        kivo.content.canInteract = [=] { return mayLose; };
        kivo.content.localClick ("confirmStop", {});

        if (mayLose)
        {
            EXPECT_TRUE (kivo.content.uiState().confirmStop);
            EXPECT_TRUE (kivo.actions.isEmpty());
        }
        else
        {
            EXPECT_FALSE (kivo.content.uiState().confirmStop);
            EXPECT_EQ (kivo.actions.joinIntoString (","), "editCloseSession|");
        }
    }
}

TEST (PanelContentTest, AnAlignerTakesAtMostEightTracksOfAtMost480Seconds)
{
    RecordedContent kivo (Product::edit);
    EditView view;
    view.editor.aligner = true;

    for (int i = 0; i < 10; ++i)
    {
        TrackRow row;
        row.track = "T" + juce::String (i);
        row.seconds = i == 9 ? 600.0 : 60.0;
        row.ticked = i < 8;
        view.doubles.push_back (row);
    }

    // Row 9 is ticked although its 600 seconds are over the limit, so the click on it below has to
    // end in an unticked row.
    view.doubles[9].ticked = true;
    kivo.content.setEditView (view);

    // Rows 0 to 7 already fill the eight places, so row 8 is refused. Unticking, as row 0 shows
    // below, is not held back by the limit.
    kivo.content.localClick ("editTickDouble", "8");
    EXPECT_FALSE (kivo.content.editView().doubles[8].ticked) << "a ninth row stays unticked";
    kivo.content.localClick ("editTickDouble", "9");
    EXPECT_FALSE (kivo.content.editView().doubles[9].ticked) << "a row over 480 s is unticked";
    kivo.content.localClick ("editTickDouble", "0");
    EXPECT_FALSE (kivo.content.editView().doubles[0].ticked);
    // Neither argument names a row. Both are still passed on, which makes five actions with 8, 9
    // and 0.
    kivo.content.localClick ("editTickDouble", "-1");
    kivo.content.localClick ("editTickDouble", "x");
    EXPECT_EQ (kivo.actions.size(), 5) << "every tick still goes to Live";
}

TEST (PanelContentTest, AnUnansweredSpinnerIsRescuedAfterEightSecondsAndARefusalShowsANote)
{
    double clockNow = 100.0;
    RecordedContent telva (Product::align);
    telva.content.clock = [&] { return clockNow; };
    telva.content.setAlignView (alignViewFrom (guideAndDubs));
    telva.content.setActive (true);

    telva.content.localClick ("alignClearList", {});
    EXPECT_EQ (telva.content.pendingSpinner(), "alignClearList");
    // Nine seconds is past the limit of eight, but moving the clock alone does nothing: the check
    // runs from the message loop, so the loop has to turn until the log line arrives.
    clockNow += 9.0;
    orvtest::runMessageLoopUntil ([&] { return ! telva.logged.isEmpty(); }, 2s);
    ASSERT_EQ (telva.logged.size(), 1);
    EXPECT_EQ (telva.logged[0], "spinner alignClearList cleared after 8 s");
    EXPECT_TRUE (telva.content.pendingSpinner().isEmpty());

    telva.content.localClick ("alignClearList", {});
    // A yes leaves the spinner turning, while a no takes it down at once and leaves a note.
    telva.content.ack ("alignClearList", true);
    EXPECT_EQ (telva.content.pendingSpinner(), "alignClearList");
    telva.content.ack ("alignClearList", false);
    EXPECT_TRUE (telva.content.pendingSpinner().isEmpty());
    // The bytes are a curly apostrophe in UTF-8. The last escape ends before the t because t is no
    // hex digit.
    EXPECT_EQ (telva.content.uiState().note,
               juce::String::fromUTF8 ("Live didn\xE2\x80\x99t take that. Try again in a moment."));
    EXPECT_FALSE (telva.content.uiState().noteIsWhyNot);
    telva.content.setActive (false);
}

TEST (PanelContentTest, APageTooTallForThePanelScrollsAndKeepsItsLastBlockAtTheBottom)
{
    RecordedContent telva (Product::align);
    telva.content.setAlignView (
        alignViewFrom (R"({"screen": "dubs", "guide": {"track": "Lead", "part": "Verse"},
        "dubs": [{"track": "1"}, {"track": "2"}, {"track": "3"}, {"track": "4"}, {"track": "5"}, {"track": "6"},
                 {"track": "7"}, {"track": "8"}]})"));
    const auto roomy = telva.content.preferredHeight();
    EXPECT_FALSE (telva.content.overflows());

    telva.content.setMaxHeight (roomy - 30);
    EXPECT_GT (telva.content.getDensityLevel(), 0) << "a little too tall: squeezed, not scrolled";

    // At 240 even level 3, the tightest, is too high, so the panel takes the whole limit and
    // scrolls.
    telva.content.setMaxHeight (240);
    telva.content.setSize (440, telva.content.preferredHeight());
    EXPECT_TRUE (telva.content.overflows());
    EXPECT_EQ (telva.content.getDensityLevel(), 3);
    EXPECT_EQ (telva.content.preferredHeight(), 240);
    const auto* pinned = telva.content.getPinnedBlock();
    ASSERT_NE (pinned, nullptr);
    // The last block stays outside the scrolled part, its bottom edge 21 above the panel's: 240 -
    // 21 = 219.
    EXPECT_FLOAT_EQ (pinned->y + pinned->layoutHeight, 240.0f - 21.0f);

    juce::MouseWheelDetails wheel{};
    // Far more than the page is long, so the offset must stop at its end.
    wheel.deltaY = -1000.0f;
    telva.content.mouseWheelMove (orvtest::mouseEventAt (telva.content, { 200, 150 }), wheel);
    // The scrolled part runs from 46 + 18 = 64 down to 219 and is 155 high. The furthest offset is
    // the content height less 155, plus a further 16.
    const auto top = 46.0f + 18.0f;
    EXPECT_FLOAT_EQ (telva.content.getScrollOffset(),
                     telva.content.getContentHeight() - (240.0f - 21.0f - top) + 16.0f);
}

TEST (PanelContentTest, APlayheadThatMovesRepaintsOnlyItsStrip)
{
    RecordedContent kivo (Product::edit);
    kivo.content.setSize (440, kivo.content.preferredHeight());
    EditView view;
    view.screen = EditScreen::editing;
    view.playing = true;
    view.editor.name = "Melodyne";
    EditRow row;
    row.track = "Lead";
    view.rows.push_back (row);
    kivo.content.setEditView (view);

    auto state = kivo.content.state();
    state.playhead.visible = true;
    state.playhead.positionKnown = true;
    state.playhead.position = 0.25;
    // Without a higher revision the state would be stored and not shown.
    ++state.revision;
    kivo.content.setState (state);

    const Block* strip = nullptr;
    std::function<void (const Block&)> find = [&] (const Block& b)
    {
        if (b.kind == BlockKind::waveform && b.showPlayhead)
            strip = &b;
        for (const auto& child : b.children)
            find (*child);
    };
    find (*kivo.content.page().root);
    ASSERT_NE (strip, nullptr);
    EXPECT_TRUE (strip->playheadKnown);
    EXPECT_DOUBLE_EQ (strip->playheadPosition, 0.25);

    // strip is read again after the next setState, which works only as long as the page is not
    // rebuilt. That is also what the test claims: the block is changed in place.
    const auto repaints = kivo.content.repaintRequests();
    state.playhead.position = 0.5;
    ++state.revision;
    kivo.content.setState (state);
    // One request, for the strip's box widened by 4 at the sides and 6 above and below, then
    // rounded outward to whole pixels.
    EXPECT_EQ (kivo.content.repaintRequests(), repaints + 1);
    EXPECT_EQ (kivo.content.lastRepaintArea(),
               strip->box().expanded (4.0f, 6.0f).getSmallestIntegerContainer());
    EXPECT_DOUBLE_EQ (strip->playheadPosition, 0.5) << "the same page, its strip moved on";

    // A clip count is no playhead move, so the page is built anew and strip must not be used after
    // this.
    state.clipCounts[0] = 3;
    ++state.revision;
    kivo.content.setState (state);
    EXPECT_EQ (kivo.content.lastRepaintArea(), kivo.content.getLocalBounds()) << "a count change rebuilds";
}

TEST (PanelContentTest, ACompactPanelOpensInFullWhileSomethingNeedsTheUser)
{
    // A bare content, because RecordedContent would connect at once and the page would then need
    // nobody.
    PanelContent telva (Product::align);
    PanelPrefs prefs;
    prefs.compact = true;
    telva.setPrefs (prefs);
    ASSERT_TRUE (telva.page().needsYou) << "without Live's device the page asks for it";
    EXPECT_FALSE (telva.isCompactForm());
    // Full form in spite of the preference: 46 for the header, 18 below it, the content, 21 at the
    // bottom, and 26 more that the connected panel in the scroll test does not have. The sum is
    // rounded up so that nothing is cut off.
    EXPECT_EQ (telva.preferredHeight(),
               (int) std::ceil (26.0f + 46.0f + 18.0f + telva.getContentHeight() + 21.0f));

    // Connecting removes the need, and the stored preference takes effect without being set again.
    telva.setState (connectedState());
    EXPECT_TRUE (telva.isCompactForm());
    EXPECT_EQ (telva.preferredHeight(), PanelContent::compactHeight);
}

TEST (PanelContentTest, AnOpenDropDownTakesClicksInsideAndCloseOnClicksOutside)
{
    for (const auto maxHeight : { 2000, 420 })
    {
        RecordedContent telva (Product::align);
        telva.content.setMaxHeight (maxHeight);
        telva.content.localClick ("settings", {});
        telva.content.localClick ("settingsMenu", "look");
        telva.content.setSize (440, telva.content.preferredHeight());
        ASSERT_GT (telva.content.getMenuBottom(), 0.0f) << maxHeight;
        const auto& menu = *telva.content.page().overlay;
        // The menu keeps at least 4 below the header's 46 and 12 above the lower edge.
        EXPECT_GE (menu.y, 50.0f) << maxHeight;
        EXPECT_LE (menu.y + menu.layoutHeight + 12.0f,
                   (float) juce::jmax (maxHeight, telva.content.preferredHeight()));

        // Below the header, outside the menu: the menu closes.
        const auto outsideY = menu.y > 120.0f ? 60.0f : menu.y + menu.layoutHeight + 10.0f;
        // outsideY is worked out before the click, because menu refers to the page's overlay,
        // which goes when the menu closes. A menu starting at 200 gets the click at 60, between
        // header and menu; one starting at 100 gets it 10 below its bottom.
        telva.click (200.0f, outsideY);
        EXPECT_TRUE (telva.content.uiState().openSettingsMenu.isEmpty()) << maxHeight;
        EXPECT_TRUE (telva.actions.isEmpty());

        telva.content.localClick ("settingsMenu", "look");
        telva.content.setSize (440, telva.content.preferredHeight());
        // At 420 the menu lies over the footer, below the scrolled viewport: its items still
        // take the click, as they are drawn above everything.
        ASSERT_TRUE (telva.clickRegion ("pref", "look:light"));
        EXPECT_EQ (telva.content.prefs().look, 1) << maxHeight;
        EXPECT_TRUE (telva.content.uiState().openSettingsMenu.isEmpty()) << "choosing a look closes the menu";
    }
}

TEST (PanelContentTest, TheAlignerBusyFlagRebuildsOnlyTheAlignedScreen)
{
    RecordedContent telva (Product::align);
    telva.content.setAlignView (alignViewFrom (R"({"screen": "aligning", "dubs": [{"track": "A"}]})"));
    const auto repaints = telva.content.repaintRequests();
    // On the aligning screen the flag is kept in the view, but nothing is drawn for it.
    telva.content.setAlignerBusy (true);
    EXPECT_TRUE (telva.content.alignView().alignerBusy);
    EXPECT_EQ (telva.content.repaintRequests(), repaints) << "stored, not rebuilt";

    auto aligned = alignViewFrom (R"({"screen": "aligned", "dubs": [{"track": "A"}]})");
    aligned.alignerBusy = true;
    telva.content.setAlignView (aligned);
    // Counted after setAlignView, which may ask for repaints itself. The view starts busy so that
    // false is a change.
    const auto before = telva.content.repaintRequests();
    telva.content.setAlignerBusy (false);
    EXPECT_GT (telva.content.repaintRequests(), before);

    auto builtIn = aligned;
    builtIn.builtInEngine = true;
    builtIn.alignerBusy = false;
    telva.content.setAlignView (builtIn);
    telva.content.setAlignerBusy (true);
    EXPECT_FALSE (telva.content.alignView().alignerBusy) << "the built-in engine is never busy this way";
}

TEST (PanelContentTest, ABridgeCheckIsSentEachTimeButMarksTheRowBusyOnce)
{
    RecordedContent kivo (Product::edit);
    // The check has its own busy flag in uiState instead of the general spinner, and the second
    // click sends again although the flag is already set.
    kivo.content.localClick ("editAddBridge", {});
    EXPECT_TRUE (kivo.content.uiState().bridgeCheckBusy);
    kivo.content.localClick ("editAddBridge", {});
    EXPECT_EQ (kivo.actions.joinIntoString (","), "editAddBridge|,editAddBridge|");
    EXPECT_TRUE (kivo.content.pendingSpinner().isEmpty());

    // The answer comes as a view: bridgeFound ends the check even though the screen is noBridge.
    EditView found;
    found.screen = EditScreen::noBridge;
    found.bridgeFound = true;
    kivo.content.setEditView (found);
    EXPECT_FALSE (kivo.content.uiState().bridgeCheckBusy) << "the view says the Bridge is there";
}

TEST (PanelContentTest, AShortenedNameShowsItsTooltipAfterARestAndALinkOnlyWhileExplanationsAreGuided)
{
    for (const auto shortExplanations : { false, true })
    {
        double clockNow = 50.0;
        RecordedContent telva (Product::align);
        telva.content.clock = [&] { return clockNow; };
        PanelPrefs prefs;
        prefs.shortExplanations = shortExplanations;
        telva.content.setPrefs (prefs);
        telva.content.setAlignView (
            alignViewFrom (R"({"screen": "dubs", "guide": {"track": "Lead", "part": "Verse"},
            "dubs": [{"track": "A Dub whose track name is far too long to fit in its row on the panel"}]})"));
        telva.content.setActive (true);

        // Both pointers reach into the list from hoverRegions(), so the page must not be rebuilt
        // before their last use.
        const HoverRegion* name = nullptr;
        const HoverRegion* link = nullptr;
        for (const auto& region : telva.content.hoverRegions())
        {
            if (region.id.startsWith ("text:") && name == nullptr)
                name = &region;
            else if (! region.id.startsWith ("text:") && link == nullptr)
                link = &region;
        }

        ASSERT_NE (name, nullptr);
        const auto nameCentre = name->area().getCentre();
        telva.content.mouseMove (orvtest::mouseEventAt (telva.content, nameCentre));
        // The region is marked at once, but the tooltip waits for a rest. The clock is moved on by
        // a second, then the message loop has to turn for the tooltip to appear.
        EXPECT_TRUE (telva.content.markedHoverRegion().startsWith ("text:A Dub whose"));
        EXPECT_FALSE (telva.content.isTooltipShown());
        clockNow += 1.0;
        EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return telva.content.isTooltipShown(); }, 2s));

        // A page without a link skips this check. With short explanations the link must not be
        // marked, so an empty mark is expected exactly then.
        if (link != nullptr)
        {
            telva.content.mouseMove (orvtest::mouseEventAt (telva.content, link->area().getCentre()));
            EXPECT_EQ (telva.content.markedHoverRegion().isEmpty(), shortExplanations) << link->id;
        }

        telva.content.setActive (false);
    }
}

TEST (PanelContentTest, APressOnADisabledButtonDoesNothing)
{
    RecordedContent telva (Product::align);
    telva.content.setAlignView (
        alignViewFrom (R"({"screen": "dubs", "guide": {"track": "Lead", "part": "Verse"},
        "dubs": [{"track": "A", "ticked": false}]})"));
    const ButtonRegion* align = nullptr;
    for (const auto& region : telva.content.pageRegions())
        if (region.id == "align")
            align = &region;

    // The one Dub is unticked, which leaves nothing to align and disables the button; it still has
    // a region to press.
    ASSERT_NE (align, nullptr);
    ASSERT_FALSE (align->enabled);
    telva.click (align->area().getCentreX(), align->area().getCentreY());
    EXPECT_TRUE (telva.actions.isEmpty());
    EXPECT_EQ (telva.drags, 0);
}

// The KIVO screens as the panel paints them, kept as pictures in each look, with Live's theme
// known as Live sends it: a dark blue-grey theme with an orange accent, so that "like Live"
// pictures Live's colours. No pixels are checked but that the looks differ.
TEST (PanelContentTest, TheKivoScreensArePaintedInEachLook)
{
    LiveTheme blueGrey;
    blueGrey.surface = 0xff1f2430;
    blueGrey.controlFg = 0xffe6e9ef;
    blueGrey.controlBg = 0xff2e3442;
    blueGrey.lcdBg = 0xff181c26;
    blueGrey.accent = 0xffff9a1f;
    blueGrey.onAccent = 0xff141414;
    const auto themeEvent = PanelEvent::theme (blueGrey);
    const auto liveState = reducePanelState (connectedState(), &themeEvent);
    ASSERT_TRUE (liveState.liveThemeKnown);
    std::map<juce::String, juce::MemoryBlock> painted;

    // A fragment without outer braces: the screens below open the object, put this in and add
    // their own fields.
    const juce::String editor =
        R"("editor": {"id": "integration.celemony.melodyne.vst3", "name": "Melodyne 5", "verb": "Tune", "multi": true})";
    const std::pair<const char*, juce::String> screens[] = {
        { "empty", "{}" },
        { "choose",
          "{" + editor
              + R"(, "screen": "choose", "selection": {"track": "Vox", "part": "Verse", "clips": 1, "duration": "0:12"}})" },
        { "no-bridge",
          "{" + editor + R"(, "screen": "noBridge", "script": "connected", "selection": {"track": "Vox"}})" },
        { "editing",
          "{" + editor
              + R"(, "screen": "editing", "rows": [{"track": "Lead", "clips": 1}, {"track": "Double", "clips": 2}]})" },
        { "applied", "{" + editor + R"(, "screen": "applied", "rows": [{"track": "Lead"}]})" },
        { "reverted", "{" + editor + R"(, "screen": "reverted", "rows": [{"track": "Lead"}]})" },
    };
    const auto folder = juce::File (ORV_TEST_ARTEFACTS_DIR).getChildFile ("panel-content");
    folder.createDirectory();

    for (const auto look : { 0, 1, 2 })
    {
        for (const auto& [name, json] : screens)
        {
            PanelContent kivo (Product::edit);
            double clockNow = 100.0;
            kivo.clock = [&] { return clockNow; };
            PanelPrefs prefs;
            prefs.look = look;
            kivo.setPrefs (prefs);
            kivo.setState (liveState);
            kivo.setEditView (readEditView (juce::JSON::parse (json)));
            // Sized last, as the preferred height follows from what was set before.
            kivo.setSize (440, kivo.preferredHeight());
            EXPECT_GT (kivo.getContentHeight(), 0.0f) << name;
            clockNow += 2.0; // past the page's fade and the done mark's drawing

            const auto image = kivo.createComponentSnapshot (kivo.getLocalBounds());
            static const char* const lookWords[] = { "live", "light", "dark" };
            juce::FileOutputStream stream (
                folder.getChildFile (juce::String ("kivo-") + name + "-" + lookWords[look] + ".png"));
            ASSERT_TRUE (stream.openedOk());
            // JUCE opens an existing file at its end, so without these two lines a second run
            // would add to the old picture.
            stream.setPosition (0);
            stream.truncate();
            juce::PNGImageFormat().writeImageToStream (image, stream);

            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
            painted[juce::String (name) + "-" + lookWords[look]] =
                juce::MemoryBlock (pixels.data, (size_t) (pixels.lineStride * image.getHeight()));
        }
    }

    // Compared once all are painted, since each check needs two looks. The light pictures are
    // saved but not compared.
    for (const auto& [name, json] : screens)
        EXPECT_NE (painted[juce::String (name) + "-live"], painted[juce::String (name) + "-dark"])
            << name << ": the look like Live is drawn in Live's colours, not the dark ones";
}

// The help button opens the program's help page, so a program without one offers none; the
// support note names the program's address.
TEST (PanelContentTest, TheSettingsScreenOffersHelpOnlyWithAHelpPage)
{
    for (const auto& help : { juce::String(), juce::String ("https://help.example/") })
    {
        for (const auto product : { Product::align, Product::edit })
        {
            RecordedContent panel (product);
            panel.content.setAddresses (help, "help@help.example");
            panel.content.localClick ("settings", {});
            panel.content.setSize (440, panel.content.preferredHeight());
            bool helpShown = false;
            for (const auto& region : panel.content.pointerRegions())
                helpShown = helpShown || region.id == "openHelp";
            EXPECT_EQ (helpShown, help.isNotEmpty()) << help;
            // openApp is there with and without a help page. Finding it shows that the settings
            // screen is really up, so a missing openHelp is not due to a missing screen.
            EXPECT_TRUE (panel.clickRegion ("openApp", {})) << help;
        }
    }

    RecordedContent panel (Product::edit);
    panel.content.setAddresses ({}, "help@help.example");
    panel.content.localClick ("copySupportReport", {});
    EXPECT_EQ (panel.content.uiState().note, "Support report copied. Send it to help@help.example.");
}

TEST (PanelContentTest, AProblemBoxShowsWhatHappenedAndWhatToDo)
{
    PanelContent telva (Product::align);
    double clockNow = 100.0;
    telva.clock = [&] { return clockNow; };
    // The text names Orvantide twice. In the box below the first has become TELVA, the name passed
    // in here, while the second, the program to restart, stays.
    const auto message = problemFromText (
        "This device and Orvantide are different versions. Install the matching one, then restart Orvantide.",
        "TELVA",
        {});
    ASSERT_TRUE (message.known);

    auto state = connectedState();
    const auto event = PanelEvent::state (Product::align, "problem", message.text, 1, message.action);
    state = reducePanelState (state, &event);
    telva.setState (state);
    telva.setAlignView (alignViewFrom (guideAndDubs));

    const Block* box = nullptr;
    for (const auto& child : telva.page().root->children)
        if (child->kind == BlockKind::warningBox)
            box = child.get();

    ASSERT_NE (box, nullptr);
    ASSERT_FALSE (box->children.empty());
    // The first sentence becomes the title and the rest the detail, without the blank between
    // them.
    EXPECT_EQ (box->children[0]->title.plainText(), "This device and TELVA are different versions.");
    EXPECT_EQ (box->children[0]->detail.plainText(), "Install the matching one, then restart Orvantide.");

    telva.setSize (440, telva.preferredHeight());
    clockNow += 2.0; // past the page's fade
    const auto folder = juce::File (ORV_TEST_ARTEFACTS_DIR).getChildFile ("panel-content");
    folder.createDirectory();
    const auto image = telva.createComponentSnapshot (telva.getLocalBounds());
    juce::FileOutputStream stream (folder.getChildFile ("telva-problem-box.png"));
    ASSERT_TRUE (stream.openedOk());
    stream.setPosition (0);
    stream.truncate();
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

// A clip named with a full stop ("Mr. Vox") stays whole in the box: the title ends where the
// program's text ends its first sentence, not at the name's full stop.
TEST (PanelContentTest, AProblemBoxNeverSplitsInsideANameFromLive)
{
    const juce::String clip ("Mr. Vox");
    // Each row gives a message, the title it must end up with and the start of its detail. A split
    // at the first full stop would make the first title "Orvantide had to stop editing Mr."
    const struct
    {
        const char* name;
        juce::String message;
        const char* title;
        const char* detailStart;
    } cases[] = {
        { "catalogue",
          orvantide::messages::formatMessage ("editing-stopped-restart", { { "clip", clip } }),
          "Orvantide had to stop editing Mr. Vox.",
          "Edits you hadn't applied are gone" },
        { "unexpected",
          problemFromText ("Nope.", "KIVO", clip).text,
          "Something went wrong on Mr. Vox, and KIVO can't tell why.",
          "Check the clip in Live first." },
        { "fixed-list",
          "KIVO could not read " + clip + ". Consolidate the clip in Live, then try again.",
          "KIVO could not read Mr. Vox.",
          "Consolidate the clip in Live" },
        { "name-at-the-start",
          orvantide::messages::formatMessage ("editing-picked-up", { { "clip", "St. Mary. Take 2" } }),
          "KIVO picked up the edit of St. Mary. Take 2 where it was.",
          "" },
    };
    const auto folder = juce::File (ORV_TEST_ARTEFACTS_DIR).getChildFile ("panel-content");
    folder.createDirectory();

    for (const auto& c : cases)
    {
        // The second row's text has already been through this function once and must come out
        // known again. The fourth row's name is not the clip passed here, yet it must stay whole
        // as well.
        const auto problem = problemFromText (c.message, "KIVO", clip);
        ASSERT_TRUE (problem.known) << c.name << ": " << c.message;

        PanelContent kivo (Product::edit);
        double clockNow = 100.0;
        kivo.clock = [&] { return clockNow; };
        auto state = connectedState();
        const auto event = PanelEvent::state (Product::edit, "problem", problem.text, 1, problem.action);
        state = reducePanelState (state, &event);
        kivo.setState (state);

        const Block* box = nullptr;
        for (const auto& child : kivo.page().root->children)
            if (child->kind == BlockKind::warningBox)
                box = child.get();

        ASSERT_NE (box, nullptr) << c.name;
        ASSERT_FALSE (box->children.empty()) << c.name;
        // The page shows apostrophes curly.
        const auto straight = [] (const PanelText& text)
        { return text.plainText().replace (juce::String::fromUTF8 ("\xE2\x80\x99"), "'"); };
        EXPECT_EQ (straight (box->children[0]->title), juce::String (c.title)) << c.name;
        EXPECT_TRUE (straight (box->children[0]->detail).startsWith (c.detailStart))
            << c.name << ": " << box->children[0]->detail.plainText();

        kivo.setSize (440, kivo.preferredHeight());
        clockNow += 2.0; // past the page's fade
        // Saved for the eye only: the checks on the box are done above.
        const auto image = kivo.createComponentSnapshot (kivo.getLocalBounds());
        juce::FileOutputStream stream (
            folder.getChildFile (juce::String ("kivo-problem-") + c.name + ".png"));
        ASSERT_TRUE (stream.openedOk());
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
}
