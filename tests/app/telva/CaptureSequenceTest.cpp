// The capture sequence against the test aligner: its editor is a view of JUCE components with a
// Capture button and a track-role selector per lane, shown in the aligner window and pressed
// through this system's capture automation. No main window is made; the sequence's delayed
// steps run on a step clock of the test's own, which moves on whenever the posted calls are done.

#include "app/telva/CaptureSequence.h"
#include "app/telva/AlignerEditorHost.h"
#include "platform/CaptureAutomation.h"

#include "../../ara/TestAlignerModule.h"
#include "../../ara/TestEditorModule.h"
#include "fakes/FakeStepTimer.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

using namespace orvantide::plugins;
using namespace orvantide::records;

using namespace std::chrono_literals;

namespace
{
// The takes and the session share this rate, so the 4800 frames of a take last a tenth of a
// second.
constexpr double rate = 48000.0;

/** The test aligner's editor: the Guide lane at the top, the Dub lane below it; a press on
    a Capture button tells the aligner, which may answer with its File Import dialog. */
class TestAlignerEditorView final : public juce::Component
{
public:
    explicit TestAlignerEditorView (orvtest::ITestAraAlignerControl& controlToUse)
        : control (controlToUse)
    {
        guideRole.addItemList ({ "No assignment", "Guide (Guide)" }, 1);
        // The second entry names the Guide but is not the one wanted for this lane: the run has to
        // end on "Dub track (Guide)". Item ids start at 1 because a combo box keeps 0 for no
        // selection.
        dubRole.addItemList ({ "No assignment", "Guide (Dub)", "Dub track (Guide)" }, 1);

        for (auto* box : { &guideRole, &dubRole })
        {
            // Both lanes start without an assignment and without a change message, so any role
            // seen later was set by the run.
            box->setSelectedItemIndex (0, juce::dontSendNotification);
            addAndMakeVisible (box);
        }

        // The press is counted by the aligner, whose answer decides about the dialog. Only the
        // Guide lane opens one; the Dub lane below ignores the answer.
        guideCapture.onClick = [this]
        {
            if (control.pressCapture (0))
                openImportDialog();
        };
        dubCapture.onClick = [this] { control.pressCapture (1); };
        addAndMakeVisible (guideCapture);
        addAndMakeVisible (dubCapture);
        setSize (800, 500);
    }

    // Both Capture buttons share x = 10 and differ only in height, 40 against 200. The layout test
    // relies on this column, where the lower button is the Dub's.
    void resized() override
    {
        guideCapture.setBounds (10, 40, 100, 24);
        guideRole.setBounds (120, 40, 140, 24);
        dubCapture.setBounds (10, 200, 100, 24);
        dubRole.setBounds (120, 200, 140, 24);
    }

    void openImportDialog()
    {
        juce::DialogWindow::LaunchOptions options;
        auto* content = new juce::Label ({}, "Import the files?");
        content->setSize (300, 80);
        options.content.setOwned (content);
        options.dialogTitle = "File Import";
        options.escapeKeyTriggersCloseButton = true;
        // The dialog opens without blocking and deletes itself when dismissed, so it is held
        // through a pointer that turns null by itself.
        dialog = options.launchAsync();
    }

    orvtest::ITestAraAlignerControl& control;
    juce::TextButton guideCapture{ "Capture" };
    juce::TextButton dubCapture{ "Capture" };
    juce::ComboBox guideRole, dubRole;
    juce::Component::SafePointer<juce::DialogWindow> dialog;
};

struct CaptureSequenceTest : public ::testing::Test
{
    // The aligner's control object is shared by the tests of the program, so failures, press
    // counts and switches left by an earlier test are cleared first.
    void SetUp() override
    {
        control.clearFailures();
        control.clearCapturePresses();
        control.setDialogOnCapture (false);
        control.setArchivesOffered (true);
        control.setForeignArchive (nullptr, 0, true);
    }

