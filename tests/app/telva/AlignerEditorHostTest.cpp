// The steps around the aligner's window: steps that wait for the Dubs rendered ahead of an
// Apply, the settle check of a Capture press, hiding the aligner's editor after a verified
// result, the end of an opening (the capture start or its skip, Sync Vx's watch) and Apply held
// back while the aligner works. No main window is made; the delayed steps run on a step clock
// of the test's own.

#include "app/telva/AlignerEditorHost.h"
#include "fakes/FakeAudioProcessor.h"
#include "fakes/FakeStepTimer.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::plugins;
using namespace orvantide::records;

using namespace std::chrono_literals;

namespace
{
// The host is built from the steps and the folder, and the steps from the step timer, so these
// members stand above it in this order. Destruction runs backwards, so the host goes before the
// things it was built on.
struct AlignerEditorHostTest : public ::testing::Test
{
    /** Reports into the fixture, and a clock of the fixture's own for the quiet watch: each
        reading moves it on by 100 ms, and the CPU time grows by `cpuPerSecond` with it. The
        watch looks every millisecond. */
    void useReports()
    {
        orvantide::app::AlignerEditorHost::Reports reports;
        reports.capture.runtimeLog = [this] (const juce::String& text) { runtimeLog << text; };
        reports.capture.setStatus = [this] (const juce::String& text) { statuses.add (text); };
        reports.capture.setAlignNote = [this] (const juce::String& key) { notes.add (key); };
        reports.setAlignerBusy = [this] (bool busy) { busyMarks.add (busy); };
        // The CPU source multiplies the clock without moving it, so the CPU time belongs to the
        // last reading: at 0.3 s with cpuPerSecond 1.0 it is 0.3 s, one full core.
        host.useCaptureReports (reports,
                                { [this] { return clock += 0.1; },
                                  [this] { return cpuPerSecond * clock; },
                                  [] { return juce::String(); },
                                  1 });
    }

    // A log that was never written loads as an empty string, so checks that a text is absent also
    // hold when there is no file at all.
    juce::String captureLog() const
    {
        return diagnostics().getChildFile ("vocalign-capture.log").loadFileAsString();
    }

    orvtest::TemporaryFolder root;
    orvtest::FakeStepTimer stepTimer;
    orvantide::app::GuardedSteps steps{ stepTimer.timer() };
    int closedByUser = 0;
    orvantide::app::AlignerEditorHost host{ steps, juce::File (root.path()), [this] { ++closedByUser; } };

    // This only builds the path. A test that puts a marker or a link there creates the folder
    // first.
    juce::File diagnostics() const { return juce::File (root.path()).getChildFile ("diagnostics"); }

    double clock = 0.0;
    double cpuPerSecond = 0.0;
    juce::String runtimeLog;
    juce::StringArray statuses, notes;
    juce::Array<bool> busyMarks;

    // Writes a real file, because the host is handed files and one test checks that they are
    // deleted. Dub 1 becomes out/dub-1.wav beside the diagnostics folder.
    juce::File renderedDub (int dub) const
    {
        const auto file =
            diagnostics().getSiblingFile ("out").getChildFile ("dub-" + juce::String (dub) + ".wav");
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithText ("rendered"));
        return file;
    }
};
} // namespace

TEST_F (AlignerEditorHostTest, StepsWaitingForTheRenderRunAfterItInTheirOrder)
{
    std::vector<int> ran;

    // A false return means the step was neither kept nor run. The 0 must stay out of the list,
    // which the final comparison with 1 and 2 confirms.
    EXPECT_FALSE (host.queueAfterCapture ([&ran] { ran.push_back (0); }))
        << "nothing renders: the caller goes on";

    host.setPreRendering (true);
    EXPECT_TRUE (host.queueAfterCapture ([&ran] { ran.push_back (1); }));
    EXPECT_TRUE (host.queueAfterCapture ([&ran] { ran.push_back (2); }));
    // Running the message loop while the render is still marked as going shows that the two steps
    // are held back by the host, not merely posted and not yet delivered.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_TRUE (ran.empty());

    const auto first = renderedDub (1), second = renderedDub (2);
    bool completed = false;
    // The finished files are handed over keyed by Dub number. The completion has already run when
    // this call returns, while the two waiting steps only arrive with the message loop.
    host.preRenderFinished ({ { 1, first }, { 2, second } }, [&completed] { completed = true; });

    EXPECT_TRUE (completed);
    EXPECT_FALSE (host.isPreRendering());
    EXPECT_EQ (host.preRenderedDubs().at (1), first);
    EXPECT_EQ (host.preRenderedDubs().at (2), second);
    EXPECT_TRUE (ran.empty()) << "the waiters are posted, not called from the render's end";

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&ran] { return ran.size() == 2; }, 5s));
    EXPECT_EQ (ran, (std::vector<int>{ 1, 2 }));
    // The end of the render cleared the state, so the host refuses steps again, as it did before
    // the render.
    EXPECT_FALSE (host.queueAfterCapture ([&ran] { ran.push_back (3); }));
}

