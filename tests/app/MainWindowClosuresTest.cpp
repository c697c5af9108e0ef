#include "AppTestSupport.h"
#include "ui/BuildSettings.h"
#include "app/MainWindow.h"
#include "app/TestHooks.h"
#include "LogWindowOnDesktop.h"
#include "fakes/FakeLiveWorkflows.h"
#include "fakes/FakePluginDiscovery.h"
#include "sim/SimBridge.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace orvantide::app;
using namespace orvantide::plugins;
using namespace orvantide::records;

using namespace std::chrono_literals;

namespace
{
struct MainWindowClosuresTest : public ::testing::Test
{
    // Declaration order matters: home and theme are built before the window, whose initialiser
    // already uses the theme.
    orvtest::TemporaryHome home;
    orvantide::ui::Theme theme;
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow> ("Orvantide", theme);

    // Ends the window while theme and home still exist. GoogleTest calls this even when an ASSERT
    // left the test body early.
    void TearDown() override { window.reset(); }

    /** Makes the window again, its plug-in scan reading the fakes. */
    void reopenWithDiscovery (orvtest::FakePluginDiscovery& discovery,
                              orvtest::FakeAraEditorSearch& editorSearch)
    {
        // The fakes come in by reference and stay the test's own, so it can change what they
        // report after the window is made.
        reopenWith (orvtest::withFakeDiscovery (discovery, editorSearch));
    }

    /** Makes the window again with fake workflows (fake), which say when TELVA works. */
    void reopenWithFakeWorkflows (MainWindowStandIns standIns = {})
    {
        orvtest::FakeLiveWorkflows::standIn (standIns, fake);
        reopenWith (std::move (standIns));
    }

    void reopenWith (MainWindowStandIns standIns)
    {
        // Without this reset, make_unique would build the second window while the first still
        // lived, because the assignment deletes the old one last.
        window.reset();
        window = std::make_unique<MainWindow> ("Orvantide", theme, std::move (standIns));
    }

    // Not owned here, and null until reopenWithFakeWorkflows has run, so a test must call that
    // before it uses the pointer.
    orvtest::FakeLiveWorkflows* fake = nullptr;
};
} // namespace

// The window's own steps (posted and delayed) are GuardedSteps:
// GuardedSteps.PostedAndDelayedStepsRunWhileLiveAndNeverAfterShutdownBegan.
TEST_F (MainWindowClosuresTest, PostedAndDelayedStepsRunOnlyWhileTheWindowLives)
{
    // Each step holds its own share of the counter, so even a step that runs late would write to
    // valid memory.
    auto ran = std::make_shared<int> (0);

    MainWindow::postWeakStep (window.get(), [ran] (MainWindow&) { ++*ran; });
    // The first step has to be counted before the second is posted; otherwise a final 1 could have
    // come from either.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([ran] { return *ran == 1; }, 5s));

    // Queued just before shutdown began: it finds the window gone.
    MainWindow::postWeakStep (window.get(), [ran] (MainWindow&) { ++*ran; });
    // No message loop runs between the post above and the reset below, so the second step is still
    // queued when its window goes.
    window->shutdownServices();
    window.reset();

    // Gives the queued step its turn. Without this, a count of 1 could just mean that the step had
    // not come up yet.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (*ran, 1);
}

TEST_F (MainWindowClosuresTest, AWeakStepRunsWhileTheWindowExists)
{
    // Receives the address of the window handed to the step, which must be the very window it was
    // posted for.
    MainWindow* seen = nullptr;
    MainWindow::postWeakStep (window.get(), [&seen] (MainWindow& w) { seen = &w; });
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&seen] { return seen != nullptr; }, 5s));
    EXPECT_EQ (seen, window.get());
}

