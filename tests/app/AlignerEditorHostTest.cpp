// The steps around the aligner's window: steps that wait for the Dubs rendered ahead of an
// Apply, the settle check of a Capture press, and hiding the aligner's editor after a verified
// result. No main window is made.

#include "app/AlignerEditorHost.h"
#include "fakes/FakeAudioProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
// The members are built in this order and destroyed in reverse. The host takes a reference to
// steps and a folder inside root, so both must be declared above it. The callback counts the
// closes that are reported to the owner.
struct AlignerEditorHostTest : public ::testing::Test
{
    orvtest::TemporaryFolder root;
    orvantide::app::GuardedSteps steps;
    int closedByUser = 0;
    orvantide::app::AlignerEditorHost host{ steps, juce::File (root.path()), [this] { ++closedByUser; } };

    juce::File diagnostics() const { return juce::File (root.path()).getChildFile ("diagnostics"); }

    // Writes a real file, since one test checks that the host deletes it from disk. The path is
    // out/dub-1.wav for Dub 1, in a folder beside diagnostics.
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

    // With no render running the host returns false and does not keep the step. The final list of
    // 1 and 2, without 0, shows that it never ran later either.
    EXPECT_FALSE (host.queueAfterCapture ([&ran] { ran.push_back (0); }))
        << "nothing renders: the caller goes on";

    host.setPreRendering (true);
    EXPECT_TRUE (host.queueAfterCapture ([&ran] { ran.push_back (1); }));
    EXPECT_TRUE (host.queueAfterCapture ([&ran] { ran.push_back (2); }));
    // Running the loop here gives a step that was posted too early the chance to show itself.
    // Without it the empty list would prove nothing.
    orvtest::runMessageLoopFor (50ms);
    EXPECT_TRUE (ran.empty());

    const auto first = renderedDub (1), second = renderedDub (2);
    bool completed = false;
    // The files are handed over by Dub number. The completion runs before this call returns, but
    // the two waiting steps need the message loop, so the checks below must come before the loop
    // runs again.
    host.preRenderFinished ({ { 1, first }, { 2, second } }, [&completed] { completed = true; });

    EXPECT_TRUE (completed);
    EXPECT_FALSE (host.isPreRendering());
    EXPECT_EQ (host.preRenderedDubs().at (1), first);
    EXPECT_EQ (host.preRenderedDubs().at (2), second);
    EXPECT_TRUE (ran.empty()) << "the waiters are posted, not called from the render's end";

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&ran] { return ran.size() == 2; }, 5s));
    EXPECT_EQ (ran, (std::vector<int>{ 1, 2 }));
    EXPECT_FALSE (host.queueAfterCapture ([&ran] { ran.push_back (3); }));
}

TEST_F (AlignerEditorHostTest, ARenderEndingWhileTheWindowGoesAwayDeletesItsFiles)
{
    bool waited = false, completed = false;
    host.setPreRendering (true);
    ASSERT_TRUE (host.queueAfterCapture ([&waited] { waited = true; }));

    const auto rendered = renderedDub (1);
    // Shutdown has to begin before the render reports its end. In that order the host deletes the
    // rendered file and keeps no entry for it, and the waiting step is dropped.
    steps.beginShutdown();
    host.preRenderFinished ({ { 1, rendered } }, [&completed] { completed = true; });

    EXPECT_TRUE (completed) << "the completion always runs";
    EXPECT_FALSE (rendered.exists());
    EXPECT_TRUE (host.preRenderedDubs().empty());
    orvtest::runMessageLoopFor (50ms);
    EXPECT_FALSE (waited);
}

