/*
 * Drives a real main window in a temporary home and checks its life from hidden start to ordered
 * shutdown. Tests act on the window directly and then run the message loop until the effect shows,
 * because log text, posted steps and dialog answers arrive through that loop. Log lines may be
 * appended from other threads, but they reach the page only while it is on screen. Where a test
 * needs fake workflows or a changed environment, these must be in place before the window is
 * built. Quitting is tested by the refusal or the question it leads to, never by a real quit.
 */
#include "app/MainWindow.h"
#include "fakes/FakeLiveWorkflows.h"
#include "AppTestSupport.h"
#include "LinkedWindowFixture.h"
#include "LogWindowOnDesktop.h"
#include "fakes/CapturingLogger.h"
#include "support/MessageLoop.h"
#include "ui/updates/ManifestFixture.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvantide::app;
using namespace orvantide::records;

using namespace std::chrono_literals;

namespace
{
// The members are built in the order they are declared, so the temporary home is in place before
// the window first touches its settings.
struct MainWindowTest : public ::testing::Test
{
    orvtest::TemporaryHome home;
    orvantide::ui::Theme theme;
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow> ("Orvantide", theme);

    // Several tests have already reset the window themselves; resetting an empty pointer does
    // nothing.
    void TearDown() override { window.reset(); }

    /** Runs the message loop until the troubleshooting text's publish on its way has come:
        it shows, where it is shown at all, everything appended before. */
    bool publishCame() const
    {
        // Returns true at once when no publish is pending, and false if the loop's time runs out
        // first. Tests that expect a text to be absent need this, because without it the text
        // might merely not have arrived yet.
        const auto& schedule = window->getDiagnostics().getRuntimeLog().publishSchedule();
        return orvtest::runMessageLoopUntil ([&schedule] { return ! schedule.pending.load(); });
    }

    /** The view the window holds once shown: what the user sees. */
    orvantide::ui::HelperMainView* shownView() const
    {
        // Null while no view is attached, so callers check it before use.
        return dynamic_cast<orvantide::ui::HelperMainView*> (window->getContentComponent());
    }
};

// Cuts each shutdown line down to its step name and drops all other lines. For example, "TELVA
// shutdown: bridge stopped 3.2 ms; total 10.5 ms" loses its prefix, then everything from " ms;
// total", which leaves "bridge stopped 3.2", and then its last word, which leaves "bridge
// stopped".
juce::StringArray shutdownSteps (const juce::StringArray& lines)
{
    juce::StringArray steps;
    for (const auto& line : lines)
        if (line.startsWith ("TELVA shutdown: "))
            steps.add (line.fromFirstOccurrenceOf ("TELVA shutdown: ", false, false)
                           .upToLastOccurrenceOf (" ms; total", false, false)
                           .upToLastOccurrenceOf (" ", false, false));
    return steps;
}
} // namespace

TEST_F (MainWindowTest, IsBuiltHiddenWithItsServicesRunning)
{
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (window->isOnDesktop());
    EXPECT_FALSE (window->isShuttingDown());
    EXPECT_NE (window->getPanelHost(), nullptr);
    // The KIVO runtime answers Live
    // (EditSessionActionsLink.TheSessionStatusWithoutClipsSaysWhatToDoAndTheBridgeState); the update checker
    // answers on the Updates page (MainWindowUpdateAddress.TheCheckButtonSaysCheckingWhileACheckRuns).
    EXPECT_EQ (window->getContentComponent(), nullptr) << "the main view is attached when first shown";
    // Name tooltips stay off while the window is hidden; showing it turns them on and closing it
    // turns them off again.
    EXPECT_FALSE (window->areNameTooltipsEnabled());
    EXPECT_EQ (window->getStatusBoard().getStatusText(), "Starting up");
    EXPECT_EQ (window->getName(), "Orvantide");

    // The scanner runs: its first pass in a new home searches for editors, and the Plug-ins page
    // shows the search's progress or its result.
    EXPECT_TRUE (orvtest::runMessageLoopUntil (
        [this] { return orvtest::shownView (*window).getPluginSettings().editorSearchMessage.isNotEmpty(); },
        60s));
}