    void TearDown() override
    {
        // The dialog is reached through the view, and the view belongs to the editor window, so
        // this has to come before the window is closed.
        if (view != nullptr && view->dialog != nullptr)
            delete view->dialog.getComponent();

        // The window shows an editor of the plug-in instance that the adapter holds, so it closes
        // first. The message loop then runs so that posted work is done before the remaining
        // document controllers are counted.
        host.closeAlignerEditor();
        host.closeAlignerAdapter();
        ASSERT_TRUE (orvtest::runPostedMessages());
        control.setDialogOnCapture (false);
        EXPECT_EQ (orvtest::testAlignerFailures(), "");
        EXPECT_EQ (control.documentControllerCount(), 0);
    }

    // The number shifts the ramp by that many samples, so each take has different content: frame 0
    // of Dub 2 equals frame 2 of the Guide.
    juce::File take (const juce::String& name, int number) const
    {
        const auto file = juce::File (root.path()).getChildFile ("takes").getChildFile (name);
        file.getParentDirectory().createDirectory();
        orvtest::writeFloatWav (
            file, rate, 1, 4800, [number] (int c, int f) { return orvtest::rampSample (c, f + number); });
        return file;
    }

    /** A VocAlign 7 session of the Guide and three Dubs, with the aligner's editor showing. */
    void openVocAlign7WithThreeDubs()
    {
        // The timing file is read here, so a test that wants its own timing has to write it before
        // calling this.
        host.loadCaptureTimingFromDataRoot();
        host.createAlignerAdapter (tempoMap);
        auto* adapter = host.getAlignerAdapter();
        IntegrationRecord record;
        // The record describes the test aligner but carries the VocAlign 7 id and version, which
        // sends the run down the VocAlign 7 path.
        record.description = orvtest::testAlignerDescription();
        record.integrationId = "integration.synchroarts.vocalign-7.vst3";
        record.araCapable = true;
        record.state = IntegrationState::supported;
        record.compatibility = IntegrationCompatibility::compatible;
        record.qualifiedVersion = "7.0.2";
        juce::String error;
        ASSERT_TRUE (adapter->selectIntegration (record, error)) << error;
        ASSERT_TRUE (adapter->prepareDubs (take ("guide.wav", 0),
                                           take ("dub.wav", 1),
                                           { take ("dub2.wav", 2), take ("dub3.wav", 3) },
                                           rate,
                                           error))
            << error;
        // The instance is taken only after the Dubs are prepared, and the window is opened on it
        // before its content is replaced.
        host.openAlignerEditorWindowForTesting (*adapter->pluginInstance());
        // The window owns the view from the next line on and deletes it when it closes. The plain
        // pointer kept here is valid only until then.
        view = new TestAlignerEditorView (control);
        host.getAlignerEditorWindow()->setContentOwned (view, true);
    }

    // Any status text ends the wait, so a caller that cares which one arrived has to compare it
    // afterwards.
    bool runUntilHandedOver()
    {
        return stepTimer.runUntil ([this] { return status.isNotEmpty(); }, 15s);
    }

    juce::StringArray captureLog() const
    {
        juce::StringArray lines;
        lines.addLines (
            juce::File (root.path()).getChildFile ("diagnostics/vocalign-capture.log").loadFileAsString());
        // Blank lines are dropped so that the first element is the first entry and a count of
        // lines is a count of entries.
        lines.removeEmptyStrings();
        return lines;
    }

    // Counts lines that contain the text, so a line that has it twice still counts once.
    static int countContaining (const juce::StringArray& lines, const juce::String& text)
    {
        int count = 0;

        for (const auto& line : lines)
            count += line.contains (text) ? 1 : 0;

        return count;
    }

