#pragma once

#include "align/CaptureTiming.h"
#include "align/VocAlignAdapter.h"
#include "app/telva/AlignerQuietWatch.h"
#include "app/telva/CaptureSequence.h"
#include "app/GuardedSteps.h"
#include "app/telva/PluginEditorWindow.h"
#include "messages/DiagnosticsTextLog.h"
#include "platform/CaptureAutomation.h"
#include "plugins/Vst3AraFactorySource.h"
#include "records/SharedTempoMap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace orvantide::app
{
/** The aligner plug-in's side of TELVA: the aligner adapter, the editor window and the
    generation of its showings, the capture delays, the capture sequence and the quiet watch
    that holds Apply while the aligner works, the steps of the capture automation that wait for
    the Dubs rendered ahead of an Apply, the capture log, and the Dub files kept for the next
    Apply. [message thread] unless said otherwise. */
class AlignerEditorHost final
{
public:
    /** The data root holds "capture-timing.json" and the "diagnostics" folder; the function
        runs after the user closed the editor window (the program may quit then). */
    AlignerEditorHost (const GuardedSteps& steps,
                       const juce::File& dataRoot,
                       std::function<void()> editorClosed);

    /** Reads the capture delays from "capture-timing.json" in the data root. */
    void loadCaptureTimingFromDataRoot();
    const align::CaptureTiming& getCaptureTiming() const { return captureTiming; }

    /** Makes the aligner adapter; its ARA document reads the Set's tempo map. */
    void createAlignerAdapter (records::SharedTempoMap& tempoMap);
    orvantide::align::VocAlignAdapter* getAlignerAdapter() const { return alignerAdapter.get(); }

    //==============================================================================
    // The editor window and its showings

    /** Arms a step of one showing of the aligner editor: it does nothing once the editor
        generation differs from the one given, or the editor window is absent or hidden,
        besides the guards of the steps. */
    void armEditorStep (int delayMs, juce::uint64 generation, std::function<void()> step);

    /** The generation of the aligner editor's showing; a new showing, a capture run, the
        user closing the editor and shutdown raise it. [any thread] */
    juce::uint64 alignerEditorGeneration() const { return generation.load(); }
    void raiseAlignerEditorGeneration() { ++generation; }

    bool isAlignerEditorVisible() const;

    /** Visible and not minimised. */
    bool isAlignerEditorShowing() const;

    /** Brings the editor window back, restored and in front, when there is one. */
    void showAlignerEditor();

    /** 250 ms after a verified TELVA result, hides the aligner's editor, unless a new showing
        began or the user closed it meanwhile. */
    void hideAlignerEditorLater();

    /** Makes the aligner's editor window for a plug-in, as a new showing. */
    void openAlignerEditorWindow (juce::AudioProcessor& plugin);

    /** The same, for tests. */
    void openAlignerEditorWindowForTesting (juce::AudioProcessor& plugin)
    {
        openAlignerEditorWindow (plugin);
    }
    PluginEditorWindow* getAlignerEditorWindow() const { return editorWindow.get(); }

    //==============================================================================
    // Steps that wait for the render ahead of an Apply

    /** While the Dubs are rendered ahead of an Apply, a step of the capture automation waits
        for the render: it joins the waiter list and true comes back. Otherwise the step is
        dropped, false comes back and the caller goes on at once. */
    bool queueAfterCapture (std::function<void()> step);

    /** The Dubs are being rendered ahead of an Apply (from the accepted start of the render). */
    void setPreRendering (bool rendering) { preRendering = rendering; }
    bool isPreRendering() const { return preRendering; }

    /** The end of the render ahead of an Apply, with the files by Dub number: they are kept
        for the Apply, the completion runs, and every waiting step is posted in the order it
        came. Once the owner is going away the files are deleted instead; the completion
        always runs. */
    void preRenderFinished (const std::map<int, juce::File>& rendered, std::function<void()> completion);

    /** The Dub files kept for the next Apply, by Dub number. */
    const std::map<int, juce::File>& preRenderedDubs() const { return preRenderedDubFiles; }

    /** Deletes the pre-rendered Dub files and forgets them. */
    void clearReplacementMaps();

    //==============================================================================
    // Capture presses and their log

    /** The marker of a Capture press in flight: "vocalign-capture.inflight" in the data
        root's "diagnostics" folder (it may not exist). */
    juce::File vocAlignCaptureInflightFile() const;

    /** Appends one time-stamped line (LF) to "vocalign-capture.log" in the data root's
        "diagnostics" folder (DiagnosticsTextLog). [any thread] */
    void appendVocAlignCaptureLog (const juce::String& text);

    /** 2,000 ms after a Capture press whose marker holds the given text: when the marker
        still holds exactly that text, the press settled; the marker goes and the capture log
        says so. */
    void armCaptureSettledCheck (const juce::String& markerText);

    /** The capture-log writer, for the work that logs there from elsewhere (the timing of a
        role change). */
    std::function<void (const juce::String&)> captureLogWriter();

    /** What the aligner's side tells the rest of the program: the capture sequence's reports
        (its quiet watch is this host's own) and the TELVA panel's aligner-busy mark. */
    struct Reports
    {
        CaptureSequence::Reports capture;
        std::function<void (bool)> setAlignerBusy;
    };

    /** Makes the capture sequence and the quiet watch of the aligner's editor, which report
        through these; the watch reads the clock, the CPU time and the window from `sources`
        (the system's by default). The owner calls it once, before the aligner is used: other
        threads read the watch it replaces. */
    void useCaptureReports (Reports reports, AlignerQuietWatch::Sources sources = {});
    CaptureSequence* getCaptureSequence() const { return captureSequence.get(); }

    //==============================================================================
    // Opening the aligner's editor with the Guide and the Dubs

    /** Shows the aligner's editor for the adapter's plug-in instance as a new showing: reads
        the capture delays again, raises the generation, closes a window that shows another
        instance, makes one when there is none (the user closing it ends the showing and asks
        the owner about quitting), and brings it to the front with the keyboard focus. False
        without an adapter or an instance; `existed` says whether the window was there. */
    bool showAlignerEditorWindow (bool& existed);

    /** The end of the opening, once the editor shows the Guide and the Dubs: Sync Vx is watched
        until it is quiet, with the status its session data earned; VocAlign skips the automatic
        Capture once when the last press never settled (it only selects the clips after the
        paint delay); otherwise the capture sequence starts after the paint delay. The status
        goes out at the activity level. */
    void startAfterEditorOpened (bool windowExisted, bool syncVxRolesSet);

    //==============================================================================
    // The aligner at work

    /** Marks the aligner busy until the quiet watch sees it go quiet. [any thread] */
    void watchAlignerUntilQuiet();

    /** The aligner plug-in is still at work on the Guide and the Dubs. [any thread] */
    bool isAlignerBusy() const { return quietWatch != nullptr && quietWatch->isAlignerBusy(); }

    /** An Apply may render the plug-in aligner's result only once it went quiet: false and the
        reason while it works. The built-in engine is never held back. [any thread] */
    bool checkAlignerQuietForApply (bool builtInEngine, juce::String& errorOut) const;

    static constexpr const char* alignerBusyText =
        "VocAlign is still lining up this Dub. Wait until it has finished, then press Apply again.";

    //==============================================================================
    // Shutdown steps, in order

    void closeAlignerEditor();
    void closeAlignerAdapter();

private:
    void afterAlignerEditorClosed();
    void selectClipsInEditorLater (int delayMs);
    void setActivityStatus (const juce::String& text);

    const GuardedSteps& steps;
    const juce::File dataRoot;
    std::function<void()> editorClosed;
    orvantide::messages::DiagnosticsTextLog captureLog{
        dataRoot.getChildFile ("diagnostics").getChildFile ("vocalign-capture.log"),
        orvantide::messages::DiagnosticsTextLog::LineEnd::lf
    };

    orvantide::plugins::Vst3AraFactorySource araFactorySource;
    std::unique_ptr<orvantide::platform::CaptureAutomation> captureAutomation;
    std::unique_ptr<orvantide::align::VocAlignAdapter> alignerAdapter;
    std::unique_ptr<PluginEditorWindow> editorWindow;
    std::unique_ptr<CaptureSequence> captureSequence;
    std::unique_ptr<AlignerQuietWatch> quietWatch;
    Reports reports;
    std::atomic<juce::uint64> generation{ 0 };
    align::CaptureTiming captureTiming;

    // Dub files rendered ahead of an Apply, by Dub number.
    std::map<int, juce::File> preRenderedDubFiles;
    bool preRendering = false;
    std::vector<std::function<void()>> afterPreRender;

    JUCE_DECLARE_NON_COPYABLE (AlignerEditorHost)
};
} // namespace orvantide::app