TEST_F (MainWindowTest, ShutdownStopsTheServicesInOrderOnce)
{
    // Must be in place before the shutdown, since the step order is read only from the lines it
    // captures.
    orvtest::CapturingLogger logger;
    window->shutdownServices();

    EXPECT_TRUE (window->isShuttingDown());
    EXPECT_EQ (window->getPanelHost(), nullptr);

    // The comparison is exact in order and number, so a step that is added, dropped or moved in
    // the shutdown must be changed here too.
    const juce::StringArray expected{ "KIVO runtime released",
                                      "Live script port closed",
                                      "device lease stopped",
                                      "bridge stopped",
                                      "scanner stopped",
                                      "editor closed",
                                      "ARA closed and plugin destroyed" };
    EXPECT_EQ (shutdownSteps (logger.lines()), expected);

    // Runs over every captured line, not only the steps, so any other line logged during shutdown
    // fails too. Both times must have exactly one character after the point.
    for (const auto& line : logger.lines())
        EXPECT_TRUE (line.matchesWildcard ("TELVA shutdown: * *.? ms; total *.? ms", false)) << line;

    // Shuts down once more by call and once by destruction. The count must stay at seven, which
    // shows that neither repeats a step.
    window->shutdownServices();
    window.reset();
    EXPECT_EQ (shutdownSteps (logger.lines()).size(), expected.size()) << "a second shutdown does nothing";
}

// How a posted step holds and lets go of the alive token:
// GuardedSteps.APostedStepHoldsTheTokenUntilItRanAndThenLetsItGo.
TEST_F (MainWindowTest, PostedStepsDoNothingOnceShutdownBegan)
{
    // Serves two purposes: its value counts the runs, and its use count shows whether the step's
    // closure, which holds a copy, still exists.
    auto ran = std::make_shared<int> (0);
    MainWindow::postWeakStep (window.get(), [ran] (MainWindow&) { ++*ran; });
    // The step is already posted but has not run, because the message loop has not turned since.
    // The window is then gone when its turn comes, so the step must notice that without touching
    // it.
    window->shutdownServices();
    window.reset();

    // The constructor's first step and the one above run here and do nothing.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (*ran, 0);
    EXPECT_EQ (ran.use_count(), 1) << "no step of the window is left waiting";
}

TEST_F (MainWindowTest, CtrlShiftDOpensTheTroubleshootingLog)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    // Either modifier alone must leave the key unhandled and open nothing, so the key press stays
    // free for others.
    EXPECT_FALSE (window->keyPressed (juce::KeyPress ('d', juce::ModifierKeys (ctrl), 0)));
    EXPECT_FALSE (window->keyPressed (juce::KeyPress ('d', juce::ModifierKeys (shift), 0)));
    EXPECT_EQ (orvtest::logWindowOnDesktop(), nullptr);

    // Appended before the log window exists, so finding it there shows that the window opens with
    // the earlier text and not only with new lines.
    window->getDiagnostics().appendRuntimeLog ("\n[Setup] first line");
    EXPECT_TRUE (window->keyPressed (juce::KeyPress ('D', juce::ModifierKeys (ctrl | shift), 0)));
    auto* log = orvtest::logWindowOnDesktop();
    ASSERT_NE (log, nullptr);
    EXPECT_TRUE (log->isVisible());
    EXPECT_TRUE (log->getLogText().contains ("[Setup] first line"));
}

TEST_F (MainWindowTest, ClosingTheLogWindowDeletesIt)
{
    window->showDiagnostics();
    // A SafePointer turns null when its component is deleted. A plain pointer would dangle after
    // the close, and the check below could not tell deleted from hidden.
    juce::Component::SafePointer<orvantide::ui::DiagnosticsWindow> log (orvtest::logWindowOnDesktop());
    ASSERT_NE (log, nullptr);
    log->closeButtonPressed();
    EXPECT_EQ (log, nullptr) << "deleted, not only hidden";
    EXPECT_EQ (orvtest::logWindowOnDesktop(), nullptr);
}

