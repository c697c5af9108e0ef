/*
 * Feeds models to the page through setModel and reads the widgets back, so texts, tones,
 * visibility and pixel positions are checked on the real component without opening a window. Each
 * test gets a new page of a fixed size. Clicks are followed through callbacks set before the
 * click, and those that arrive asynchronously need the message loop to run before the result is
 * read. Several tests call setModel again on the same page to check that it drops what the earlier
 * model showed.
 */
#include "ui/PluginSettingsPage.h"
#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"
#include "ui/support/KitTestSupport.h"

#include <gtest/gtest.h>

// The plug-in settings page built from models: the two tables of the plug-ins mode with their
// rows, badges and buttons, the default boxes of the defaults mode, and where each action leads.
namespace
{
struct PluginSettingsPageTest : public orvtest::DarkKitTest
{
    // Constructed anew for each test together with the fixture, before SetUp runs.
    orvantide::ui::PluginSettingsPage page;

    void SetUp() override
    {
        // Overriding SetUp replaces the base version, so it has to be called by hand or the kit's
        // own preparation is skipped.
        DarkKitTest::SetUp();
        // A component starts with no size at all, and the position checks need a real layout. The
        // height leaves room for both tables.
        page.setSize (760, 1400);
    }
};

// The three bytes form one character outside ASCII, so they must be read as UTF-8; a plain char
// pointer is taken as ASCII.
const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

// Builds a usable, automatically found plug-in. Tests then change just the fields they are about.
// The id goes into the name, so "p3" can be recognised as "Plug-in p3", and edit chooses the
// table.
orvantide::ui::IntegrationRowModel integration (const juce::String& id, const juce::String& state, bool edit)
{
    orvantide::ui::IntegrationRowModel row;
    row.integrationId = id;
    row.name = "Plug-in " + id;
    row.version = "1.0";
    row.state = state;
    row.source = "automatic";
    row.launchable = true;
    row.isEditor = edit;
    return row;
}

// Lists the direct children of the content that are switched on. The page keeps ownership, and the
// pointers serve to compare widgets by identity.
std::vector<juce::Component*> visibleChildren (orvantide::ui::PluginSettingsPage& page)
{
    std::vector<juce::Component*> out;
    // isVisible reads the widget's own flag. isShowing would fail here because the page is on no
    // desktop window.
    for (auto* c : page.getContent().getChildren())
        if (c->isVisible())
            out.push_back (c);
    return out;
}
} // namespace

