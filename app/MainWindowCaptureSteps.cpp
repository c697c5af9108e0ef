// The main window's steps around the aligner's window: steps of the capture automation that wait
// for the Dubs rendered ahead of an Apply, the check that a Capture press settled, the capture
// log, and hiding the aligner's editor after a verified result. [message thread]

#include "app/MainWindow.h"

namespace
{
    constexpr int captureSettleCheckMs = 2000;
    constexpr int hideEditorAfterResultMs = 250;

    /** Local time to the millisecond, for the diagnostics logs. */
    juce::String logTimeStamp()
    {
        const auto now = juce::Time::getCurrentTime();
        return now.formatted ("%Y-%m-%d %H:%M:%S.")
               + juce::String (now.getMilliseconds()).paddedLeft ('0', 3);
    }
} // namespace

//==============================================================================
// Steps that wait for the render ahead of an Apply

bool MainWindow::queueAfterCapture (std::function<void()> step)
{
    if (! preRendering)
        return false;

    afterPreRender.push_back (std::move (step));
    return true;
}

void MainWindow::preRenderFinished (const std::map<int, juce::File>& rendered,
                                    std::function<void()> completion)
{
    if (! steps.isAlive() || steps.isShuttingDown())
    {
        // Nobody will apply them any more.
        for (const auto& [dub, file] : rendered)
            file.deleteFile();

        if (completion)
            completion();

        return;
    }

    preRendering = false;

    for (const auto& [dub, file] : rendered)
    {
        const auto kept = preRenderedDubFiles.find (dub);

        if (kept != preRenderedDubFiles.end() && kept->second != file)
            kept->second.deleteFile();

        preRenderedDubFiles[dub] = file;
    }

    if (completion)
        completion();

    // Each waiter runs in its own turn of the message loop, in the order it came.
    auto waiters = std::exchange (afterPreRender, {});

    for (auto& waiter : waiters)
        juce::MessageManager::callAsync (
            [alive = steps.aliveToken(), waiter = std::move (waiter)]
            {
                if (alive->load())
                    waiter();
            });
}

//==============================================================================
// Capture presses and their log

juce::File MainWindow::vocAlignCaptureInflightFile() const
{
    return sessionStore.root().getChildFile ("diagnostics").getChildFile ("vocalign-capture.inflight");
}

void MainWindow::appendVocAlignCaptureLog (const juce::String& text)
{
    const auto log = sessionStore.root().getChildFile ("diagnostics").getChildFile ("vocalign-capture.log");

    // One line per entry, also for a marker text that ends with its own line end. A log that
    // cannot be written costs nothing but the line.
    if (log.getParentDirectory().createDirectory().wasOk())
        log.appendText (
            logTimeStamp() + " " + text.trimCharactersAtEnd ("\r\n") + "\r\n", false, false, nullptr);
}

void MainWindow::armCaptureSettledCheck (const juce::String& markerText)
{
    steps.armDelayedStep (captureSettleCheckMs,
                    [this, markerText]
                    {
                        const auto marker = vocAlignCaptureInflightFile();

                        // A newer press wrote its own marker: that one is checked by its own step.
                        if (! marker.existsAsFile() || marker.loadFileAsString() != markerText)
                            return;

                        marker.deleteFile();
                        appendVocAlignCaptureLog ("settled " + markerText);
                    });
}

//==============================================================================
// The aligner's editor after a verified result

void MainWindow::hideAlignerEditorLater()
{
    armEditorStep (hideEditorAfterResultMs,
                   alignerWindowGeneration.load(),
                   [this] { alignerEditorWindow->setVisible (false); });
}
