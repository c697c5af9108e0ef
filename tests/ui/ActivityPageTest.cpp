/*
 * Gives models to a TELVA page and a KIVO page and reads the result back from their components.
 * Each test sets fields on the model from withSteps, calls setModel and looks at visibility, text,
 * tone and bounds, so the wording rules behind a real model play no part. A page is often given
 * several models in a row, which also tests that setModel takes back what the previous model had
 * shown. Clicks sent with triggerClick arrive as messages, so those tests run the message loop
 * before they check the effect.
 */
#include "ui/ActivityPage.h"
#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"
#include "ui/support/KitTestSupport.h"

#include <gtest/gtest.h>

// The activity pages built from models: what the banners, the tracker, the clip rows, the
// plug-in label and "More details" show, read from the components.
namespace
{
// Holds one page of each kind. The constructor's flag chooses the product: true gives the TELVA
// page with its Dub rows, false the KIVO page with its Bridge badge. Every test gets new pages.
struct ActivityPageTest : public orvtest::DarkKitTest
{
    orvantide::ui::ActivityPage align{ true };
    orvantide::ui::ActivityPage edit{ false };

    void SetUp() override
    {
        DarkKitTest::SetUp();
        // Setting a size lays the page out. Without it the tests that compare bounds would have no
        // positions to read.
        align.setSize (760, 700);
        edit.setSize (760, 700);
    }
};

// A model with a headline, a footnote and one step in each of the states 0, 1 and 2. The other
// fields keep their defaults, so a test sets just the ones it is about.
orvantide::ui::ActivityModel withSteps()
{
    orvantide::ui::ActivityModel m;
    m.headline = "Ready to line up";
    m.waitingText = "Waiting for the TELVA panel";
    m.steps = { { "Guide", "Done", "Vocal lead", 0 },
                { "Dubs", "Now", "Pick up to 8 takes", 1 },
                { "Align", "", "", 2 } };
    return m;
}
} // namespace

// No model is set, so these are the texts and rows that a page has straight after it is built.
TEST_F (ActivityPageTest, FixedTextsAndTheRowsEachPageStartsWith)
{
    EXPECT_EQ (align.getTitleLabel().getText(), "TELVA");
    EXPECT_EQ (edit.getTitleLabel().getText(), "KIVO");
    EXPECT_EQ (align.getOpenPanelButton().getButtonText(), "Open TELVA panel");
    EXPECT_EQ (edit.getOpenPanelButton().getButtonText(), "Open KIVO panel");
    EXPECT_EQ (align.getClipsHeading().getText(), "Clips");
    EXPECT_EQ (edit.getClipsHeading().getText(), "Clip");
    EXPECT_EQ (align.getClipRow().getNameLabel().getText(), "No Guide clip yet");
    EXPECT_EQ (align.getDubRow().getNameLabel().getText(), "No Dub clip yet");
    EXPECT_TRUE (align.getDubRow().isVisible());
    EXPECT_FALSE (edit.getDubRow().isVisible());
    EXPECT_EQ (edit.getClipRow().getNameLabel().getText(), "No clip open in KIVO yet");
    // The first Dub has a row of its own, so further row i is called DUB i + 2: index 0 is DUB 2
    // and index 14 is DUB 16.
    EXPECT_EQ (align.getFurtherDubRow (0).getRoleLabel().getText(), "DUB 2");
    EXPECT_EQ (align.getFurtherDubRow (14).getRoleLabel().getText(), "DUB 16");
    EXPECT_TRUE (edit.getBridgeBadge().isVisible());
    EXPECT_FALSE (align.getBridgeBadge().isVisible());
    EXPECT_FALSE (align.getDetails().isVisible());
    EXPECT_FALSE (align.getNoticeBanner().isVisible());
    EXPECT_TRUE (align.getStepTracker().isVisible());
    // The emphasised waveform belongs to the audio the product changes: the Dub in TELVA, the clip
    // in KIVO. The Guide is just the reference and stays plain.
    EXPECT_FALSE (align.getClipRow().getWaveform().isEmphasised());
    EXPECT_TRUE (edit.getClipRow().getWaveform().isEmphasised());
    EXPECT_TRUE (align.getDubRow().getWaveform().isEmphasised());
}