TEST_F (AlignerEditorHostTest, ARenderEndingWhileTheWindowGoesAwayDeletesItsFiles)
{
    bool waited = false, completed = false;
    host.setPreRendering (true);
    ASSERT_TRUE (host.queueAfterCapture ([&waited] { waited = true; }));

    const auto rendered = renderedDub (1);
    // Shutdown begins between the queued step and the end of the render. From here the result has
    // no use: the host keeps no Dub in its map, deletes the file it was given and drops the
    // waiter, yet still calls the completion.
    steps.beginShutdown();
    host.preRenderFinished ({ { 1, rendered } }, [&completed] { completed = true; });

    EXPECT_TRUE (completed) << "the completion always runs";
    EXPECT_FALSE (rendered.exists());
    EXPECT_TRUE (host.preRenderedDubs().empty());
    // The loop runs once more so that a waiter posted in spite of the shutdown would show up in
    // the next check.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_FALSE (waited);
}

TEST_F (AlignerEditorHostTest, ACapturePressSettlesOnlyWhileItsOwnMarkerIsThere)
{
    const auto marker = host.vocAlignCaptureInflightFile();
    EXPECT_EQ (marker, diagnostics().getChildFile ("vocalign-capture.inflight"));
    ASSERT_TRUE (diagnostics().createDirectory().wasOk());
    // The marker holds the text of the press that wrote it. The settle check compares this text,
    // line ending included, with the one it was armed with.
    ASSERT_TRUE (marker.replaceWithText ("press Dub 2 at 10:01\r\n"));

    // An older press whose marker a newer press replaced, and the newer press itself.
    host.armCaptureSettledCheck ("press Dub 1 at 10:00\r\n");
    // Both checks are armed at the same moment and fall due together at 2000 ms. The first finds
    // another press's text in the marker and leaves it alone; the second finds its own, deletes
    // the marker and logs the press.
    host.armCaptureSettledCheck ("press Dub 2 at 10:01\r\n");

    // 1999 ms and then 1 ms more pin the limit to exactly two seconds.
    stepTimer.advanceBy (1999ms);
    EXPECT_TRUE (marker.exists()) << "a press has two seconds to settle";

    stepTimer.advanceBy (1ms);
    ASSERT_FALSE (marker.exists());
    const auto log = diagnostics().getChildFile ("vocalign-capture.log").loadFileAsString();
    EXPECT_TRUE (log.contains ("settled press Dub 2 at 10:01")) << log;
    EXPECT_FALSE (log.contains ("press Dub 1")) << log;

    const auto lines = juce::StringArray::fromLines (log.trimEnd());
    // The press text came with a carriage return and line feed at its end. The log must hold
    // neither a blank second line nor the carriage return.
    ASSERT_EQ (lines.size(), 1) << "one line per entry";
    EXPECT_TRUE (log.endsWith ("10:01\n") && ! log.contains ("\r")) << "capture lines end in LF";
    // The pattern is a date, T, a time with milliseconds and whatever follows as time zone. Some
    // question marks are escaped because two of them before a minus sign form a trigraph, which a
    // compiler may replace with another character. The false makes the match case sensitive.
    EXPECT_TRUE (lines[0].matchesWildcard ("???\?-?\?-??T??:??:??.???* settled press Dub 2 at 10:01", false))
        << lines[0];
}

