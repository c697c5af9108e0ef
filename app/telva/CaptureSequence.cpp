/*
 * Gets the Guide and the Dubs into the aligner plug-in through a chain of delayed steps. A run
 * selects the clips, logs the timing and then splits: VocAlign 7 is first offered its roles as
 * session data; otherwise, or when that is not taken, each lane is prepared, left to settle and
 * pressed, the Guide before the Dub, with retries. Steps carry the editor generation of their run
 * and stop once it has changed, and dubNumber holds the run's place among the Dubs. Success on
 * either way starts the quiet watch; failure sets a flag and shows a problem.
 */
#include "app/telva/CaptureSequence.h"

#include "app/telva/AlignerEditorHost.h"

namespace orvantide::app
{
namespace
{
    using align::CaptureLane;
    using align::CaptureOutcome;

    const juce::String vocAlign7Id = "integration.synchroarts.vocalign-7.vst3";
    const juce::String vocAlign7Refused = juce::String::fromUTF8 (
        "VocAlign 7 did not take the track assignments. In VocAlign, set the Guide\xe2\x80\x99s "
        "menu to Set as Guide and each Dub\xe2\x80\x99s to Dub track (Guide); VocAlign then "
        "aligns them.");
    const juce::String vocAlign6ControlsMissing =
        "TELVA could not find VocAlign's Capture controls. Press Capture "
        "Guide and Capture Dub in VocAlign, then Match.";
    const juce::String dialogProblem =
        "VocAlign is waiting for an import dialog. Close it, then press Align again.";
    constexpr int vocAlign7RetryMs = 50;
    constexpr int vocAlign6RetryMs = 400;
    // These count the retries after the first press: VocAlign 7 gets up to 81 presses with 80 * 50
    // = 4000 ms of waiting between them, VocAlign 6 up to 5 presses with 4 * 400 = 1600 ms.
    constexpr int vocAlign7Attempts = 80;
    constexpr int vocAlign6Attempts = 4;
    constexpr int vocAlign7LaneGapMs = 50;
    constexpr int vocAlign7DefaultSettleMs = 100;