TEST_F (PluginSettingsPageTest, IntegrationRowsShowTheirStateBadgeDetailAndButtons)
{
    struct Case
    {
        // Used as the row's id as well, so each row can be traced to its case.
        const char* state;
        const char* badge;
        orvantide::ui::Tone tone;
        // Holds raw UTF-8 bytes, which is why the comparison below wraps it in CharPointer_UTF8.
        const char* locationText;
        orvantide::ui::ButtonVariant locationVariant;
    };
    // "supported" and "ready" look the same to the user. A plug-in that won't open or isn't
    // installed gets the stronger button asking to choose a location; the others get a quiet one
    // to change it.
    const Case cases[] = {
        { "supported",
          "Supported",
          orvantide::ui::Tone::success,
          "Change location",
          orvantide::ui::ButtonVariant::quiet },
        { "ready",
          "Supported",
          orvantide::ui::Tone::success,
          "Change location",
          orvantide::ui::ButtonVariant::quiet },
        { "loadFailed",
          "Won't open",
          orvantide::ui::Tone::error,
          "Choose location\xe2\x80\xa6",
          orvantide::ui::ButtonVariant::secondary },
        { "notDetected",
          "Not installed",
          orvantide::ui::Tone::neutral,
          "Choose location\xe2\x80\xa6",
          orvantide::ui::ButtonVariant::secondary },
        { "unsupportedVersion",
          "Not yet tested",
          orvantide::ui::Tone::neutral,
          "Change location",
          orvantide::ui::ButtonVariant::quiet },
    };
    orvantide::ui::PluginSettingsModel m;
    // Rows are added in the order of the cases, so row i belongs to cases[i] in the loop below.
    for (const auto& c : cases)
        m.integrations.push_back (integration (c.state, c.state, false));
    // Row 1 alone gets a location chosen by the user, and row 2 alone loses its version.
    m.integrations[1].source = "custom";
    m.integrations[1].launchableCustomLocation = true;
    m.integrations[2].version = {};
    page.setModel (m);

    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        auto& row = page.getIntegrationRow (i);
        const auto& c = cases[i];
        EXPECT_TRUE (page.isRowShown (row)) << c.state;
        EXPECT_TRUE (row.nameLabel.isVisible());
        EXPECT_EQ (row.nameLabel.getComponentID(), "integration-row-" + juce::String (i));
        EXPECT_EQ (row.badge.getComponentID(), "integration-state-" + juce::String (i));
        EXPECT_EQ (row.badge.getText(), juce::String (juce::CharPointer_UTF8 (c.badge))) << c.state;
        EXPECT_EQ (row.badge.getTone(), c.tone) << c.state;
        EXPECT_EQ (row.locationButton.getButtonText(),
                   juce::String (juce::CharPointer_UTF8 (c.locationText)));
        EXPECT_EQ (row.locationButton.getVariant(), c.locationVariant) << c.state;
        EXPECT_TRUE (row.locationButton.isVisible());
        // The button back to the standard location makes sense just where a custom one is set,
        // which is row 1.
        EXPECT_EQ (row.standardButton.isVisible(), i == 1) << c.state;
    }
    EXPECT_EQ (page.getIntegrationRow (0).detailLabel.getText(), "Version 1.0");
    EXPECT_EQ (page.getIntegrationRow (1).detailLabel.getText(),
               "Version 1.0" + dot + "Location chosen by you");
    EXPECT_EQ (page.getIntegrationRow (2).detailLabel.getText(), "Version unknown");
    // The model fills rows 0 to 4. The widgets of row 5 exist all the same and must be hidden.
    EXPECT_FALSE (page.isRowShown (page.getIntegrationRow (5)));
    EXPECT_FALSE (page.getIntegrationRow (5).nameLabel.isVisible());

    // One status column and one buttons column for every row.
    for (int i = 1; i < 5; ++i)
    {
        EXPECT_EQ (page.getIntegrationRow (i).badge.getX(), page.getIntegrationRow (0).badge.getX());
        // Rows are 64 pixels apart, whatever their state.
        EXPECT_EQ (page.getIntegrationRow (i).nameLabel.getY(),
                   page.getIntegrationRow (i - 1).nameLabel.getY() + 64);
    }
    // Measured on row 1, the one row with both buttons: the standard button ends 16 pixels inside
    // the table, and the location button ends 8 pixels before it.
    EXPECT_EQ (page.getIntegrationRow (1).standardButton.getRight(), page.getTable (false).getRight() - 16);
    EXPECT_EQ (page.getIntegrationRow (1).locationButton.getRight(),
               page.getIntegrationRow (1).standardButton.getX() - 8);
    // Row 1's location button is pushed left by the second button, so the shared badge column has
    // to stay clear of it.
    EXPECT_LT (page.getIntegrationRow (0).badge.getRight(), page.getIntegrationRow (1).locationButton.getX());
    EXPECT_FALSE (page.getEmptyTableLabel (false).isVisible());
    // The rows are all for the align product, which leaves the edit table empty with its
    // placeholder text.
    EXPECT_TRUE (page.getEmptyTableLabel (true).isVisible());
    EXPECT_EQ (page.getEmptyTableLabel (true).getText(), "No supported plug-in found.");
}