// Which calls of the scan's progress are shown, and in which words:
// PluginScanService.ProgressIsShownOnTheMessageThreadOnceAndTheLastAlways. The home has no list
// of editors yet, so the first pass searches for them: its last progress reaches the status line.
TEST_F (MainWindowClosuresTest, DiscoveryProgressIsShownOnTheStatusLine)
{
    // Tells the final progress from the earlier ones by its two equal counts: "7 of 7" passes and
    // "3 of 7" does not. The number of plug-ins is left open because it depends on the machine.
    const auto isLastProgress = [] (const juce::String& text)
    {
        const juce::String start ("Checking plug-ins: ");
        // CharPointer_UTF8 makes JUCE read the bytes as UTF-8; a plain char literal is expected to
        // be ASCII.
        const juce::String end (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

        if (! text.startsWith (start) || ! text.endsWith (end))
            return false;

        // The second argument of substring is an end position, not a length, so what remains
        // between prefix and suffix is a text such as "7 of 7".
        const auto counts = text.substring (start.length(), text.length() - end.length());
        const auto done = counts.upToFirstOccurrenceOf (" of ", false, false);
        // Without " of " in the text, JUCE returns the whole text for done and an empty one for
        // total, so the comparison below rejects it.
        const auto total = counts.fromFirstOccurrenceOf (" of ", false, false);
        return done.isNotEmpty() && done.containsOnly ("0123456789") && done == total;
    };

    // This is the fixture's own window, made without fakes, so the limit is generous. The last
    // status text is printed if the wait fails.
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [this, &isLastProgress] { return isLastProgress (window->getStatusBoard().getStatusText()); }, 30s))
        << window->getStatusBoard().getStatusText();
}

TEST_F (MainWindowClosuresTest, TheEditorSearchIsIdleOnly)
{
    reopenWithFakeWorkflows();
    juce::String token, error;
    // An open operation on the gate is what makes the window busy here. The token it hands back is
    // needed later to end that operation.
    ASSERT_TRUE (fake->operationGate().begin (AlignOperationGate::aligning, "op-1", token, error)) << error;

    window->requestAraEditorSearch();
    window->buildIntegrationChoices();
    // The choices were rebuilt just before, so the flag shows the state after the refused request
    // and not an older one.
    EXPECT_FALSE (orvtest::shownView (*window).getPluginSettings().editorSearchRunning)
        << "no search was asked for";
    // The refusal is told twice: in plain words on the status board, and with a code as the newest
    // entry of the runtime log.
    EXPECT_EQ (window->getStatusBoard().lastProblem (false).text,
               "Close the KIVO session and finish the current work, then search again.");
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().endsWith (
        "\n[ARA-EDITOR-SEARCH-BUSY] The ARA editor search is idle-only."));

    // Once idle the search is accepted: the pages show it busy at once (the scan thread may
    // already have taken the request itself).
    fake->operationGate().end (token);
    // No buildIntegrationChoices call follows this time, so the request itself has to bring the
    // busy state to the pages.
    window->requestAraEditorSearch();
    EXPECT_TRUE (orvtest::shownView (*window).getPluginSettings().editorSearchRunning)
        << "busy for the pages at once";
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [this] { return ! orvtest::shownView (*window).getPluginSettings().editorSearchRunning; }, 5s))
        << "and rebuilt once the busy time is over";
}

TEST_F (MainWindowClosuresTest, AnUncertainTelvaRecoveryIsNotIdle)
{
    reopenWithFakeWorkflows();
    // No operation holds the gate in this test, so the uncertain recovery alone has to keep the
    // search from starting.
    fake->alignRun().markRecoveryUncertain();
    ASSERT_EQ (window->currentEditState(), orvantide::align::EditState::uncertain);

    window->requestAraEditorSearch();
    window->buildIntegrationChoices();
    EXPECT_FALSE (orvtest::shownView (*window).getPluginSettings().editorSearchRunning)
        << "the editor search is idle-only";

    window->buildIntegrationChoices();
    EXPECT_TRUE (orvtest::shownView (*window).getPluginSettings().busyHint.isNotEmpty())
        << "the plug-in pages show the busy hint";
    // With the busy hint, editors cannot be changed: IntegrationChoicesTest.SearchStatusAndNotices.
}

