#pragma once

#include "align/AlignmentEngineAdapter.h"
#include "live/BridgeRecords.h"
#include "messages/StatusBoard.h"
#include "panel/AlignProgressView.h"
#include "plugins/IntegrationRecord.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace orvantide::align
{
/** What the TELVA workflow asks of the program around it: its logs and status texts, the
    aligner chosen for new work, the aligner plug-in's adapter and editor window, the TELVA run
    state the commands keep, and the main window's refreshes. The main window's binding
    implements it; tests give a fake. [message thread] unless said otherwise. */
class TelvaWorkflowHost
{
public:
    virtual ~TelvaWorkflowHost() = default;

    /** The runtime log, the text as it is. [any thread] */
    virtual void appendRuntimeLog (const juce::String& text) = 0;

    /** One line of "vocalign-capture.log" / "clip-import.log". [any thread] */
    virtual void appendCaptureLog (const juce::String& text) = 0;
    virtual void appendClipImportLog (const juce::String& text) = 0;

    virtual void setStatus (messages::StatusLevel level, const juce::String& text) = 0;

    /** Files a TELVA problem (its log tag, user text and detail). */
    virtual void
    setProductProblem (const juce::String& tag, const juce::String& text, const juce::String& detail) = 0;

    /** The headline and advice of an aligner that could not start, shown on the overview. */
    virtual void setEngineProblem (const juce::String& headline, const juce::String& advice) = 0;

    /** The aligner for new work. [any thread] */
    virtual std::optional<plugins::IntegrationRecord> chosenAligner() = 0;

    /** The adapter of the aligner plug-ins (it lives as long as the host). */
    virtual AlignmentEngineAdapter& pluginAdapter() = 0;

    /** The aligner plug-in's editor window. */
    virtual bool isAlignerEditorVisible() = 0;
    virtual void hideAlignerEditor() = 0;
    virtual void closeAlignerEditor() = 0;

    /** Shows the aligner plug-in's editor for the loaded session and starts its role
        assignment; false with a problem filed when it could not. */
    virtual bool openPluginEditor() = 0;

    /** The TELVA run state the commands keep: the stop request of "alignCancel" and the
        selection last aligned. [any thread] */
    virtual bool isAlignStopRequested() = 0;
    virtual void setLastAlignedSelection (const juce::String& key) = 0;
    virtual juce::String getLastAlignedSelection() = 0;

    /** Live's replacement is no longer awaited; TELVA recovery is uncertain until a restart.
        [any thread] */
    virtual void stopAwaitingReplacement() = 0;
    virtual void awaitReplacement (const juce::String& lifecycleId) = 0;
    virtual void markAlignRecoveryUncertain() = 0;

    /** The clip rows of the list (the current one, or one being prepared) and the Live
        connection status. */
    virtual void refreshAlignViews (const bridge::LiveSession& list) = 0;
    virtual void refreshAlignIdleStatus() = 0;

    /** 250 ms after a verified result, hides the aligner plug-in's editor unless a new showing
        began or the user closed it meanwhile. */
    virtual void hideAlignerEditorLater() = 0;

    /** Remembers the Guide's track and the Dubs' tracks of the Set (dub-tracks.json). */
    virtual bool rememberDubTracks (const juce::String& setPath,
                                    const juce::String& guideTrack,
                                    const std::vector<juce::String>& dubTracks) = 0;
    virtual void maybeQuitAfterClose() = 0;
    virtual void showAlignProgress (const panel::AlignProgressView& progress) = 0;

    /** The aligner plug-in is still at work on the Guide and the Dubs. */
    virtual bool isAlignerBusy() { return false; }

    /** The last capture sequence gave up, or VocAlign 7 did not take the track assignments;
        both are cleared when an Align starts. */
    virtual bool captureFailed() { return false; }
    virtual bool trackAssignmentsRefused() { return false; }

    /** From the accepted start of a render ahead of an Apply to its end the capture steps wait;
        at the end `then` runs first, then each waiting step in its own turn of the loop. */
    virtual void preRenderStarted() {}
    virtual void preRenderEnded (std::function<void()> then) { then(); }

    /** The guards of every posted step. [any thread] */
    virtual bool isShuttingDown() = 0;

    /** True while the main window exists; posted steps hold a copy. [any thread] */
    virtual std::shared_ptr<std::atomic<bool>> aliveToken() = 0;
};
} // namespace orvantide::align
