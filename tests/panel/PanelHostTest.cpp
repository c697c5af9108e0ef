/*
 * Runs a PanelHost against fake windows, a recording owner and a temporary data folder. Tests push
 * in JSON events, direct calls and callbacks on the panel contents, then read the outcome from the
 * windows, the owner's lists, the host's state and the files in the folder. The host asks for its
 * windows in a fixed order, so windows[0] is the edit panel and windows[1] the align panel, and
 * both are usable only after makeHost. The owner's message list grows through a whole test, so
 * some tests compare counts before and after a step.
 */
#include "panel/PanelContent.h"
#include "panel/PanelHost.h"
#include "panel/PanelSettingsFiles.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide;
using namespace orvantide::panel;
using namespace std::chrono_literals;

namespace
{
/** A panel window that keeps what it is told and reports moves at once, as the real ones do. */
class FakeWindow final : public platform::PanelWindow
{
public:
    FakeWindow (int width, int height, platform::PanelWindowCallbacks callbacksToUse)
        : callbacks (std::move (callbacksToUse))
        , bounds{ 0, 0, (double) width, (double) height }
    {
    }

    void* nativeHandle() override { return nullptr; }
    void setTitle (const std::string& t) override { title = t; }
    void setBounds (const platform::LogicalRect& r) override
    {
        // The new rectangle is stored before the callback runs, so a handler that calls getBounds
        // during the move sees the new position.
        bounds = r;
        if (callbacks.onMoved)
            callbacks.onMoved();
    }
    platform::LogicalRect getBounds() override { return bounds; }
    platform::LogicalPoint getCursorPosition() override { return cursor; }
    double extraHeight() override { return 0.0; }
    void showWindow() override { visible = true; }
    void hideWindow() override { visible = false; }
    bool isVisible() override { return visible; }
    // The display's name has to match the one displayUnderLive returns; the placement test works
    // out its default and saved positions on this display.
    std::vector<platform::DisplayArea> listDisplays() override { return { { "D1", { 0, 0, 1920, 1080 } } }; }
    std::string displayUnderLive() override { return "D1"; }
    void foregroundApp (std::string& appId, std::string& processName, bool& own) override
    {
        appId.clear();
        processName = "Live 12 Suite.exe";
        own = false;
    }
    platform::PanelWindowState describeState() override { return {}; }
    void clickAt (float, float) override {}

    platform::PanelWindowCallbacks callbacks;
    platform::LogicalRect bounds;
    platform::LogicalPoint cursor;
    std::string title;
    bool visible = false;
};

// Appends what the host asks for to plain lists in call order, and answers from fields a test may
// change between steps.
class RecordingOwner final : public PanelHost::Owner
{
public:
    void sendToLive (const juce::String& json) override { sent.add (json); }
    juce::String helperLifecycleId() override { return "helper-1"; }
    void restart() override {}
    void openSettingsPage (const juce::String& page) override { pages.add (page); }
    void copySupportReport() override {}
    void showAlignerEditor() override {}
    bool pluginWindowShowing() override { return pluginWindow; }
    // The marker shares the list with the JSON messages so that a test can check the stop comes
    // before the message to Live. It isn't JSON, so lastSent and countSent pass over it.
    void stopAligning() override { sent.add ("<stop>"); }
    EditAlignState editAlignState() override { return {}; }
    void addAlignerByHand (const juce::String&) override {}
    juce::String alignerName() override { return "Built-in"; }
    juce::String alignerId() override { return "builtin"; }
    bool builtInEngineChosen() override { return false; }
    bool alignBusy() override { return false; }
    void setEditedAudible (bool) override {}
    bool interactionCheck() override { return true; }
    void logShownProblem (Product, const juce::String& code, const juce::String&, bool known) override
    {
        logged.add (code + (known ? " known" : " unknown"));
    }

