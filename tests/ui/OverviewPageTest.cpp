/*
 * Puts an overview page in its two modes by handing it models, then checks what each table or
 * checklist row shows and which callback a click ends in. The fixture binds its four callbacks to
 * one ordered list of strings, so a test can compare both what was called and in what order.
 * Several tests call setModel again on the same page, which must replace what the earlier model
 * showed.
 */
#include "ui/OverviewPage.h"
#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"
#include "ui/support/KitTestSupport.h"

#include <gtest/gtest.h>

// The Overview built from models: the products and connection tables in normal mode, the
// checklist in setup mode, and where each button's action leads.
namespace
{
struct OverviewPageTest : public orvtest::DarkKitTest
{
    orvantide::ui::OverviewPage page;
    std::vector<juce::String> calls;

    void SetUp() override
    {
        DarkKitTest::SetUp();
        page.setSize (760, 900);
        page.onShowPage = [this] (int p) { calls.push_back ("page " + juce::String (p)); };
        page.onRevealEditBridge = [this] { calls.push_back ("bridge"); };
        page.onOpenLink = [this] (const juce::String& a) { calls.push_back ("link " + a); };
        page.onOpenLive = [this] { calls.push_back ("live"); };
    }

    // The click arrives as a posted message, so the loop must run before calls is read.
    void click (juce::Button& button)
    {
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
};

// The Bridge is the one thing missing: only the second product has an action and the highlight.
// The banner's own action label is left unset, which decides the variant of that product's button
// in the first test.
orvantide::ui::OverviewModel normalModel()
{
    orvantide::ui::OverviewModel m;
    m.headline = "KIVO needs the Bridge";
    m.detail = "Put the KIVO Bridge first on the track.";
    m.bannerTone = 1;
    m.alignProduct.productWord = "TELVA";
    m.alignProduct.tagline = "Lines up Dub takes to a Guide take.";
    m.alignProduct.statusLabel = "Ready";
    m.alignProduct.tone = 0;
    m.editProduct.productWord = "KIVO";
    m.editProduct.tagline = "Edits clips in an ARA editor.";
    m.editProduct.statusLabel = "Needs KIVO Bridge";
    m.editProduct.tone = 1;
    m.editProduct.actionLabel = "Find KIVO Bridge";
    m.editProduct.actionRevealsBridge = true;
    m.editProduct.highlighted = true;
    m.liveState = "Connected";
    m.liveTone = 0;
    m.deviceState = "Ready";
    m.deviceTone = 0;
    m.bridgeState = "Not found";
    m.bridgeTone = 1;
    return m;
}

// Page and link are filled in for every step, so only kind decides where a click leads.
orvantide::ui::SetupStepModel step (const char* title, int kind, const char* label)
{
    orvantide::ui::SetupStepModel s;
    s.title = title;
    s.detail = "What to do for " + juce::String (title);
    s.stateLabel = "To do";
    s.state = 1;
    s.actionKind = kind;
    s.actionLabel = label;
    s.actionPage = 4;
    s.link = "https://example.invalid/guide";
    return s;
}
} // namespace

TEST_F (OverviewPageTest, NormalModeShowsBothTablesWithTheModelsTexts)
{
    page.setModel (normalModel());
    EXPECT_EQ (page.getBanner().getTitleLabel().getText(), "KIVO needs the Bridge");
    EXPECT_EQ (page.getBanner().getTone(), orvantide::ui::Tone::warning);
    // These references stay in use after the second setModel below, which works because the page
    // refills its rows instead of making new ones.
    auto& telva = page.getProductRow (0);
    auto& kivo = page.getProductRow (1);
    EXPECT_TRUE (telva.mark.forAlign);
    EXPECT_FALSE (kivo.mark.forAlign);
    EXPECT_EQ (telva.name.getText(), "TELVA");
    EXPECT_EQ (telva.badge.getText(), "Ready");
    EXPECT_EQ (telva.badge.getTone(), orvantide::ui::Tone::success);
    // The first product has no action label, so its button is hidden.
    EXPECT_FALSE (telva.action.isVisible());
    EXPECT_TRUE (kivo.action.isVisible());
    EXPECT_EQ (kivo.action.getButtonText(), "Find KIVO Bridge");
    // Highlighted and the banner offers no action of its own: the row's button is primary.
    EXPECT_EQ (kivo.action.getVariant(), orvantide::ui::ButtonVariant::primary);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (page.getConnectionRow (i).badge.isVisible());
    }
    EXPECT_EQ (page.getConnectionRow (0).name.getText(), "Ableton Live");
    EXPECT_EQ (page.getConnectionRow (1).name.getText(), "Orvantide device");
    EXPECT_EQ (page.getConnectionRow (2).badge.getText(), "Not found");
    EXPECT_FALSE (page.getChecklistFrame().isVisible());
    EXPECT_FALSE (page.getStepRow (0).title.isVisible());

    // Layout: the badges share one status column; the tables stack below the banner.
    EXPECT_EQ (telva.badge.getX(), page.getConnectionRow (0).badge.getX());
    EXPECT_EQ (telva.mark.getWidth(), 36);
    EXPECT_GT (page.getProductsFrame().getY(), page.getBanner().getBottom());
    EXPECT_GE (kivo.name.getY(), telva.tagline.getBottom());
    // The button is aligned to the right, 16 pixels inside the frame.
    EXPECT_EQ (kivo.action.getRight(), page.getProductsFrame().getRight() - 16);

