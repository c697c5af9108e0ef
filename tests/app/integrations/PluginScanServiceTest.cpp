/*
 * Checks how the scan service passes work between its scan thread and the message thread: requests
 * wait until scanning begins, a pass takes what is pending, and progress and results come back as
 * posted messages. The test body is the message thread, so it has to run the message loop before
 * it can see any of them. Tests that start the thread also stop it, since its callbacks refer to
 * locals of the test.
 */
#include "app/integrations/PluginScanService.h"
#include "fakes/FakePluginDiscovery.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using orvantide::app::PluginScanService;

namespace
{
juce::String progressText (int done, int total)
{
    return "Checking plug-ins: " + juce::String (done) + " of " + juce::String (total)
           + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
}
} // namespace

// The stored status text changes at once on the calling thread, while the shown text arrives later
// on the message thread. The test checks the two separately.
TEST (PluginScanService, ProgressIsShownOnTheMessageThreadOnceAndTheLastAlways)
{
    juce::StringArray shown;
    PluginScanService scan ([&shown] (const juce::String& text) { shown.add (text); });

    // From the scan thread's side: the second call inside 250 ms is dropped, the last is kept.
    juce::String afterTheSecond;
    std::thread worker (
        [&scan, &afterTheSecond]
        {
            scan.scanProgress (1, 40);
            scan.scanProgress (2, 40);
            // Read on the worker between two calls, before the last one replaces the text: "1 of
            // 40" shows that the call with 2 was dropped.
            afterTheSecond = scan.getScanStatusText();
            scan.scanProgress (40, 40);
        });
    // After the join the worker's text can be read without a lock. The message loop has not run
    // yet, so what the worker posted is still waiting.
    worker.join();
    EXPECT_EQ (afterTheSecond, progressText (1, 40));
    EXPECT_EQ (scan.getScanStatusText(), progressText (40, 40)) << "the last call is always shown";

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&shown] { return ! shown.isEmpty(); }, 2s));
    // Empties the queue, so that a second showing would be in the list before it is compared. Two
    // texts were accepted, 1 and 40, but only the newest reaches the callback.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (shown, juce::StringArray (progressText (40, 40)));

    // The same text is not shown twice.
    scan.scanProgress (40, 40);
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (shown.size(), 1);
}

// A request made before scanning begins is only noted: the editor search counts as requested while
// there is no thread to serve it.
TEST (PluginScanService, RequestsStartTheThreadOnlyOnceScanningBegan)
{
    PluginScanService scan ({});
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    // Comes before startScanning() so that the first pass already reads the fakes. The choices
    // object is switched to them at the same time.
    scan.useDiscoveryForTesting (discovery, editorSearch);
    EXPECT_EQ (&scan.getIntegrationChoices().discovery(), &discovery);

    scan.rescanPlugins();
    scan.requestEditorSearch();
    EXPECT_TRUE (scan.isEditorSearchRequested());
    EXPECT_FALSE (scan.isScanThreadRunning()) << "not before scanning begins";
    EXPECT_FALSE (scan.isRunning());

    scan.startScanning();
    EXPECT_TRUE (scan.isRunning());
    EXPECT_TRUE (scan.isScanThreadRunning());
    scan.rescanPlugins();
    EXPECT_TRUE (scan.isScanThreadRunning());

    scan.stopScanning();
    EXPECT_FALSE (scan.isScanThreadRunning());
}