TEST_F (AlignerEditorHostTest, TheCaptureLogNeverWritesThroughALinkAtItsName)
{
    ASSERT_TRUE (diagnostics().createDirectory().wasOk());
    const auto victim = diagnostics().getSiblingFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("the user's own file"));
    const auto log = diagnostics().getChildFile ("vocalign-capture.log");
    // Creating a link can need a right that the account running the test lacks, as on Windows. The
    // skip leaves the test here, so nothing below runs without the link.
    if (! victim.createSymbolicLink (log, true))
        GTEST_SKIP() << "this system makes no links";

    host.appendVocAlignCaptureLog ("press Dub 1 at 10:00");

    EXPECT_EQ (victim.loadFileAsString(), "the user's own file");
    // The link itself must also survive: the log entry is given up, not written by putting a new
    // file in the link's place.
    EXPECT_TRUE (log.isSymbolicLink());
}

TEST_F (AlignerEditorHostTest, TheAlignerEditorIsHiddenAfterAResultUnlessANewShowingBegan)
{
    orvtest::FakeAudioProcessor plugin (juce::Point<int> (400, 200));
    host.openAlignerEditorWindowForTesting (plugin);
    ASSERT_TRUE (host.getAlignerEditorWindow()->isVisible());

    // The hiding is a delayed step: at 249 ms the window still shows, at 250 ms it is gone.
    host.hideAlignerEditorLater();
    stepTimer.advanceBy (249ms);
    EXPECT_TRUE (host.getAlignerEditorWindow()->isVisible()) << "250 ms later";
    stepTimer.advanceBy (1ms);
    ASSERT_FALSE (host.getAlignerEditorWindow()->isVisible());

    host.openAlignerEditorWindowForTesting (plugin);
    host.hideAlignerEditorLater();
    // Opening again before the 250 ms are over begins a new showing. The step armed for the
    // earlier one must not hide it, and 400 ms is well past its due time.
    host.openAlignerEditorWindowForTesting (plugin);
    stepTimer.advanceBy (400ms);
    EXPECT_TRUE (host.getAlignerEditorWindow()->isVisible());
}

TEST_F (AlignerEditorHostTest, ClosingTheEditorEndsItsShowingAndTellsTheOwner)
{
    orvtest::FakeAudioProcessor plugin (juce::Point<int> (400, 200));
    host.openAlignerEditorWindowForTesting (plugin);
    // The generation number identifies one showing. Steps are armed with it, and closing the
    // window raises it by one, so steps that carry the old number no longer match.
    const auto showing = host.alignerEditorGeneration();
    int ran = 0;

    host.armEditorStep (20, showing, [&ran] { ++ran; });
    host.getAlignerEditorWindow()->closeButtonPressed();
    EXPECT_EQ (host.alignerEditorGeneration(), showing + 1);
    EXPECT_EQ (closedByUser, 1);
    EXPECT_FALSE (host.isAlignerEditorVisible());

    // 80 ms is well past the 20 ms of the armed step, so a count of zero means it was dropped and
    // not just late.
    stepTimer.advanceBy (80ms);
    EXPECT_EQ (ran, 0);

    // Once shutdown began a close changes nothing.
    host.openAlignerEditorWindowForTesting (plugin);
    // The window is open again, so the close button has something to act on. The owner's count
    // still stays at 1 because the shutdown has begun.
    steps.beginShutdown();
    host.getAlignerEditorWindow()->closeButtonPressed();
    EXPECT_EQ (closedByUser, 1);
}

