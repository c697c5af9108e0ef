/*
 * Feeds the main view hand-made models and reads back its text, accessibility titles, visibility,
 * enabled state and layout. Sidebar tests work on the navigation entries, page tests switch with
 * showPage, and one table-driven test goes from a button's text to the callback it recorded. Two
 * tree walkers find what is on screen; both skip hidden branches, so a page has to be shown before
 * its buttons can be found. Texts that depend on the version or the time are checked through
 * static functions that get these as arguments.
 */
#include "ui/HelperMainView.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/support/KitTestSupport.h"
#include "ui/support/LayoutRules.h"
#include "messages/FormatMessage.h"

#include <gtest/gtest.h>

#include <map>

// The main view built from tables of models: what each page shows and enables is read from its
// components; each action on a page must reach the callback the main window binds.
namespace
{
using orvantide::ui::HelperMainView;

// The theme is declared before the view because the view is constructed from it; members are built
// in this order and destroyed in reverse.
struct MainViewTest : public orvtest::DarkKitTest
{
    orvantide::ui::Theme theme;
    HelperMainView view{ theme };
};

/** Every visible label's and button's text under a component, joined by new lines. */
juce::String visibleTexts (juce::Component& root)
{
    juce::String out;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        // A hidden child ends the walk for everything beneath it. The root is exempt, since a
        // component that was never added to a parent may not have been made visible.
        if (! c.isVisible() && &c != &root)
            return;
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            out << label->getText() << "\n";
        else if (auto* button = dynamic_cast<juce::Button*> (&c))
            out << button->getButtonText() << "\n";
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (root);
    return out;
}

// Searches depth first and returns the first match in child order, or null. A match must be
// visible itself, and a hidden component closes off its whole branch, the root included. The same
// text on a hidden page is therefore not found.
orvantide::ui::AbletonButton* findButton (juce::Component& root, const juce::String& text)
{
    if (auto* button = dynamic_cast<orvantide::ui::AbletonButton*> (&root);
        button != nullptr && button->isVisible() && button->getButtonText() == text)
        return button;
    if (! root.isVisible())
        return nullptr;
    for (auto* child : root.getChildren())
        if (auto* found = findButton (*child, text))
            return found;
    return nullptr;
}

// State 0 means not checked, 1 up to date, 2 update available and 3 a failed check, as the
// expected texts below show. The version, summary and notes are filled in for every state, so the
// state alone decides what appears.
orvantide::ui::UpdateStatusModel updateStatus (int state, bool checking = false)
{
    orvantide::ui::UpdateStatusModel m;
    m.state = state;
    m.checking = checking;
    m.latestVersion = "1.3.0";
    m.summary = "Faster alignment";
    m.requirements = "Needs Live 12.1 or later.";
    m.hasReleaseNotes = true;
    return m;
}
} // namespace

TEST_F (MainViewTest, SidebarReadsTheVersionAndEveryEntryInNavigationOrder)
{
    EXPECT_EQ (view.getVersionLabel().getText(), "Version 1.2.0");
    EXPECT_EQ (view.getConnectionLabel().getText(), "Ableton Live is not open");
    EXPECT_EQ (view.getWidth(), 980);
    EXPECT_EQ (view.getHeight(), 700);
    EXPECT_EQ (view.getCurrentPage(), orvantide::ui::overview);

    const std::pair<int, const char*> entries[] = { { orvantide::ui::overview, "Overview" },
                                                    { orvantide::ui::alignActivity, "TELVA" },
                                                    { orvantide::ui::editActivity, "KIVO" },
                                                    { orvantide::ui::plugins, "Plug-Ins" },
                                                    { orvantide::ui::defaultPlugins, "Default Plug-Ins" },
                                                    { orvantide::ui::updates, "Updates" },
                                                    { orvantide::ui::troubleshooting, "Troubleshooting" },
                                                    { orvantide::ui::about, "About" } };
    // Starts at -1 so that an entry at y 0 would still pass; after that each entry must lie below
    // the one before it.
    int lastY = -1;
    for (const auto& [page, label] : entries)
    {
        auto* button = view.getNavButton (page);
        ASSERT_NE (button, nullptr) << label;
        EXPECT_EQ (button->getButtonText(), label);
        EXPECT_GT (button->getY(), lastY) << label;
        EXPECT_EQ (button->getHeight(), 36);
        lastY = button->getY();
    }

    const auto sidebar = visibleTexts (view);
    for (const auto* heading : { "PRODUCTS", "SETTINGS", "HELP" })
    {
        EXPECT_TRUE (sidebar.contains (heading)) << heading;
    }

    view.setLiveConnection (1, "Connected to Live 12.1");
    EXPECT_EQ (view.getConnectionLabel().getText(), "Connected to Live 12.1");
}