TEST_F (MainWindowClosuresTest, RemovingAFoundEditorRebuildsTheChoices)
{
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    reopenWithDiscovery (discovery, editorSearch);

    orvtest::TemporaryFolder plugins;
    const auto bundle = juce::File (juce::String (plugins.path())).getChildFile ("Tuner.vst3");
    // A VST3 plug-in can be a folder, so an empty directory is enough to give the found editor a
    // path that exists.
    ASSERT_TRUE (bundle.createDirectory());
    editorSearch.found = {
        { "ara.acme.tuner", "Tuner", "Acme", "2.0", bundle.getFullPathName(), "TunerARA", false }
    };

    // The found list was filled after the window was made, so the choices are rebuilt to take it
    // in.
    window->buildIntegrationChoices();
    ASSERT_EQ (orvtest::shownView (*window).getPluginSettings().foundEditors.size(), 1u);

    // No rebuild is asked for afterwards: the callback must both remove the editor from the
    // search's list and refresh the page.
    orvtest::shownView (*window).onRemoveEditor ("ara.acme.tuner");
    EXPECT_TRUE (editorSearch.found.empty());
    EXPECT_TRUE (orvtest::shownView (*window).getPluginSettings().foundEditors.empty());
}

TEST_F (MainWindowClosuresTest, ThePanelsAskTheWindow)
{
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    reopenWithFakeWorkflows (orvtest::withFakeDiscovery (discovery, editorSearch));
    auto* panels = window->getPanelHost();
    ASSERT_NE (panels, nullptr);

    // Before a discovery run has finished there is no aligner to name, and the owner answers with
    // empty texts.
    EXPECT_EQ (panels->getOwner()->alignerName(), "");
    EXPECT_EQ (panels->getOwner()->alignerId(), "");
    EXPECT_FALSE (panels->getOwner()->builtInEngineChosen());

    discovery.finishRunWith ({ orvtest::installedIntegration (
        integrationids::vocAlignPro, 0, IntegrationState::supported, "VocAlign Pro") });
    EXPECT_EQ (panels->getOwner()->alignerName(), "VocAlign Pro");
    EXPECT_EQ (panels->getOwner()->alignerId(), integrationids::vocAlignPro);
    // Changed without another discovery run: the owner must look up the default when asked, and it
    // wins over the aligner found above.
    discovery.defaults[0] = integrationids::builtInEngine;
    EXPECT_TRUE (panels->getOwner()->builtInEngineChosen());
    EXPECT_EQ (panels->getOwner()->alignerName(), "Built-in");

    EXPECT_EQ (panels->getOwner()->helperLifecycleId(), window->getLiveLink().bridge().helperLifecycleId());

    // The edit engine holds no edit waiting to be applied: a panel's stop or done loses nothing
    // (a window without an engine would let the panels interact).
    EXPECT_FALSE (panels->mayInteract());
    // No check follows, so the call just has to return while no edit is waiting.
    panels->getOwner()->setEditedAudible (false);

    // Busy while an aligned result waits for Apply, TELVA works, or the aligner's editor shows.
    EXPECT_FALSE (panels->getOwner()->alignBusy());
    // Each cause of being busy is set and cleared by itself, so the next check cannot pass because
    // of the one before.
    fake->alignRun().setLastAlignedSelection ("guide|dub");
    EXPECT_TRUE (panels->getOwner()->alignBusy());
    fake->alignRun().setLastAlignedSelection ({});
    juce::String token, error;
    ASSERT_TRUE (fake->operationGate().begin (AlignOperationGate::aligning, "op-1", token, error)) << error;
    EXPECT_TRUE (panels->getOwner()->alignBusy());
    fake->operationGate().end (token);

    // While the aligner's window shows, it counts as a plug-in window and TELVA as busy:
    // TelvaAlignerWindowLinkTest.ThePanelsSeeTheAlignersWindowAndShowItAgain.

    panels->getOwner()->openSettingsPage ("troubleshooting");
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (orvtest::shownView (*window).getCurrentPage(), orvantide::ui::troubleshooting);
    panels->getOwner()->openSettingsPage ("plugins");
    EXPECT_EQ (orvtest::shownView (*window).getCurrentPage(), orvantide::ui::plugins);
    // An unknown page name must not move the view away from the plug-in page opened just before.
    panels->getOwner()->openSettingsPage ("anything else");
    EXPECT_EQ (orvtest::shownView (*window).getCurrentPage(), orvantide::ui::plugins);
}