TEST_F (AlignerEditorHostTest, ApplyWaitsWhileThePlugInAlignerWorksButNeverForTheBuiltInEngine)
{
    useReports();
    cpuPerSecond = 1.0; // the plug-in keeps a core busy
    juce::String error;
    EXPECT_TRUE (host.checkAlignerQuietForApply (false, error)) << "nothing watched yet";

    host.watchAlignerUntilQuiet();
    EXPECT_TRUE (host.isAlignerBusy());
    EXPECT_EQ (busyMarks, juce::Array<bool> (true));
    EXPECT_FALSE (host.checkAlignerQuietForApply (false, error));
    EXPECT_EQ (error,
               "VocAlign is still lining up this Dub. Wait until it has finished, then press Apply again.");
    // The first argument says that the built-in engine does the work. It passes although the watch
    // is still busy, since that engine does not depend on the plug-in.
    EXPECT_TRUE (host.checkAlignerQuietForApply (true, error));

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return clock >= 0.3; }, 10s));
    EXPECT_TRUE (host.isAlignerBusy());

    // The plug-in goes quiet: the next reading frees Apply, and the panel hears of it.
    cpuPerSecond = 0.0;
    // The CPU time is the rate times the clock, so a changed rate would make the total jump.
    // Setting the clock back to zero and starting a new watch gives the quiet phase a fresh base.
    clock = 0.0;
    host.watchAlignerUntilQuiet();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return ! host.isAlignerBusy(); }, 10s));
    // The earlier refusal left its text in this string. It is emptied so that the check below
    // shows that a permitted Apply writes no error.
    error.clear();
    EXPECT_TRUE (host.checkAlignerQuietForApply (false, error));
    EXPECT_EQ (error, "");
    EXPECT_EQ (busyMarks.getLast(), false);
    EXPECT_TRUE (runtimeLog.contains ("\nTELVA: VocAlign quiet after ")) << runtimeLog;
}

TEST_F (AlignerEditorHostTest, AnOpeningStartsTheCaptureAfterThePaintDelayUnlessTheLastPressNeverSettled)
{
    useReports();
    // Only the paint delay is set, to 60 ms; the other three timings keep their defaults, as the
    // timing line further down shows.
    juce::File (root.path())
        .getChildFile ("capture-timing.json")
        .replaceWithText (R"({"editorPaintMs": 60})");
    host.loadCaptureTimingFromDataRoot();
    orvtest::FakeAudioProcessor plugin (juce::Point<int> (400, 200));
    host.openAlignerEditorWindowForTesting (plugin);

    // The program ended during a press: this opening leaves the Capture to the user.
    ASSERT_TRUE (diagnostics().createDirectory().wasOk());
    ASSERT_TRUE (host.vocAlignCaptureInflightFile().replaceWithText ("Capture Dub attempt 1 at 10:00\r\n"));
    // The leftover marker is used up by this opening: it is deleted, its press is named in the log
    // without its line ending, and the automatic Capture is left out this once.
    host.startAfterEditorOpened (false, false);

    EXPECT_FALSE (host.vocAlignCaptureInflightFile().exists());
    EXPECT_EQ (
        statuses,
        juce::StringArray ("VocAlign is open. Press Capture Guide and Capture Dub in VocAlign, then Match."));
    EXPECT_TRUE (captureLog().contains ("previous press did not finish (Capture Dub attempt 1 at 10:00); "
                                        "automatic Capture skipped for this Align"));
    EXPECT_EQ (runtimeLog,
               "\nThe last automatic Capture press did not finish; skipped automatic Capture once.");
    // 200 ms is more than three times the paint delay of 60 ms, so a capture run that had been
    // armed would have written its timing line by now.
    stepTimer.advanceBy (200ms);
    EXPECT_FALSE (captureLog().contains ("timing: ")) << "no capture run";

    // The next opening runs the capture sequence once the editor had time to paint.
    host.openAlignerEditorWindowForTesting (plugin);
    runtimeLog.clear();
    host.startAfterEditorOpened (true, false);
    EXPECT_EQ (statuses[statuses.size() - 1], "VocAlign is open. Assigning Guide and Dub...");
    // The limit equals the paint delay: the run has to begin at 60 ms, not later.
    ASSERT_TRUE (stepTimer.runUntil ([this] { return captureLog().contains ("timing: "); }, 60ms));
    EXPECT_TRUE (captureLog().contains (
        "timing: paint=60 selection=100 settle=400 betweenLanes=400 (capture-timing.json)"));
    EXPECT_TRUE (
        runtimeLog.startsWith ("\nARA editor view missing; Capture will use parameters / Accessibility."))
        << runtimeLog;

    // An opening whose showing ended before the paint delay starts nothing.
    host.openAlignerEditorWindowForTesting (plugin);
    // The run before this one left a timing line in the log. Without deleting the file the last
    // check would find that old line.
    diagnostics().getChildFile ("vocalign-capture.log").deleteFile();
    host.startAfterEditorOpened (false, false);
    host.getAlignerEditorWindow()->closeButtonPressed();
    stepTimer.advanceBy (200ms);
    EXPECT_FALSE (captureLog().contains ("timing: "));
}