// The sidebar's status line reads whole at the window's default size, the long problem sentence
// of a connection another program holds too: it wraps, and the footer grows to hold it.
TEST_F (MainViewTest, TheSidebarStatusLineIsNeverCut)
{
    orvantide::ui::AbletonLookAndFeel look (theme);
    view.setLookAndFeel (&look);
    ASSERT_EQ (view.getWidth(), 980);
    ASSERT_EQ (view.getHeight(), 700);
    // The last text is looked up by its key instead of being typed in, so a reworded message is
    // measured as well.
    for (const auto& text : { juce::String ("Connected to Live"),
                              juce::String ("Ableton Live is not open"),
                              orvantide::messages::formatMessage ("app-no-connection") })
    {
        view.setLiveConnection (0, text);
        auto& line = view.getConnectionLabel();
        EXPECT_EQ (line.getText(), text);
        EXPECT_TRUE (orvtest::showsWholeText (line)) << text << " in " << line.getBounds().toString();
        EXPECT_TRUE (orvtest::showsWholeText (view.getVersionLabel()));
        // About is the last entry. The footer may grow upward but must keep 16 pixels below it,
        // and the version line has to stay under the status line and inside the view.
        EXPECT_GE (line.getY(), view.getNavButton (orvantide::ui::about)->getBottom() + 16) << text;
        EXPECT_LE (view.getVersionLabel().getBottom(), view.getHeight()) << text;
        EXPECT_GE (view.getVersionLabel().getY(), line.getBottom());
    }
    // look is a local and dies before the view, which belongs to the fixture. JUCE asserts when a
    // look and feel is destroyed while a component still uses it, so the view lets go of it first.
    view.setLookAndFeel (nullptr);
}

// The text is cut at the hyphen, while the beta mark depends on finding the word beta in the
// version, in either case. So 2.0.0-rc1 only loses its suffix, and 3.0 BETA, which has no hyphen,
// keeps its word and gets the mark too.
TEST (MainViewVersion, ShowsTheVersionUpToItsSuffixAndMarksABeta)
{
    // The bytes c2 b7 are a middle dot in UTF-8 and need CharPointer_UTF8, as JUCE takes a plain
    // literal as ASCII. The space after the escape also ends it; a B directly behind would be read
    // as another hex digit.
    const std::pair<const char*, juce::String> cases[] = {
        { "1.2.0", "Version 1.2.0" },
        { "2.0.0-beta.3", juce::String (juce::CharPointer_UTF8 ("Version 2.0.0 \xc2\xb7 Beta")) },
        { "2.0.0-rc1", "Version 2.0.0" },
        { "3.0 BETA", juce::String (juce::CharPointer_UTF8 ("Version 3.0 BETA \xc2\xb7 Beta")) },
    };
    for (const auto& [version, expected] : cases)
    {
        EXPECT_EQ (HelperMainView::versionLabelText (version), expected) << version;
    }
}

