// The main window's steps around the aligner's window: steps that wait for the Dubs rendered
// ahead of an Apply, the settle check of a Capture press, and hiding the aligner's editor after a
// verified result.

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "fakes/FakeAudioProcessor.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    // Each test gets its own main window on a temporary home. The home is declared first, so it is
    // there when the window is built.
    struct MainWindowCaptureStepsTest : public ::testing::Test
    {
        orvtest::TemporaryHome home;
        std::unique_ptr<MainWindow> window = std::make_unique<MainWindow> ("Orvantide");

        // The window goes away here, while the temporary home and the rest of the fixture still
        // exist.
        void TearDown() override { window.reset(); }

        // This only works out the path. The folder is not created, so tests that write into it
        // create it first.
        juce::File diagnostics() const
        {
            return window->getSessionStore().root().getChildFile ("diagnostics");
        }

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

TEST_F (MainWindowCaptureStepsTest, StepsWaitingForTheRenderRunAfterItInTheirOrder)
{
    std::vector<int> ran;

    // False means the step was not kept and the caller must carry on by itself. Step 0 therefore
    // does not turn up among the steps that ran later.
    EXPECT_FALSE (window->queueAfterCapture ([&ran] { ran.push_back (0); }))
        << "nothing renders: the caller goes on";

    window->setPreRendering (true);
    EXPECT_TRUE (window->queueAfterCapture ([&ran] { ran.push_back (1); }));
    EXPECT_TRUE (window->queueAfterCapture ([&ran] { ran.push_back (2); }));
    // Running the loop shows that the steps wait for the render to end and were not merely posted.
    orvtest::runMessageLoopFor (50ms);
    EXPECT_TRUE (ran.empty());

    const auto first = renderedDub (1), second = renderedDub (2);
    bool completed = false;
    // The files are handed over by Dub number. Before this call returns, the completion has run,
    // the rendering state is cleared and the files are remembered.
    window->preRenderFinished ({ { 1, first }, { 2, second } }, [&completed] { completed = true; });

    EXPECT_TRUE (completed);
    EXPECT_FALSE (window->isPreRendering());
    EXPECT_EQ (window->preRenderedDubs().at (1), first);
    EXPECT_EQ (window->preRenderedDubs().at (2), second);
    EXPECT_TRUE (ran.empty()) << "the waiters are posted, not called from the render's end";

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&ran] { return ran.size() == 2; }, 5s));
    EXPECT_EQ (ran, (std::vector<int>{ 1, 2 }));
    // With the render over, steps are turned away again as at the start.
    EXPECT_FALSE (window->queueAfterCapture ([&ran] { ran.push_back (3); }));
}

TEST_F (MainWindowCaptureStepsTest, ARenderEndingWhileTheWindowGoesAwayDeletesItsFiles)
{
    bool waited = false, completed = false;
    window->setPreRendering (true);
    ASSERT_TRUE (window->queueAfterCapture ([&waited] { waited = true; }));

    const auto rendered = renderedDub (1);
    // The shutdown comes before the render's end, so the window no longer takes the file over: it
    // is deleted, not remembered, and the waiting step is dropped.
    window->shutdownServices();
    window->preRenderFinished ({ { 1, rendered } }, [&completed] { completed = true; });

    EXPECT_TRUE (completed) << "the completion always runs";
    EXPECT_FALSE (rendered.exists());
    EXPECT_TRUE (window->preRenderedDubs().empty());
    // Gives a posted step the chance to run, without which the check below would prove nothing.
    orvtest::runMessageLoopFor (50ms);
    EXPECT_FALSE (waited);
}

TEST_F (MainWindowCaptureStepsTest, ACapturePressSettlesOnlyWhileItsOwnMarkerIsThere)
{
    const auto marker = window->vocAlignCaptureInflightFile();
    EXPECT_EQ (marker, diagnostics().getChildFile ("vocalign-capture.inflight"));
    ASSERT_TRUE (diagnostics().createDirectory().wasOk());
    // The marker's text identifies the press. It has to equal the text the check was armed with,
    // line ending included.
    ASSERT_TRUE (marker.replaceWithText ("press Dub 2 at 10:01\r\n"));

    // An older press whose marker a newer press replaced, and the newer press itself.
    window->armCaptureSettledCheck ("press Dub 1 at 10:00\r\n");
    // Both checks come due at about the same time. The one for Dub 1 finds another press's text,
    // so it leaves the marker alone and logs nothing.
    window->armCaptureSettledCheck ("press Dub 2 at 10:01\r\n");

    orvtest::runMessageLoopFor (1500ms);
    EXPECT_TRUE (marker.exists()) << "a press has two seconds to settle";

    // The marker's removal is the sign that the press has settled, so the log is read only after
    // it.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&marker] { return ! marker.exists(); }, 5s));
    const auto log = diagnostics().getChildFile ("vocalign-capture.log").loadFileAsString();
    EXPECT_TRUE (log.contains ("settled press Dub 2 at 10:01")) << log;
    EXPECT_FALSE (log.contains ("press Dub 1")) << log;

    const auto lines = juce::StringArray::fromLines (log.trimEnd());
    ASSERT_EQ (lines.size(), 1) << "one line per entry";
    // Each question mark stands for one character, so only the shape of the date and the time to
    // the millisecond is checked. Some are escaped because two question marks before a hyphen form
    // a trigraph in C++.
    EXPECT_TRUE (lines[0].matchesWildcard ("???\?-?\?-?? ??:??:??.??? settled press Dub 2 at 10:01", false))
        << lines[0];
}

TEST_F (MainWindowCaptureStepsTest, TheCaptureLogNeverWritesThroughALinkAtItsName)
{
    ASSERT_TRUE (diagnostics().createDirectory().wasOk());
    const auto victim = diagnostics().getSiblingFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("the user's own file"));
    // The link sits at the log's name and points to the user's file, so an ordinary append would
    // end up in that file.
    const auto log = diagnostics().getChildFile ("vocalign-capture.log");
    if (! victim.createSymbolicLink (log, true))
        GTEST_SKIP() << "this system makes no links";

    window->appendVocAlignCaptureLog ("press Dub 1 at 10:00");

    // The entry is neither written through the link nor put in its place: the target's text and
    // the link both stay as they were.
    EXPECT_EQ (victim.loadFileAsString(), "the user's own file");
    EXPECT_TRUE (log.isSymbolicLink());
}

TEST_F (MainWindowCaptureStepsTest, TheAlignerEditorIsHiddenAfterAResultUnlessANewShowingBegan)
{
    orvtest::FakeAudioProcessor plugin (juce::Point<int> (400, 200));
    window->openAlignerEditorWindowForTesting (plugin);
    ASSERT_TRUE (window->getAlignerEditorWindow()->isVisible());

    // The call returns at once and the editor stays up for a while, so 100 ms later it is still
    // visible.
    window->hideAlignerEditorLater();
    orvtest::runMessageLoopFor (100ms);
    EXPECT_TRUE (window->getAlignerEditorWindow()->isVisible()) << "250 ms later";
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [this] { return ! window->getAlignerEditorWindow()->isVisible(); }, 5s));

    window->openAlignerEditorWindowForTesting (plugin);
    window->hideAlignerEditorLater();
    // The hide still pending belongs to the earlier showing, and opening the editor again makes it
    // void. The 400 ms wait runs past the 250 ms delay, so a hide that still applied would have
    // shown by then.
    window->openAlignerEditorWindowForTesting (plugin);
    orvtest::runMessageLoopFor (400ms);
    EXPECT_TRUE (window->getAlignerEditorWindow()->isVisible());
}