TEST_F (PluginSettingsPageTest, TwelveIntegrationsShowNineAndEachTableItsOwn)
{
    orvantide::ui::PluginSettingsModel m;
    // The two products alternate: p0 is align, p1 edit, p2 align. Neighbouring rows therefore land
    // in different tables.
    for (int i = 0; i < 12; ++i)
        m.integrations.push_back (integration ("p" + juce::String (i), "supported", i % 2 == 1));
    page.setModel (m);
    // Uses the page's own limit, so the test follows a change to it as long as the limit doesn't
    // exceed the twelve rows supplied.
    for (int i = 0; i < orvantide::ui::PluginSettingsPage::maxIntegrationRows; ++i)
    {
        auto& row = page.getIntegrationRow (i);
        EXPECT_TRUE (row.nameLabel.isVisible()) << i;
        EXPECT_EQ (row.nameLabel.getText(), "Plug-in p" + juce::String (i));
        EXPECT_EQ (row.rowIsEdit, i % 2 == 1);
        // KIVO rows sit in the KIVO table, below the TELVA one.
        auto& table = page.getTable (row.rowIsEdit);
        // Row numbers keep the order of the model, so the position is what shows that a row sits
        // in the right table.
        EXPECT_TRUE (table.getBounds().contains (row.nameLabel.getBounds())) << i;
    }
    EXPECT_GT (page.getTable (true).getY(), page.getTable (false).getBottom());
    EXPECT_FALSE (page.getEmptyTableLabel (false).isVisible());
    EXPECT_FALSE (page.getEmptyTableLabel (true).isVisible());
}

TEST_F (PluginSettingsPageTest, FoundEditorAndUnsupportedAlignerRowsGrowAndStay)
{
    std::vector<juce::String> removed;
    // Records the ids instead of counting calls, which shows that the right row was removed.
    page.onRemoveEditor = [&] (const juce::String& id) { removed.push_back (id); };
    orvantide::ui::PluginSettingsModel m;
    // Editor A differs from the others in its flags and is the one shown as untested and added by
    // hand.
    m.foundEditors = { { "ara.a", "Editor A", "2.0", true, true, false },
                       { "ara.b", "Editor B", "", false, false, false },
                       { "ara.c", "Editor C", "1.1", false, false, false } };
    m.alignerEntries = { { "x.sync", "SyncTool", "3.0", true, false, false } };
    page.setModel (m);
    // The checks below reach up to row 2, so the test stops here if fewer rows were made.
    ASSERT_EQ (page.getNumFoundEditorRows(), 3);
    auto& a = page.getFoundEditorRow (0);
    EXPECT_EQ (a.nameLabel.getComponentID(), "found-editor-row-0");
    EXPECT_EQ (a.badge.getText(), "Untested");
    EXPECT_EQ (a.badge.getTone(), orvantide::ui::Tone::warning);
    EXPECT_EQ (page.getFoundEditorRow (1).badge.getTone(), orvantide::ui::Tone::success);
    EXPECT_TRUE (a.detailLabel.getText().endsWith ("Added by you"));
    EXPECT_TRUE (page.getFoundEditorRow (1).detailLabel.getText().endsWith ("Found by search"));
    // These rows reuse the integration row's widgets: the location button is hidden, and the
    // standard button becomes "Remove".
    EXPECT_FALSE (a.locationButton.isVisible());
    EXPECT_EQ (a.standardButton.getButtonText(), "Remove");
    page.getFoundEditorRow (2).standardButton.triggerClick();
    // triggerClick posts a message instead of calling the handler directly, so the loop has to run
    // briefly before the callback has happened.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (removed, (std::vector<juce::String>{ "ara.c" }));
    EXPECT_TRUE (page.getTable (true).getBounds().contains (a.nameLabel.getBounds()));

    ASSERT_EQ (page.getNumUnsupportedAlignerRows(), 1);
    auto& sync = page.getUnsupportedAlignerRow (0);
    EXPECT_EQ (sync.badge.getText(), "Not supported yet");
    EXPECT_EQ (sync.badge.getTone(), orvantide::ui::Tone::neutral);
    EXPECT_TRUE (sync.badge.getTooltip().contains ("SyncTool"));
    // An unsupported aligner is there for information and offers no action.
    EXPECT_FALSE (sync.standardButton.isVisible());
    EXPECT_FALSE (sync.locationButton.isVisible());
    EXPECT_TRUE (page.getTable (false).getBounds().contains (sync.nameLabel.getBounds()));
    // Such an entry counts as content, so the placeholder stays hidden although the model has no
    // integrations.
    EXPECT_FALSE (page.getEmptyTableLabel (false).isVisible());

    // Shrinking the model hides the surplus rows but keeps their widgets. The row count is
    // therefore the number of widgets made so far, not of rows on show.
    m.foundEditors.resize (1);
    page.setModel (m);
    EXPECT_EQ (page.getNumFoundEditorRows(), 3);
    EXPECT_TRUE (page.getFoundEditorRow (0).nameLabel.isVisible());
    EXPECT_FALSE (page.getFoundEditorRow (1).nameLabel.isVisible());
    // The button has to go with its label, or it could still be clicked for an editor that is
    // gone.
    EXPECT_FALSE (page.getFoundEditorRow (2).standardButton.isVisible());
}

