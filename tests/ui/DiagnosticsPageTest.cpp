/*
 * Drives one troubleshooting page through setModel and setStorageSummary, then reads back its
 * labels, banners, badges, buttons and positions. Small builders make the problem entries and
 * storage figures, so a test states only the counts or flags it is about. Clicks pass through the
 * message loop before their effect is read, and callbacks record into locals. Tests often give the
 * same page several models in a row, because clearing what an earlier model left behind is part of
 * what is checked.
 */
#include "ui/BuildSettings.h"
#include "ui/DiagnosticsPage.h"
#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"
#include "ui/support/KitTestSupport.h"
#include "ui/support/LayoutRules.h"

#include <gtest/gtest.h>

// The Troubleshooting page built from models: the problem banners, the state rows, the audio
// files and support panels, the unfinished-changes lines and the two disclosures.
namespace
{
// Each test gets a fresh page. The base class is set up first, and the fixed size comes before any
// model because the tests compare positions.
struct DiagnosticsPageTest : public orvtest::DarkKitTest
{
    orvantide::ui::DiagnosticsPage page;

    void SetUp() override
    {
        DarkKitTest::SetUp();
        page.setSize (760, 1200);
    }

    // triggerClick only posts a message, so the button's action has not run when it returns.
    // Running the message loop for 5 ms delivers it; without that, checks after a click would read
    // the old state.
    static void click (juce::Button& button)
    {
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
};

// The flags come before the page number here but after it in the model: problem ("Clear", false,
// true, 4) becomes page 4, bridge false, clear true.
orvantide::ui::ProblemEntryModel
problem (const juce::String& title, bool bridge = false, bool clear = false, int page = 0)
{
    return { title, "What to do.", 1, {}, "Act", page, bridge, clear };
}

// Category 1 alone carries the flag that the breakdown shows in the warning text role. Categories
// count from 0, unfinished items from 1.
orvantide::ui::StorageSummaryModel storage (int categories, int unfinished)
{
    orvantide::ui::StorageSummaryModel s;
    s.headline = "1.2 GB in 14 Live Sets";
    s.available = true;
    for (int i = 0; i < categories; ++i)
        s.categories.push_back (
            { "Category " + juce::String (i), juce::String (i) + " MB", "detail", i == 1 });
    for (int i = 0; i < unfinished; ++i)
        s.unfinishedItems.push_back ("Vocal " + juce::String (i + 1));
    return s;
}
} // namespace

TEST_F (DiagnosticsPageTest, SixBannersAtMostAndTheNoProblemsBannerWhenNone)
{
    EXPECT_TRUE (page.getNoProblemsBanner().isVisible());
    EXPECT_EQ (page.getNoProblemsBanner().getTone(), orvantide::ui::Tone::success);
    EXPECT_EQ (page.getNoProblemsBanner().getTitleLabel().getText(),
               "No problems found. Everything is working.");

    // The counts fall on one page, so banners shown for 8 problems must disappear again for 2 and
    // 0. Eight problems give min (8, 6) = 6 banners.
    for (const int count : { 8, 2, 0 })
    {
        orvantide::ui::DiagnosticsModel m;
        for (int i = 0; i < count; ++i)
            m.problems.push_back (problem ("Problem " + juce::String (i)));
        page.setModel (m);
        EXPECT_EQ (page.getShownProblemCount(), juce::jmin (count, 6));
        for (int i = 0; i < orvantide::ui::DiagnosticsPage::maxProblems; ++i)
        {
            EXPECT_EQ (page.getProblemBanner (i).isVisible(), i < count) << count << " " << i;
            if (i < count)
            {
                EXPECT_EQ (page.getProblemBanner (i).getTitleLabel().getText(),
                           "Problem " + juce::String (i));
            }
        }
        EXPECT_EQ (page.getNoProblemsBanner().isVisible(), count == 0);
        if (count == 8)
        {
            EXPECT_EQ (page.getProblemBanner (1).getY(), page.getProblemBanner (0).getBottom() + 12);
        }
    }
}

TEST_F (DiagnosticsPageTest, BannerActionsAndStateBadges)
{
    int bridge = 0, clear = 0, shown = -1;
    page.onRevealEditBridge = [&] { ++bridge; };
    page.onClearUnfinished = [&] { ++clear; };
    page.onShowPage = [&] (int p) { shown = p; };
    orvantide::ui::DiagnosticsModel m;
    // The first two entries name more than one target, which fixes the precedence: the bridge flag
    // beats the clear flag, and the clear flag beats page 4. Only the third entry reaches
    // onShowPage.
    m.problems = { problem ("Both", true, true),
                   problem ("Clear", false, true, 4),
                   problem ("Page", false, false, 4) };
    m.liveState = "Connected";
    // Live is judged by its flag, the products by their tone numbers: 0 gives the success badge, 1
    // the warning badge. For the device only the text is set, and its badge is a warning.
    m.liveConnected = true;
    m.deviceState = "Not found";
    m.alignState = "Ready";
    m.alignTone = 0;
    m.editState = "Needs KIVO Bridge";
    m.editTone = 1;
    page.setModel (m);
    click (page.getProblemBanner (0).getActionButton());
    EXPECT_EQ (bridge, 1);
    EXPECT_EQ (clear, 0);
    click (page.getProblemBanner (1).getActionButton());
    EXPECT_EQ (clear, 1);
    EXPECT_EQ (shown, -1);
    click (page.getProblemBanner (2).getActionButton());
    EXPECT_EQ (shown, 4);
    EXPECT_EQ (page.getProblemBanner (1).getActionButton().getVariant(),
               orvantide::ui::ButtonVariant::primary);
    EXPECT_EQ (page.getProblemBanner (2).getActionButton().getVariant(),
               orvantide::ui::ButtonVariant::secondary);

    const std::pair<juce::String, orvantide::ui::Tone> badges[] = {
        { "Connected", orvantide::ui::Tone::success },
        { "Not found", orvantide::ui::Tone::warning },
        { "Ready", orvantide::ui::Tone::success },
        { "Needs KIVO Bridge", orvantide::ui::Tone::warning }
    };
    const char* names[] = { "Ableton Live", "Orvantide device", "TELVA", "KIVO" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (page.getStateLabel (i).getText(), names[i]);
        EXPECT_EQ (page.getStateBadge (i).getText(), badges[i].first);
        EXPECT_EQ (page.getStateBadge (i).getTone(), badges[i].second);
    }
    // Missing Live is an error, where a missing device was only a warning.
    m.liveConnected = false;
    page.setModel (m);
    EXPECT_EQ (page.getStateBadge (0).getTone(), orvantide::ui::Tone::error);
    EXPECT_EQ (page.getStateBadge (0).getX(), page.getStateBadge (3).getX());
}

TEST_F (DiagnosticsPageTest, UnfinishedItemsFillTheClearBannersDetailLine)
{
    struct Case
    {
        int items;
        juce::String expected;
    };
    // Four names are listed at most. Seven items leave 7 - 4 = 3 for the last line, while exactly
    // four get no such line. The empty case comes last, so it also proves that the earlier Vocal 1
    // is cleared.
    for (const auto& c : { Case{ 7, "Vocal 1\nVocal 2\nVocal 3\nVocal 4\nand 3 more" },
                           Case{ 4, "Vocal 1\nVocal 2\nVocal 3\nVocal 4" },
                           Case{ 1, "Vocal 1" },
                           Case{ 0, "" } })
    {
        orvantide::ui::DiagnosticsModel m;
        m.problems = { problem ("Other"), problem ("Unfinished changes", false, true) };
        page.setModel (m);
        // The lines come from the storage summary but land on the banner whose problem has the
        // clear flag; the other banner's detail stays empty.
        page.setStorageSummary (storage (0, c.items));
        EXPECT_EQ (page.getProblemBanner (1).getDetailLabel().getText(), c.expected) << c.items;
        EXPECT_EQ (page.getProblemBanner (0).getDetailLabel().getText(), "");
        // A later model keeps the lines.
        page.setModel (m);
        EXPECT_EQ (page.getProblemBanner (1).getDetailLabel().getText(), c.expected) << c.items;
    }
}

TEST_F (DiagnosticsPageTest, StorageSummaryAndItsBreakdown)
{
    EXPECT_TRUE (page.getShowFolderButton().isEnabled());
    auto unavailable = storage (2, 0);
    // With available false the page ignores the headline, though it is filled in, and turns the
    // folder button off. A note left unset gives the standing sentence instead.
    unavailable.available = false;
    page.setStorageSummary (unavailable);
    EXPECT_EQ (page.getHeadlineLabel().getText(), "Storage figures are unavailable.");
    EXPECT_FALSE (page.getShowFolderButton().isEnabled());
    EXPECT_EQ (page.getNoteLabel().getText(),
               "Older Live Sets can still use these files, so Orvantide never deletes them.");
    EXPECT_FALSE (page.getWarningLabel().isVisible());

    // Nine categories exceed the six rows, so Category 6 to 8 are not shown. The count is six even
    // while the disclosure is closed: it counts filled rows, not visible ones.
    auto nine = storage (9, 0);
    nine.warning = "The disk is nearly full.";
    nine.note = "Kept for your Live Sets.";
    page.setStorageSummary (nine);
    EXPECT_EQ (page.getHeadlineLabel().getText(), "1.2 GB in 14 Live Sets");
    EXPECT_TRUE (page.getShowFolderButton().isEnabled());
    EXPECT_TRUE (page.getWarningLabel().isVisible());
    EXPECT_EQ (page.getNoteLabel().getText(), "Kept for your Live Sets.");
    EXPECT_EQ (page.getShownBreakdownRows(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FALSE (page.getBreakdownRow (i).name.isVisible());
    }

    click (page.getBreakdownDisclosure().getHeaderButton());
    for (int i = 0; i < 6; ++i)
    {
        auto& row = page.getBreakdownRow (i);
        EXPECT_TRUE (row.name.isVisible()) << i;
        EXPECT_EQ (row.name.getText(), "Category " + juce::String (i));
        EXPECT_EQ (row.size.getX(), row.name.getRight());
        EXPECT_GT (row.name.getY(), page.getBreakdownDisclosure().getY());
    }
    EXPECT_EQ ((int) page.getBreakdownRow (1).name.getProperties()[orvantide::ui::properties::textRole()],
               (int) orvantide::ui::TextRole::warning);
    EXPECT_EQ ((int) page.getBreakdownRow (0).name.getProperties()[orvantide::ui::properties::textRole()],
               (int) orvantide::ui::TextRole::primary);

    // The disclosure is still open here, so a shorter summary must hide row 2 and also empty its
    // text.
    page.setStorageSummary (storage (2, 0));
    EXPECT_TRUE (page.getBreakdownRow (1).name.isVisible());
    EXPECT_FALSE (page.getBreakdownRow (2).name.isVisible());
    EXPECT_EQ (page.getBreakdownRow (2).name.getText(), "");
}

TEST_F (DiagnosticsPageTest, SupportPanelCopiesTheReportAndTechnicalDetailsUnfold)
{
    const juce::String address (orvantide::ui::supportAddress);
    EXPECT_EQ (page.getSupportTextLabel().getText(), "Copy the report and send it to " + address + ".");
    EXPECT_EQ (page.getSupportLink().getButtonText(), address);
    EXPECT_EQ (page.getSupportLink().getURL().toString (false), "mailto:" + address);
    EXPECT_FALSE (page.getConfirmationLabel().isVisible());

    int copies = 0;
    page.onCopySupportReport = [&] { ++copies; };
    // Read before the click, because the confirmation line takes up room and pushes the disclosure
    // down.
    const auto detailsTop = page.getDetailsDisclosure().getY();
    click (page.getCopyReportButton());
    EXPECT_EQ (copies, 1);
    EXPECT_TRUE (page.getConfirmationLabel().isVisible());
    EXPECT_EQ (page.getConfirmationLabel().getText(), "Support report copied.");
    EXPECT_GT (page.getDetailsDisclosure().getY(), detailsTop);

    // Both panels are as high as the taller one, side by side.
    auto& details = page.getDetailsDisclosure();
    // Closed, the disclosure is just its 28 pixel header. Open, the details start at 40 and are
    // 140 high, which makes 40 + 140 = 180.
    EXPECT_EQ (details.preferredHeight(), 28);
    EXPECT_FALSE (page.getTechnicalDetails().isVisible());
    click (details.getHeaderButton());
    EXPECT_EQ (details.preferredHeight(), 180);
    EXPECT_TRUE (page.getTechnicalDetails().isVisible());
    EXPECT_EQ (page.getTechnicalDetails().getY(), details.getY() + 40);
    EXPECT_EQ (page.getTechnicalDetails().getHeight(), 140);
    ASSERT_NE (page.getTechnicalDetails().getEditor(), nullptr);
    EXPECT_TRUE (page.getTechnicalDetails().getEditor()->isReadOnly());
    EXPECT_TRUE (page.getTechnicalDetails().getEditor()->isMultiLine());
    click (details.getHeaderButton());
    EXPECT_FALSE (page.getTechnicalDetails().isVisible());
}

// At the window's default size (the page area of 980 x 700) every size of the breakdown reads
// whole; only the details, which carry their text as a tooltip, may be shortened.
TEST_F (DiagnosticsPageTest, TheBreakdownsSizesAreNeverCutAtTheDefaultSize)
{
    // The page begins 221 pixels from the window's left edge, which leaves 980 - 221 = 759 for its
    // width.
    page.setSize (980 - 221, 700);
    auto summary = storage (0, 0);
    summary.categories = { { "Edited clips", "820 MB", "KIVO renders of the clips you edited", false },
                           { "Aligned Dubs", "1.21 GB", "TELVA results", false },
                           { "Protected copies", "12.4 MB", "Originals kept for Revert", true } };
    page.setStorageSummary (summary);
    click (page.getBreakdownDisclosure().getHeaderButton());

    // The first rule tells which labels are marked as ellipsizing, the second which font a link's
    // text is measured in.
    const orvtest::LayoutRuleOptions rules{
        [] (const juce::Label& label)
        { return (bool) label.getProperties()[orvantide::ui::properties::ellipsizes()]; },
        [] (const juce::HyperlinkButton&) { return orvantide::ui::uiStrongFont(); }
    };
    EXPECT_TRUE (orvtest::cutTexts (page, rules).isEmpty())
        << orvtest::cutTexts (page, rules).joinIntoString ("\n");
    for (int i = 0; i < 3; ++i)
    {
        const auto& row = page.getBreakdownRow (i);
        // Sizes are also checked directly, so marking a size label as ellipsizing would not let a
        // cut one pass.
        EXPECT_TRUE (orvtest::showsWholeText (row.size)) << row.size.getText();
        EXPECT_EQ (row.detail.getX(), row.size.getRight());
    }
}