TEST_F (AlignerEditorHostTest, ACapturePressSettlesOnlyWhileItsOwnMarkerIsThere)
{
    const auto marker = host.vocAlignCaptureInflightFile();
    EXPECT_EQ (marker, diagnostics().getChildFile ("vocalign-capture.inflight"));
    ASSERT_TRUE (diagnostics().createDirectory().wasOk());
    // The marker's whole text, line ending included, is what ties it to a press. The first check
    // below carries another text, so it must neither remove this file nor write a log line.
    ASSERT_TRUE (marker.replaceWithText ("press Dub 2 at 10:01\r\n"));

    // An older press whose marker a newer press replaced, and the newer press itself.
    host.armCaptureSettledCheck ("press Dub 1 at 10:00\r\n");
    host.armCaptureSettledCheck ("press Dub 2 at 10:01\r\n");

    orvtest::runMessageLoopFor (1500ms);
    EXPECT_TRUE (marker.exists()) << "a press has two seconds to settle";

    // The log is read as soon as the marker is gone, with no further wait, so the settled line
    // must be there by then.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&marker] { return ! marker.exists(); }, 5s));
    const auto log = diagnostics().getChildFile ("vocalign-capture.log").loadFileAsString();
    EXPECT_TRUE (log.contains ("settled press Dub 2 at 10:01")) << log;
    EXPECT_FALSE (log.contains ("press Dub 1")) << log;

    const auto lines = juce::StringArray::fromLines (log.trimEnd());
    ASSERT_EQ (lines.size(), 1) << "one line per entry";
    // The press text ended in CR LF, so this also shows that its line ending is not copied into
    // the log.
    EXPECT_TRUE (log.endsWith ("10:01\n") && ! log.contains ("\r")) << "capture lines end in LF";
    // Each question mark stands for one character, and the star takes whatever follows the
    // milliseconds. The backslashes keep two question marks and a dash from being read as a
    // trigraph, which would turn them into a tilde.
    EXPECT_TRUE (lines[0].matchesWildcard ("???\?-?\?-??T??:??:??.???* settled press Dub 2 at 10:01", false))
        << lines[0];
}

TEST_F (AlignerEditorHostTest, TheCaptureLogNeverWritesThroughALinkAtItsName)
{
    ASSERT_TRUE (diagnostics().createDirectory().wasOk());
    const auto victim = diagnostics().getSiblingFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("the user's own file"));
    const auto log = diagnostics().getChildFile ("vocalign-capture.log");
    // The link sits at the log's name and points to the other file, so a plain append would follow
    // it and change that file.
    if (! victim.createSymbolicLink (log, true))
        GTEST_SKIP() << "this system makes no links";

    host.appendVocAlignCaptureLog ("press Dub 1 at 10:00");

    EXPECT_EQ (victim.loadFileAsString(), "the user's own file");
    EXPECT_TRUE (log.isSymbolicLink());
}

TEST_F (AlignerEditorHostTest, TheAlignerEditorIsHiddenAfterAResultUnlessANewShowingBegan)
{
    orvtest::FakeAudioProcessor plugin (juce::Point<int> (400, 200));
    host.openAlignerEditorWindowForTesting (plugin);
    ASSERT_TRUE (host.getAlignerEditorWindow()->isVisible());

    host.hideAlignerEditorLater();
    orvtest::runMessageLoopFor (100ms);
    EXPECT_TRUE (host.getAlignerEditorWindow()->isVisible()) << "250 ms later";
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([this] { return ! host.getAlignerEditorWindow()->isVisible(); }, 5s));

    // The second opening starts a new showing while the hide asked for by the first is still
    // pending. The 400 ms wait outlasts the 250 ms delay, so a hide that ignored the new showing
    // would be seen.
    host.openAlignerEditorWindowForTesting (plugin);
    host.hideAlignerEditorLater();
    host.openAlignerEditorWindowForTesting (plugin);
    orvtest::runMessageLoopFor (400ms);
    EXPECT_TRUE (host.getAlignerEditorWindow()->isVisible());
}

TEST_F (AlignerEditorHostTest, ClosingTheEditorEndsItsShowingAndTellsTheOwner)
{
    orvtest::FakeAudioProcessor plugin (juce::Point<int> (400, 200));
    host.openAlignerEditorWindowForTesting (plugin);
    const auto showing = host.alignerEditorGeneration();
    int ran = 0;

    // The step belongs to the showing whose number was taken above. Closing raises that number by
    // one, so the step is out of date when its delay of 20 ends, well within the 80 ms of loop
    // below.
    host.armEditorStep (20, showing, [&ran] { ++ran; });
    host.getAlignerEditorWindow()->closeButtonPressed();
    EXPECT_EQ (host.alignerEditorGeneration(), showing + 1);
    EXPECT_EQ (closedByUser, 1);
    EXPECT_FALSE (host.isAlignerEditorVisible());

    orvtest::runMessageLoopFor (80ms);
    EXPECT_EQ (ran, 0);

    // Once shutdown began a close changes nothing.
    host.openAlignerEditorWindowForTesting (plugin);
    steps.beginShutdown();
    host.getAlignerEditorWindow()->closeButtonPressed();
    EXPECT_EQ (closedByUser, 1);
}