TEST_F (PluginSettingsPageTest, SubtitleStatusBusyButtonsAndTheEditNote)
{
    struct Case
    {
        juce::String status, suffix;
    };
    // The status follows the fixed sentence after a space and gets a full stop unless it already
    // ends in one or in an ellipsis. An empty status adds nothing, not even the space.
    for (const auto& c : { Case{ "Searched at 09:15", " Searched at 09:15." },
                           Case{ "Checking plug-ins" + ellipsis, " Checking plug-ins" + ellipsis },
                           Case{ "Done.", " Done." },
                           Case{ "", "" } })
        EXPECT_EQ (orvantide::ui::PluginSettingsPage::pluginsSubtitle (c.status),
                   "The plug-ins TELVA and KIVO can work with on this computer." + c.suffix);

    orvantide::ui::PluginSettingsModel m;
    m.searchStatus = "Searched at 09:15";
    m.editorSearchMessage = "Found 2 editors";
    m.pluginSearchRunning = true;
    m.editorSearchRunning = true;
    page.setModel (m);
    // With both texts set, the editor search message comes last, closed with a full stop like the
    // search status.
    EXPECT_TRUE (page.getSubtitleLabel().getText().endsWith (" Found 2 editors."));
    EXPECT_TRUE (page.getSearchButton().isBusy());
    // A busy button is disabled too, so a second search can't be started from it.
    EXPECT_FALSE (page.getSearchButton().isEnabled());
    EXPECT_EQ (page.getSearchButton().getButtonText(), "Searching" + ellipsis);
    EXPECT_TRUE (page.getFindMoreButton().isBusy());
    EXPECT_EQ (page.getFindMoreButton().getTooltip(),
               "Checking each plug-in on this computer. This can take a minute.");

    // Starts from an empty model, so the running searches above don't disable the buttons for
    // another reason.
    m = {};
    m.busyHint = "Press Stop editing on the KIVO panel, then search for or add an editor.";
    page.setModel (m);
    EXPECT_FALSE (page.getFindMoreButton().isEnabled());
    EXPECT_FALSE (page.getAddEditorButton().isEnabled());
    EXPECT_EQ (page.getAddEditorButton().getTooltip(), m.busyHint);
    // The hint takes the place of the usual description as well as the tooltip, so the reason
    // shows without hovering.
    EXPECT_EQ (page.getEditDescription().getText(), m.busyHint);
    // An empty model must undo the hint: the buttons work again and the standard text returns.
    page.setModel ({});
    EXPECT_TRUE (page.getFindMoreButton().isEnabled());
    EXPECT_TRUE (page.getAddEditorButton().isEnabled());
    EXPECT_EQ (page.getEditDescription().getText(), "Choose one in the Editor menu on the KIVO panel.");

    m = {};
    m.searchStopped = "The search stopped early.";
    m.missingPluginsText = "No supported KIVO plug-in is installed.";
    page.setModel (m);
    EXPECT_TRUE (page.getSearchNoticeBanner().isVisible());
    EXPECT_TRUE (page.getNoPluginBanner().isVisible());
    EXPECT_EQ (page.getNoPluginBanner().getTone(), orvantide::ui::Tone::warning);
    // Both banners can show at once, with the notice about the stopped search on top.
    EXPECT_LT (page.getSearchNoticeBanner().getY(), page.getNoPluginBanner().getY());
}

