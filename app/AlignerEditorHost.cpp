/*
 * Looks after the aligner plug-in's editor window, the adapter behind it, the files of a finished
 * pre-render and the capture log. Opening, closing or replacing a capture sequence raises a
 * generation number. Delayed editor steps carry the number they were armed with and do nothing
 * once it has moved on. Work that arrives during a pre-render can be queued and is released by
 * preRenderFinished. Code that may run late first asks the guarded steps whether the program is
 * still live.
 */
#include "app/AlignerEditorHost.h"
#include "platform/LogFile.h"

#include "app/ApplicationFocus.h"

namespace orvantide::app
{
namespace
{
    constexpr std::int64_t captureLogMaxBytes = 524288; // then the log starts over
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

AlignerEditorHost::AlignerEditorHost (const GuardedSteps& stepsToUse,
                                      const juce::File& root,
                                      std::function<void()> onEditorClosed)
    : steps (stepsToUse)
    , dataRoot (root)
    , editorClosed (std::move (onEditorClosed))
{
}

void AlignerEditorHost::loadCaptureTimingFromDataRoot() { captureTiming = loadCaptureTiming (dataRoot); }

void AlignerEditorHost::createAlignerAdapter (SharedTempoMap& tempoMap)
{
    // Made once and kept when the adapter is replaced, because an adapter gets only a raw pointer
    // to it.
    if (captureAutomation == nullptr)
        captureAutomation = orvantide::platform::makeCaptureAutomation();

    alignerAdapter = std::make_unique<orvantide::align::VocAlignAdapter> (
        araFactorySource, tempoMap, captureAutomation.get());
}

void AlignerEditorHost::useCaptureReports (CaptureSequence::Reports reports)
{
    // The steps of a sequence being replaced die with their showing.
    if (captureSequence != nullptr)
        raiseAlignerEditorGeneration();

    captureSequence = std::make_unique<CaptureSequence> (*this, std::move (reports));
}

//==============================================================================
void AlignerEditorHost::armEditorStep (int delayMs, juce::uint64 showing, std::function<void()> step)
{
    steps.armDelayedStep (delayMs,
                          [this, showing, step = std::move (step)]
                          {
                              // Tested when the delay is over, not when the step is armed, as the
                              // window may have been closed, hidden or replaced meanwhile. Past
                              // this test editorWindow is not null, so a step may use it without
                              // its own check.
                              if (showing != generation.load() || ! isAlignerEditorVisible())
                                  return;

                              step();
                          });
}

bool AlignerEditorHost::isAlignerEditorVisible() const
{
    return editorWindow != nullptr && editorWindow->isVisible();
}

bool AlignerEditorHost::isAlignerEditorShowing() const
{
    // A minimised window still counts as visible for armEditorStep, but not as showing here.
    return isAlignerEditorVisible() && ! editorWindow->isMinimised();
}

void AlignerEditorHost::showAlignerEditor()
{
    if (editorWindow == nullptr)
        return;

    // This may raise another window of the program, so it comes first and the editor's own toFront
    // comes last, which leaves the editor on top.
    takeApplicationFocus();
    editorWindow->setVisible (true);
    editorWindow->setMinimised (false);
    editorWindow->toFront (true);
}

void AlignerEditorHost::hideAlignerEditorLater()
{
    // Only hides the window: the editor stays alive and the generation is unchanged, so
    // showAlignerEditor can bring the same one back.
    armEditorStep (hideEditorAfterResultMs, generation.load(), [this] { editorWindow->setVisible (false); });
}

void AlignerEditorHost::afterAlignerEditorClosed()
{
    if (! steps.isLive())
        return;

    // Raised before the callback, so that steps of the closed showing are already void and a step
    // the callback arms gets the new number.
    raiseAlignerEditorGeneration();

    if (editorClosed)
        editorClosed();
}

void AlignerEditorHost::openAlignerEditorWindow (juce::AudioProcessor& plugin)
{
    // The old window is destroyed before the new one is built, so the two never exist together.
    // The number is raised in between, which voids the old window's steps.
    editorWindow.reset();
    raiseAlignerEditorGeneration();
    editorWindow = std::make_unique<PluginEditorWindow> (plugin, [this] { afterAlignerEditorClosed(); });
}

//==============================================================================
bool AlignerEditorHost::queueAfterCapture (std::function<void()> step)
{
    // False means the step was not kept: no pre-render is running, and the caller has to run the
    // step itself.
    if (! preRendering)
        return false;

    afterPreRender.push_back (std::move (step));
    return true;
}

void AlignerEditorHost::preRenderFinished (const std::map<int, juce::File>& rendered,
                                           std::function<void()> completion)
{
    if (! steps.isLive())
    {
        // Nobody will apply them any more.
        for (const auto& [dub, file] : rendered)
            file.deleteFile();

        // The completion runs even now, so whoever started the pre-render hears that it ended. The
        // queued waiters are not run.
        if (completion)
            completion();

        return;
    }

    // Cleared before the completion and the waiters, so that queueAfterCapture refuses their steps
    // instead of queueing them behind a pre-render that is over.
    preRendering = false;

    for (const auto& [dub, file] : rendered)
    {
        const auto kept = preRenderedDubFiles.find (dub);

        // An older render of the same Dub is deleted only if it is a different file. With a.wav
        // kept for Dub 3, a new b.wav removes a.wav, but a new render at a.wav itself must stay,
        // or the fresh audio would be lost.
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
                // Asked when the turn comes, since the program may have shut down between posting
                // and running.
                if (alive->load())
                    waiter();
            });
}

void AlignerEditorHost::clearReplacementMaps()
{
    // The map holds the paths, so the files are deleted before it is emptied.
    for (const auto& [dub, file] : preRenderedDubFiles)
        file.deleteFile();

    preRenderedDubFiles.clear();
}

//==============================================================================
juce::File AlignerEditorHost::vocAlignCaptureInflightFile() const
{
    return dataRoot.getChildFile ("diagnostics").getChildFile ("vocalign-capture.inflight");
}

void AlignerEditorHost::appendVocAlignCaptureLog (const juce::String& text)
{
    const auto log = dataRoot.getChildFile ("diagnostics").getChildFile ("vocalign-capture.log");

    // One line per entry, also for a marker text that ends with its own line end. A log that
    // cannot be written (a link or another user's file at its name) costs nothing but the line.
    if (log.getParentDirectory().createDirectory().wasOk())
        platform::appendToLogFile (
            log.getFullPathName().toStdString(),
            (logTimeStamp() + " " + text.trimCharactersAtEnd ("\r\n") + "\r\n").toStdString(),
            captureLogMaxBytes);
}

void AlignerEditorHost::armCaptureSettledCheck (const juce::String& markerText)
{
    // If the marker still holds the same text after 2000 ms, the capture counts as settled. Should
    // the program end sooner, this step never runs and leaves the marker on disk.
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
void AlignerEditorHost::closeAlignerEditor() { editorWindow.reset(); }

void AlignerEditorHost::closeAlignerAdapter()
{
    // The adapter object itself stays, only its document and plug-in are closed. An editor window
    // built on that plug-in holds it by reference, so closeAlignerEditor has to come first.
    if (alignerAdapter != nullptr)
        alignerAdapter->closeDocumentAndPlugin();
}
} // namespace orvantide::app
