// The KIVO editor window's bar as the program wires it: the engine's session fills it, and its
// Edited/Original switch and Apply reach Live's side through the Live link.

#include "app/kivo/EditModuleBinding.h"
#include "app/live/LiveLink.h"
#include "AppTestSupport.h"
#include "app/TestHooks.h"
#include "ara/EditorWindow.h"
#include "edit/EditModule.h"
#include "edit/bar/EditTransportBar.h"
#include "edit/bar/EditorTransportBar.h"
#include "sim/SimBridge.h"
#include "tests/ara/TestEditorModule.h"
#include "edit/EditEngine.h"
#include "support/OneClipSession.h"

#include <gtest/gtest.h>

using namespace orvantide::app;
using namespace std::chrono_literals;

using orvantide::edit::EditModule;
using orvantide::edit::EditorTransportBar;
using orvantide::edit::EditTransportBar;

namespace
{
// Tells bar presses apart from anything else Live's side receives; a message without "cmd" reads
// as an empty string and does not match.
bool isBarAction (const juce::var& message) { return message["cmd"].toString() == "editBarAction"; }

// An engine and a Live link wired together without a main window, with the fixture itself as the
// link's owner. Member order matters: steps and diagnostics come before the link that takes them,
// and the data folder and tempo map before the engine, whose initialiser calls folder().
struct EditorBarBindingTest : public ::testing::Test, private LiveLink::Owner
{
    orvtest::TemporaryHome home;
    orvtest::TemporaryFolder data;
    GuardedSteps steps;
    DiagnosticsFeed diagnostics{ steps, {} };
    LiveLink link{ steps, diagnostics, *this };
    orvantide::records::SharedTempoMap tempoMap;
    orvantide::ui::Theme theme;
    orvantide::edit::EditEngine engine{ tempoMap, folder() };

    juce::File folder() const { return juce::File (data.path()); }

    void SetUp() override
    {
        // Twelve characters of a fresh UUID go into both names, so runs at the same time do not
        // meet in the same shared objects. The names are set before openSession() opens the clip.
        const auto unique = juce::Uuid().toString().substring (0, 12).toStdString();
        engine.pieces().lanes.setBaseName ("ovedit.bartest." + unique);
        engine.pieces().sessionLanes.setPreviewObjectName ("Local\\ovedit.bartest.as2." + unique);
        bindEditorBar (*engine, engine.pieces().host, link, theme, folder());
    }

    void TearDown() override
    {
        // The engine goes first, while the link and theme it was bound to are still there. The
        // panel theme is static in EditTransportBar, so without the reset a palette set by one
        // test would carry over into the next.
        engine.reset();
        EditTransportBar::setPanelTheme (std::nullopt, theme);
    }

    void openSession()
    {
        ASSERT_NO_FATAL_FAILURE (orvtest::openOneClip (engine.pieces(), orvtest::oneClip (folder())));
        juce::String error;
        ASSERT_TRUE (engine->showEditor (error)) << error;
    }

    // Null both when no editor window is open and when the window holds some other kind of bar, so
    // a non-null result proves that bindEditorBar took effect.
    EditorTransportBar* bar() const
    {
        auto* window = engine.pieces().host.editorWindow();
        return window == nullptr ? nullptr : dynamic_cast<EditorTransportBar*> (&window->holder().bar());
    }

    void liveConnectionLost (const juce::String&) override {}
    void livePinged (bool) override {}
    void linkListeningAgain() override {}
};
} // namespace

TEST_F (EditorBarBindingTest, TheBarShowsTheSessionAndItsPressesReachLive)
{
    // Bound before the first press, because a UDP datagram sent to a port that nobody has bound is
    // lost.
    orvsim::UdpEndpoint liveSide (testhooks::linkPorts().reply);
    openSession();
    auto* shown = bar();
    ASSERT_NE (shown, nullptr) << "the program's bar, not the plain one";

    auto& transport = shown->transportBar();
    // The state is handed over directly, so the checks below do not wait for a refresh.
    shown->setState (engine.pieces().editor.transportBarState());
    // The bytes c2 b7 are a middle dot in UTF-8; CharPointer_UTF8 is needed because a plain char
    // literal is taken as ASCII.
    EXPECT_EQ (transport.state().label, juce::String (juce::CharPointer_UTF8 ("Lead \xc2\xb7 Vocal")));
    EXPECT_EQ (transport.state().applyState, 0);
    EXPECT_EQ (transport.control (EditTransportBar::ControlType::apply).getButtonText(), "Apply to Live");

    // Original twice: one push, and the lanes play the original.
    transport.handleControlClick (EditTransportBar::ControlType::original);
    // Refreshed between the two presses, so the second one is made on a bar that already has the
    // state the first one led to.
    shown->setState (engine.pieces().editor.transportBarState());
    transport.handleControlClick (EditTransportBar::ControlType::original);
    EXPECT_TRUE (engine->isListeningToOriginal());

    const auto original = liveSide.waitFor (isBarAction, 3000ms);
    ASSERT_TRUE (original.has_value());
    EXPECT_EQ ((*original)["action"].toString(), "editOriginal");
    EXPECT_EQ ((*original)["arg"].toString(), "1");
    EXPECT_TRUE (liveSide.staysQuiet (200ms)) << "a second press of Original sends nothing";

    transport.handleControlClick (EditTransportBar::ControlType::apply);
    const auto apply = liveSide.waitFor (isBarAction, 3000ms);
    ASSERT_TRUE (apply.has_value());
    EXPECT_EQ ((*apply)["action"].toString(), "editCommit");
    // No setState() comes between the press and this check, so the step from 0 to 1 is the bar's
    // own and does not wait for Live's answer.
    EXPECT_EQ (transport.state().applyState, 1) << "under way from the press";

    // The host's transport lines land in the settings folder's transport log.
    engine.pieces().host.followLiveTransport (96000, true, false, 0, 0, 120.0, 4, 4);
    const auto log = folder().getChildFile ("diagnostics").getChildFile ("transport.log");
    EXPECT_TRUE (log.loadFileAsString().contains ("live plays")) << log.loadFileAsString();

    engine->closeSession();
}

TEST_F (EditorBarBindingTest, APanelThemeChangeReachesEveryBar)
{
    const auto light = orvantide::panel::lightPanelPalette();
    panelThemeChanged (engine.get(), light, theme);
    EXPECT_TRUE (EditTransportBar::isLightTheme());
    EXPECT_EQ (EditTransportBar::currentTheme(), light);

    // A null engine is a valid argument: the palette still reaches the static theme that the bars
    // read, here turning light back to dark.
    panelThemeChanged (nullptr, orvantide::panel::darkPanelPalette(), theme);
    EXPECT_FALSE (EditTransportBar::isLightTheme());
}
