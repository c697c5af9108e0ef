/*
 * Checks the shared widgets of the UI kit: what height or width they ask for, where they place
 * their children and which palette colours they use. Layout tests compare bounds with sums of
 * measured text and fixed gaps, so they hold for other font metrics too. Paint tests draw a widget
 * on magenta, or an icon on a clear image, and then sample or count pixels. Where buttons drop
 * below a title, two widths one pixel apart pin the exact limit. BlockPage supplies the content
 * for the page tests.
 */
#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"
#include "ui/support/KitTestSupport.h"
#include "ui/widgets/Badge.h"
#include "ui/widgets/Banner.h"
#include "ui/widgets/PageScaffold.h"
#include "ui/widgets/PanelFrame.h"
#include "ui/widgets/SectionHeading.h"
#include "ui/widgets/StatusIcon.h"
#include "ui/widgets/StepTracker.h"
#include "ui/widgets/TextFieldSlot.h"

#include <cmath>
#include <memory>

namespace
{
// Adds nothing to its base; it groups these tests under one name and gives them the base's
// palette.
struct KitWidgets : public orvtest::DarkKitTest
{
};

/** A page whose content is one block of a chosen height. */
struct BlockPage : public orvantide::ui::PageScaffold
{
    int blockHeight = 100;
    // Written only when the layout is applied, so a measuring pass cannot overwrite the area that
    // was really used.
    juce::Rectangle<int> lastArea;

    // Returns the bottom edge of the content, not its height: an area starting at y = 90 with a
    // block of 200 gives 290. The result is the same for measuring and applying, so the page can
    // measure first and place afterwards.
    int layoutContent (juce::Rectangle<int> area, bool apply) override
    {
        if (apply)
            lastArea = area;
        return area.getY() + blockHeight;
    }
};
} // namespace

TEST_F (KitWidgets, ABadgeWithoutTextPaintsNothingAndTakesNoWidth)
{
    orvantide::ui::Badge badge;
    badge.setSize (80, 24);
    badge.setText ({}, orvantide::ui::Tone::warning);
    EXPECT_EQ (badge.preferredWidth(), 0);
    // With a tolerance of 0, all 1920 pixels must still be exactly magenta, so not even the
    // badge's background may be filled.
    EXPECT_EQ (
        orvtest::countClose (
            orvtest::paintedOn (badge, juce::Colours::magenta), { 0, 0, 80, 24 }, juce::Colours::magenta, 0),
        80 * 24);

    badge.setText ("Ready", orvantide::ui::Tone::success);
    // The text width is rounded up before the fixed 28 px are added, so a fraction of a pixel
    // never cuts the last letter.
    EXPECT_EQ (badge.preferredWidth(),
               (int) std::ceil (orvantide::ui::uiSmallStrongFont().getStringWidthFloat ("Ready")) + 28);
    EXPECT_EQ (badge.getTitle(), "Ready");
    const auto image = orvtest::paintedOn (badge, juce::Colours::magenta);
    // The badge is still 80 by 24, so y = 12 is its vertical middle; the pixel at (4, 4) lies
    // clear of the dot and the text and shows the fill.
    EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (11, 12), palette().successText, 30)) << "the dot";
    EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (4, 4), palette().successFill));
}

TEST_F (KitWidgets, ABannerMeasuresItsTextsAndMakesRoomForItsAction)
{
    orvantide::ui::Banner banner;
    banner.setMessage (orvantide::ui::Tone::info, "No clip is open", {}, {});
    // The texts start at 20 + 36 = 56 and end 20 px before the right edge, which leaves 600 - 76 =
    // 524 px to wrap in.
    const auto wrap = 600 - 76;
    const auto titleHeight = orvantide::ui::measureLabelHeight (banner.getTitleLabel(), wrap);
    // A title lower than 20 px still takes 20, so the smallest banner is 20 + 32 = 52 px high.
    EXPECT_EQ (banner.preferredHeight (600), juce::jmax (titleHeight, 20) + 32);
    EXPECT_FALSE (banner.getBodyLabel().isVisible() || banner.getDetailLabel().isVisible());

    banner.setMessage (orvantide::ui::Tone::warning,
                       "The Bridge is missing",
                       "Live does not list it.",
                       "Turn on the VST3 folders.");
    // Only the body and the detail are measured again. titleHeight comes from the first message,
    // so both titles have to wrap to the same height at this width; a much longer title here would
    // need its own measurement.
    const auto bodyHeight = orvantide::ui::measureLabelHeight (banner.getBodyLabel(), wrap);
    const auto detailHeight = orvantide::ui::measureLabelHeight (banner.getDetailLabel(), wrap);
    EXPECT_EQ (banner.preferredHeight (600), titleHeight + 4 + bodyHeight + 8 + detailHeight + 32);

    banner.setAction ("Show the plug-in", true, "Shows the plug-in file");
    auto& action = banner.getActionButton();
    EXPECT_TRUE (action.isVisible());
    EXPECT_EQ (action.getVariant(), orvantide::ui::ButtonVariant::primary);
    // Sized after the action is set, because the button takes width from the texts and can so
    // change the height the banner needs.
    banner.setSize (600, banner.preferredHeight (600));
    EXPECT_EQ (action.getRight(), 600 - 20);
    EXPECT_EQ (action.getY(), 16);
    EXPECT_LE (banner.getTitleLabel().getRight(), action.getX() - 16);
    EXPECT_EQ (banner.getTitleLabel().getX(), 20 + 36);

    int clicks = 0;
    banner.onAction = [&clicks] { ++clicks; };
    // triggerClick only posts the click to the message queue, so the dispatch loop has to run
    // before the counter can change.
    action.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (clicks, 1);

    // An empty button text is how the action is taken away again.
    banner.setAction ({}, false, {});
    EXPECT_FALSE (action.isVisible());
}

