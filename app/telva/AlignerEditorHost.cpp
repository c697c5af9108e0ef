/*
 * Owns the aligner's adapter and editor window and runs the timed steps that follow the window's
 * opening. Each showing has a generation number: delayed editor steps remember it and do nothing
 * once the window was reopened, closed or hidden. The capture sequence and the quiet watch are
 * rebuilt together whenever new reports are set. The host also keeps the pre-rendered Dub files
 * and the steps waiting for them, and a marker file on disk that tells the next run whether an
 * automatic press was cut short.
 */
#include "app/telva/AlignerEditorHost.h"

#include "app/ApplicationFocus.h"

using namespace orvantide::align;
using namespace orvantide::records;

namespace orvantide::app
{
namespace
{
    constexpr int captureSettleCheckMs = 2000;
    constexpr int hideEditorAfterResultMs = 250;
    constexpr int reselectShownEditorMs = 80;
    const juce::String syncVxId = "integration.waves.sync-vx.ara";
} // namespace

AlignerEditorHost::AlignerEditorHost (const GuardedSteps& stepsToUse,
                                      const juce::File& root,
                                      std::function<void()> onEditorClosed)
    : steps (stepsToUse)
    , dataRoot (root)
    , editorClosed (std::move (onEditorClosed))
{
    // Empty reports still create the capture sequence and the quiet watch, which other methods
    // dereference without a null check.
    useCaptureReports ({});
}

void AlignerEditorHost::loadCaptureTimingFromDataRoot() { captureTiming = loadCaptureTiming (dataRoot); }

void AlignerEditorHost::createAlignerAdapter (SharedTempoMap& tempoMap)
{
    // Made once and shared by later adapters. The adapter gets only a raw pointer, so this object
    // has to outlive it.
    if (captureAutomation == nullptr)
        captureAutomation = orvantide::platform::makeCaptureAutomation();

    alignerAdapter = std::make_unique<orvantide::align::VocAlignAdapter> (
        araFactorySource, tempoMap, captureAutomation.get());
}

std::function<void (const juce::String&)> AlignerEditorHost::captureLogWriter()
{
    return [this] (const juce::String& text) { appendVocAlignCaptureLog (text); };
}

void AlignerEditorHost::useCaptureReports (Reports reportsToUse, AlignerQuietWatch::Sources sources)
{
    // The steps of a sequence being replaced die with their showing.
    if (captureSequence != nullptr)
        raiseAlignerEditorGeneration();

    reports = std::move (reportsToUse);
    // A copy is changed, so the stored reports keep their own callback while the sequence asks
    // this host to watch. The host can then tell the watch which integration is active.
    auto capture = reports.capture;
    capture.watchUntilQuiet = [this] { watchAlignerUntilQuiet(); };
    captureSequence = std::make_unique<CaptureSequence> (*this, capture);

    // Its reports reach the current ones through this host, whichever they are.
    quietWatch = std::make_unique<AlignerQuietWatch> (
        AlignerQuietWatch::Reports{ [this] (const juce::String& text)
                                    {
                                        // Looked up at the moment of the call and possibly empty,
                                        // hence the test in each of these callbacks.
                                        if (reports.capture.runtimeLog)
                                            reports.capture.runtimeLog (text);
                                    },
                                    captureLogWriter(),
                                    [this] (const juce::String& note)
                                    {
                                        if (reports.capture.setAlignNote)
                                            reports.capture.setAlignNote (note);
                                    },
                                    [this] (bool busy)
                                    {
                                        if (reports.setAlignerBusy)
                                            reports.setAlignerBusy (busy);
                                    } },
        std::move (sources));
}

void AlignerEditorHost::setActivityStatus (const juce::String& text)
{
    if (reports.capture.setStatus)
        reports.capture.setStatus (text);
}

//==============================================================================
bool AlignerEditorHost::showAlignerEditorWindow (bool& existed)
{
    // Read at each showing, so changed timings in the data root apply without a restart.
    loadCaptureTimingFromDataRoot();
    // Raised before the checks below, so steps of an earlier showing are dead even when no window
    // can be shown.
    raiseAlignerEditorGeneration();
    existed = false;
    auto* instance = alignerAdapter != nullptr ? alignerAdapter->pluginInstance() : nullptr;

    if (instance == nullptr)
        return false;

    // A window made for another plug-in instance must not be reused. Dropping it first also makes
    // existed false, so the caller treats the replacement as a new window.
    if (editorWindow != nullptr && &editorWindow->getPlugin() != instance)
        editorWindow.reset();

    existed = editorWindow != nullptr;

    if (! existed)
        editorWindow =
            std::make_unique<PluginEditorWindow> (*instance, [this] { afterAlignerEditorClosed(); });

    showAlignerEditor();

    // A component has a native peer only while it is on the desktop, so the handle cannot be taken
    // for granted.
    if (auto* peer = editorWindow->getPeer())
        forceForegroundWindow (peer->getNativeHandle());

    return true;
}

// Takes one of three courses: Sync Vx is only watched, a leftover marker leaves the capture to the
// user once, and otherwise the automatic assignment is armed.
void AlignerEditorHost::startAfterEditorOpened (bool windowExisted, bool syncVxRolesSet)
{
    if (alignerAdapter != nullptr && juce::String (alignerAdapter->identity().integrationId) == syncVxId)
    {
        watchAlignerUntilQuiet();
        setActivityStatus (syncVxRolesSet
                               ? "Sync Vx is open with the Guide as its reference. Listen, then press "
                                 "Apply on the TELVA panel."
                               : "Sync Vx is open. Click MAKE REF on the Guide in Sync Vx, then press "
                                 "Apply on the TELVA panel.");
        return;
    }

    const auto marker = vocAlignCaptureInflightFile();

    // The program ended during a press: this time the user presses, and the next Align tries again.
    if (marker.existsAsFile())
    {
        // The marker's text has to be logged before the file is deleted. Deleting it limits the
        // skip to this one Align.
        appendVocAlignCaptureLog ("previous press did not finish (" + marker.loadFileAsString().trim()
                                  + "); automatic Capture skipped for this Align");
        marker.deleteFile();

        if (reports.capture.runtimeLog)
            reports.capture.runtimeLog (
                "\nThe last automatic Capture press did not finish; skipped automatic Capture once.");

        setActivityStatus ("VocAlign is open. Press Capture Guide and Capture Dub in VocAlign, then Match.");
        selectClipsInEditorLater (static_cast<int> (captureTiming.editorPaintMs));
        return;
    }

    setActivityStatus ("VocAlign is open. Assigning Guide and Dub...");

    // A reused window gets this early selection in addition to the assignment armed below.
    if (windowExisted)
        selectClipsInEditorLater (reselectShownEditorMs);

    // The generation is read now, not when the step runs. Replacing the capture sequence raises
    // it, so this step cannot start a sequence it was not armed for.
    armEditorStep (static_cast<int> (captureTiming.editorPaintMs),
                   generation.load(),
                   [this] { captureSequence->assignClipsIntoAlignmentEngine(); });
}

void AlignerEditorHost::selectClipsInEditorLater (int delayMs)
{
    armEditorStep (delayMs,
                   generation.load(),
                   [this]
                   {
                       // Checked when the step runs, since the adapter or its editor view can go
                       // away during the delay.
                       if (alignerAdapter != nullptr && alignerAdapter->hasEditorView())
                           alignerAdapter->selectGuideAndDubs();
                   });
}

//==============================================================================
void AlignerEditorHost::watchAlignerUntilQuiet()
{
    // Called from another thread, this posts itself and returns, so the adapter and the quiet
    // watch are used on the message thread only.
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        steps.postStep ([this] { watchAlignerUntilQuiet(); });
        return;
    }