    orvtest::ITestAraAlignerControl& control = orvtest::testAlignerControl();
    orvtest::TemporaryFolder root;
    orvtest::FakeStepTimer stepTimer;
    orvantide::app::GuardedSteps steps{ stepTimer.timer() };
    SharedTempoMap tempoMap;
    orvantide::app::AlignerEditorHost host{ steps, juce::File (root.path()), [] {} };
    TestAlignerEditorView* view = nullptr;
    juce::String runtimeLog, status, problemTag, panelProblem;
    int quietWatches = 0;
    // The sequence takes the host and writes into the strings above, so it is declared last and
    // destroyed first.
    orvantide::app::CaptureSequence sequence{
        host,
        { [this] (const juce::String& text) { runtimeLog << text; },
          nullptr,
          [this] (const juce::String& text, bool) { panelProblem = text; },
          [this] (const juce::String& tag, const juce::String&, const juce::String&) { problemTag = tag; },
          [this] (const juce::String& text) { status = text; },
          [this] { ++quietWatches; } }
    };
};
} // namespace

TEST_F (CaptureSequenceTest, AVocAlign7RunCapturesTheGuideAndEachDubInTurn)
{
    // A bad value in the timing file: the defaults stay, and the log says so.
    juce::File (root.path()).getChildFile ("capture-timing.json").replaceWithText (R"({"settleMs": "abc"})");
    openVocAlign7WithThreeDubs();
    // The aligner's Dub control comes up a while after its window: the Guide lane is retried.
    view->dubCapture.setEnabled (false);
    // The step may come due after the view has gone, so it holds a pointer that turns null with
    // the button.
    steps.armDelayedStep (700,
                          [safe = juce::Component::SafePointer<juce::TextButton> (&view->dubCapture)]
                          {
                              if (safe != nullptr)
                                  safe->setEnabled (true);
                          });

    sequence.assignClipsIntoAlignmentEngine();
    ASSERT_TRUE (runUntilHandedOver()) << runtimeLog;
    // A little more time after the hand-over lets a surplus step run, so that the press counts
    // below would show it.
    stepTimer.runFor (50ms);

    EXPECT_EQ (status, orvantide::app::CaptureSequence::handOverText);
    EXPECT_EQ (control.capturePressCount (0), 1);
    // The three Dubs share one lane, so its single button is pressed once for each of them.
    EXPECT_EQ (control.capturePressCount (1), 3);
    EXPECT_EQ (sequence.captureDubNumber(), 3);
    EXPECT_EQ (quietWatches, 1);
    EXPECT_EQ (view->guideRole.getText(), "Guide (Guide)");
    EXPECT_EQ (view->dubRole.getText(), "Dub track (Guide)");

    const auto log = captureLog();
    EXPECT_TRUE (log[0].endsWith ("timing: paint=400 selection=100 settle=400 betweenLanes=400 (defaults)"))
        << log[0];
    EXPECT_EQ (countContaining (log, "VocAlign 7 session data not used in "), 1);
    // One settle line for the Guide and one for each of the three Dubs make four. The 100 ms for
    // VocAlign 7 on Windows stands in place of the 400 ms in the timing line.
    EXPECT_EQ (countContaining (log, "settle: 100 ms (Windows VocAlign 7)"), 4);
    EXPECT_EQ (countContaining (log, "prepare Guide: "), 1);
    EXPECT_EQ (countContaining (log, "prepare Dub: "), 3);

    // Each lane pressed once under its label; the Guide's retries are not logged, and its
    // repeated "unavailable" answer only once.
    for (const auto* label : { "press Capture Guide attempt 1 at ",
                               "press Capture Dub attempt 1 at ",
                               "press Capture Dub 2 attempt 1 at ",
                               "press Capture Dub 3 attempt 1 at " })
        EXPECT_EQ (countContaining (log, label), 1) << label;

    EXPECT_EQ (countContaining (log, "press Capture Guide attempt 2"), 0);
    // The disabled button is the Dub's, yet the Guide lane reports it, because the buttons are
    // checked together before a press. That is why the Guide is retried until the 700 ms step
    // enables the Dub button.
    EXPECT_EQ (countContaining (
                   log,
                   "returned Capture Guide unavailable | VocAlign 7 Capture/role assignment is not verified "
                   "(a Capture button is disabled or hidden); Guide needs manual checking."),
               1);
    // The runtime log, unlike the capture log, keeps every retry. The end of one message directly
    // followed by the start of the next proves at least two attempts.
    EXPECT_GE (runtimeLog.indexOf ("Guide needs manual checking.\nVocAlign 7 Capture/role"), 0) << "retried";
    EXPECT_EQ (countContaining (
                   log,
                   "returned Capture Guide assigned | VocAlign 7 Capture was invoked and Guide role was "
                   "verified in the editor."),
               1);
    EXPECT_EQ (countContaining (log, "returned Capture Dub 3 assigned"), 1);

    // The session data is tried first and refused by the test aligner; pressing the buttons is
    // what the run falls back on.
    EXPECT_TRUE (runtimeLog.contains (
        "\nVocAlign 7 did not take its session data (VocAlign did not take the session data: "));
    EXPECT_TRUE (runtimeLog.contains ("\nAssigned Capture Dub 2 from the VocAlign label."));
    EXPECT_TRUE (runtimeLog.endsWith ("\nVocAlign Capture sequence finished."));
    EXPECT_FALSE (sequence.trackAssignmentsRefused());
}