// The TELVA activity page's "Show VocAlign" and the aligner's window it opens:
// TelvaAlignerWindowLinkTest.TheTelvaPageOpensTheAlignersWindowWithTheGuideAndDubs.

TEST_F (MainWindowClosuresTest, ThePanelsPushToLiveThroughTheBridge)
{
    // Opened before anything is sent, because UDP does not keep a datagram for a port on which
    // nobody listens yet.
    orvsim::UdpEndpoint liveSide (testhooks::linkPorts().reply);
    ASSERT_TRUE (liveSide.isOpen());

    window->getPanelHost()->getOwner()->sendToLive (
        R"({"v": 1, "ok": true, "cmd": "panelState", "push": true, "id": "panel-push-1"})");
    const auto pushed = liveSide.waitForId ("panel-push-1", 5s);
    ASSERT_TRUE (pushed.has_value());
    EXPECT_EQ ((*pushed)["cmd"].toString(), "panelState");
}

TEST_F (MainWindowClosuresTest, TheMainViewOpensTheLogAndReadsTheVersionAndTheUncheckedUpdates)
{
    auto& view = orvtest::shownView (*window);
    EXPECT_EQ (view.getVersionLabel().getText(), "Version 1.2.0");
    // A build without an update address never checks, and the page says so.
    orvantide::ui::UpdateStatusModel shown;
    // Taken from the build's own address, so the checks below hold for builds with and without
    // one.
    shown.checksOff = juce::String (orvantide::ui::updateManifestAddress).isEmpty();
    EXPECT_EQ (view.getUpdatesPage().getStatusLabel().getText(),
               orvantide::ui::UpdatesPage::statusText (shown, 0));
    EXPECT_EQ (view.getUpdatesPage().getCheckButton().isVisible(), ! shown.checksOff);

    // A log window left open earlier would make the key press below look as if it had worked.
    ASSERT_EQ (orvtest::logWindowOnDesktop(), nullptr);
    EXPECT_TRUE (view.keyPressed (
        juce::KeyPress ('d', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    auto* log = orvtest::logWindowOnDesktop();
    ASSERT_NE (log, nullptr);
    EXPECT_EQ (log->getName(), "Orvantide - Troubleshooting log");
    EXPECT_TRUE (log->isVisible());
    EXPECT_EQ (view.getCurrentPage(), orvantide::ui::troubleshooting);
    // The page and the window must show the same text, whichever of them the user copies from.
    EXPECT_EQ (view.getTechnicalDetails(), log->getLogText());
}

TEST_F (MainWindowClosuresTest, AProblemThePanelsShowedHeadsTheTroubleshootingLogOnce)
{
    auto* owner = window->getPanelHost()->getOwner();
    // Product, id and message are the same in all three calls, which is what makes them one entry
    // in the log.
    for (int i = 0; i < 3; ++i)
        owner->logShownProblem (orvantide::panel::Product::align,
                                "align-busy",
                                "TELVA is busy. Wait for the current operation to finish, then try again.",
                                true);

    EXPECT_TRUE (window->keyPressed (
        juce::KeyPress ('d', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    auto* log = orvtest::logWindowOnDesktop();
    ASSERT_NE (log, nullptr);
    EXPECT_EQ (log->getName(), "Orvantide - Troubleshooting log");

    const auto text = log->getLogText();
    const auto lines = juce::StringArray::fromLines (text);
    // JUCE gives an empty string for an index past the end, so without this the check on lines[2]
    // could pass on a log that is too short.
    ASSERT_GE (lines.size(), 3);
    EXPECT_EQ (lines[0], "Last failures, newest last:");
    EXPECT_TRUE (
        lines[1].matchesWildcard ("???\?-?\?-?? ??:??:??  TELVA  version 1.2.0  editor   id align-busy  "
                                  "TELVA is busy. Wait for the current operation to finish, then try again.",
                                  false))
        << lines[1];
    EXPECT_FALSE (lines[2].contains ("align-busy")) << "shown three times, recorded once";
}