TEST_F (MainWindowTest, ShowingAttachesTheMainViewAndCentresTheWindow)
{
    window->showMainWindow();
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    ASSERT_NE (shownView(), nullptr) << "the main view is the window's content";
    EXPECT_TRUE (shownView()->areNameTooltipsEnabled());
    EXPECT_EQ (window->getWidth(), 980);
    EXPECT_GE (window->getHeight(), 600);
    EXPECT_LE (window->getHeight(), 700);

    // The opening width of 980 lies above the minimum, which must be at least 920, so the user can
    // make the window a little narrower. The maximum height must allow at least 900, well over the
    // opening height.
    auto* constrainer = window->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_GE (constrainer->getMinimumWidth(), 920);
    EXPECT_GE (constrainer->getMaximumHeight(), 900);
}

TEST_F (MainWindowTest, ClosingHidesTheWindowAndKeepsTheProgramRunning)
{
    window->showMainWindow();
    // Still used after the close: closing takes the window off the desktop but keeps its view, so
    // showing it again needs no new one.
    auto* view = shownView();
    ASSERT_NE (view, nullptr);
    window->closeButtonPressed();

    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (window->isOnDesktop());
    EXPECT_FALSE (view->areNameTooltipsEnabled());
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        << "no device was ever seen: the program stays in the tray";
}

TEST_F (MainWindowTest, TheSetupWindowIsShownOnTheFirstRunOnly)
{
    // Starts on another page, so that ending on the overview shows the setup window switched to
    // it.
    orvtest::shownView (*window).showPage (orvantide::ui::updates);
    window->showSetupWindowOnce();

    const auto marker = home.settingsFolder().getChildFile ("setup-window-shown.txt");
    ASSERT_TRUE (marker.existsAsFile());
    // Text that is no ISO 8601 time parses to zero, so a value above zero shows that the marker
    // holds a real time.
    EXPECT_TRUE (juce::Time::fromISO8601 (marker.loadFileAsString()).toMilliseconds() > 0)
        << marker.loadFileAsString();
    EXPECT_FALSE (marker.loadFileAsString().endsWithChar ('\n'));
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (orvtest::shownView (*window).getCurrentPage(), orvantide::ui::overview);

    // A second window in the same home stands for the next program start. It finds the marker and
    // stays hidden.
    window.reset();
    window = std::make_unique<MainWindow> ("Orvantide", theme);
    window->showSetupWindowOnce();
    EXPECT_FALSE (window->isVisible());
}

TEST_F (MainWindowTest, AFinishedSetupShowsNoSetupWindow)
{
    // The fixture's window was built before the file existed, so it is dropped and a new one built
    // once setup counts as done. No shown marker may be written either, as nothing was shown.
    window.reset();
    home.settingsFolder().createDirectory();
    home.settingsFolder().getChildFile ("setup-done.txt").replaceWithText ("2024-01-01T00:00:00.000+00:00");

    window = std::make_unique<MainWindow> ("Orvantide", theme);
    window->showSetupWindowOnce();
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (home.settingsFolder().getChildFile ("setup-window-shown.txt").exists());
}