    TransportSample transportSample() override { return sample; }
    void applyTheme (const PanelTheme& theme) override { themes.push_back (theme); }

    juce::StringArray sent, pages, logged;
    bool pluginWindow = false;
    TransportSample sample;
    std::vector<PanelTheme> themes;
};

class PanelHostTest : public ::testing::Test
{
protected:
    orvtest::TemporaryFolder folder;
    juce::File data{ juce::String (folder.path()) };
    RecordingOwner owner;
    // Borrowed pointers: makeWindow hands the windows themselves to the host, so these must not be
    // used once that host is gone.
    std::array<FakeWindow*, 2> windows{};

    // Uses the fixture's data folder, so a second host in one test starts from the files the first
    // one left. The window lambda captures the fixture and the owner is its member, so the host
    // must not outlive it.
    std::unique_ptr<PanelHost> makeHost (bool enabled = true)
    {
        PanelHost::Desktop desktop;
        desktop.makeWindow = [this] (int w, int h, platform::PanelWindowCallbacks callbacks)
        {
            auto window = std::make_unique<FakeWindow> (w, h, std::move (callbacks));
            // The first request fills slot 0 and later ones slot 1. A test that makes a second
            // host has to empty the array first, or both new windows would land in slot 1.
            windows[windows[0] == nullptr ? 0 : 1] = window.get();
            return window;
        };
        desktop.attachContent = [] (platform::PanelWindow&, juce::Component&) {};
        desktop.reducesMotion = [] { return true; };
        auto host = std::make_unique<PanelHost> (data, enabled, desktop);
        host->setOwner (owner);
        return host;
    }

    // Searches from the newest message back. With no match the result is a void var, whose members
    // read as false or empty text.
    juce::var lastSent (const char* cmd)
    {
        for (int i = owner.sent.size(); --i >= 0;)
            if (auto json = juce::JSON::parse (owner.sent[i]); json["cmd"].toString() == cmd)
                return json;
        return {};
    }

    int countSent (const char* cmd)
    {
        int n = 0;
        for (const auto& text : owner.sent)
            n += juce::JSON::parse (text)["cmd"].toString() == cmd ? 1 : 0;
        return n;
    }

    static juce::var event (const char* json) { return juce::JSON::parse (json); }
};
} // namespace

TEST_F (PanelHostTest, OpeningFromLiveShowsThePanelAndReportsIt)
{
    auto host = makeHost();
    ASSERT_TRUE (host->isEnabled());
    EXPECT_EQ (windows[1]->title, "TELVA");
    EXPECT_FALSE (windows[1]->visible);

    host->handlePanelEvent (event (R"({"kind": "open", "product": "align"})"));
    EXPECT_TRUE (windows[1]->visible);
    EXPECT_FALSE (windows[0]->visible);

    const auto report = lastSent ("panelHost");
    EXPECT_TRUE ((bool) report["enabled"]);
    EXPECT_FALSE ((bool) report["open"]["edit"]);
    EXPECT_TRUE ((bool) report["open"]["align"]);
    EXPECT_TRUE ((bool) report["reduceMotion"]);

    // Opening again, or closing the hidden one, sends nothing more.
    const auto sentBefore = owner.sent.size();
    host->handlePanelEvent (event (R"({"kind": "open", "product": "align"})"));
    host->closePanel (Product::edit);
    EXPECT_EQ (owner.sent.size(), sentBefore);

    for (const auto* bad :
         { R"({"kind": "open", "product": "Align"})", R"({"kind": "wave", "product": "edit"})", "[1]" })
        host->handlePanelEvent (event (bad));
    EXPECT_FALSE (windows[0]->visible);
}

