/*
 * Feeds states to the transport bar and reads its controls back. A test builds a
 * TransportBarState, hands it to setState, then checks texts, visibility and tooltips, or presses
 * a control and looks at the handler calls. The panel theme and the app appearance are
 * process-wide, so the fixture sets them before and after a test. Two further tests cover the
 * transport log on disk and the holder bar, which turns an editor state into a bar state and
 * forwards presses to its own handlers.
 */
#include "edit/bar/EditTransportBar.h"
#include "edit/bar/EditorTransportBar.h"
#include "edit/bar/TransportLog.h"
#include "platform/AppAppearance.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

using orvantide::edit::EditTransportBar;
using orvantide::edit::TransportBarState;
using Type = EditTransportBar::ControlType;

namespace
{
// Playing and looping keep the struct's defaults, so a test that needs them sets them on the
// result. The last argument picks the side being heard: false is the edited one.
TransportBarState barState (int count, bool several, int applyState, bool original = false)
{
    TransportBarState state;
    state.label = "Vocal 2";
    state.applyCount = count;
    state.severalClips = several;
    state.applyState = applyState;
    state.listeningToOriginal = original;
    return state;
}

/** Every test starts from the program's dark appearance and no panel theme. */
struct TransportBarTest : public ::testing::Test
{
    void SetUp() override
    {
        orvantide::platform::overrideAppAppearance (true);
        EditTransportBar::setPanelTheme (std::nullopt, theme);
        bar.setSize (900, EditTransportBar::height);
    }

    void TearDown() override
    {
        // Both settings outlive the fixture object. A test that ended on the light palette would
        // otherwise pass it on to the next one.
        EditTransportBar::setPanelTheme (std::nullopt, theme);
        orvantide::platform::overrideAppAppearance (std::nullopt);
    }

    orvantide::ui::Theme theme;
    EditTransportBar bar{ theme };
};

struct CountingListener final : public orvantide::ui::AppearanceListener
{
    void appearanceChanged() override { ++calls; }
    int calls = 0;
};
} // namespace

TEST_F (TransportBarTest, TheApplyButtonSaysWhatAnApplyWouldDo)
{
    struct Case
    {
        int count;
        bool several;
        int applyState;
        const char* text;
        bool visible;
        bool enabled;
    };
    // The several-clips flag wins over the count: 3 clips give "Apply 3 clips" without it and
    // "Apply edited clips" with it. An applied edit keeps the button in view but disabled, while
    // applying, reverting and nothing to apply hide it. A hidden button still has its text worked
    // out from the count.
    const Case cases[] = {
        { 1, false, TransportBarState::readyToApply, "Apply to Live", true, true },
        { 3, false, TransportBarState::readyToApply, "Apply 3 clips", true, true },
        { 3, true, TransportBarState::readyToApply, "Apply edited clips", true, true },
        { 3, true, TransportBarState::applied, "Applied", true, false },
        { 1, false, TransportBarState::applying, "Apply to Live", false, false },
        { 1, false, TransportBarState::reverting, "Apply to Live", false, false },
        { 2, false, TransportBarState::nothingToApply, "Apply 2 clips", false, false },
    };

    for (const auto& c : cases)
    {
        // A fresh bar each time: a change of the several-clips flag alone is not shown.
        EditTransportBar fresh{ theme };
        fresh.setSize (900, EditTransportBar::height);
        fresh.setState (barState (c.count, c.several, c.applyState));
        const auto& apply = fresh.control (Type::apply);
        SCOPED_TRACE (c.text);
        EXPECT_EQ (apply.getButtonText(), juce::String (c.text));
        EXPECT_EQ (apply.isVisible(), c.visible);
        EXPECT_EQ (apply.isEnabled(), c.enabled);
    }
}

TEST_F (TransportBarTest, AnAppliedEditPointsToRevertAndIgnoresPresses)
{
    int applies = 0;
    bar.onApply = [&] { ++applies; };

    bar.setState (barState (3, false, TransportBarState::applied));
    const auto tip = bar.control (Type::apply).getTooltip();
    EXPECT_TRUE (tip.startsWith (
        "Live has your edit. Change something here to apply again. To put the original clips"));
    EXPECT_TRUE (tip.endsWith (" back, use Revert on the KIVO panel."));
    // handleControlClick goes straight to the bar and bypasses the disabled button, so the bar
    // itself has to drop a press in the applied state.
    bar.handleControlClick (Type::apply);
    EXPECT_EQ (applies, 0);

    bar.setState (barState (1, false, TransportBarState::applied));
    EXPECT_TRUE (bar.control (Type::apply).getTooltip().contains ("the original clip back"));

    bar.setState (barState (1, false, TransportBarState::readyToApply));
    EXPECT_EQ (bar.control (Type::apply).getTooltip(), "Puts the edited audio on the same tracks in Live.");
    bar.handleControlClick (Type::apply);
    EXPECT_EQ (applies, 1);
}