TEST_F (MainWindowTest, WorkerAppendsReachTheShownDetails)
{
    window->showMainWindow();
    auto* view = shownView();
    ASSERT_NE (view, nullptr);
    view->showPage (orvantide::ui::troubleshooting);

    // The worker is joined before the message loop runs again. An append must therefore never wait
    // for the message thread, or this test would hang.
    std::thread worker (
        [this]
        {
            for (int i = 0; i < 1000; ++i)
                window->getDiagnostics().appendRuntimeLog ("\nworker " + juce::String (i));
        });
    worker.join();

    // The runtime log comes first, then the TELVA session summary.
    EXPECT_TRUE (orvtest::runMessageLoopUntil (
        [view] { return view->getTechnicalDetails().contains ("\nworker 999"); }));

    // Each append starts with a line break, so every message stands on its own line. Since one
    // thread wrote them in order, the arrival of "worker 999" means the others came before it, and
    // the count of 1000 shows that none was lost or repeated.
    int workerLines = 0;
    for (const auto& line : juce::StringArray::fromLines (view->getTechnicalDetails()))
        workerLines += line.startsWith ("worker ") ? 1 : 0;
    EXPECT_EQ (workerLines, 1000);
}

TEST_F (MainWindowTest, TheTroubleshootingTextGoesOnlyWhereItShows)
{
    window->showMainWindow();
    auto* view = shownView();
    ASSERT_NE (view, nullptr);
    view->showPage (orvantide::ui::overview);
    window->getDiagnostics().appendRuntimeLog ("\nwhile the overview shows");
    // Asks for a publish outright, so the missing text can't be explained by nobody having asked.
    window->getDiagnostics().publishDiagnosticsSoon();
    ASSERT_TRUE (publishCame());
    EXPECT_FALSE (view->getTechnicalDetails().contains ("while the overview shows"))
        << "a page that is not on screen is not laid out again";

    // Switching to the page must bring the text up to date by itself: the check follows directly,
    // with no turn of the message loop in between.
    view->showPage (orvantide::ui::troubleshooting);
    EXPECT_TRUE (view->getTechnicalDetails().contains ("\nwhile the overview shows"));

    // Away in the tray: brought up to date when the window comes back.
    window->setVisible (false);
    window->getDiagnostics().appendRuntimeLog ("\nwhile hidden");
    ASSERT_TRUE (publishCame());
    EXPECT_FALSE (view->getTechnicalDetails().contains ("while hidden"));
    window->showMainWindow();
    EXPECT_TRUE (view->getTechnicalDetails().contains ("\nwhile hidden"));
}

TEST_F (MainWindowTest, AfterShutdownBeganAppendsAreKeptButNotPublished)
{
    window->showMainWindow();
    auto* view = shownView();
    ASSERT_NE (view, nullptr);
    view->showPage (orvantide::ui::troubleshooting);
    window->getDiagnostics().appendRuntimeLog ("\nbefore");
    // Waits for both the log line and the session summary, so the page has been filled before
    // shutdown begins and a later change would stand out.
    const auto shows = [view] (const char* text) { return view->getTechnicalDetails().contains (text); };
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([&] { return shows ("\nbefore") && shows ("\n\nTELVA session:"); }));
    window->shutdownServices();

    // Appends from another thread, as a worker that finishes late would. The line must be kept in
    // the log, while the page still shows its last text from before the shutdown.
    std::thread worker ([this] { window->getDiagnostics().appendRuntimeLog ("\nafter"); });
    worker.join();
    ASSERT_TRUE (publishCame()) << "the publish's turn came, and it published nothing";

    // The loop that showed "before" may have let other lines in behind it.
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().endsWith ("\nafter"));
    EXPECT_TRUE (shows ("\nbefore"));
    EXPECT_FALSE (shows ("\nafter"));
}

TEST_F (MainWindowTest, TheStatusReachesTheTrayAtOnceAndOnEveryChange)
{
    juce::StringArray lines;
    std::vector<bool> connected;
    // Registering a callback calls it straight away with the current value, which is why one line
    // is there before any status is set.
    window->getStatusBoard().onMenuStatusChanged ([&] (const juce::String& line) { lines.add (line); });
    window->getStatusBoard().onLiveConnectedChanged ([&] (bool flag) { connected.push_back (flag); });

    // The tray shows the products' one-line status, computed afresh each time.
    EXPECT_EQ (lines, juce::StringArray{ "Open Ableton Live to start." });
    ASSERT_FALSE (connected.empty());
    EXPECT_FALSE (connected.back());

    // The line count goes from one to two although the text is the same, so listeners must accept
    // repeated values.
    window->getStatusBoard().setStatus (orvantide::messages::StatusLevel::plain, "Ready");
    EXPECT_EQ (lines.size(), 2) << "every status publishes the line again";
    EXPECT_EQ (lines.strings.getLast(), "Open Ableton Live to start.");
}