    juce::String outcomeWord (CaptureOutcome outcome)
    {
        switch (outcome)
        {
            case CaptureOutcome::assigned:
                return " assigned";
            case CaptureOutcome::dialog:
                return " dialog";
            case CaptureOutcome::unavailable:
                break;
        }

        return " unavailable";
    }
} // namespace

CaptureSequence::CaptureSequence (AlignerEditorHost& hostToUse, Reports reportsToUse)
    : host (hostToUse)
    , reports (std::move (reportsToUse))
{
    // A report nobody listens to is dropped.
    if (reports.runtimeLog == nullptr)
        reports.runtimeLog = [] (const juce::String&) {};
    if (reports.setAlignNote == nullptr)
        reports.setAlignNote = [] (const juce::String&) {};
    if (reports.showPanelProblem == nullptr)
        reports.showPanelProblem = [] (const juce::String&, bool) {};
    if (reports.setProductProblem == nullptr)
        reports.setProductProblem = [] (const juce::String&, const juce::String&, const juce::String&) {};
    if (reports.setStatus == nullptr)
        reports.setStatus = [] (const juce::String&) {};
    if (reports.watchUntilQuiet == nullptr)
        reports.watchUntilQuiet = [] {};
}

// A run raises these flags in reportCaptureFailed and does not lower them itself, so a failure
// stays on record until this call.
void CaptureSequence::clearFailures()
{
    captureGaveUp = false;
    assignmentsRefused = false;
}

void CaptureSequence::log (const juce::String& text) { host.appendVocAlignCaptureLog (text); }

// The steps test this themselves although armEditorStep has its own guard: a step that waited for
// the render is posted from the waiter list, and the editor may have been closed or shown anew
// meanwhile.
bool CaptureSequence::editorShows (juce::uint64 generation) const
{
    return generation == host.alignerEditorGeneration() && host.isAlignerEditorVisible();
}

// Null when there is no window or the window has no native peer; callers hand it to the adapter as
// it is.
void* CaptureSequence::editorHandle() const
{
    auto* window = host.getAlignerEditorWindow();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    return peer != nullptr ? peer->getNativeHandle() : nullptr;
}

void CaptureSequence::schedule (int delayMs, juce::uint64 generation, std::function<void()> step)
{
    host.armEditorStep (delayMs, generation, std::move (step));
}

//==============================================================================
bool CaptureSequence::deferUntilPreRenderDone (std::function<void()> step)
{
    // Callers pass a call to themselves with the same arguments and return on true, so a step held
    // back by the render begins again at its first line and makes its checks afresh.
    return host.queueAfterCapture (std::move (step));
}

void CaptureSequence::assignClipsIntoAlignmentEngine()
{
    if (deferUntilPreRenderDone ([this] { assignClipsIntoAlignmentEngine(); }))
        return;

    auto* adapter = host.getAlignerAdapter();

    // Visibility alone is tested, as no generation was handed in; the run takes the current one in
    // startAlignmentEngineCapture.
    if (! host.isAlignerEditorVisible())
        return;

    // Neither a missing editor view nor a failed selection ends the run: both are logged and the
    // capture starts all the same.
    if (adapter != nullptr && adapter->hasEditorView())
    {
        if (adapter->selectGuideAndDubs())
            reports.runtimeLog ("\nARA selected Guide and Dub for VocAlign.");
        else
            reports.runtimeLog ("\nARA selection notify failed: " + adapter->statusText());
    }
    else
    {
        reports.runtimeLog ("\nARA editor view missing; Capture will use parameters / Accessibility.");
    }

    startAlignmentEngineCapture();
}

void CaptureSequence::startAlignmentEngineCapture()
{
    // Dubs are numbered from 1, and a new run must not go on from the Dub where an earlier one
    // stopped.
    dubNumber = 1;
    const auto& timing = host.getCaptureTiming();
    log ("timing: paint=" + juce::String (timing.editorPaintMs)
         + " selection=" + juce::String (timing.selectionMs) + " settle=" + juce::String (timing.settleMs)
         + " betweenLanes=" + juce::String (timing.betweenLanesMs)
         + (timing.fromFile ? " (capture-timing.json)" : " (defaults)"));

    auto* adapter = host.getAlignerAdapter();

    if (adapter != nullptr)
    {
        const auto settings = adapter->settingsText();
        reports.runtimeLog ("\nVocAlign parameters:");
        reports.runtimeLog ("\n  " + settings);
        // Line breaks are folded to keep the log entry on one line. CRLF goes first; after a plain
        // LF replacement, stray CRs would be left.
        log ("parameters: " + settings.replace ("\r\n", ", ").replace ("\n", ", "));
    }

    // Read now and not inside the step, so that a new showing or a close by the user during the
    // delay makes the step lapse.
    const auto generation = host.alignerEditorGeneration();
    schedule (static_cast<int> (timing.selectionMs),
              generation,
              [this, generation]
              {
                  // The adapter is fetched again because it may have changed or gone during the
                  // delay.
                  auto* current = host.getAlignerAdapter();

                  if (current != nullptr && current->isVocAlign7())
                      setUpVocAlign7Directly (generation);
                  else
                      prepareAlignmentEngineLane (CaptureLane::guide, generation);
              });
}

// Points the plug-in at one lane and gives it time to settle before the first press. The Dub lane
// takes its number from dubNumber, so that must be set before this step is scheduled.
void CaptureSequence::prepareAlignmentEngineLane (CaptureLane lane, juce::uint64 generation)
{
    if (deferUntilPreRenderDone ([this, lane, generation] { prepareAlignmentEngineLane (lane, generation); }))
        return;

    auto* adapter = host.getAlignerAdapter();

    if (! editorShows (generation) || adapter == nullptr)
        return;

    const bool dubLane = lane == CaptureLane::dub;
    const auto note = adapter->selectCaptureTargetForDub (lane, dubLane ? dubNumber : 1);
    log (juce::String ("prepare ") + (dubLane ? "Dub" : "Guide") + ": " + note);

    const auto& timing = host.getCaptureTiming();
    auto settle = static_cast<int> (timing.settleMs);

    // Only a built-in default is shortened: for this plug-in a default of 400 ms would become 100
    // and one of 80 would stay, while a value from the timing file is used unchanged.
    if (juce::String (adapter->identity().integrationId) == vocAlign7Id && ! timing.fromFile
        && settle > vocAlign7DefaultSettleMs)
    {
        settle = vocAlign7DefaultSettleMs;
        log ("settle: " + juce::String (settle) + " ms (Windows VocAlign 7)");
    }

    schedule (
        settle, generation, [this, lane, generation] { captureAlignmentEngineLane (lane, generation, 0); });
}

// Tries to set up all roles in one call, without pressing controls. The adapter's note explains
// the result and goes to the log in both cases.
void CaptureSequence::setUpVocAlign7Directly (juce::uint64 generation)
{
    if (deferUntilPreRenderDone ([this, generation] { setUpVocAlign7Directly (generation); }))
        return;

    auto* adapter = host.getAlignerAdapter();

    if (! editorShows (generation) || adapter == nullptr)
        return;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    juce::String note;
    const auto ok = adapter->assignRolesBySessionData (editorHandle(), note);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
    log (juce::String ("VocAlign 7 session data ") + (ok ? "set up the tracks" : "not used") + " in "
         + juce::String (elapsed, 0) + " ms | " + note);

    // Falls back to the controls within the same showing, starting at the Guide lane as a VocAlign
    // 6 run does.
    if (! ok)
    {
        reports.runtimeLog ("\nVocAlign 7 did not take its session data (" + note + "); using its controls.");
        prepareAlignmentEngineLane (CaptureLane::guide, generation);
        return;
    }

    // The roles are set, so the lanes are skipped and the run ends here with the same reports as
    // finishRun, but without selecting the clips again.
    reports.runtimeLog ("\nVocAlign 7 set up from its session data: " + note + ".");
    reports.runtimeLog ("\nVocAlign Capture sequence finished.");
    reports.watchUntilQuiet();
    reports.setStatus (handOverText);
}

// Presses Capture once for a lane and chooses the next step by the outcome: a dialog ends the run,
// an unavailable control is tried again up to the limit, and an assigned lane leads to the next
// lane or to finishRun. The attempt counts from 0 and starts over for each lane.
void CaptureSequence::captureAlignmentEngineLane (CaptureLane lane, juce::uint64 generation, int attempt)
{
    if (deferUntilPreRenderDone ([this, lane, generation, attempt]
                                 { captureAlignmentEngineLane (lane, generation, attempt); }))
        return;

    if (! editorShows (generation))
        return;

    reports.setAlignNote ("capture-front");
    auto* adapter = host.getAlignerAdapter();
    const bool vocAlign7 = adapter != nullptr && adapter->isVocAlign7();
    const bool dubLane = lane == CaptureLane::dub;
    // The first Dub goes without a number: dubNumber 1 gives "Capture Dub", 2 gives "Capture Dub
    // 2".
    const juce::String label = ! dubLane ? juce::String ("Capture Guide")
                                         : (dubNumber < 2 ? juce::String ("Capture Dub")
                                                          : "Capture Dub " + juce::String (dubNumber));
    const auto pressLine = label + " attempt " + juce::String (attempt + 1) + " at "
                           + juce::Time::getCurrentTime().toISO8601 (true);

    // The marker is written before the plug-in is called, so a press that hangs or brings the
    // program down leaves it behind for the next opening to find. Its folder may not exist yet.
    const auto marker = host.vocAlignCaptureInflightFile();
    marker.getParentDirectory().createDirectory();
    marker.replaceWithText (pressLine, false, false, "\r\n");

    // VocAlign 7 may be pressed dozens of times per lane, so only its first attempt is logged.
    if (! (vocAlign7 && attempt > 0))
        log ("press " + pressLine);

    align::CaptureResult result;

    if (adapter != nullptr)
        result = adapter->pressCaptureForDub (lane, editorHandle(), dubLane ? dubNumber : 1);

    // Repeated unavailable results with the same text are logged once; any other outcome is logged
    // each time.
    if (result.text != lastCaptureText || result.outcome != CaptureOutcome::unavailable)
        log ("returned " + label + outcomeWord (result.outcome) + " | "
             + result.text.replace ("\r\n", " | ").replace ("\n", " | "));

    lastCaptureText = result.text;
    // The label, attempt and time tell one press from the next. A VocAlign 6 retry after 400 ms
    // overwrites the marker, so the earlier press's check, due after 2,000 ms, no longer finds its
    // text and leaves the newer marker alone.
    host.armCaptureSettledCheck (pressLine);

    if (result.text.isNotEmpty())
        reports.runtimeLog ("\n" + result.text);

    if (result.outcome == CaptureOutcome::dialog)
    {
        // Raising the generation makes the steps already armed for this showing lapse, so nothing
        // more is pressed while the dialog is open.
        host.raiseAlignerEditorGeneration();
        reports.runtimeLog ("\nStopped VocAlign capture because a File Import dialog opened.");
        reports.setProductProblem ("VOCALIGN-DIALOG", dialogProblem, result.text);
        reports.showPanelProblem (dialogProblem, false);
        return;
    }

    if (result.outcome == CaptureOutcome::unavailable)
    {
        const int limit = vocAlign7 ? vocAlign7Attempts : vocAlign6Attempts;

        if (attempt < limit)
        {
            schedule (vocAlign7 ? vocAlign7RetryMs : vocAlign6RetryMs,
                      generation,
                      [this, lane, generation, attempt]
                      { captureAlignmentEngineLane (lane, generation, attempt + 1); });
            return;
        }

        reports.runtimeLog ("\nCould not trigger " + label + " from VocAlign's controls.");

        // VocAlign 7 ends the run at the first lane that fails, the Guide included; VocAlign 6
        // ends it only when the Dub lane fails.
        if (dubLane || vocAlign7)
        {
            reports.setProductProblem (
                "VOCALIGN-CAPTURE", vocAlign7 ? vocAlign7Refused : vocAlign6ControlsMissing, result.text);
            reportCaptureFailed (vocAlign7);
            return;
        }

        // VocAlign 6: the Dub lane is still tried.
        schedule (static_cast<int> (host.getCaptureTiming().selectionMs),
                  generation,
                  [this, generation] { prepareAlignmentEngineLane (CaptureLane::dub, generation); });
        return;
    }

    reports.runtimeLog ("\nAssigned " + label + " from the VocAlign label.");

    // After the Guide, dubNumber is still 1, so the next lane is the first Dub.
    if (! dubLane)
    {
        schedule (vocAlign7 ? vocAlign7LaneGapMs : static_cast<int> (host.getCaptureTiming().betweenLanesMs),
                  generation,
                  [this, generation] { prepareAlignmentEngineLane (CaptureLane::dub, generation); });
        return;
    }

    // Only VocAlign 7 takes the Dubs one by one: with three, dubNumber goes 1, 2, 3 and the run
    // then finishes. VocAlign 6 finishes after a single Dub press. The adapter cannot be null
    // here, as vocAlign7 is true only with one.
    if (vocAlign7 && dubNumber < adapter->dubCount())
    {
        ++dubNumber;
        schedule (vocAlign7LaneGapMs,
                  generation,
                  [this, generation] { prepareAlignmentEngineLane (CaptureLane::dub, generation); });
        return;
    }

    finishRun();
}

void CaptureSequence::finishRun()
{
    auto* adapter = host.getAlignerAdapter();

    // Each lane had chosen its own capture target, so the Guide and the Dubs are selected together
    // once more. The result is not checked, because the lanes are already assigned.
    if (adapter != nullptr && adapter->hasEditorView())
        adapter->selectGuideAndDubs();

    reports.runtimeLog ("\nVocAlign Capture sequence finished.");
    reports.watchUntilQuiet();
    reports.setStatus (handOverText);
}

// Records the failure in the flag of the VocAlign version concerned, takes down the
// "capture-front" note set by the presses and shows the problem in the panel.
void CaptureSequence::reportCaptureFailed (bool vocAlign7)
{
    (vocAlign7 ? assignmentsRefused : captureGaveUp) = true;
    reports.setAlignNote ({});

    // The VocAlign 7 text is a finished sentence, hence false; "capture-failed" is a catalogue
    // key, hence true.
    if (vocAlign7)
        reports.showPanelProblem (vocAlign7Refused, false);
    else
        reports.showPanelProblem ("capture-failed", true);
}
} // namespace orvantide::app