TEST_F (TransportBarTest, TheSwitchSendsOnlyAChangeOfSide)
{
    // Records each side the bar asks for, true being the original. Four presses give two entries:
    // Edited while on edited sends nothing, Original sends true, Original again after the state
    // has switched sends nothing, and Edited sends false.
    std::vector<bool> sent;
    bar.onChooseOriginal = [&] (bool original) { sent.push_back (original); };

    bar.setState (barState (1, false, TransportBarState::readyToApply, false));
    bar.handleControlClick (Type::edited);
    bar.handleControlClick (Type::original);
    // The engine has not answered yet: a second press still sends nothing new.
    bar.setState (barState (1, false, TransportBarState::readyToApply, true));
    bar.handleControlClick (Type::original);
    bar.handleControlClick (Type::edited);

    EXPECT_EQ (sent, (std::vector<bool>{ true, false }));
    // The last press asked for the edited side, yet Original stays lit: the buttons follow the
    // state given to setState, not the press.
    EXPECT_TRUE (bar.control (Type::original).getToggleState());
    EXPECT_FALSE (bar.control (Type::edited).getToggleState());
}

TEST_F (TransportBarTest, TransportControlsCallTheirHandlersAndFollowLive)
{
    int back = 0, play = 0, loop = 0;
    bar.onBackToStart = [&] { ++back; };
    bar.onPlayOrStop = [&] { ++play; };
    bar.onLoop = [&] { ++loop; };

    // triggerClick only posts the click, so the handler has not run when it returns. The message
    // loop runs until three calls have arrived, and the separate counts then rule out one handler
    // being called twice in place of another.
    bar.control (Type::backToStart).triggerClick();
    bar.control (Type::play).triggerClick();
    bar.control (Type::loop).triggerClick();
    orvtest::runMessageLoopUntil ([&] { return back + play + loop == 3; });
    EXPECT_EQ (back, 1);
    EXPECT_EQ (play, 1);
    EXPECT_EQ (loop, 1);

    auto state = barState (1, false, TransportBarState::readyToApply);
    state.playing = true;
    state.looping = true;
    bar.setState (state);
    EXPECT_EQ (bar.control (Type::play).getButtonText(), "Stop");
    EXPECT_EQ (bar.control (Type::play).getTooltip(), "Stop Live.");
    EXPECT_TRUE (bar.control (Type::loop).getToggleState());
    EXPECT_EQ (bar.control (Type::loop).getTooltip(), "Loop is on in Live. Click to turn it off.");

    for (const auto type :
         { Type::backToStart, Type::play, Type::loop, Type::edited, Type::original, Type::apply })
        EXPECT_FALSE (bar.control (type).getWantsKeyboardFocus());
    EXPECT_FALSE (bar.getWantsKeyboardFocus());
}

TEST_F (TransportBarTest, TheSeveralClipsFlagAloneChangesNothing)
{
    bar.setState (barState (3, false, TransportBarState::readyToApply));
    bar.setState (barState (3, true, TransportBarState::readyToApply));
    EXPECT_EQ (bar.control (Type::apply).getButtonText(), "Apply 3 clips");
    // The stored state shows that the second call was dropped whole, not kept and left undrawn.
    EXPECT_FALSE (bar.state().severalClips);
}

TEST_F (TransportBarTest, TheSpinnerTurnsWhileApplyingAndStopsAfter)
{
    bar.setState (barState (1, false, TransportBarState::applying));
    EXPECT_FALSE (bar.progressBox().isEmpty());
    // The angle is in radians and grows by pi/12, about 0.262, per step. Passing 0.5 takes two
    // steps (0.524), so this proves repeated turning and not just a first tick.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return bar.spinnerAngle() > 0.5; }));

    const auto step = juce::MathConstants<double>::pi / 12.0;
    const auto steps = bar.spinnerAngle() / step;
    EXPECT_NEAR (steps, std::round (steps), 1e-6);

    bar.setState (barState (1, false, TransportBarState::applied));
    const auto stopped = bar.spinnerAngle();
    // A timer of the spinner's interval started now has four turns: a turning spinner would
    // have stepped meanwhile.
    ASSERT_TRUE (orvtest::runTimerTicks (std::chrono::milliseconds (EditTransportBar::spinnerIntervalMs), 4));
    EXPECT_EQ (bar.spinnerAngle(), stopped);
    EXPECT_TRUE (bar.progressBox().isEmpty());
}