TEST (MainWindowUpdateAddress, ATestAddressIsNotedInTheRuntimeLog)
{
    orvtest::TemporaryHome home;
    // Set before the window is built, which is why this test makes its own window instead of using
    // the fixture, whose window already exists when the test body starts.
    orvtest::ScopedEnvironment address ("ORVANTIDE_UPDATE_MANIFEST_URL",
                                        "http://127.0.0.1:8123/manifest.json");
    orvantide::ui::Theme theme;
    MainWindow window ("Orvantide", theme);

    // That the checker then asks that address: TheCheckButtonSaysCheckingWhileACheckRuns.
    EXPECT_TRUE (window.getDiagnostics().getRuntimeLog().copyText().startsWith (
        "\nUpdate check uses the test address http://127.0.0.1:8123/manifest.json"));
}

// The Updates page through the window's wiring: a check started from the page shows
// "Checking…" on its button until the checker's answer arrives, then the update it found.
TEST (MainWindowUpdateAddress, TheCheckButtonSaysCheckingWhileACheckRuns)
{
    orvtest::TemporaryHome home;
    const auto manifest = juce::File (home.folder.path()).getChildFile ("manifest.json");
    ASSERT_TRUE (manifest.replaceWithText (orvtest::manifestText (orvtest::goodManifest())));
    // A file address lets the real checker run its whole course without a network.
    orvtest::ScopedEnvironment address ("ORVANTIDE_UPDATE_MANIFEST_URL",
                                        juce::URL (manifest).toString (false).toStdString());
    orvantide::ui::Theme theme;
    MainWindow window ("Orvantide", theme);
    auto& page = orvtest::shownView (window).getUpdatesPage();
    auto& button = page.getCheckButton();
    ASSERT_TRUE (button.isVisible());
    EXPECT_EQ (button.getButtonText(), "Check for updates");

    // Calls the handler directly, so the button must already have changed when it returns, before
    // any message is handled. Being disabled keeps a second check from starting meanwhile.
    button.onClick();
    EXPECT_EQ (button.getButtonText(), juce::String (juce::CharPointer_UTF8 ("Checking\xe2\x80\xa6")));
    EXPECT_FALSE (button.isEnabled());
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return button.getButtonText() == "Check for updates"; },
                                               std::chrono::milliseconds (20000)));
    EXPECT_TRUE (button.isEnabled());
    // The button's old text returns whether or not an update was found, so the banner is what
    // shows success. On failure the page's status text is printed.
    EXPECT_TRUE (page.getBanner().isVisible()) << page.getStatusLabel().getText();
}

TEST_F (MainWindowTest, KeepsItsWorkUnderTheDataRootInTheMusicFolder)
{
    // The program's data root (SessionStore's default) is in the Music folder ...
    const auto root = SessionStore().root();
    EXPECT_EQ (root.getFileName(), "Orvantide");
    EXPECT_TRUE (root.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));

    // ... and the window keeps its work there: a KIVO record an earlier run left in its journal
    // is unfinished work.
    EXPECT_FALSE (window->hasUnfinishedWork());
    const auto prepared = root.getChildFile ("audio").getChildFile ("prepared.wav");
    ASSERT_NO_FATAL_FAILURE (
        orvtest::writeUnfinishedKivoRecord (SessionStore().editSessionsFolder(), prepared));
    EXPECT_TRUE (window->hasUnfinishedWork());
}