TEST_F (KitWidgets, APageScrollsOnlyWhenItsContentDoesNotFit)
{
    BlockPage page;
    page.setTitle ("Plug-ins");
    // Set before the size, since setSize triggers the layout that reads it.
    page.blockHeight = 200;
    page.setSize (800, 600);
    EXPECT_FALSE (page.isScrolling());
    EXPECT_FALSE (page.getViewport().isVerticalScrollBarShown());
    EXPECT_EQ (page.getContent().getWidth(), 800);
    EXPECT_EQ (page.lastArea.getWidth(), 800 - 80);

    page.blockHeight = 2000;
    // A new blockHeight does not start a layout, and the page's size stays the same, so resized is
    // called by hand.
    page.resized();
    EXPECT_TRUE (page.isScrolling());
    EXPECT_TRUE (page.getViewport().isVerticalScrollBarShown());
    // The scroll bar takes 10 px from the content's width, and the 40 px margins on each side then
    // leave 710 px for the block.
    EXPECT_EQ (page.getContent().getWidth(), 790);
    EXPECT_EQ (page.lastArea.getWidth(), 790 - 80);
    EXPECT_EQ (page.getContent().getHeight(), page.lastArea.getY() + 2000 + 32);
}

TEST_F (KitWidgets, HeaderButtonsMoveUnderTheTitleWhenTheyWouldSqueezeIt)
{
    BlockPage page;
    page.setTitle ("Updates");
    page.setSubtitle ("Orvantide checks once a day.");
    orvantide::ui::AbletonButton check ("Check for updates", orvantide::ui::ButtonVariant::primary);
    orvantide::ui::AbletonButton notes ("Release notes");
    // The page gets pointers to buttons that the test owns. They become children of the scrolled
    // content, not of the page itself, so they move along with the title.
    page.setHeaderActions ({ &check, &notes });
    EXPECT_EQ (check.getParentComponent(), &page.getContent());

    const auto actionsWidth = check.preferredWidth() + 8 + notes.preferredWidth();

    // The margins (80), the gap (24) and the buttons leave exactly 300 px for the title, the least
    // width at which the buttons stay beside it.
    page.setSize (80 + 300 + 24 + actionsWidth, 600);
    EXPECT_EQ (check.getY(), 32) << "beside the title";
    EXPECT_EQ (notes.getRight(), page.getWidth() - 40);
    EXPECT_EQ (page.getTitleLabel().getWidth(), 300);

    // One pixel less leaves the title 299 px, so the buttons move to the left margin under the
    // subtitle and the content starts lower.
    page.setSize (80 + 299 + 24 + actionsWidth, 600);
    EXPECT_EQ (check.getX(), 40) << "under the title";
    EXPECT_EQ (check.getY(), page.getSubtitleLabel().getBottom() + 8);
    EXPECT_EQ (page.lastArea.getY(), page.getSubtitleLabel().getBottom() + 44 + 24);
}