TEST_F (PanelHostTest, ADisabledHostHasNoWindowsAndSendsNothingButKeepsItsSetters)
{
    auto host = makeHost (false);
    // A null pointer here means the host never asked for a window.
    EXPECT_EQ (windows[0], nullptr);
    host->handlePanelEvent (event (R"({"kind": "open", "product": "align"})"));
    EXPECT_FALSE (host->dispatchPanelAction ("align", {}));
    host->setLiveConnected (true);
    host->setAlignNote ("VocAlign is busy");
    EXPECT_EQ (host->alignNote(), "VocAlign is busy");
    EXPECT_TRUE (owner.sent.isEmpty());
}

TEST_F (PanelHostTest, TheForegroundDecidesWhetherVisiblePanelsShow)
{
    auto host = makeHost();
    host->openPanel (Product::edit);
    ASSERT_TRUE (windows[0]->visible);

    struct Step
    {
        const char* process;
        bool own, pluginWindow, shown;
    };

    // The order matters, as each step starts from the visibility the last one left. The screenshot
    // tool is expected shown in the first row and hidden in the third because explorer.exe hid the
    // panel in between.
    const Step steps[] = {
        { "SnippingTool.exe", false, false, true }, // a screenshot tool changes nothing
        { "explorer.exe", false, false, false },
        { "SnippingTool.exe", false, false, false },
        { "Live", false, false, true },
        { "Orvantide", true, false, false },
        { "Orvantide", true, true, true }, // an editor window of ours is open
    };

    for (const auto& step : steps)
    {
        // Set before foregroundChanged, because the last two rows differ only in this answer from
        // the owner.
        owner.pluginWindow = step.pluginWindow;
        host->foregroundChanged ({}, step.process, step.own);
        EXPECT_EQ (windows[0]->visible, step.shown) << step.process << step.pluginWindow;
    }

    juce::StringArray fronts;
    fronts.addLines (data.getChildFile ("diagnostics/responsiveness.log").loadFileAsString());
    EXPECT_TRUE (fronts.joinIntoString ("|").contains ("front explorer.exe"));
}

// With the wording unchanged, the attempt number decides whether a problem is new. Attempt 1 opens
// the panel, the same event after a close leaves it closed, and attempt 2 opens it again.
TEST_F (PanelHostTest, EachNewProblemOpensThePanelOnce)
{
    auto host = makeHost();
    const auto problem =
        R"({"kind": "state", "product": "edit", "code": "problem", "attempt": 1, "text": "No clip is open in KIVO. Select a clip in Live, then press Edit."})";

    host->handlePanelEvent (event (problem));
    EXPECT_TRUE (host->isPanelVisible (Product::edit));
    EXPECT_TRUE (host->getState().editStatus.problemShown);
    EXPECT_EQ (owner.logged[0], "no-edit-open known");

    host->closePanel (Product::edit);
    host->handlePanelEvent (event (problem));
    EXPECT_FALSE (host->isPanelVisible (Product::edit)) << "the same problem does not reopen a closed panel";

    host->handlePanelEvent (event (
        R"({"kind": "state", "product": "edit", "code": "problem", "attempt": 2, "text": "No clip is open in KIVO. Select a clip in Live, then press Edit."})"));
    EXPECT_TRUE (host->isPanelVisible (Product::edit));

    // The first fresh event clears the problem and raises the revision by one. The second finds
    // nothing to clear, so after both the revision is up by 1, not 2.
    const auto revision = host->getState().revision;
    host->handlePanelEvent (event (R"({"kind": "fresh"})"));
    EXPECT_FALSE (host->getState().editStatus.problemShown);
    host->handlePanelEvent (event (R"({"kind": "fresh"})"));
    EXPECT_EQ (host->getState().revision, revision + 1);

    // A code longer than 64 characters is cut to 64 before it reaches the state.
    host->handlePanelEvent (event (
        R"({"kind": "state", "product": "align", "code": "0123456789012345678901234567890123456789012345678901234567890123456789", "text": "x"})"));
    EXPECT_EQ (host->getState().alignStatus.code.length(), 64);
}