TEST_F (MainViewTest, EachPageShowsExactlyItsComponentAndTogglesOneEntry)
{
    int shownTroubleshooting = 0;
    view.onTroubleshootingShown = [&] { ++shownTroubleshooting; };

    for (const int page : { orvantide::ui::alignActivity,
                            orvantide::ui::editActivity,
                            orvantide::ui::plugins,
                            orvantide::ui::defaultPlugins,
                            orvantide::ui::updates,
                            orvantide::ui::troubleshooting,
                            orvantide::ui::troubleshooting,
                            orvantide::ui::about,
                            orvantide::ui::troubleshooting,
                            orvantide::ui::overview })
    {
        view.showPage (page);
        auto* shown = view.getPageComponent (page);
        ASSERT_NE (shown, nullptr);
        // Compares components instead of page numbers, since one component can serve two pages:
        // the plug-in settings page is used for plugins and defaultPlugins and switches its mode,
        // which is checked further down.
        for (const int other : { orvantide::ui::overview,
                                 orvantide::ui::alignActivity,
                                 orvantide::ui::editActivity,
                                 orvantide::ui::plugins,
                                 orvantide::ui::updates,
                                 orvantide::ui::troubleshooting,
                                 orvantide::ui::about })
            EXPECT_EQ (view.getPageComponent (other)->isVisible(), view.getPageComponent (other) == shown)
                << page << " " << other;
        // A count of one, together with the check on the page's own entry, proves that no other
        // entry in the list is lit.
        int toggled = 0;
        for (const int entry : { 0, 1, 2, 4, 5, 6, 7, 8 })
            toggled += view.getNavButton (entry)->getToggleState() ? 1 : 0;
        EXPECT_EQ (toggled, 1) << page;
        EXPECT_TRUE (view.getNavButton (page)->getToggleState());
        EXPECT_EQ (shown->getX(), 221);
        EXPECT_EQ (view.getPluginSettingsPage().isDefaultsMode(), page == orvantide::ui::defaultPlugins);
    }
    // Twice from other pages; the repeat while already there does not count.
    EXPECT_EQ (shownTroubleshooting, 2);
}