TEST_F (AlignerEditorHostTest, SyncVxIsWatchedUntilQuietWithTheStatusItsSessionDataEarned)
{
    useReports();
    SharedTempoMap tempoMap;
    host.createAlignerAdapter (tempoMap);
    IntegrationRecord record;
    record.integrationId = "integration.waves.sync-vx.ara";
    record.araCapable = true;
    // No file is created at this path. The record alone makes Sync Vx the selected aligner, which
    // is enough for its texts and its watch, but there is no instance to show.
    record.path = juce::File (root.path()).getChildFile ("Sync Vx.vst3").getFullPathName();
    record.description.fileOrIdentifier = record.path;
    juce::String error;
    ASSERT_TRUE (host.getAlignerAdapter()->selectIntegration (record, error)) << error;

    // Starting from true proves that the call itself writes false.
    bool existed = true;
    EXPECT_FALSE (host.showAlignerEditorWindow (existed)) << "no plug-in instance";
    EXPECT_FALSE (existed);

    cpuPerSecond = 1.0;
    // The second argument says whether the session data made the Guide the reference. With true
    // the user only has to listen; with false, as below, the status asks for a click on MAKE REF.
    host.startAfterEditorOpened (false, true);
    EXPECT_TRUE (host.isAlignerBusy());
    EXPECT_EQ (
        statuses,
        juce::StringArray (
            "Sync Vx is open with the Guide as its reference. Listen, then press Apply on the TELVA panel."));

    host.startAfterEditorOpened (false, false);
    EXPECT_EQ (
        statuses[statuses.size() - 1],
        "Sync Vx is open. Click MAKE REF on the Guide in Sync Vx, then press Apply on the TELVA panel.");
    // The watch has looked twenty times (its clock moves on 100 ms a look), and the paint
    // delay of a capture run has passed.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return clock >= 2.0; }, 10s));
    // The watch and the capture steps run on separate clocks, so the message loop moves the first
    // and this call the second.
    stepTimer.advanceBy (200ms);
    EXPECT_TRUE (host.isAlignerBusy()) << "the window is read first";
    EXPECT_FALSE (captureLog().contains ("timing: ")) << "Sync Vx has no Capture";
    host.closeAlignerAdapter();
}

TEST_F (AlignerEditorHostTest, StepsOfAShowingOfTheAlignerEditorEndWithIt)
{
    orvtest::FakeAudioProcessor plugin (juce::Point<int> (400, 200));
    // Each step holds its own share of the counter, so a step still armed when the test body ends
    // has no dead local variable to write to.
    auto ran = std::make_shared<int> (0);

    // The generation is the current one here, so only the absence of a window can stop the step.
    host.armEditorStep (5, host.alignerEditorGeneration(), [ran] { ++*ran; });
    stepTimer.advanceBy (50ms);
    EXPECT_EQ (*ran, 0) << "no editor window";

    host.openAlignerEditorWindowForTesting (plugin);
    const auto showing = host.alignerEditorGeneration();
    host.armEditorStep (5, showing, [ran] { ++*ran; });
    stepTimer.advanceBy (5ms);
    ASSERT_EQ (*ran, 1);

    // The user closes the editor while a step of this showing is armed.
    host.armEditorStep (50, showing, [ran] { ++*ran; });
    host.getAlignerEditorWindow()->closeButtonPressed();
    EXPECT_EQ (host.alignerEditorGeneration(), showing + 1);
    // The step was due after 50 ms. Its generation was left behind by the close, so 150 ms later
    // the count is still 1.
    stepTimer.advanceBy (150ms);
    EXPECT_EQ (*ran, 1);

    // A hidden editor window disarms a step even of the current generation.
    host.armEditorStep (5, host.alignerEditorGeneration(), [ran] { ++*ran; });
    stepTimer.advanceBy (50ms);
    EXPECT_EQ (*ran, 1);
}