TEST_F (PanelHostTest, ViewsOpenThePanelWhenWorkStartsAndUnknownToastsShowOneProblem)
{
    auto host = makeHost();
    // Of the three screens sent here only aligning opens a closed panel; dubs leaves it closed,
    // and so does aligned when it arrives after a close.
    host->handlePanelEvent (event (R"({"kind": "view", "product": "align", "view": {"screen": "dubs"}})"));
    EXPECT_FALSE (host->isPanelVisible (Product::align));
    host->handlePanelEvent (
        event (R"({"kind": "view", "product": "align", "view": {"screen": "aligning"}})"));
    EXPECT_TRUE (host->isPanelVisible (Product::align));

    host->closePanel (Product::align);
    host->handlePanelEvent (event (R"({"kind": "view", "product": "align", "view": {"screen": "aligned"}})"));
    EXPECT_FALSE (host->isPanelVisible (Product::align));

    // The same view arrives ten times but is logged once. Its toast becomes a problem in the edit
    // status and is emptied in the view, so the text isn't held in both places.
    for (int i = 0; i < 10; ++i)
        host->handlePanelEvent (event (
            R"({"kind": "view", "product": "edit", "view": {"screen": "choose", "toast": "Error: C:\\x\\y.dll failed"}})"));

    EXPECT_EQ (owner.logged.size(), 1);
    EXPECT_EQ (owner.logged[0], "unexpected-no-clip unknown");
    EXPECT_TRUE (host->getState().editStatus.problemShown);
    EXPECT_TRUE (host->content (Product::edit)->editView().toast.isEmpty());
}

