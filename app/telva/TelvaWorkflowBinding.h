#pragma once

#include "align/TelvaWorkflow.h"
#include "align/TelvaWorkflowHost.h"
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
/** Binds the TELVA workflow to the program around it: the workflow's host calls reach the
    logs, the status board, the integration choices, the aligner's editor, the TELVA commands'
    run state, the awaited replacement, the Set memory and the panels, and the workflow is made
    with the session store, operation gate, tempo map, analysis cache and bridge. Made once the
    aligner adapter exists; everything it is given outlives it. [message thread] unless said
    otherwise. */
class TelvaWorkflowBinding final : private orvantide::align::TelvaWorkflowHost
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
    juce::String getLastAlignedSelection() override;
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

    Collaborators with;
    std::unique_ptr<orvantide::align::TelvaWorkflow> telva;
};
} // namespace orvantide::app