TEST_F (ActivityPageTest, TheNoticeReplacesTheTrackerAndAttentionKeepsIt)
{
    // The first three fields go into the model and the rest is expected of the page. The banner's
    // tone is compared only where the banner shows, and the tracker's headline only where the
    // tracker shows.
    struct Case
    {
        bool notice, attention;
        int noticeTone;
        bool bannerShown, trackerShown;
        orvantide::ui::Tone bannerTone;
        juce::String trackerHeadline;
        orvantide::ui::ButtonVariant panelButton;
    };
    // noticeTone is 2 in each row, yet it gives an error banner only for the notice; attention
    // gives a warning whatever the number. The headline appears once: in the tracker when there is
    // no banner, otherwise in the banner, with the tracker's own left empty.
    const Case cases[] = {
        { false,
          false,
          2,
          false,
          true,
          orvantide::ui::Tone::info,
          "Ready to line up",
          orvantide::ui::ButtonVariant::primary },
        { true,
          false,
          2,
          true,
          false,
          orvantide::ui::Tone::error,
          "",
          orvantide::ui::ButtonVariant::secondary },
        { false,
          true,
          2,
          true,
          true,
          orvantide::ui::Tone::warning,
          "",
          orvantide::ui::ButtonVariant::primary },
    };
    for (const auto& c : cases)
    {
        auto m = withSteps();
        m.noticeShown = c.notice;
        m.attention = c.attention;
        m.noticeTone = c.noticeTone;
        m.actionLabel = "Go to Plug-Ins";
        align.setModel (m);
        EXPECT_EQ (align.getNoticeBanner().isVisible(), c.bannerShown) << c.notice << c.attention;
        EXPECT_EQ (align.getStepTracker().isVisible(), c.trackerShown);
        if (c.bannerShown)
        {
            EXPECT_EQ (align.getNoticeBanner().getTone(), c.bannerTone);
            EXPECT_EQ (align.getNoticeBanner().getTitleLabel().getText(), "Ready to line up");
            // There is one primary button at a time. A notice has to be dealt with first, so its
            // button is primary and the panel's is secondary; with attention alone it is the other
            // way round.
            EXPECT_EQ (align.getNoticeBanner().getActionButton().getVariant(),
                       c.notice ? orvantide::ui::ButtonVariant::primary
                                : orvantide::ui::ButtonVariant::secondary);
        }
        if (c.trackerShown)
        {
            EXPECT_EQ (align.getStepTracker().getHeadlineLabel().getText(), c.trackerHeadline);
        }
        EXPECT_EQ (align.getOpenPanelButton().getVariant(), c.panelButton);
    }
    // The last case was attention, so this shows that the tracker keeps its steps and footnote
    // while the banner holds the headline.
    EXPECT_EQ (align.getStepTracker().getSteps().size(), 3u);
    EXPECT_EQ (align.getStepTracker().getFootnoteLabel().getText(), "Waiting for the TELVA panel");
}

TEST_F (ActivityPageTest, NoticeActionRevealsTheBridgeOrOpensItsPage)
{
    // page starts at -1, which isn't a page, so the check for 4 can't pass unless the callback
    // ran.
    int bridge = 0, page = -1;
    edit.onRevealEditBridge = [&] { ++bridge; };
    edit.onShowPage = [&] (int p) { page = p; };
    auto m = withSteps();
    m.noticeShown = true;
    m.actionLabel = "Find KIVO Bridge";
    m.actionRevealsBridge = true;
    edit.setModel (m);
    edit.getNoticeBanner().getActionButton().triggerClick();
    // triggerClick posts the click and returns at once. The loop runs for 5 ms to deliver it;
    // without this the counter would still be 0.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (bridge, 1);
    // The label still says "Find KIVO Bridge", so this also shows that the flag and not the text
    // decides where the click goes. The Bridge count must stay at 1.
    m.actionRevealsBridge = false;
    m.actionPage = 4;
    edit.setModel (m);
    edit.getNoticeBanner().getActionButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (page, 4);
    EXPECT_EQ (bridge, 1);
}

TEST_F (ActivityPageTest, LastProblemPluginLabelAndBridgeBadge)
{
    auto m = withSteps();
    m.lastProblem = "The aligner stopped.";
    // juce::Time counts months from 0 and takes local time here. The banner shows the time of day
    // without the date, the hour without a leading zero: 9, 5 and 7 become "9:05:07".
    m.lastProblemTime = juce::Time (2026, 3, 4, 9, 5, 7).toMilliseconds();
    m.bridgeState = "Missing";
    m.bridgeTone = 1;
    edit.setModel (m);
    EXPECT_TRUE (edit.getProblemBanner().isVisible());
    EXPECT_EQ (edit.getProblemBanner().getTone(), orvantide::ui::Tone::error);
    EXPECT_EQ (edit.getProblemBanner().getDetailLabel().getText(), "9:05:07");
    EXPECT_EQ (edit.getBridgeBadge().getText(), "Missing");
    EXPECT_EQ (edit.getBridgeBadge().getTone(), orvantide::ui::Tone::warning);

    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    struct Case
    {
        const char *name, *version;
        juce::String shown;
    };
    // The version is added after a dot unless the name already contains it, so "Vovious 5.4"
    // doesn't get a second 5.4. An empty version adds no dot, and an empty name shows nothing even
    // if a version is known.
    for (const auto& c : { Case{ "Vovious 5.4", "5.4", "Vovious 5.4" },
                           Case{ "Vovious", "5.4", "Vovious" + dot + "5.4" },
                           Case{ "Vovious", "", "Vovious" },
                           Case{ "", "5.4", "" } })
    {
        m.pluginName = c.name;
        m.pluginVersion = c.version;
        edit.setModel (m);
        EXPECT_EQ (edit.getPluginLabel().getText(), c.shown) << c.name;
        EXPECT_EQ (edit.getPluginLabel().getTooltip(), c.shown);
    }
    // The plug-in label sits at the right of the heading line and never wider than half.
    EXPECT_EQ (edit.getPluginLabel().getWidth(), 0);
    m.pluginName = "Vovious";
    edit.setModel (m);
    EXPECT_EQ (edit.getPluginLabel().getRight(), edit.getClipRow().getRight());
    EXPECT_LE (edit.getPluginLabel().getWidth(), edit.getClipRow().getWidth() / 2);
}