TEST_F (CaptureSequenceTest, ADialogDuringTheGuideLaneStopsTheRun)
{
    openVocAlign7WithThreeDubs();
    control.setDialogOnCapture (true);

    sequence.assignClipsIntoAlignmentEngine();
    EXPECT_TRUE (stepTimer.runUntil ([this] { return problemTag.isNotEmpty(); }, 10s)) << runtimeLog;
    // The default wait between lanes is 400 ms, so 600 ms more would be enough for a Dub lane that
    // was still armed to press its button.
    stepTimer.runFor (600ms);

    EXPECT_EQ (problemTag, "VOCALIGN-DIALOG");
    EXPECT_EQ (panelProblem, "VocAlign is waiting for an import dialog. Close it, then press Align again.");
    EXPECT_TRUE (runtimeLog.contains ("\nStopped VocAlign capture because a File Import dialog opened."));
    EXPECT_EQ (control.capturePressCount (0), 1);
    EXPECT_EQ (control.capturePressCount (1), 0) << "no Dub lane is pressed once the dialog showed";
    // A stopped run does not hand over, so the status stays as it was.
    EXPECT_EQ (status, "");

    // With the dialog up, the capture automation presses nothing and says why.
    auto automation = orvantide::platform::makeCaptureAutomation();
    ASSERT_TRUE (automation->isPluginDialogOpen());
    juce::String note;
    auto* peer = host.getAlignerEditorWindow()->getPeer();
    EXPECT_FALSE (automation->pressPluginCaptureControl (peer->getNativeHandle(), 0, true, note));
    EXPECT_EQ (note, "Blocked Capture: a VocAlign dialog is open.");
    // Presses can arrive through the message loop, so it runs before the count is read again.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (control.capturePressCount (0), 1);
}

TEST_F (CaptureSequenceTest, VocAlign6PressesByLayoutAndReportsControlsItCannotFind)
{
    openVocAlign7WithThreeDubs();
    auto automation = orvantide::platform::makeCaptureAutomation();
    void* window = host.getAlignerEditorWindow()->getPeer()->getNativeHandle();
    juce::String note;

    // Two Capture buttons in one column, numbered 1 and 2: the Dub lane presses the lower one.
    view->guideCapture.setComponentID ("1");
    // The component ids serve as the control numbers, and the Dub's has to be the Guide's plus
    // one: 1 and 2 fit, while the 5 set further down does not.
    view->dubCapture.setComponentID ("2");
    EXPECT_TRUE (automation->pressPluginCaptureControl (window, 1, false, note)) << note;
    EXPECT_TRUE (note.startsWith ("Posted Capture Dub to VocAlign 6 control 2. Buttons: 1@x")) << note;
    // The press is only posted, so the loop has to run until the button gets it. The count on the
    // next line decides the result.
    orvtest::runMessageLoopUntil ([this] { return control.capturePressCount (1) == 1; }, 2s);
    EXPECT_EQ (control.capturePressCount (1), 1);

    // The Guide button is unchanged, but its press is refused too: when the two numbers do not fit
    // together, neither button can be told apart with certainty.
    view->dubCapture.setComponentID ("5");
    EXPECT_FALSE (automation->pressPluginCaptureControl (window, 0, false, note));
    EXPECT_TRUE (
        note.startsWith ("VocAlign's Capture buttons are not in the measured layout (the Dub button's number "
                         "is not the Guide's + 1); Capture Guide was not pressed. Buttons:"))
        << note;

    // Without a window handle the call returns false with a note and goes no further.
    EXPECT_FALSE (automation->pressPluginCaptureControl (nullptr, 0, false, note));
    EXPECT_EQ (note, "No visible VocAlign window; Capture was not pressed.");
}