TEST_F (TransportBarTest, ANarrowingBarDropsTheProductLabelThenTheSwitchThenTheTexts)
{
    bar.setState (barState (3, false, TransportBarState::readyToApply));
    bar.setSize (1200, EditTransportBar::height);
    ASSERT_TRUE (bar.showsProductLabel() && bar.showsSegment() && bar.showsClipLabel()
                 && bar.showsPlayStateText());

    // Zero means the part has not gone yet. Otherwise the variable holds the first, and so the
    // widest, width at which the part was missing, which is why a larger number means dropped
    // earlier.
    int productGone = 0, segmentGone = 0, clipGone = 0, playStateGone = 0;
    for (int width = 1200; width >= 100; --width)
    {
        bar.setSize (width, EditTransportBar::height);
        if (productGone == 0 && ! bar.showsProductLabel())
            productGone = width;
        if (segmentGone == 0 && ! bar.showsSegment())
            segmentGone = width;
        if (clipGone == 0 && ! bar.showsClipLabel())
            clipGone = width;
        if (playStateGone == 0 && ! bar.showsPlayStateText())
            playStateGone = width;
    }

    EXPECT_GT (productGone, segmentGone);
    // The checks against zero prove that the switch and the play text really disappear; without
    // them a part that stayed to the end would pass as the last to go.
    EXPECT_GT (segmentGone, 0);
    EXPECT_GT (clipGone, playStateGone);
    EXPECT_GT (playStateGone, 0);
    EXPECT_FALSE (bar.control (Type::edited).isVisible());
}

TEST_F (TransportBarTest, APanelThemeIsFollowedAndAnUnchangedOneTellsNoOne)
{
    CountingListener listener;
    theme.addAppearanceListener (&listener);

    EXPECT_FALSE (EditTransportBar::isLightTheme());
    EditTransportBar::setPanelTheme (orvantide::panel::lightPanelPalette(), theme);
    EXPECT_TRUE (EditTransportBar::isLightTheme());
    EXPECT_EQ (listener.calls, 1);
    // Setting an equal palette again must not notify, so the count stays at 1. Clearing the
    // palette is a real change and brings it to 2.
    EditTransportBar::setPanelTheme (orvantide::panel::lightPanelPalette(), theme);
    EXPECT_EQ (listener.calls, 1);

    EditTransportBar::setPanelTheme (std::nullopt, theme);
    EXPECT_EQ (listener.calls, 2);
    orvantide::platform::overrideAppAppearance (false);
    EXPECT_TRUE (EditTransportBar::isLightTheme());

    // The listener is a local, while the theme belongs to the fixture and is used again in
    // TearDown, so the listener must be taken off before it goes out of scope.
    theme.removeAppearanceListener (&listener);
}