TEST_F (PluginSettingsPageTest, DefaultsModeShowsABoxALabelOrABannerPerProduct)
{
    std::vector<juce::String> chosen;
    // The prefix tells which of the two callbacks ran, as both write to the same list.
    page.onAlignDefaultChosen = [&] (const juce::String& id) { chosen.push_back ("align " + id); };
    page.onEditDefaultChosen = [&] (const juce::String& id) { chosen.push_back ("edit " + id); };
    int goTo = 0;
    page.onGoToPlugins = [&] { ++goTo; };

    orvantide::ui::PluginSettingsModel m;
    m.integrations.push_back (integration ("p0", "supported", false));
    // One choice is shown as a label and two as a box, so this model covers both forms in one go.
    m.alignChoices = { { "builtin", "Built-in" } };
    m.editChoices = { { "ara.a", "Editor A" }, { "ara.b", "Editor B" } };
    m.editDefault = "ara.b";
    page.setModel (m);
    // Taken before the switch, while the plug-ins mode is on, to be compared with what shows
    // afterwards.
    const auto pluginsWidgets = visibleChildren (page);
    page.setDefaultsMode (true);
    EXPECT_EQ (page.getTitleLabel().getText(), "Default Plug-Ins");
    // No widget of the one mode shows in the other.
    for (auto* c : visibleChildren (page))
        if (c != &page.getTitleLabel() && c != &page.getSubtitleLabel())
        {
            // The title and the subtitle are shared by both modes and left out above; no other
            // widget may appear in both lists.
            EXPECT_EQ (std::find (pluginsWidgets.begin(), pluginsWidgets.end(), c), pluginsWidgets.end());
        }
    EXPECT_FALSE (page.getSearchButton().isVisible());
    EXPECT_FALSE (page.getIntegrationRow (0).nameLabel.isVisible());

    EXPECT_FALSE (page.getAlignDefaultBox().isVisible());
    EXPECT_TRUE (page.getAlignSingleChoiceLabel().isVisible());
    EXPECT_EQ (page.getAlignSingleChoiceLabel().getText(), "Built-in");
    EXPECT_TRUE (page.getEditDefaultBox().isVisible());
    // Item ids start at 1, because 0 means nothing is selected in a combo box. The second editor
    // is the default, hence 2.
    EXPECT_EQ (page.getEditDefaultBox().getSelectedId(), 2);
    EXPECT_EQ (page.getEditDefaultBox().getWidth(), 300);
    // The synchronous notification runs the callback before the call returns, so no message loop
    // is needed here.
    page.getEditDefaultBox().setSelectedId (1, juce::sendNotificationSync);
    // Exactly one entry also shows that filling the box and selecting the default did not count as
    // a choice by the user.
    EXPECT_EQ (chosen, (std::vector<juce::String>{ "edit ara.a" }));

    // This text, when set, replaces the name of the single choice. Clearing the edit choices below
    // leads to the third form, the banner.
    m.onlyAlignChoiceLabel = "Built-in (no plug-in needed)";
    m.editChoices.clear();
    page.setModel (m);
    EXPECT_EQ (page.getAlignSingleChoiceLabel().getText(), "Built-in (no plug-in needed)");
    EXPECT_FALSE (page.getEditDefaultBox().isVisible());
    EXPECT_TRUE (page.getEditMissingBanner().isVisible());
    EXPECT_EQ (page.getEditMissingBanner().getTitleLabel().getText(),
               "No supported KIVO plug-in is installed.");
    EXPECT_EQ (page.getEditMissingBanner().getTone(), orvantide::ui::Tone::info);
    page.getEditMissingBanner().getActionButton().triggerClick();
    // The click is delivered by message here too, so goTo changes just after the loop has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (goTo, 1);

    // Going back must hide the label and the banner of the defaults mode again.
    page.setDefaultsMode (false);
    EXPECT_TRUE (page.getSearchButton().isVisible());
    EXPECT_FALSE (page.getAlignSingleChoiceLabel().isVisible());
    EXPECT_FALSE (page.getEditMissingBanner().isVisible());
}