    // Set before the watch starts and on each call, because the adapter may have changed since the
    // last one.
    quietWatch->setSyncVxActive (alignerAdapter != nullptr
                                 && juce::String (alignerAdapter->identity().integrationId) == syncVxId);
    quietWatch->watchVocAlignUntilQuiet();
}

bool AlignerEditorHost::checkAlignerQuietForApply (bool builtInEngine, juce::String& errorOut) const
{
    // The built-in engine does not wait for the plug-in. errorOut is written only when the answer
    // is false.
    if (builtInEngine || ! isAlignerBusy())
        return true;

    errorOut = alignerBusyText;
    return false;
}

//==============================================================================
void AlignerEditorHost::armEditorStep (int delayMs, juce::uint64 showing, std::function<void()> step)
{
    steps.armDelayedStep (delayMs,
                          [this, showing, step = std::move (step)]
                          {
                              // If a step was armed at showing 4 and the window is reopened, the
                              // number has moved on and the step is dropped. A hidden or destroyed
                              // window drops it too, so steps may use editorWindow without a null
                              // check; a minimised one still counts as visible.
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
    return isAlignerEditorVisible() && ! editorWindow->isMinimised();
}

void AlignerEditorHost::showAlignerEditor()
{
    if (editorWindow == nullptr)
        return;

    takeApplicationFocus();
    editorWindow->setVisible (true);
    editorWindow->setMinimised (false);
    editorWindow->toFront (true);
}

void AlignerEditorHost::hideAlignerEditorLater()
{
    // The window is hidden, not destroyed, so showAlignerEditorWindow() can bring the same one
    // back.
    armEditorStep (hideEditorAfterResultMs, generation.load(), [this] { editorWindow->setVisible (false); });
}

void AlignerEditorHost::afterAlignerEditorClosed()
{
    // The owner must not be called back once the steps are no longer live.
    if (! steps.isLive())
        return;

    // Raised before the owner hears of it, so nothing armed for the closed window can run after
    // its reaction.
    raiseAlignerEditorGeneration();

    if (editorClosed)
        editorClosed();
}

void AlignerEditorHost::openAlignerEditorWindow (juce::AudioProcessor& plugin)
{
    // Unlike showAlignerEditorWindow(), this does not reuse a window, even for the same plug-in;
    // the old one is destroyed before the new one is built.
    editorWindow.reset();
    raiseAlignerEditorGeneration();
    editorWindow = std::make_unique<PluginEditorWindow> (plugin, [this] { afterAlignerEditorClosed(); });
}

//==============================================================================
bool AlignerEditorHost::queueAfterCapture (std::function<void()> step)
{
    // False means the step was not kept, and the caller has to deal with it itself.
    if (! preRendering)
        return false;

    afterPreRender.push_back (std::move (step));
    return true;
}

void AlignerEditorHost::preRenderFinished (const std::map<int, juce::File>& rendered,
                                           std::function<void()> completion)
{
    // Once the steps are no longer live, the rendered files are deleted rather than kept. The
    // completion still runs, but the waiting steps do not.
    if (! steps.isLive())
    {
        // Nobody will apply them any more.
        for (const auto& [dub, file] : rendered)
            file.deleteFile();

        if (completion)
            completion();

        return;
    }

    // Cleared before the completion runs, so a step offered from inside it is refused instead of
    // joining the queue.
    preRendering = false;

    for (const auto& [dub, file] : rendered)
    {
        const auto kept = preRenderedDubFiles.find (dub);

        // The earlier file of a Dub is deleted unless the new render has the same path. If Dub 2
        // kept a.wav and now gets b.wav, a.wav goes; if it gets a.wav again, deleting would remove
        // the fresh render.
        if (kept != preRenderedDubFiles.end() && kept->second != file)
            kept->second.deleteFile();

        preRenderedDubFiles[dub] = file;
    }

    // Called after the map is updated, so the completion already finds the new files.
    if (completion)
        completion();

    // The message thread is the caller: each waiter runs in its own later turn of the message
    // loop, in the order it came, while the alive token holds.
    auto waiters = std::exchange (afterPreRender, {});

    for (auto& waiter : waiters)
        juce::MessageManager::callAsync (
            [alive = steps.aliveToken(), waiter = std::move (waiter)]
            {
                if (alive->load())
                    waiter();
            });
}

void AlignerEditorHost::clearReplacementMaps()
{
    // The host owns these files: clearing removes them from disk, not just from the map.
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
    // One line per entry, also for a marker text that ends with its own line end.
    captureLog.append (text.trimCharactersAtEnd ("\r\n"));
}

void AlignerEditorHost::armCaptureSettledCheck (const juce::String& markerText)
{
    // Armed directly and not through armEditorStep(), because the marker has to go even if the
    // editor was hidden or reopened meanwhile. Reaching this step shows that the program outlived
    // the press; if it ends within the 2000 ms, the marker stays and the next Align skips the
    // automatic Capture.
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
    // Closes the document and plug-in but keeps the adapter object. The editor window refers to
    // the plug-in instance, so it has to be closed before this call.
    if (alignerAdapter != nullptr)
        alignerAdapter->closeDocumentAndPlugin();
}
} // namespace orvantide::app