TEST_F (MainViewTest, CtrlShiftDOpensTheLogAndTheTroubleshootingPage)
{
    int logs = 0;
    view.onShowTroubleshootingLog = [&] { ++logs; };
    // keyPressed is called directly, so the test needs no focus or window. True means the key was
    // used; without Shift the view returns false and leaves the key to others.
    EXPECT_TRUE (view.keyPressed (
        juce::KeyPress ('d', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (logs, 1);
    EXPECT_EQ (view.getCurrentPage(), orvantide::ui::troubleshooting);
    EXPECT_FALSE (view.keyPressed (juce::KeyPress ('d', juce::ModifierKeys::ctrlModifier, 0)));
    // Arrows move only while the current entry has the focus.
    EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
}

TEST_F (MainViewTest, ProblemCountAndStatusDotsNameThemselvesToAccessibility)
{
    struct Case
    {
        int problems;
        const char* title;
    };
    // The title is what a screen reader speaks, so the problem count is repeated there in words:
    // nothing for 0, singular for 1, plural for 3.
    for (const auto& c : { Case{ 0, "Troubleshooting" },
                           Case{ 1, "Troubleshooting, 1 problem" },
                           Case{ 3, "Troubleshooting, 3 problems" } })
    {
        orvantide::ui::DiagnosticsModel model;
        for (int i = 0; i < c.problems; ++i)
            model.problems.push_back (
                { "Problem " + juce::String (i), "What to do", 1, {}, {}, 0, false, false });
        view.setProblems (model);
        EXPECT_EQ (view.getNavButton (orvantide::ui::troubleshooting)->getTitle(), c.title);
        EXPECT_EQ (view.getNavButton (orvantide::ui::troubleshooting)->problemCount, c.problems);
    }

    // State 3 follows state 2 on the same view, so the dot and its added words must also go away
    // again.
    for (const int state : { 0, 1, 2, 3 })
    {
        view.setUpdateStatus (updateStatus (state));
        auto* entry = view.getNavButton (orvantide::ui::updates);
        EXPECT_EQ (entry->statusVisible, state == 2) << state;
        EXPECT_EQ (entry->getTitle(), state == 2 ? "Updates, Update available" : "Updates") << state;
    }

    // Product entries are titled with the name, a comma and the status label from the overview
    // model; the tone number is handed on to the entry.
    orvantide::ui::OverviewModel overview;
    overview.alignProduct.statusLabel = "Ready";
    overview.alignProduct.tone = 0;
    overview.editProduct.statusLabel = "Needs setup";
    overview.editProduct.tone = 1;
    view.setOverview (overview);
    EXPECT_EQ (view.getNavButton (orvantide::ui::alignActivity)->getTitle(), "TELVA, Ready");
    EXPECT_EQ (view.getNavButton (orvantide::ui::editActivity)->getTitle(), "KIVO, Needs setup");
    EXPECT_EQ (view.getNavButton (orvantide::ui::editActivity)->statusTone, 1);
}

TEST_F (MainViewTest, UpdatesPageReadsEachStateOfTheCheck)
{
    auto& page = view.getUpdatesPage();
    EXPECT_EQ (page.getStatusLabel().getText(), "Not checked yet.");
    EXPECT_EQ (page.getVersionLabel().getText(), "Orvantide 1.2.0");
    EXPECT_FALSE (page.getBanner().isVisible());

    // juce::Time counts months from 0, so the month argument 1 in otherDay is the Feb of the
    // expected text. The fixed now is passed to statusText, which keeps the result independent of
    // the real clock.
    const auto now = juce::Time (2026, 2, 3, 9, 15).toMilliseconds();
    const auto earlier = juce::Time (2026, 2, 3, 8, 5).toMilliseconds();
    const auto otherDay = juce::Time (2026, 1, 20, 17, 40).toMilliseconds();
    struct Case
    {
        int state;
        bool checking;
        juce::int64 last;
        juce::String text;
    };
    // A last check of 0 means no time is known, so nothing is said about it. A time on the same
    // day as now reads "today at", another day gets its date. A running check replaces the text of
    // state 1 altogether, and an unknown state such as 9 gives an empty string even with a time.
    const Case cases[] = {
        { 0, false, 0, "Not checked yet." },
        { 1, false, earlier, "You have the latest version. Checked today at 08:05." },
        { 2, false, otherDay, "Checked on 20 Feb at 17:40." },
        { 2, false, 0, "" },
        { 3, false, 0, "Couldn't check for updates. Check your internet connection, then try again." },
        { 3,
          false,
          otherDay,
          "Couldn't check for updates. Check your internet connection, then try again. Last checked on 20 "
          "Feb at 17:40." },
        { 1, true, earlier, juce::String (juce::CharPointer_UTF8 ("Checking for updates\xe2\x80\xa6")) },
        { 9, false, earlier, "" },
    };
    for (const auto& c : cases)
    {
        auto m = updateStatus (c.state, c.checking);
        m.lastCheckedMs = c.last;
        EXPECT_EQ (orvantide::ui::UpdatesPage::statusText (m, now), c.text) << c.state;
    }

    // The banner takes the summary, adds a full stop and then the install advice; the requirements
    // from the model are not part of it. While it is up, the plain status line is hidden.
    auto available = updateStatus (2);
    view.setUpdateStatus (available);
    EXPECT_TRUE (page.getBanner().isVisible());
    EXPECT_EQ (page.getBanner().getTitleLabel().getText(), "Orvantide 1.3.0 is available");
    EXPECT_EQ (page.getBanner().getBodyLabel().getText(),
               "Faster alignment. To install it, quit Live, then run the installer you download.");
    EXPECT_TRUE (page.getReleaseNotesButton().isVisible());
    EXPECT_FALSE (page.getStatusLabel().isVisible());

    view.setUpdateStatus (updateStatus (1, true));
    EXPECT_FALSE (page.getCheckButton().isEnabled());
    EXPECT_FALSE (page.getBanner().isVisible());
}

TEST_F (MainViewTest, EveryPageActionReachesItsBoundCallback)
{
    // Maps a callback's short name to what it received: the id it was given, or the word called
    // when it takes no argument.
    std::map<std::string, juce::String> calls;
    // Each recorder copies name, because the parameter is gone when the callback runs, but refers
    // to the one shared map.
    auto note = [&] (const char* name) { return [&calls, name] { calls[name] = "called"; }; };
    auto noteId = [&] (const char* name)
    { return [&calls, name] (const juce::String& id) { calls[name] = id; }; };
    view.onOpenAlignPanel = note ("openAlign");
    view.onOpenEditPanel = note ("openEdit");
    view.onSearchForPlugins = note ("search");
    view.onChoosePluginLocation = noteId ("choose");
    view.onUseStandardLocation = noteId ("standard");
    view.onAlignDefaultChosen = noteId ("alignDefault");
    view.onEditDefaultChosen = noteId ("editDefault");
    view.onFindMoreEditors = note ("findMore");
    view.onAddEditor = note ("addEditor");
    view.onRemoveEditor = noteId ("remove");
    view.onCopySupportReport = note ("copy");
    view.onOpenDataFolder = note ("dataFolder");
    view.onClearUnfinishedChanges = note ("clear");
    view.onShowBridgePlugin = note ("bridge");
    view.onStartLive = note ("startLive");
    view.onCheckForUpdates = note ("check");
    view.onOpenDownload = note ("download");
    view.onOpenReleaseNotes = note ("notes");
    view.onOpenAlignerEditor = note ("openAligner");

    // Live is set as connected because the panel buttons stay disabled without it. The editor
    // label is added only after the edit page got its model, so just the align page has that
    // button.
    view.setLiveConnection (1, "Connected");
    orvantide::ui::ActivityModel ready;
    ready.sessionReady = true;
    view.setEditActivity (ready);
    ready.alignerEditorLabel = "Show VocAlign";
    view.setAlignActivity (ready);

    // One integration with a location of its own gives the two location buttons something to act
    // on; both must pass on its integrationId. The found editor supplies the id that Remove
    // passes.
    orvantide::ui::PluginSettingsModel plugins;
    orvantide::ui::IntegrationRowModel row;
    row.integrationId = "aligner-one";
    row.name = "Aligner One";
    row.state = "ready";
    row.source = "custom";
    row.customLocation = true;
    row.launchable = true;
    row.launchableCustomLocation = true;
    plugins.integrations.push_back (row);
    plugins.foundEditors.push_back ({ "editor-two", "Editor Two", "2.0", true, false, false });
    plugins.alignChoices = { { "internal", "Built-in" }, { "aligner-one", "Aligner One" } };
    // Both defaults are the first choice, so picking index 1 later is a real change and gets
    // reported.
    plugins.alignDefault = "internal";
    plugins.editChoices = { { "ed-a", "Editor A" }, { "editor-two", "Editor Two" } };
    plugins.editDefault = "ed-a";
    view.setPluginSettings (plugins);

    orvantide::ui::DiagnosticsModel problems;
    problems.problems.push_back (
        { "The KIVO Bridge is missing", "Install it.", 1, {}, "Find KIVO Bridge", 0, true, false });
    problems.problems.push_back (
        { "Unfinished changes", "Clear them.", 1, {}, "Clear unfinished changes", 0, false, true });
    view.setProblems (problems);
    // State 2 with no check running offers the download and the release notes while the check
    // button stays enabled.
    view.setUpdateStatus (updateStatus (2));

    orvantide::ui::OverviewModel overview;
    overview.headline = "Live is not open";
    overview.actionLabel = "Open Live";
    overview.actionStartsLive = true;
    view.setOverview (overview);

    struct Step
    {
        int page;
        const char* button;
        const char* callback;
        const char* argument;
    };
    // Each callback name occurs once, so a call recorded by an earlier step cannot satisfy a later
    // one.
    const Step steps[] = {
        { orvantide::ui::alignActivity, "Open TELVA panel", "openAlign", "called" },
        { orvantide::ui::alignActivity, "Show VocAlign", "openAligner", "called" },
        { orvantide::ui::editActivity, "Open KIVO panel", "openEdit", "called" },
        { orvantide::ui::plugins, "Search for Plug-Ins", "search", "called" },
        { orvantide::ui::plugins, "Use standard location", "standard", "aligner-one" },
        { orvantide::ui::plugins, "Change location", "choose", "aligner-one" },
        { orvantide::ui::plugins, "Add an editor\xe2\x80\xa6", "addEditor", "called" },
        { orvantide::ui::plugins, "Remove", "remove", "editor-two" },
        { orvantide::ui::plugins, "Find more editors", "findMore", "called" },
        { orvantide::ui::troubleshooting, "Clear unfinished changes", "clear", "called" },
        { orvantide::ui::troubleshooting, "Find KIVO Bridge", "bridge", "called" },
        { orvantide::ui::troubleshooting, "Show in Explorer", "dataFolder", "called" },
        { orvantide::ui::troubleshooting, "Copy support report", "copy", "called" },
        { orvantide::ui::updates, "Check for updates", "check", "called" },
        { orvantide::ui::updates, "Download", "download", "called" },
        { orvantide::ui::updates, "What's new", "notes", "called" },
        { orvantide::ui::overview, "Open Live", "startLive", "called" },
    };
    for (const auto& s : steps)
    {
        // The page must be shown before the search, since findButton does not enter hidden
        // components.
        view.showPage (s.page);
        auto* button = findButton (*view.getPageComponent (s.page), juce::CharPointer_UTF8 (s.button));
        ASSERT_NE (button, nullptr) << s.button;
        EXPECT_TRUE (button->isEnabled()) << s.button;
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        // A callback that never ran has no entry; operator[] then adds an empty string and the
        // comparison fails.
        EXPECT_EQ (calls[s.callback], s.argument) << s.button;
    }

    view.showPage (orvantide::ui::defaultPlugins);
    // The synchronous notification runs the callback before the call returns, so no message loop
    // is needed.
    view.getPluginSettingsPage().getAlignDefaultBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (calls["alignDefault"], "aligner-one");
    view.getPluginSettingsPage().getEditDefaultBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (calls["editDefault"], "editor-two");
}

TEST_F (MainViewTest, PanelButtonsWaitForLive)
{
    orvantide::ui::ActivityModel ready;
    ready.sessionReady = true;
    struct Case
    {
        int connection;
        bool session;
        bool enabled;
    };
    // Only the connection counts. A ready session without Live leaves the button off, and Live
    // without a ready session turns it on.
    for (const auto& c : { Case{ 0, true, false }, Case{ 1, false, true }, Case{ 1, true, true } })
    {
        ready.sessionReady = c.session;
        view.setLiveConnection (c.connection, "x");
        view.setAlignActivity (ready);
        EXPECT_EQ (view.getAlignActivityPage().getOpenPanelButton().isEnabled(), c.enabled);
        EXPECT_EQ (view.getAlignActivityPage().getOpenPanelButton().getTooltip(),
                   c.connection == 1 ? "Brings the TELVA panel in Live to the front."
                                     : "Open Ableton Live first");
    }

    // A name fills the row; an empty name brings back the placeholder, whatever state and number
    // are passed with it.
    view.setEditClipRow ("Vocal 3", "Edited", 12.5);
    EXPECT_EQ (view.getEditActivityPage().getClipRow().getNameLabel().getText().contains ("Vocal 3"), true);
    view.setEditClipRow ({}, "ignored", 99.0);
    EXPECT_EQ (view.getEditActivityPage().getClipRow().getNameLabel().getText(), "No clip open in KIVO yet");
}

// The pictures of every page are drawn from the program's builders: tests/app/MainViewPicturesTest.cpp.