TEST_F (KitWidgets, TheStepTrackerShowsFourStepsAndColoursThemByState)
{
    using State = orvantide::ui::StepTracker::StepState;
    orvantide::ui::StepTracker tracker;
    tracker.setHeadline ("Add the Bridge to the track.", false);
    // Six steps go in, but the tracker keeps the first four and drops the rest.
    std::vector<orvantide::ui::StepTracker::Step> steps;
    for (int i = 0; i < 6; ++i)
        steps.push_back ({ "Step " + juce::String (i + 1),
                           "detail",
                           {},
                           i == 0   ? State::done
                           : i == 1 ? State::current
                                    : State::upcoming });
    tracker.setSteps (steps);
    tracker.setSize (800, tracker.preferredHeight (800));

    EXPECT_EQ (tracker.getSteps().size(), 4u);
    EXPECT_TRUE (tracker.getTitleLabel (3).isVisible());
    const auto colour = [&tracker] (juce::Label& l) { return l.findColour (juce::Label::textColourId); };
    EXPECT_EQ (colour (tracker.getTitleLabel (0)), palette().successText);
    EXPECT_EQ (colour (tracker.getTitleLabel (1)), palette().textPrimary);
    EXPECT_EQ (colour (tracker.getDetailLabel (1)), palette().textPrimary);
    EXPECT_EQ (colour (tracker.getTitleLabel (2)), palette().textMuted);
    // Four steps share 800 px, so each column is 200 px wide; the second starts at x = 200 and its
    // text 48 px further in.
    EXPECT_EQ (tracker.getTitleLabel (1).getX(), 200 + 48);

    // The steps are not set again, so the headline call alone has to recolour the current step,
    // while a finished step keeps its success colour.
    tracker.setHeadline ("Add the Bridge to the track.", true);
    EXPECT_EQ (colour (tracker.getTitleLabel (1)), palette().warningText)
        << "attention re-colours the current step";
    EXPECT_EQ (colour (tracker.getDetailLabel (1)), palette().warningText);
    EXPECT_EQ (colour (tracker.getHeadlineLabel()), palette().warningText);
    EXPECT_EQ (colour (tracker.getTitleLabel (0)), palette().successText);

    // At a tracker width of 800 the headline wraps at 640 px; measuring it at another width could
    // give a different number of lines.
    const auto headline = orvantide::ui::measureLabelHeight (tracker.getHeadlineLabel(), 640);
    EXPECT_EQ (tracker.preferredHeight (800), headline + 93);
    tracker.setFootnote ("Your edits are kept.", true);
    EXPECT_EQ (tracker.preferredHeight (800),
               headline + 93 + orvantide::ui::lineHeight (orvantide::ui::uiBodyFont()) + 6);

    // Without steps the 61 px of their row go away: 93 - 61 leaves 32 px around the headline, 16
    // of them above it.
    tracker.setSteps ({});
    tracker.setFootnote ({}, false);
    tracker.setSize (800, tracker.preferredHeight (800));
    EXPECT_EQ (tracker.preferredHeight (800), headline + 93 - 61);
    EXPECT_EQ (tracker.getHeadlineLabel().getY(), 16);
    EXPECT_FALSE (tracker.getTitleLabel (0).isVisible() || tracker.getFootnoteLabel().isVisible());
}

TEST_F (KitWidgets, ATextFieldSlotKeepsWhatWasTypedWhileItsEditorIsGone)
{
    orvantide::ui::TextFieldSlot slot;
    slot.setSize (300, 30);
    ASSERT_NE (slot.getEditor(), nullptr);
    EXPECT_EQ (slot.getEditor()->getBounds(), slot.getLocalBounds());

    int made = 0;
    // Set after the slot has made its first editor, so that editor is neither counted nor
    // coloured.
    slot.onEditorCreated = [&made] (juce::TextEditor& editor)
    {
        ++made;
        editor.setColour (juce::TextEditor::textColourId, juce::Colours::red);
    };
    slot.getEditor()->setText ("C:\\Plug-ins");
    // Hiding destroys the editor. Its text was typed into the editor and not given to the slot, so
    // the slot has to take it over before the editor goes.
    slot.setEditorShown (false);
    EXPECT_EQ (slot.getEditor(), nullptr);
    EXPECT_EQ (slot.getText(), "C:\\Plug-ins");

    slot.setEditorShown (true);
    ASSERT_NE (slot.getEditor(), nullptr);
    EXPECT_EQ (slot.getEditor()->getText(), "C:\\Plug-ins");
    EXPECT_EQ (slot.getEditor()->findColour (juce::TextEditor::textColourId), juce::Colours::red);
    EXPECT_EQ (slot.getEditor()->getBounds(), slot.getLocalBounds());
    // The editor is already shown, so this call makes no new one. The expected count of 2 is one
    // call for the editor made again above and one for reconfigure.
    slot.setEditorShown (true);
    slot.reconfigure();
    EXPECT_EQ (made, 2);

    slot.clear();
    EXPECT_TRUE (slot.getText().isEmpty());
    slot.setEditorShown (false);
    // With no editor the slot itself has to hold the text.
    slot.setText ("D:\\VST3");
    EXPECT_EQ (slot.getText(), "D:\\VST3");
}