TEST_F (ActivityPageTest, FurtherDubRowsFollowTheCountWithinTheirRange)
{
    struct Case
    {
        int n, shown;
    };
    // The count is held between 0 and 15: 20 gives 15 rows and -1 gives none. Going from 20 down
    // to 3 also checks that rows shown before are hidden again.
    for (const auto& c : { Case{ 20, 15 }, Case{ 3, 3 }, Case{ -1, 0 }, Case{ 0, 0 } })
    {
        align.setDubRowCount (c.n);
        EXPECT_EQ (align.getDubRowCount(), c.shown) << c.n;
        for (int i = 0; i < orvantide::ui::ActivityPage::maxFurtherDubs; ++i)
        {
            EXPECT_EQ (align.getFurtherDubRow (i).isVisible(), i < c.shown) << c.n << " " << i;
        }
    }
    align.setDubRowCount (2);
    const auto layouts = align.getLayoutCount();
    // Setting the same count again must not lay the page out, so a caller may repeat it on each
    // update at no cost.
    align.setDubRowCount (2);
    EXPECT_EQ (align.getLayoutCount(), layouts);
    // The rows stack under the Dub row.
    EXPECT_EQ (align.getFurtherDubRow (0).getY(), align.getDubRow().getBottom());
    EXPECT_EQ (align.getFurtherDubRow (1).getY(), align.getFurtherDubRow (0).getBottom());
}

TEST_F (ActivityPageTest, MoreDetailsShowsTheClipSummaryAndGrowsWithIt)
{
    auto m = withSteps();
    edit.setModel (m);
    EXPECT_FALSE (edit.getDetails().isVisible());

    m.clipSummary = "Clip: Vocal 3";
    edit.setModel (m);
    // The reference stays good through the later setModel calls, since the page updates this
    // component and doesn't replace it.
    auto& details = edit.getDetails();
    EXPECT_TRUE (details.isVisible());
    EXPECT_EQ (details.getHeaderButton().getButtonText(),
               juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb8  More details")));
    // Folded, the section takes up its header alone, however long the summary is.
    EXPECT_EQ (details.preferredHeight(), 28);
    EXPECT_FALSE (details.getBodyLabel().isVisible());

    details.getHeaderButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_TRUE (details.isExpanded());
    EXPECT_EQ (details.getHeaderButton().getButtonText(),
               juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xbe  More details")));
    EXPECT_TRUE (details.getBodyLabel().isVisible());
    EXPECT_EQ (details.getBodyLabel().getText(), "Clip: Vocal 3");
    // The height of one line of the body: the mono font's line plus 3 pixels. It is worked out
    // from the font because fonts may differ between machines.
    const auto line = orvantide::ui::lineHeight (orvantide::ui::uiMonoFont()) + 3;
    EXPECT_EQ (details.preferredHeight(), line + 44);
    // The click has to make the page lay itself out again as well; otherwise the preferred height
    // would grow while the component kept its old one.
    EXPECT_EQ (details.getHeight(), line + 44);

    m.clipSummary = "Clip: Vocal 3\nTrack: 2\nEditor: Vovious";
    edit.setModel (m);
    // Three lines need three line heights and the same 44 around them. If a line were 18, the
    // height would go from 62 to 98. It also shows that a new model leaves the section unfolded.
    EXPECT_EQ (details.preferredHeight(), 3 * line + 44);
}

TEST_F (ActivityPageTest, TheTelvaHeaderOffersTheAlignersWindowOnlyWhileTheModelNamesIt)
{
    int shown = 0;
    align.onShowAligner = [&] { ++shown; };
    auto& button = align.getShowAlignerButton();
    EXPECT_FALSE (button.isVisible());

    auto model = withSteps();
    model.alignerEditorLabel = "Show VocAlign";
    align.setModel (model);
    ASSERT_TRUE (button.isVisible());
    EXPECT_EQ (button.getButtonText(), "Show VocAlign");
    EXPECT_FALSE (button.getBounds().intersects (align.getOpenPanelButton().getBounds()))
        << "beside the panel's button";
    // Calls the handler directly, so the effect is there at once and no message loop has to run.
    button.onClick();
    EXPECT_EQ (shown, 1);

    // An empty label is the sign that there is no window to show, and it has to hide a button that
    // was visible before.
    model.alignerEditorLabel.clear();
    align.setModel (model);
    EXPECT_FALSE (button.isVisible());

    // The same label that shows the button on the TELVA page must have no effect on the KIVO page.
    model.alignerEditorLabel = "Show VocAlign";
    edit.setModel (model);
    EXPECT_FALSE (edit.getShowAlignerButton().isVisible()) << "KIVO has no aligner";
}