// No fakes are set, so the pass uses the service's own discovery, which may take long. The wait
// allows 60 s but ends with the first reported pass.
TEST (PluginScanService, APassChecksTheChosenLocationAndAddsTheChosenEditorThenReports)
{
    orvtest::TemporaryFolder folder;
    const auto notAPlugin = juce::File (folder.path()).getChildFile ("Broken.vst3");
    ASSERT_TRUE (notAPlugin.createDirectory());

    int passes = 0;
    PluginScanService scan ({}, [&passes] { ++passes; });
    scan.getIntegrationChoices().setPendingPluginLocation ("integration.synchroarts.vocalign-pro.vst3",
                                                           notAPlugin);
    // Both requests are made before the start, so the first pass has to handle them together. The
    // add counts as busy at once, even with no thread running.
    scan.requestAddEditor (notAPlugin.getFullPathName());
    EXPECT_TRUE (scan.isAddEditorBusy());

    scan.startScanning();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&passes] { return passes > 0; }, 60s));

    EXPECT_FALSE (scan.getIntegrationChoices().hasPendingPluginLocation()) << "the pass took the location";
    EXPECT_FALSE (scan.isAddEditorBusy());
    EXPECT_TRUE (scan.takeLocationError().isNotEmpty()) << "a folder without a module is refused";
    EXPECT_TRUE (scan.takeLocationError().isEmpty()) << "handed over once";

    // The add's refusal, or the text of the editor search that a first start also runs (it
    // replaces the add's).
    EXPECT_TRUE (scan.takePassResultText().isNotEmpty());
    EXPECT_TRUE (scan.takePassResultText().isEmpty()) << "handed over once";
    scan.stopScanning();
}

TEST (PluginScanService, EveryPassStartsWithTheStartCallbackOnTheScanThread)
{
    // Atomic, because the start callback writes on the scan thread while the test reads.
    std::atomic<int> starts{ 0 }, finishedPasses{ 0 };
    std::atomic<bool> startedOffTheMessageThread{ true };
    PluginScanService scan ({}, [&finishedPasses] { ++finishedPasses; });
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    scan.useDiscoveryForTesting (discovery, editorSearch);
    scan.onPassStarting (
        [&]
        {
            // The AND keeps one call on the wrong thread from being hidden by later calls on the
            // right one.
            startedOffTheMessageThread =
                startedOffTheMessageThread && ! juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++starts;
        });

    scan.startScanning();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return finishedPasses.load() > 0; }, 60s));
    // Asked for only after the first pass was reported. Earlier, one pass could serve both
    // requests and a second start would not be certain.
    scan.rescanPlugins();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return finishedPasses.load() > 1; }, 60s));
    scan.stopScanning();

    EXPECT_GE (starts.load(), 2) << "each pass, the rescan's too";
    // A further pass may have begun without being reported yet, so starts can be ahead of the
    // finished passes but not behind them.
    EXPECT_GE (starts.load(), finishedPasses.load());
    EXPECT_TRUE (startedOffTheMessageThread.load());
}

TEST (PluginScanService, StoppingWaitsForAStuckScanThreadOnlyUpToTheLimit)
{
    // The start callback stands for a call that never returns (a file system that does not
    // answer): it ignores the request to end until the test lets it go.
    std::promise<void> entered, letGo;
    // entered tells the test that the thread is inside the callback, and letGo is set by the test
    // later. The two fix the order of events without any sleeping.
    auto released = letGo.get_future().share();
    std::atomic<bool> firstPass{ true };
    juce::StringArray shown;
    PluginScanService scan ([&shown] (const juce::String& text) { shown.add (text); });
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    scan.useDiscoveryForTesting (discovery, editorSearch);
    scan.onPassStarting (
        [&]
        {
            // Only the first pass may block here: a second set_value() on the same promise would
            // throw.
            if (firstPass.exchange (false))
            {
                entered.set_value();
                released.wait();
            }
        });

    scan.startScanning();
    // Stopping before the thread is stuck would let it end within the 50 ms, and the limit would
    // not be tested.
    ASSERT_EQ (entered.get_future().wait_for (60s), std::future_status::ready);

    EXPECT_FALSE (scan.stopScanning (50)) << "the stuck thread outlasts the limit, and the stop returns";
    EXPECT_TRUE (scan.isScanThreadRunning());

    // Nothing of the thread reaches the window any more.
    std::thread progress ([&scan] { scan.scanProgress (1, 1); });
    // "1 of 1" is a last call, which is otherwise always shown. That nothing arrives is therefore
    // due to the stop and not to the 250 ms rule.
    progress.join();
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_TRUE (shown.isEmpty());

    // The thread still uses locals of this test, so it has to be let go and joined before they are
    // destroyed. This second stop does the joining.
    letGo.set_value();
    EXPECT_TRUE (scan.stopScanning());
    EXPECT_FALSE (scan.isScanThreadRunning());
}