TEST_F (TransportBarTest, BothPalettesDrawTheBarAndAreKeptAsScreenshots)
{
    const auto folder = juce::File (ORV_TEST_ARTEFACTS_DIR).getChildFile ("edit-transport-bar");
    folder.createDirectory();

    struct Shot
    {
        const char* name;
        TransportBarState state;
        bool playing;
    };
    const Shot shots[] = {
        { "ready", barState (3, false, TransportBarState::readyToApply), true },
        { "several", barState (3, true, TransportBarState::readyToApply, true), false },
        { "applied", barState (3, true, TransportBarState::applied), false },
        { "applying", barState (1, false, TransportBarState::applying), true },
    };

    for (const auto& panelTheme :
         { orvantide::panel::darkPanelPalette(), orvantide::panel::lightPanelPalette() })
    {
        EditTransportBar::setPanelTheme (panelTheme, theme);
        for (const auto& shot : shots)
        {
            auto state = shot.state;
            state.playing = shot.playing;
            state.looping = shot.playing;
            bar.setState (state);

            juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
            {
                juce::Graphics g (image);
                bar.paintEntireComponent (g, true);
            }
            // Two samples in the middle column: the plain background near the top and the outline
            // in row 43. A layout change that moves the line or puts something at the top centre
            // breaks these checks.
            EXPECT_EQ (image.getPixelAt (bar.getWidth() / 2, 2).getARGB(), panelTheme.background);
            EXPECT_EQ (image.getPixelAt (bar.getWidth() / 2, 43).getARGB(), panelTheme.outline);

            // Of the states drawn here, only a ready edit has the button both visible and enabled.
            // The sample lies just inside its lower left corner, 6 pixels in and 4 up.
            if (state.applyState == TransportBarState::readyToApply)
            {
                const auto apply = bar.control (Type::apply).getBounds();
                EXPECT_EQ (image.getPixelAt (apply.getX() + 6, apply.getBottom() - 4).getARGB(),
                           panelTheme.primaryFill);
            }

            const auto file = folder.getChildFile (juce::String (panelTheme.light ? "light-" : "dark-")
                                                   + shot.name + ".png");
            // A JUCE file output stream adds to the end of an existing file, so an image from an
            // earlier run has to go first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
    }
}

TEST (TransportLog, WritesTimedLinesAndEmptiesAnOverlongLog)
{
    orvtest::TemporaryFolder temp;
    const juce::File data (temp.path());

    ASSERT_TRUE (orvantide::edit::appendTransportLog (data, "editor PLAY"));
    const auto log = data.getChildFile ("diagnostics").getChildFile ("transport.log");
    const auto text = log.loadFileAsString();
    EXPECT_TRUE (text.endsWith (" editor PLAY\r\n"));
    // An assert, so that a short text stops the test before the checks below index into it. The
    // time takes 12 characters in a shape such as 14:03:27.512: colons at 2 and 5, a dot at 8 and
    // digits elsewhere.
    ASSERT_GE (text.length(), 13);
    for (const int colon : { 2, 5 })
        EXPECT_EQ (text[colon], ':');
    EXPECT_EQ (text[8], '.');
    EXPECT_TRUE (text.substring (0, 12).removeCharacters (":.").containsOnly ("0123456789"));

    // One byte over the limit is the smallest log that must be emptied. The size check afterwards
    // shows that the old content is gone and not just followed by the new line, which alone needs
    // far fewer than 100 bytes.
    log.replaceWithText (juce::String::repeatedString ("x", (int) orvantide::edit::transportLogMaxBytes + 1));
    ASSERT_TRUE (orvantide::edit::appendTransportLog (data, "editor STOP"));
    EXPECT_LT (log.getSize(), 100);
    EXPECT_TRUE (log.loadFileAsString().endsWith (" editor STOP\r\n"));
}

TEST_F (TransportBarTest, TheEditorHoldersBarShowsTheApplyStateAndPassesPressesOn)
{
    using orvantide::edit::EditorTransportBar;
    struct Case
    {
        int applying;
        bool enabled;
        int shown;
    };
    // With 0 the enabled flag decides between ready and nothing to apply. Values 1 to 3 stand for
    // applying, reverting and applied, and 4 means nothing to apply even with the flag set. The
    // unlisted 9 with the flag set reads as ready.
    const Case cases[] = {
        { 0, true, TransportBarState::readyToApply }, { 0, false, TransportBarState::nothingToApply },
        { 1, false, TransportBarState::applying },    { 2, false, TransportBarState::reverting },
        { 3, false, TransportBarState::applied },     { 4, true, TransportBarState::nothingToApply },
        { 9, true, TransportBarState::readyToApply },
    };
    for (const auto& c : cases)
    {
        orvantide::ara::EditorBarState state;
        state.applying = c.applying;
        state.applyEnabled = c.enabled;
        EXPECT_EQ (EditorTransportBar::toBarState (state).applyState, c.shown)
            << c.applying << " " << c.enabled;
    }

    EditorTransportBar holderBar{ theme };
    holderBar.setSize (900, EditTransportBar::height);
    std::vector<bool> switched;
    int applies = 0;
    // The argument is true for the original side, as in the inner bar's onChooseOriginal.
    holderBar.onEditedSwitch = [&] (bool original) { switched.push_back (original); };
    holderBar.onApply = [&] { ++applies; };

    orvantide::ara::EditorBarState state;
    state.count = 3;
    state.severalClips = true;
    state.applyEnabled = true;
    holderBar.setState (state);
    EXPECT_EQ (holderBar.transportBar().control (Type::apply).getButtonText(), "Apply edited clips");
    EXPECT_EQ (holderBar.transportBar().getBounds(), holderBar.getLocalBounds());

    holderBar.transportBar().handleControlClick (Type::original);
    holderBar.transportBar().handleControlClick (Type::apply);
    EXPECT_EQ (switched, (std::vector<bool>{ true }));
    EXPECT_EQ (applies, 1);
}
