#include "ui/UpdatesPage.h"
#include "ui/look/UiFonts.h"
#include "ui/support/KitTestSupport.h"
#include "ui/support/LayoutRules.h"

#include <gtest/gtest.h>

// The Updates page as a person reads it at the window's default size: the whole version, the
// check button at the right of the version panel, the status in the height its text needs,
// "Checking…" while a check runs, and a build without an update address that says so.
namespace
{
using orvantide::ui::UpdatesPage;
using orvantide::ui::UpdateStatusModel;

/** The page area of the main window at its default size (980 x 700, less the 221 px column). */
constexpr int pageWidth = 980 - 221, pageHeight = 700;

UpdateStatusModel statusOf (int state, bool checking = false)
{
    UpdateStatusModel m;
    m.state = state;
    m.checking = checking;
    m.lastCheckedMs = juce::Time::currentTimeMillis() - 3600000;
    m.latestVersion = "1.3.0";
    m.summary = "Faster alignment";
    m.hasReleaseNotes = true;
    return m;
}

struct UpdatesPageTest : public orvtest::DarkKitTest
{
    UpdatesPage page;

    void SetUp() override
    {
        DarkKitTest::SetUp();
        page.setSize (pageWidth, pageHeight);
    }
};
} // namespace

TEST_F (UpdatesPageTest, TheVersionPanelFollowsItsLinesInEveryState)
{
    const juce::String checkingText (juce::CharPointer_UTF8 ("Checking\xe2\x80\xa6"));
    for (const auto& model : { statusOf (0), statusOf (1), statusOf (2), statusOf (3), statusOf (1, true) })
    {
        page.setStatus (model);
        const auto& version = page.getVersionLabel();
        const auto& status = page.getStatusLabel();
        const auto& button = page.getCheckButton();
        const auto& panel = page.getVersionFrame();
        SCOPED_TRACE (status.getText());

        // The whole version is readable: the label is as wide as its text plus its borders.
        EXPECT_EQ (version.getText(), "Orvantide 1.2.0");
        EXPECT_GE (version.getWidth(),
                   version.getFont().getStringWidthFloat (version.getText())
                       + (float) version.getBorderSize().getLeftAndRight());
        EXPECT_TRUE (orvtest::showsWholeText (version));
        // The beta badge's place (it shows only for a beta version): 12 right of the version,
        // 24 high, on the version's line.
        const auto& badge = page.getBetaBadge();
        EXPECT_FALSE (badge.isVisible());
        EXPECT_EQ (badge.getX(), version.getRight() + 12);
        EXPECT_EQ (badge.getHeight(), 24);
        EXPECT_LE (std::abs (badge.getBounds().getCentreY() - version.getBounds().getCentreY()), 1);
        EXPECT_TRUE (orvtest::cutTexts (page).isEmpty()) << orvtest::cutTexts (page).joinIntoString ("\n");

        // The check button: right-aligned 16 px inside the panel, centred on its height.
        EXPECT_EQ (button.getRight(), panel.getRight() - 16);
        EXPECT_LE (std::abs (button.getBounds().getCentreY() - panel.getBounds().getCentreY()), 1);
        EXPECT_EQ (button.getButtonText(),
                   model.checking ? checkingText : juce::String ("Check for updates"));
        EXPECT_EQ (button.isEnabled(), ! model.checking);

        // The status text: wrapped beside the button, as high as its lines need.
        if (status.isVisible())
        {
            const auto width = panel.getWidth() - button.preferredWidth() - 48;
            EXPECT_EQ (status.getWidth(), width);
            EXPECT_EQ (status.getHeight(), orvantide::ui::measureLabelHeight (status, width));
            EXPECT_LT (status.getRight(), button.getX());
            EXPECT_EQ (panel.getBottom(), status.getBottom() + 16);
        }
        EXPECT_GE (panel.getY(), page.getBanner().isVisible() ? page.getBanner().getBottom() : 0);
    }
}

TEST_F (UpdatesPageTest, ALongStatusWrapsAndThePanelGrowsWithIt)
{
    page.setSize (420, pageHeight);
    page.setStatus (statusOf (3));
    const auto& status = page.getStatusLabel();
    const auto oneLine = orvantide::ui::lineHeight (status.getFont());
    EXPECT_GE (status.getHeight(), 2 * oneLine) << "the failure sentence takes more than one line here";
    EXPECT_TRUE (orvtest::cutTexts (page).isEmpty()) << orvtest::cutTexts (page).joinIntoString ("\n");
    EXPECT_EQ (page.getVersionFrame().getBottom(), status.getBottom() + 16);
}

TEST_F (UpdatesPageTest, LeavingTheCheckPutsTheButtonBackAtTheSameWidth)
{
    page.setStatus (statusOf (1));
    const auto width = page.getCheckButton().getWidth();
    page.setStatus (statusOf (1, true));
    EXPECT_TRUE (page.getCheckButton().isBusy());
    EXPECT_EQ (page.getCheckButton().getWidth(), width);
    page.setStatus (statusOf (1));
    EXPECT_FALSE (page.getCheckButton().isBusy());
    EXPECT_EQ (page.getCheckButton().getButtonText(), "Check for updates");
    EXPECT_TRUE (page.getCheckButton().isEnabled());
}

// A build without an update address: no check is offered, nothing blames the connection, and
// nothing of an old result shows.
TEST_F (UpdatesPageTest, ABuildWithoutAnUpdateAddressSaysItDoesNotCheck)
{
    for (const auto state : { 0, 2, 3 })
    {
        auto model = statusOf (state);
        model.checksOff = true;
        page.setStatus (model);
        EXPECT_EQ (page.getStatusLabel().getText(),
                   "This version of Orvantide doesn't check for updates by itself. To get a newer one, go to "
                   "where you got this one.");
        EXPECT_FALSE (page.getCheckButton().isVisible());
        EXPECT_FALSE (page.getBanner().isVisible());
        EXPECT_FALSE (page.getReleaseNotesButton().isVisible());
        EXPECT_FALSE (page.getSubtitleLabel().getText().contains ("once a day"));
        EXPECT_FALSE (page.getStatusLabel().getText().containsIgnoreCase ("internet"));
        EXPECT_TRUE (orvtest::cutTexts (page).isEmpty()) << orvtest::cutTexts (page).joinIntoString ("\n");
    }

    page.setStatus (statusOf (1));
    EXPECT_TRUE (page.getCheckButton().isVisible());
    EXPECT_TRUE (page.getSubtitleLabel().getText().contains ("once a day"));
}
