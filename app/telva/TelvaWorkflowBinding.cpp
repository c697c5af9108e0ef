/*
 * Gives the TELVA workflow its way into the rest of the program. The constructor hands this one
 * object to the workflow under five interface roles, so the workflow's requests come back through
 * the private overrides. Those forward to the collaborator that holds the state asked about, such
 * as the status board, the editor host or the replacement tracker. openPluginEditor has the
 * longest path: it checks the plug-in instance, prepares it at a sample rate, opens the window,
 * and then hands over the clips through session data or through delayed steps armed on the editor
 * host.
 */
#include "app/telva/TelvaWorkflowBinding.h"

#include "platform/LogFile.h"

using namespace orvantide::plugins;

namespace orvantide::app
{
using orvantide::messages::StatusLevel;

namespace
{
    constexpr std::int64_t clipImportLogMaxBytes = 524288; // then the log starts over
} // namespace

// The five *this arguments are the same object seen as five interfaces. The member telva stays
// null until make_unique returns, so the workflow must not ask for the plug-in editor while it is
// being constructed: openPluginEditor reads telva.
TelvaWorkflowBinding::TelvaWorkflowBinding (Collaborators collaborators,
                                            orvantide::align::BuiltInAlignAdapter::EngineCall engineCall)
    : with (collaborators)
{
    // The lambda refers to the AlignCommands object itself and not to this local name, so it stays
    // usable after the constructor returns, for as long as that object lives.
    auto& commands = with.alignCommands;
    telva = std::make_unique<orvantide::align::TelvaWorkflow> (
        orvantide::align::TelvaWorkflow::Services{ *this,
                                                   *this,
                                                   *this,
                                                   *this,
                                                   *this,
                                                   with.alignRun,
                                                   with.setMemory,
                                                   with.alignGate,
                                                   with.sessionStore,
                                                   with.tempoMap,
                                                   with.analysisCache,
                                                   with.liveLink.bridge(),
                                                   [&commands] (const bridge::CommandRequest& request,
                                                                const bridge::LiveSession& list,
                                                                const juce::String& text)
                                                   { commands.runSessionUpdateJob (request, list, text); } },
        std::move (engineCall));
}

// Line ends at the end of the text are trimmed before one is added, so "done" and "done\r\n" both
// give one finished line. Line breaks inside the text stay as they are.
void TelvaWorkflowBinding::appendClipImportLine (const juce::File& dataRoot, const juce::String& text)
{
    const auto log = dataRoot.getChildFile ("diagnostics").getChildFile ("clip-import.log");
    // One reading serves both halves of the stamp, so the seconds and the milliseconds belong to
    // the same moment. The milliseconds are padded to three digits: 7 is written as ".007", which
    // keeps stamps sortable as text.
    const auto now = juce::Time::getCurrentTime();
    const auto stamp =
        now.formatted ("%Y-%m-%d %H:%M:%S.") + juce::String (now.getMilliseconds()).paddedLeft ('0', 3);

    // A log that cannot be written costs nothing but the line.
    if (log.getParentDirectory().createDirectory().wasOk())
        platform::appendToLogFile (log.getFullPathName().toStdString(),
                                   (stamp + " " + text.trimCharactersAtEnd ("\r\n") + "\r\n").toStdString(),
                                   clipImportLogMaxBytes);
}

void TelvaWorkflowBinding::appendRuntimeLog (const juce::String& text)
{
    with.diagnostics.appendRuntimeLog (text);
}

void TelvaWorkflowBinding::appendCaptureLog (const juce::String& text)
{
    with.alignerEditor.appendVocAlignCaptureLog (text);
}

void TelvaWorkflowBinding::appendClipImportLog (const juce::String& text)
{
    appendClipImportLine (with.sessionStore.root(), text);
}

void TelvaWorkflowBinding::setStatus (StatusLevel level, const juce::String& text)
{
    with.statusBoard.setStatus (level, text);
}

// The status board takes the problem first, because the text it returns is what goes into the
// runtime log.
void TelvaWorkflowBinding::setProductProblem (const juce::String& tag,
                                              const juce::String& text,
                                              const juce::String& detail)
{
    with.diagnostics.appendRuntimeLog (with.statusBoard.setProductProblem (tag, text, detail));
}

void TelvaWorkflowBinding::setEngineProblem (const juce::String& headline, const juce::String& advice)
{
    with.statusBoard.setAlignerProblem (headline, advice);
}

std::optional<IntegrationRecord> TelvaWorkflowBinding::chosenAligner()
{
    return with.integrationChoices.chosenAlignIntegration();
}

// The adapter must exist by the time of this call, as the pointer is followed without a test. What
// may still be null is the adapter's plug-in instance, which openPluginEditor checks for itself.
orvantide::align::AlignmentEngineAdapter& TelvaWorkflowBinding::pluginAdapter()
{
    return *with.alignerEditor.getAlignerAdapter();
}

bool TelvaWorkflowBinding::isAlignerEditorVisible() { return with.alignerEditor.isAlignerEditorVisible(); }

// Hides the window without closing it, so a later openPluginEditor can find it still there and
// take its path for an existing window. Without a window nothing happens.
void TelvaWorkflowBinding::hideAlignerEditor()
{
    if (auto* editor = with.alignerEditor.getAlignerEditorWindow())
        editor->setVisible (false);
}

void TelvaWorkflowBinding::closeAlignerEditor() { with.alignerEditor.closeAlignerEditor(); }

/** Shows the aligner plug-in's editor at the session's rate and hands the Guide and Dubs to
    it: Sync Vx through its session data, VocAlign through the capture sequence of the aligner's
    editor host once the editor has painted (unless the last automatic press never finished). */
bool TelvaWorkflowBinding::openPluginEditor()
{
    auto& editorHost = with.alignerEditor;
    // Comes before getCaptureTiming is asked below for the paint delay of the armed steps.
    editorHost.loadCaptureTimingFromDataRoot();
    auto& adapter = pluginAdapter();

    // The instance is dereferenced when the window is opened, so a missing one ends the call here.
    // Both failing exits lie before that point: false means that this call opened no window.
    if (adapter.pluginInstance() == nullptr)
    {
        setProductProblem ("VOCALIGN-INSTANCE",
                           "VocAlign is not ready. Restart Orvantide, then press Align again.",
                           "No active VocAlign instance.");
        return false;
    }

    // The adapter's own rate goes first, and Live's session rate stands in when the adapter
    // reports zero or less. The result is not tested again here; prepareEditor decides whether it
    // will do.
    auto rate = adapter.sessionSampleRate();

    if (rate <= 0.0)
        rate = with.liveLink.bridge().currentSession().sampleRate;

    if (juce::String error; ! adapter.prepareEditor (rate, 512, error))
    {
        appendRuntimeLog ("\n\nVocAlign could not run at the Live sample rate.");
        setProductProblem (
            "VOCALIGN-RATE",
            "VocAlign could not start at Live's sample rate. Restart Orvantide, then press Align again.",
            error.isNotEmpty() ? error : adapter.statusText());
        return false;
    }

    // Read once, so that the handing over of roles and the later choice of path cannot disagree
    // within one call.
    const auto syncVx = telva->isSyncVxActive();
    auto rolesBySessionData = false;

    if (syncVx)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        juce::String text;
        rolesBySessionData = adapter.assignRolesBySessionData (nullptr, text);
        appendCaptureLog ("Sync Vx session data "
                          + juce::String (rolesBySessionData ? "set the roles" : "not used") + " in "
                          + juce::String (juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start))
                          + " ms | " + text);
        appendRuntimeLog ("\nSync Vx: " + text + ".");
    }

    // Must be read before the window is opened, since afterwards a new window and an old one look
    // the same. A window that was already there gets an extra, earlier selection step below.
    const auto hadWindow = editorHost.getAlignerEditorWindow() != nullptr;
    editorHost.openAlignerEditorWindow (*adapter.pluginInstance());

    if (auto* editor = editorHost.getAlignerEditorWindow())
    {
        editor->setVisible (true);
        editor->toFront (true);
    }

    appendRuntimeLog ("\n\nOpened plugin UI at " + juce::String (juce::roundToInt (rate))
                      + " Hz.\nARA editor view: " + (adapter.hasEditorView() ? "available" : "missing") + "\n"
                      + adapter.statusText());

    // Sync Vx ends here: no delayed step is armed, and the marker of an unfinished Capture press
    // is left alone. The text asks for MAKE REF by hand when the session data did not set the
    // roles.
    if (syncVx)
    {
        setStatus (StatusLevel::activity,
                   rolesBySessionData
                       ? "Sync Vx is open with the Guide as its reference. Listen, then press Apply on "
                         "the TELVA panel."
                       : "Sync Vx is open. Click MAKE REF on the Guide in Sync Vx, then press Apply on "
                         "the TELVA panel.");
        return true;
    }

    // Taken after the window was opened, so the steps armed below carry the number of the editor
    // that is showing now.
    const auto generation = editorHost.alignerEditorGeneration();
    const auto paintMs = (int) editorHost.getCaptureTiming().editorPaintMs;
    const auto marker = editorHost.vocAlignCaptureInflightFile();

    // A marker still on the disk tells of an automatic press that did not finish. It is read for
    // the log and then deleted, so one Align goes without automatic Capture and the next one,
    // finding no marker, tries it again.
    if (marker.existsAsFile())
    {
        appendCaptureLog ("previous press did not finish (" + marker.loadFileAsString().trim()
                          + "); automatic Capture skipped for this Align");
        marker.deleteFile();
        appendRuntimeLog (
            "\nThe last automatic Capture press did not finish; skipped automatic Capture once.");
        setStatus (StatusLevel::activity,
                   "VocAlign is open. Press Capture Guide and Capture Dub in VocAlign, then Match.");
        // Selects the clips but presses nothing, since the user is asked to do the capturing. The
        // view is checked when the step runs, because it may have gone during the delay.
        editorHost.armEditorStep (paintMs,
                                  generation,
                                  [&adapter]
                                  {
                                      if (adapter.hasEditorView())
                                          adapter.selectGuideAndDubs();
                                  });
        return true;
    }

    setStatus (StatusLevel::activity, "VocAlign is open. Assigning Guide and Dub...");

    // An existing window gets the selection after 80 ms, ahead of the full assignment that is
    // armed below in either case.
    if (hadWindow)
        editorHost.armEditorStep (80,
                                  generation,
                                  [&adapter]
                                  {
                                      if (adapter.hasEditorView())
                                          adapter.selectGuideAndDubs();
                                  });

    // The sequence is looked up when the step runs and not when it is armed, so one that is
    // missing by then is passed over.
    editorHost.armEditorStep (paintMs,
                              generation,
                              [&editorHost]
                              {
                                  if (auto* sequence = editorHost.getCaptureSequence())
                                      sequence->assignClipsIntoAlignmentEngine();
                              });
    return true;
}