TEST_F (KitWidgets, StatusIconsDrawForTheFiveTonesAndNothingForOthers)
{
    // Values 0 to 4 are the tones with an icon; 7 and -1 lie outside them and must leave the image
    // alone.
    for (const auto tone : { 0, 1, 2, 3, 4, 7, -1 })
    {
        // The last argument clears the image, so an untouched pixel is fully transparent.
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        orvantide::ui::drawStatusIcon (
            g, (orvantide::ui::Tone) tone, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::Colours::white);
        const auto untouched =
            orvtest::countClose (image, { 0, 0, 20, 20 }, juce::Colours::transparentBlack, 0);
        // An icon has to change more than 20 of the 400 pixels, so a stray dot does not count as
        // drawn.
        if (tone >= 0 && tone <= 4)
            EXPECT_LT (untouched, 400 - 20) << tone;
        else
            EXPECT_EQ (untouched, 400) << tone;
    }
}

TEST_F (KitWidgets, ASectionHeadingPutsItsButtonsBesideTheTitleOnlyWhenThereIsRoom)
{
    juce::Label title, description;
    orvantide::ui::styleLabel (title, orvantide::ui::uiSectionFont(), orvantide::ui::TextRole::primary);
    orvantide::ui::styleLabel (description, orvantide::ui::uiBodyFont(), orvantide::ui::TextRole::secondary);
    title.setText ("Default plug-ins", juce::dontSendNotification);
    description.setText ("Used when a panel opens.", juce::dontSendNotification);
    orvantide::ui::AbletonButton add ("Add editor");
    // JUCE components start out hidden, and no parent is there to show these two.
    add.setVisible (true);
    description.setVisible (true);
    const auto sum = add.preferredWidth();

    // After the button and its 16 px gap, exactly 260 px remain for the title, the least width
    // that keeps the button beside it.
    juce::Rectangle<int> wide (40, 100, sum + 16 + 260, 1000);
    // The area is changed by the call: its top moves down to the returned bottom edge while its
    // own bottom stays at 100 + 1000, so the caller can go on placing content in what is left.
    const auto bottom = orvantide::ui::layoutSectionHeading (wide, title, &description, { &add }, true);
    const auto textBottom = description.getBottom();
    EXPECT_EQ (title.getWidth(), 260);
    EXPECT_EQ (add.getRight(), 40 + sum + 16 + 260);
    // The button's top is 32 px above the end of the texts, but never above the top of the area.
    EXPECT_EQ (add.getY(), juce::jmax (100, textBottom - 32));
    EXPECT_EQ (bottom, juce::jmax (textBottom, add.getBottom()));
    EXPECT_EQ (wide.getY(), bottom);
    EXPECT_EQ (wide.getBottom(), 1100);

    // With 259 px left for the title, the button moves below the description and the title gets
    // the whole width.
    juce::Rectangle<int> narrow (40, 100, sum + 16 + 259, 1000);
    const auto narrowBottom =
        orvantide::ui::layoutSectionHeading (narrow, title, &description, { &add }, true);
    EXPECT_EQ (title.getWidth(), sum + 16 + 259);
    EXPECT_EQ (add.getX(), 40);
    EXPECT_EQ (add.getY(), description.getBottom() + 8);
    EXPECT_EQ (narrowBottom, add.getBottom());

    const auto before = title.getBounds();
    // The heading needs more than these 10 px, so taking it off would make the height negative; it
    // stops at 0.
    juce::Rectangle<int> measuring (0, 0, 300, 10);
    orvantide::ui::layoutSectionHeading (measuring, title, nullptr, {}, false);
    EXPECT_EQ (title.getBounds(), before) << "measuring places nothing";
    EXPECT_EQ (measuring.getHeight(), 0) << "the area never gets a negative height";
}

TEST_F (KitWidgets, APanelFrameDrawsItsHeaderBandAndDividersAndTakesNoClicks)
{
    orvantide::ui::PanelFrame frame;
    frame.setSize (200, 100);
    frame.setHeaderHeight (30);
    frame.setRowDividers ({ 60 });
    frame.setColumnDividers ({ 120 });
    const auto image = orvtest::paintedOn (frame, juce::Colours::magenta);

    EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (50, 10), palette().panelHeaderBackground));
    // The header covers rows 0 to 29, and its last row is drawn as a border line.
    EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (50, 29), palette().border));
    EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (50, 45), palette().panelBackground));
    EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (50, 60), palette().border));
    // Sampled below the header and away from the row divider at 60, so only the column divider can
    // give this colour.
    EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (120, 80), palette().border));

    // Both flags have to be turned off, or the frame would swallow clicks meant for what it
    // surrounds.
    bool self = true, children = true;
    frame.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}