TEST_F (CaptureSequenceTest, AnOpenedEditorRunsTheHostsCaptureAndHoldsApplyWhileTheAlignerWorks)
{
    // The host's own sequence and quiet watch, as the main window has them; the plug-in keeps
    // a core busy on the watch's clock. The host keeps the reports and the clock after the test
    // body (the fixture's tear-down still runs its watch), so they hold what they write.
    const auto hostStatusHeld = std::make_shared<juce::String>();
    const auto busyMarksHeld = std::make_shared<juce::Array<bool>>();
    // The CPU source returns the clock itself, so the plug-in uses one second of CPU per second
    // and the watch does not find it quiet.
    const auto clock = std::make_shared<double> (0.0);
    const juce::String& hostStatus = *hostStatusHeld;
    const juce::Array<bool>& busyMarks = *busyMarksHeld;
    orvantide::app::AlignerEditorHost::Reports reports;
    reports.capture.runtimeLog = [this] (const juce::String& text) { runtimeLog << text; };
    reports.capture.setStatus = [hostStatusHeld] (const juce::String& text) { *hostStatusHeld = text; };
    reports.setAlignerBusy = [busyMarksHeld] (bool busy) { busyMarksHeld->add (busy); };
    // The tick interval is left at its default here, unlike in the tests of the host, which set it
    // to one millisecond.
    host.useCaptureReports (
        reports,
        { [clock] { return *clock += 0.1; }, [clock] { return *clock; }, [] { return juce::String(); } });

    openVocAlign7WithThreeDubs();
    auto* shown = host.getAlignerEditorWindow();
    bool existed = false;
    // The helper already opened a window for this instance. Showing it again must reuse that
    // window, since a new one would lose the view with the buttons.
    ASSERT_TRUE (host.showAlignerEditorWindow (existed));
    EXPECT_TRUE (existed) << "the window of the same instance stays";
    EXPECT_EQ (host.getAlignerEditorWindow(), shown);

    host.startAfterEditorOpened (existed, false);
    EXPECT_EQ (hostStatus, "VocAlign is open. Assigning Guide and Dub...");
    ASSERT_TRUE (stepTimer.runUntil (
        [&hostStatus] { return hostStatus == orvantide::app::CaptureSequence::handOverText; }, 15s))
        << runtimeLog;

    EXPECT_EQ (control.capturePressCount (0), 1);
    // The counts match those of a run started directly, one Guide press and three Dub presses, so
    // the host's own sequence covers the same lanes.
    EXPECT_EQ (control.capturePressCount (1), 3);
    EXPECT_TRUE (host.isAlignerBusy());
    // One single true: the watch reported busy once and has not freed Apply since.
    EXPECT_EQ (busyMarks, juce::Array<bool> (true));
    juce::String error;
    EXPECT_FALSE (host.checkAlignerQuietForApply (false, error));
    EXPECT_EQ (error, orvantide::app::AlignerEditorHost::alignerBusyText);
    EXPECT_EQ (countContaining (captureLog(), "press Capture Guide attempt 1 at "), 1);
}
