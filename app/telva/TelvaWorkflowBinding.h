#pragma once

#include "align/AlignRun.h"
#include "align/AlignerCaptureSteps.h"
#include "align/AlignerControl.h"
#include "align/ReplacementAwait.h"
#include "align/TelvaLifecycle.h"
#include "align/TelvaReports.h"
#include "align/TelvaWorkflow.h"
#include "app/telva/AlignCommands.h"
#include "app/telva/AlignerEditorHost.h"
#include "app/status/DiagnosticsFeed.h"
#include "app/GuardedSteps.h"
#include "app/integrations/IntegrationChoices.h"
#include "app/live/LiveLink.h"
#include "app/telva/ReplacementTracker.h"
#include "messages/StatusBoard.h"
#include "panel/PanelHost.h"
#include "records/AlignOperationGate.h"
#include "records/AudioAnalysisCache.h"
#include "records/SessionStore.h"
#include "records/SetMemory.h"
#include "records/SharedTempoMap.h"

#include <memory>

namespace orvantide::app
{
/** Binds the TELVA workflow to the program around it: what the workflow reports reaches the
    logs, the status board and the panels; its aligner is the integration choices' and the
    aligner's editor host's; the awaited replacement is the replacement tracker's; its life is
    the guarded steps' and the window's. The workflow is made with TELVA's run state, the Set
    memory, the session store, operation gate, tempo map, analysis cache and bridge. Made once
    the aligner adapter exists; everything it is given outlives it. [message thread] unless said
    otherwise. */
class TelvaWorkflowBinding final : private orvantide::align::TelvaReports,
                                   private orvantide::align::AlignerControl,
                                   private orvantide::align::AlignerCaptureSteps,
                                   private orvantide::align::ReplacementAwait,
                                   private orvantide::align::TelvaLifecycle
{
public:
    /** What only the owner of the views and of the quit can do. */
    class Owner
    {
    public:
        virtual ~Owner() = default;
        /** The TELVA clip rows from the list given, then the connection status. */
        virtual void refreshAlignViews (const bridge::LiveSession& list) = 0;
        virtual void refreshAlignIdleStatus() = 0;
        virtual void maybeQuitAfterClose() = 0;
    };

    /** The owners of the state the workflow reads and changes. The panel host is made later
        than the binding, so its owning pointer is given (null while no panel host runs). */
    struct Collaborators
    {
        GuardedSteps& steps;
        DiagnosticsFeed& diagnostics;
        orvantide::messages::StatusBoard& statusBoard;
        AlignerEditorHost& alignerEditor;
        AlignCommands& alignCommands;
        orvantide::align::AlignRun& alignRun;
        ReplacementTracker& replacements;
        IntegrationChoices& integrationChoices;
        records::AlignOperationGate& alignGate;
        const records::SessionStore& sessionStore;
        records::SharedTempoMap& tempoMap;
        records::AudioAnalysisCache& analysisCache;
        records::SetMemory& setMemory;
        LiveLink& liveLink;
        const std::unique_ptr<orvantide::panel::PanelHost>& panelHost;
        Owner& owner;
    };

    explicit TelvaWorkflowBinding (Collaborators collaborators,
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
    // TelvaReports
    void appendRuntimeLog (const juce::String& text) override;
    void appendCaptureLog (const juce::String& text) override;
    void appendClipImportLog (const juce::String& text) override;
    void setStatus (orvantide::messages::StatusLevel level, const juce::String& text) override;
    void setProductProblem (const juce::String& tag,
                            const juce::String& text,
                            const juce::String& detail) override;
    void setEngineProblem (const juce::String& headline, const juce::String& advice) override;
    void showAlignProgress (const orvantide::align::AlignProgressView& progress) override;
    void refreshAlignViews (const bridge::LiveSession& list) override;
    void refreshAlignIdleStatus() override;

    // AlignerControl
    std::optional<plugins::IntegrationRecord> chosenAligner() override;
    orvantide::align::AlignmentEngineAdapter& pluginAdapter() override;
    bool isAlignerEditorVisible() override;
    void hideAlignerEditor() override;
    void closeAlignerEditor() override;
    bool openPluginEditor() override;
    void hideAlignerEditorLater() override;

    // AlignerCaptureSteps
    bool isAlignerBusy() override;
    bool captureFailed() override;
    bool trackAssignmentsRefused() override;
    void preRenderStarted() override;
    void preRenderEnded (std::function<void()> then) override;

    // ReplacementAwait
    void awaitReplacement (const juce::String& lifecycleId) override;
    void stopAwaitingReplacement() override;

    // TelvaLifecycle
    bool isShuttingDown() override;
    std::shared_ptr<std::atomic<bool>> aliveToken() override;
    void maybeQuitAfterClose() override;

    Collaborators with;
    std::unique_ptr<orvantide::align::TelvaWorkflow> telva;
};
} // namespace orvantide::app
