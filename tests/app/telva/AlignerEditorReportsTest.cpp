// What the aligner's editor reports reaches the program's runtime log and status line through
// the reports the program gives it, with no panel running. No main window is made.

#include "app/telva/AlignerEditorReports.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::app;

TEST (AlignerEditorReports, AnOpeningAfterAPressThatNeverSettledReachesTheRuntimeLogAndTheStatusLine)
{
    orvtest::TemporaryFolder root;
    GuardedSteps steps;
    DiagnosticsFeed diagnostics{ steps, {} };
    orvantide::messages::StatusBoard statusBoard;
    const std::unique_ptr<orvantide::panel::PanelHost> noPanels;
    AlignerEditorHost host{ steps, juce::File (root.path()), [] {} };
    host.useCaptureReports (makeAlignerEditorReports (diagnostics, statusBoard, noPanels));

    // An opening after a press that never settled: the skip reaches the log and the line.
    const auto marker = host.vocAlignCaptureInflightFile();
    ASSERT_TRUE (marker.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (marker.replaceWithText ("Capture Guide attempt 1 at 10:00"));

    host.startAfterEditorOpened (false, false);

    EXPECT_EQ (statusBoard.getStatusText(),
               "VocAlign is open. Press Capture Guide and Capture Dub in VocAlign, then Match.");
    EXPECT_TRUE (diagnostics.getRuntimeLog().copyText().contains (
        "\nThe last automatic Capture press did not finish; skipped automatic Capture once."));
    EXPECT_FALSE (marker.exists());
    EXPECT_FALSE (host.isAlignerBusy());
}