    click (kivo.action);
    EXPECT_EQ (calls, (std::vector<juce::String>{ "bridge" }));

    // A banner with its own action keeps the highlighted row's button secondary.
    auto m = normalModel();
    m.actionLabel = "Find KIVO Bridge";
    page.setModel (m);
    EXPECT_EQ (kivo.action.getVariant(), orvantide::ui::ButtonVariant::secondary);
}

TEST_F (OverviewPageTest, SetupModeShowsFiveStepsAtMostAndHidesTheTables)
{
    auto m = normalModel();
    m.setupIncomplete = true;
    // Seven steps go in, but only the first maxSteps are shown. Step 2 gets an empty label, which
    // hides its button and leaves its badge.
    for (int i = 0; i < 7; ++i)
        m.setupSteps.push_back (
            step (("Step " + juce::String (i)).toRawUTF8(), 1, i == 2 ? "" : "Go to Plug-Ins"));
    page.setModel (m);
    EXPECT_TRUE (page.getChecklistFrame().isVisible());
    for (int i = 0; i < orvantide::ui::OverviewPage::maxSteps; ++i)
    {
        auto& row = page.getStepRow (i);
        EXPECT_TRUE (row.title.isVisible()) << i;
        EXPECT_EQ (row.title.getText(), "Step " + juce::String (i));
        EXPECT_EQ (row.badge.getText(), "To do");
        EXPECT_EQ (row.action.isVisible(), i != 2) << i;
    }
    EXPECT_TRUE (page.getStepRow (2).badge.isVisible());
    // The second product has an action in this model, so its hidden button shows that setup mode
    // wins over the product's own data.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE (page.getProductRow (i).action.isVisible());
        EXPECT_FALSE (page.getProductRow (i).name.isVisible());
    }
    EXPECT_FALSE (page.getConnectionRow (0).name.isVisible());
    EXPECT_FALSE (page.getProductsFrame().isVisible());
    // The badges line up in one column right of the widest title the checklist can show.
    EXPECT_EQ (page.getStepRow (0).badge.getX(), page.getStepRow (4).badge.getX());
    EXPECT_GT (page.getStepRow (0).badge.getX(), page.getStepRow (0).title.getRight());
    EXPECT_EQ (page.getStepRow (1).title.getY() > page.getStepRow (0).detail.getBottom(), true);
}

TEST_F (OverviewPageTest, EachActionKindReachesItsCallback)
{
    auto m = normalModel();
    m.setupIncomplete = true;
    // Kinds 1, 2, 4 and 5 lead to a page, a link, the bridge and Live. Kind 3 reaches none of the
    // callbacks, so five clicks leave four calls.
    m.setupSteps = { step ("Pages", 1, "Go to Plug-Ins"),
                     step ("Guide", 2, "Show how"),
                     step ("Bridge", 4, "Find KIVO Bridge"),
                     step ("Live", 5, "Open Live"),
                     step ("Other", 3, "Nothing") };
    page.setModel (m);
    for (int i = 0; i < 5; ++i)
        click (page.getStepRow (i).action);
    EXPECT_EQ (
        calls,
        (std::vector<juce::String>{ "page 4", "link https://example.invalid/guide", "bridge", "live" }));

    struct Case
    {
        int next;
        bool startsLive, revealsBridge;
        juce::String expected;
    };
    // A valid next step index hands the banner's click to that step and the banner's own flags are
    // ignored: 0 with both flags set still gives page 4. At -1, starting Live comes before
    // revealing the bridge, and page 6 is what remains. Index 9 lies beyond the five steps and
    // gives no call, although the bridge flag is set.
    for (const auto& c : { Case{ 3, false, false, "live" },
                           Case{ 0, true, true, "page 4" },
                           Case{ -1, true, true, "live" },
                           Case{ -1, false, true, "bridge" },
                           Case{ -1, false, false, "page 6" },
                           Case{ 9, false, true, "" } })
    {
        // Emptied for each case, because only the first entry is compared.
        calls.clear();
        m.nextStepIndex = c.next;
        m.actionStartsLive = c.startsLive;
        m.actionRevealsBridge = c.revealsBridge;
        m.actionPage = 6;
        m.actionLabel = "Do it";
        page.setModel (m);
        click (page.getBanner().getActionButton());
        EXPECT_EQ (calls.empty() ? juce::String() : calls.front(), c.expected) << c.next;
    }
}

TEST_F (OverviewPageTest, ALongProductNameIsCutAndNamedInItsTooltip)
{
    auto m = normalModel();
    // The name is cut on screen only: the tooltip keeps all thirty repeats, and the label must end
    // before the badge column.
    m.alignProduct.productWord = juce::String::repeatedString ("TELVA ", 30).trim();
    page.setModel (m);
    auto& name = page.getProductRow (0).name;
    EXPECT_EQ (name.getTooltip(), m.alignProduct.productWord);
    EXPECT_TRUE ((bool) name.getProperties()[orvantide::ui::properties::ellipsizes()]);
    EXPECT_LT (name.getRight(), page.getProductRow (0).badge.getX());
}