// Which quits are refused and never marked as asked for: QuitControlTest.
TEST_F (MainWindowTest, QuitIsRefusedWhileATelvaOperationHoldsTheGate)
{
    orvtest::FakeLiveWorkflows* fake = nullptr;
    MainWindowStandIns standIns;
    orvtest::FakeLiveWorkflows::standIn (standIns, fake);
    window.reset();
    window = std::make_unique<MainWindow> ("Orvantide", theme, standIns);

    juce::String token, error;
    // Holds the gate as a running alignment would. The token filled in here is what ends the
    // operation at the end of the test.
    ASSERT_TRUE (fake->operationGate().begin (AlignOperationGate::aligning, "op-1", token, error)) << error;

    EXPECT_FALSE (window->requestQuit());
    EXPECT_EQ (window->getStatusBoard().getMenuStatusLine(),
               "TELVA is busy. Quit when the current step is done.")
        << "the refusal is the tray line's transient text";
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "no quit was asked for";

    fake->operationGate().end (token);
}

TEST_F (MainWindowTest, QuitAsksFirstWhileAKivoSessionIsOpenAndClosingTheQuestionKeepsEditing)
{
    orvtest::FakeLiveWorkflows* fake = nullptr;
    MainWindowStandIns standIns;
    orvtest::FakeLiveWorkflows::standIn (standIns, fake);
    window.reset();
    window = std::make_unique<MainWindow> ("Orvantide", theme, standIns);
    fake->editSessionOpen = true;

    // False means only that no restart happens now. The wish is kept in restartRequested until the
    // question is answered.
    EXPECT_FALSE (window->getQuitControl().requestRestart());
    EXPECT_TRUE (window->isQuitDialogShown());
    EXPECT_TRUE (window->getQuitControl().restartRequested) << "the restart waits on the answer";
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "no quit was asked for";

    auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (question, nullptr) << "the question shows";
    EXPECT_EQ (question->getName(), "Quit Orvantide?");
    EXPECT_EQ (question->getNumButtons(), 2);

    // Escape or closing the question is "Keep editing", never "Quit and Discard".
    question->exitModalState (0);
    // The dialog's answer is delivered through the message loop, so its effects can't be checked
    // right after exitModalState. Keeping on editing must also withdraw the waiting restart.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return ! window->isQuitDialogShown(); }));
    EXPECT_FALSE (window->getQuitControl().restartRequested);
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "no quit was asked for";
}

TEST_F (MainWindowTest, ClearingUnfinishedChangesWithNothingHeldOnlyRefreshesTheStorageSummary)
{
    auto& troubleshooting = orvtest::shownView (*window).getDiagnosticsPage();
    // A snapshot of all label texts on the page. The test needs no exact wording for the summary,
    // only that something changed after the request.
    const auto before = orvtest::labelTexts (troubleshooting);

    window->requestReleaseEditHolds();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no question";
    EXPECT_TRUE (
        orvtest::runMessageLoopUntil ([&] { return orvtest::labelTexts (troubleshooting) != before; }))
        << "the storage summary is shown";
}

TEST_F (MainWindowTest, ScriptStatusesBecomeLogLinesAndThePanelsState)
{
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().contains (
        "\nLive script port \"Orvantide\" not open on this system."));

    // Each value adds its own part to the log line: 2 gives "turned-off", true gives "stray slot"
    // and 3 gives "slot 3 set to None". The panel gets the same state and slot.
    window->noteScriptStatus ({ 2, true, 3 });
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().endsWith (
        "\nLive script: turned-off, stray slot, slot 3 set to None"));
    ASSERT_NE (window->getPanelHost(), nullptr);
    EXPECT_EQ (window->getPanelHost()->getLiveScriptState(), "turned-off");
    EXPECT_EQ (window->getPanelHost()->getLiveScriptSlot(), 3);

    // A state of 0 reads "connected", and with false and slot 0 the other two parts are left out.
    // Checking the end of the log shows that nothing follows the word.
    window->noteScriptStatus ({ 0, false, 0 });
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().endsWith ("\nLive script: connected"));
}
