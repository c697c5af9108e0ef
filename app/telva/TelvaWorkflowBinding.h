#pragma once

#include "align/TelvaWorkflow.h"
#include "align/TelvaWorkflowHost.h"

#include <memory>

namespace orvantide::app
{
class MainWindow;

/** Binds the TELVA workflow to the main window: the workflow's host calls reach the window's
    services (the logs, the status board, the integration choices, the aligner's editor, the
    TELVA commands' run state), and the workflow is made with the window's session store,
    operation gate, tempo map, analysis cache and bridge. Made by the window once its aligner
    adapter exists; lives until the window's members go. [message thread] unless said
    otherwise. */
class TelvaWorkflowBinding final : private orvantide::align::TelvaWorkflowHost
{
public:
    explicit TelvaWorkflowBinding (MainWindow& window,
                                   orvantide::align::BuiltInAlignAdapter::EngineCall engineCall = {});

    orvantide::align::TelvaWorkflow& workflow() { return *telva; }

    /** The main view's "open the aligner's editor": the aligner plug-in's window with the
        Guide and Dubs handed to it, as an Align opens it; a problem is filed when the plug-in
        is not ready. */
    bool openAlignerEditor() { return openPluginEditor(); }

    /** Appends one time-stamped line to "clip-import.log" in the data root's "diagnostics"
        folder. [any thread] */
    static void appendClipImportLine (const juce::File& dataRoot, const juce::String& text);

private:
    void appendRuntimeLog (const juce::String& text) override;
    void appendCaptureLog (const juce::String& text) override;
    void appendClipImportLog (const juce::String& text) override;
    void setStatus (orvantide::messages::StatusLevel level, const juce::String& text) override;
    void setProductProblem (const juce::String& tag,
                            const juce::String& text,
                            const juce::String& detail) override;
    void setEngineProblem (const juce::String& headline, const juce::String& advice) override;
    std::optional<plugins::IntegrationRecord> chosenAligner() override;
    orvantide::align::AlignmentEngineAdapter& pluginAdapter() override;
    bool isAlignerEditorVisible() override;
    void hideAlignerEditor() override;
    void closeAlignerEditor() override;
    bool openPluginEditor() override;
    bool isAlignStopRequested() override;
    void setLastAlignedSelection (const juce::String& key) override;
    void stopAwaitingReplacement() override;
    void awaitReplacement (const juce::String& lifecycleId) override;
    void markAlignRecoveryUncertain() override;
    void refreshAlignViews (const bridge::LiveSession& list) override;
    void refreshAlignIdleStatus() override;
    void hideAlignerEditorLater() override;
    bool rememberDubTracks (const juce::String& setPath,
                            const juce::String& guideTrack,
                            const std::vector<juce::String>& dubTracks) override;
    void maybeQuitAfterClose() override;
    void showAlignProgress (const orvantide::panel::AlignProgressView& progress) override;
    bool isAlignerBusy() override;
    bool captureFailed() override;
    bool trackAssignmentsRefused() override;
    void preRenderStarted() override;
    void preRenderEnded (std::function<void()> then) override;
    bool isShuttingDown() override;
    std::shared_ptr<std::atomic<bool>> aliveToken() override;

    MainWindow& window;
    std::unique_ptr<orvantide::align::TelvaWorkflow> telva;
};
} // namespace orvantide::app
