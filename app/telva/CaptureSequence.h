#pragma once

#include "align/AlignmentEngineAdapter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace orvantide::app
{
class AlignerEditorHost;

/** Drives an aligner plug-in through the Capture of each lane once its editor window shows
    the Guide and the Dubs: select the lane's target, wait for it to settle, press Capture,
    retry within bounds, go on to the next lane (each further Dub in turn for VocAlign 7), and
    hand over to the user. VocAlign 7 is first set up directly through its session data. Each
    step is a delayed step of one showing of the editor: it does nothing once that showing is
    over, and waits while the Dubs are rendered ahead of an Apply. [message thread] */
class CaptureSequence final
{
public:
    /** What the sequence tells the rest of the program. */
    struct Reports
    {
        std::function<void (const juce::String&)> runtimeLog;
        /** The TELVA panel's note: a problem-catalogue key, or empty to clear it. */
        std::function<void (const juce::String& catalogueKey)> setAlignNote;
        /** A problem on the TELVA panel: a full text, or a problem-catalogue key. */
        std::function<void (const juce::String& text, bool isCatalogueKey)> showPanelProblem;
        /** The TELVA problem of the status board: tag, message, detail. */
        std::function<void (const juce::String&, const juce::String&, const juce::String&)> setProductProblem;
        /** The status line at the activity level. */
        std::function<void (const juce::String&)> setStatus;
        /** Starts watching the aligner until it is quiet. */
        std::function<void()> watchUntilQuiet;
    };

    CaptureSequence (AlignerEditorHost& host, Reports reports);

    /** Hands the Guide and the Dubs to the plug-in's view and starts the run. */
    void assignClipsIntoAlignmentEngine();
    void startAlignmentEngineCapture();
    void prepareAlignmentEngineLane (align::CaptureLane lane, juce::uint64 generation);
    void setUpVocAlign7Directly (juce::uint64 generation);
    void captureAlignmentEngineLane (align::CaptureLane lane, juce::uint64 generation, int attempt);
    void reportCaptureFailed (bool vocAlign7);

    int captureDubNumber() const { return dubNumber; }
    /** Set when a run gave up; cleared when a new alignment starts. [any thread] */
    bool captureFailed() const { return captureGaveUp.load(); }
    bool trackAssignmentsRefused() const { return assignmentsRefused.load(); }
    void clearFailures();

    static constexpr const char* handOverText =
        "VocAlign is open. Match, then press Apply on the TELVA panel.";

private:
    /** The guard each capture step starts with: while the Dubs are rendered ahead of an Apply
        the step waits for the render (true: return now); otherwise it goes on at once. */
    bool deferUntilPreRenderDone (std::function<void()> step);
    bool editorShows (juce::uint64 generation) const;
    void* editorHandle() const;
    void finishRun();
    void schedule (int delayMs, juce::uint64 generation, std::function<void()> step);
    void log (const juce::String& text);

    AlignerEditorHost& host;
    Reports reports;
    int dubNumber = 1;
    juce::String lastCaptureText;
    std::atomic<bool> captureGaveUp{ false };
    std::atomic<bool> assignmentsRefused{ false };
};
} // namespace orvantide::app