bool TelvaWorkflowBinding::isAlignerBusy() { return with.alignerEditor.isAlignerBusy(); }

// Without a capture sequence the answer is false, so false means that no failure is known and not
// that a capture succeeded. trackAssignmentsRefused answers in the same way.
bool TelvaWorkflowBinding::captureFailed()
{
    const auto* sequence = with.alignerEditor.getCaptureSequence();
    return sequence != nullptr && sequence->captureFailed();
}

bool TelvaWorkflowBinding::trackAssignmentsRefused()
{
    const auto* sequence = with.alignerEditor.getCaptureSequence();
    return sequence != nullptr && sequence->trackAssignmentsRefused();
}

void TelvaWorkflowBinding::preRenderStarted() { with.alignerEditor.setPreRendering (true); }

void TelvaWorkflowBinding::preRenderEnded (std::function<void()> then)
{
    // The renders themselves stay with the workflow; the editor host only releases its waiters.
    with.alignerEditor.preRenderFinished ({}, std::move (then));
}

// Maps to the tracker's ending for an answer that came, not to giveUpAwaiting, so a repeat of that
// answer can still pass the result lease check.
void TelvaWorkflowBinding::stopAwaitingReplacement() { with.replacements.stopAwaiting(); }

void TelvaWorkflowBinding::awaitReplacement (const juce::String& lifecycleId)
{
    with.replacements.awaitReplacement (lifecycleId);
}

void TelvaWorkflowBinding::refreshAlignViews (const bridge::LiveSession& list)
{
    with.owner.refreshAlignViews (list);
}

void TelvaWorkflowBinding::refreshAlignIdleStatus() { with.owner.refreshAlignIdleStatus(); }

void TelvaWorkflowBinding::hideAlignerEditorLater() { with.alignerEditor.hideAlignerEditorLater(); }

void TelvaWorkflowBinding::maybeQuitAfterClose() { with.owner.maybeQuitAfterClose(); }

// The panel host is looked up on each call through the owner's pointer, because it may be made
// after this object. Progress reported while there is none is dropped.
void TelvaWorkflowBinding::showAlignProgress (const orvantide::align::AlignProgressView& progress)
{
    if (auto* host = with.panelHost.get())
        host->setAlignProgress (progress);
}

bool TelvaWorkflowBinding::isShuttingDown() { return with.steps.isShuttingDown(); }

std::shared_ptr<std::atomic<bool>> TelvaWorkflowBinding::aliveToken() { return with.steps.aliveToken(); }
} // namespace orvantide::app