TEST_F (PanelHostTest, ThemeEventsNeedTheirFourColours)
{
    auto host = makeHost();
    // The leading hash and trailing space are dropped and full alpha is added, so "#e0e0e0 "
    // becomes 0xffe0e0e0. The accent is well formed too, but is not one of the four colours
    // needed, and its field stays 0.
    host->handlePanelEvent (event (
        R"({"kind": "theme", "surface": "#e0e0e0 ", "controlFg": "101010", "controlBg": "d0d0d0", "lcdBg": "c0c0c0", "accent": "ff0000"})"));
    EXPECT_TRUE (host->getState().liveThemeKnown);
    EXPECT_EQ (host->getState().liveColours.surface, 0xffe0e0e0u);
    EXPECT_EQ (host->getState().liveColours.accent, 0u);

    const auto revision = host->getState().revision;
    // The surface is one digit short, so the whole event is dropped; the unchanged revision shows
    // that the three good colours weren't applied either.
    host->handlePanelEvent (event (
        R"({"kind": "theme", "surface": "e0e0e", "controlFg": "101010", "controlBg": "d0d0d0", "lcdBg": "c0c0c0"})"));
    EXPECT_EQ (host->getState().revision, revision);
}

TEST_F (PanelHostTest, ActionsGoToLiveOnlyFromTheLists)
{
    auto host = makeHost();
    // Five actions give four entries. editNextEditor sends two messages, first editCloseSession as
    // pa-1 and then one carrying the argument as pa-2. openHelp and notAnAction send none,
    // alignStop calls stopAligning and then sends its message, and addEditor opens the plugins
    // page instead.
    host->handleAction (Product::edit, "editNextEditor", "2");
    host->handleAction (Product::edit, "openHelp", {});
    host->handleAction (Product::edit, "notAnAction", {});
    host->handleAction (Product::align, "alignStop", {});
    host->handleAction (Product::edit, "addEditor", {});

    ASSERT_EQ (owner.sent.size(), 4) << owner.sent.joinIntoString ("\n");
    EXPECT_EQ (
        owner.sent[0],
        R"({"cmd": "panelAction", "action": "editCloseSession", "actionId": "pa-1", "helperLifecycleId": "helper-1", "v": 1, "ok": true, "push": true})");
    EXPECT_EQ (juce::JSON::parse (owner.sent[1])["arg"].toString(), "2");
    EXPECT_EQ (juce::JSON::parse (owner.sent[1])["actionId"].toString(), "pa-2");
    EXPECT_EQ (owner.sent[2], "<stop>");
    EXPECT_EQ (juce::JSON::parse (owner.sent[3])["action"].toString(), "alignStop");
    EXPECT_EQ (owner.pages[0], "plugins");
}

TEST_F (PanelHostTest, ScriptStateAndPreferencesAreReportedOnce)
{
    auto host = makeHost();
    // The repeated state must not send a second report. The total of 1 also shows that building
    // the host sent none.
    host->setLiveScriptState ("needs-restart", 0);
    host->setLiveScriptState ("needs-restart", 0);
    EXPECT_EQ (countSent ("panelHost"), 1);
    EXPECT_EQ (lastSent ("panelHost")["liveScriptFix"].toString(),
               "Restart Live once to finish installing Orvantide.");

    auto prefs = host->getPrefs();
    prefs.alignStraightAway = true;
    // By the time this callback returns, the host has both sent the new options to Live and
    // written the preferences file.
    host->content (Product::align)->onPrefsChanged (prefs);
    EXPECT_TRUE ((bool) lastSent ("panelHost")["options"]["quick"]);
    EXPECT_TRUE (settingsfiles::loadPreferences (data).alignStraightAway);
}

TEST_F (PanelHostTest, MovesAreRememberedPerDisplayAndSavedOnceAfterAPause)
{
    {
        auto host = makeHost();
        auto& window = *windows[0];
        // With nothing saved the panel starts at the top right of the display, 12 in from each
        // edge: x is 1920 - 440 - 12 = 1468, where 440 is the panel width at scale 1.
        EXPECT_DOUBLE_EQ (window.bounds.x, 1920 - 440 - 12);
        EXPECT_DOUBLE_EQ (window.bounds.y, 12);

        // Each call reports a move at once, yet no placement file exists straight afterwards,
        // because the save is delayed and happens while the message loop runs.
        for (int i = 0; i < 5; ++i)
            window.setBounds ({ 100.0 + i, 200, 440, window.bounds.height });

        EXPECT_FALSE (data.getChildFile (settingsfiles::placementFileName).exists());
        ASSERT_TRUE (orvtest::runMessageLoopUntil (
            [&] { return data.getChildFile (settingsfiles::placementFileName).exists(); }, 3s));

        // The scope ends without running the message loop again, so this last move reaches the
        // file only if destroying the host writes it.
        window.setBounds ({ 300, 250, 440, window.bounds.height });
    } // quitting with a save pending saves at once

    const auto placements = settingsfiles::loadPlacement (data);
    EXPECT_EQ (placements[0].lastDisplay, "D1");
    EXPECT_DOUBLE_EQ (placements[0].savedPositions.at ("D1").x, 300.0);

    // The old pointers dangle after the first host is destroyed, and makeWindow looks for an empty
    // slot 0.
    windows = {};
    auto again = makeHost();
    EXPECT_DOUBLE_EQ (windows[0]->bounds.x, 300.0);
    EXPECT_DOUBLE_EQ (windows[0]->bounds.y, 250.0);
}

TEST_F (PanelHostTest, ScaleDragsScaleBothPanels)
{
    auto host = makeHost();
    // resizeStart marks the start of the drag, so the cursor moves only after it. Moving 44 on a
    // panel 440 wide gives (440 + 44) / 440 = 1.1, and both windows become 484 wide.
    host->content (Product::edit)->resizeStart();
    windows[0]->cursor.x = 44.0;
    host->content (Product::edit)->resize();

    EXPECT_DOUBLE_EQ (host->getScale(), 1.1);
    EXPECT_DOUBLE_EQ (windows[0]->bounds.width, 484.0);
    EXPECT_DOUBLE_EQ (windows[1]->bounds.width, 484.0);
}

TEST_F (PanelHostTest, TheSplitNoteWaitsWhileThePanelIsCompactAndShowsOnce)
{
    auto host = makeHost();
    auto prefs = host->getPrefs();
    prefs.compact = true;
    host->content (Product::edit)->onPrefsChanged (prefs);

    // A call while compact must not use up the single showing, so the flag stays false and a later
    // call can still show the note.
    host->showSplitNoteOnce();
    EXPECT_FALSE (host->getPrefs().splitNotesExplained);

    prefs.compact = false;
    host->content (Product::edit)->onPrefsChanged (prefs);
    host->showSplitNoteOnce();
    EXPECT_TRUE (host->getPrefs().splitNotesExplained);
    EXPECT_TRUE (settingsfiles::loadPreferences (data).splitNotesExplained);
    EXPECT_TRUE (dynamic_cast<PanelContent&> (*host->content (Product::align)).prefs().splitNotesExplained);
}

TEST_F (PanelHostTest, ThePlayheadFollowsLiveOnlyWhileTheKivoPanelShows)
{
    auto host = makeHost();
    // The sample describes one open clip with fresh transport data, playing at 250 of 1000, which
    // gives the position 0.25 expected below.
    owner.sample.sessionOpen = owner.sample.singleClip = owner.sample.engaged = true;
    owner.sample.transportHeard = owner.sample.positionFresh = owner.sample.playing = true;
    owner.sample.clipLength = 1000;
    owner.sample.position = 250;
    owner.sample.trackCounts = { { "Vox", 1, 0, 0 } };

    host->refreshNow();
    EXPECT_FALSE (host->getState().playhead.visible) << "the hidden panel does not follow";

    host->openPanel (Product::edit);
    host->refreshNow(); // as a display refresh does while Live plays
    ASSERT_TRUE (host->getState().playhead.positionKnown);
    EXPECT_DOUBLE_EQ (host->getState().playhead.position, 0.25);

    const auto revision = host->getState().revision;
    host->refreshNow();
    EXPECT_EQ (host->getState().revision, revision) << "an unchanged sample delivers nothing";

    // Closing resets the playhead and the track counts without another refresh, though the owner's
    // sample hasn't changed.
    host->closePanel (Product::edit);
    EXPECT_FALSE (host->getState().playhead.visible);
    EXPECT_TRUE (host->getState().trackCounts.empty());
}

TEST_F (PanelHostTest, LooksAndFormsChosenOnAPanelRewriteThePreferencesFile)
{
    auto host = makeHost();
    host->setLiveConnected (true);
    // Counted after setLiveConnected, so a report sent by connecting isn't mixed with the three
    // caused by the clicks.
    const auto reportsBefore = countSent ("panelHost");
    auto* telva = host->content (Product::align);
    ASSERT_NE (dynamic_cast<PanelContent*> (telva), nullptr) << "the host shows the panel content";

    // The argument joins a name and a value with a colon. The file stores the look as a word while
    // the preferences hold a number, so look:dark is checked as "dark" in the file and as 2 in the
    // edit panel.
    telva->localClick ("pref", "look:dark");
    const auto file = data.getChildFile (settingsfiles::preferencesFileName);
    EXPECT_TRUE (file.loadFileAsString().contains ("\"look\": \"dark\""));
    EXPECT_EQ (dynamic_cast<PanelContent&> (*host->content (Product::edit)).prefs().look, 2)
        << "both panels follow the look";

    telva->localClick ("compact", {});
    EXPECT_TRUE (settingsfiles::loadPreferences (data).compact);
    EXPECT_EQ (telva->preferredHeight(), PanelContent::compactHeight);

    telva->localClick ("pref", "open:never");
    EXPECT_EQ (settingsfiles::loadPreferences (data).show, PanelPrefs::showNever);
    EXPECT_EQ (countSent ("panelHost") - reportsBefore, 3) << "each change is reported to Live";
}
