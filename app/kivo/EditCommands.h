#pragma once

#include "app/status/DiagnosticsFeed.h"
#include "app/kivo/EditCommitCommands.h"
#include "app/GuardedSteps.h"
#include "app/kivo/SessionEditorChoice.h"
#include "app/kivo/WarpedClipPreparation.h"
#include "edit/EditBridgeActions.h"
#include "edit/IEditWorkflow.h"
#include "live/BridgeRecords.h"
#include "live/CommandResponse.h"
#include "live/IScriptLink.h"
#include "records/ClipHistoryService.h"
#include "records/SessionStore.h"
#include "records/SharedTempoMap.h"

#include <atomic>
#include <mutex>

namespace orvantide::edit
{
class EditModule;
}

namespace orvantide::app
{
/** The KIVO commands of Live's side. Each goes through the entry's checks first
    (orvantide::edit::EditBridgeActions): the tempo check before an edit opens, adding bridge
    plug-ins through the control-surface script, and the Applies of a Set that stopped before
    Live changed are then answered here; the actions that pass go to the KIVO workflow. The
    commands run on the bridge's request thread; the journal and the KIVO engine are touched
    only inside message-thread steps. */
class EditCommands final
{
public:
    /** What the commands tell their owner. [message thread, or the request thread] */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** The script put at least one bridge plug-in on a track. [request thread] */
        virtual void bridgesWereAdded() = 0;

        /** The records of a stopped Apply were settled or held. [message thread] */
        virtual void stoppedClipsSettled() = 0;

        /** A TELVA operation is under way, so no KIVO work may start. [request thread] */
        virtual bool isAlignOperationBusy() = 0;

        /** TELVA recovery is uncertain, so no KIVO work may start. [request thread] */
        virtual bool isAlignRecoveryUncertain() = 0;
    };

    /** The services the commands use; each outlives the commands. */
    struct Services
    {
        const GuardedSteps& steps;
        DiagnosticsFeed& diagnostics;
        orvantide::live::IScriptLink& script;
        records::SharedTempoMap& tempoMap;
        const records::SessionStore& store;
        Owner& owner;
    };

    explicit EditCommands (Services services);

    /** The KIVO workflow the other actions go to; replaced only before Live's side sends
        anything. */
    void useWorkflow (orvantide::edit::IEditWorkflow& workflowToUse) { workflow = &workflowToUse; }

    /** The KIVO edit engine; without one every command answered here is refused. */
    void useEditModule (edit::EditModule* module)
    {
        editModule = module;
        commit.useEditModule (module);
    }

    /** Apply and Revert of a one-clip session, and their held clips and recovery record. */
    EditCommitCommands& commitCommands() { return commit; }

    /** A KIVO Apply or Revert is under way: the engine renders or hands over, or a one-clip
        operation awaits Live's result. [message thread] */
    bool isOperationRunning() const
    {
        return commit.isOperationInProgress() || (workflow != nullptr && workflow->isEditCommitRunning());
    }

    /** The warped-clip preparation that the warped commands and their recovery preflight go to
        once they pass the entry's checks; without one they go to the workflow. */
    void useWarpedPreparation (WarpedClipPreparation* preparation) { warped = preparation; }

    /** The editor list and the Set's editor choice ("editEditors", "editSelectEditor"); without
        one they go to the workflow. */
    void useEditorChoice (SessionEditorChoice* choice) { editorChoice = choice; }

    /** How long "editBridgesAdd" waits for the script to answer, in the program. */
    static constexpr int defaultBridgesLimitMs = 6000;

    /** The wait of "editBridgesAdd" from the next request on; the program keeps its default,
        a test without a script may wait less. [any thread] */
    void useBridgesLimit (int limitMs) { bridgesLimitMs = limitMs; }

    /** One KIVO action, answered with its whole reply. [bridge request thread] */
    bridge::CommandResponse handleEditBridgeAction (const bridge::CommandRequest& request);

    //==============================================================================
    // Each fills the reply it is given. [bridge request thread]

    /** "editTempoCheck": whether the clips play at one tempo, or the Set's tempo map from the
        control-surface script (up to 40,000 ms), or why they cannot open. */
    void handleTempoCheck (const bridge::CommandRequest& request, bridge::CommandResponse& reply);

    /** "editBridgesAdd": asks the script to put the bridge plug-in on at most 16 tracks
        (6,000 ms). */
    void handleBridgesAdd (const bridge::CommandRequest& request, bridge::CommandResponse& reply);

    /** "editStoppedApplies": the Apply records of the request's Set, or the number of unsaved
        ones, read on the message thread within 5,000 ms. */
    void handleStoppedApplies (const bridge::CommandRequest& request, bridge::CommandResponse& reply);

    /** "editStoppedSettle": settles or holds the records of one stopped Apply, clip by clip, on
        the message thread within 5,000 ms; a request without its operation id or its list of
        clips is refused at once with the field it lacks. */
    void handleStoppedSettle (const bridge::CommandRequest& request, bridge::CommandResponse& reply);

    //==============================================================================
    // Live's Consolidate

    /** Whether Live's Consolidate wrote a file into the remembered Set's "Samples/Processed/
        Consolidate" folder no earlier than 2 seconds before the remembered dispatch.
        [any thread] */
    bool consolidateFolderHasNewFile() const;

    /** The warped-clip preparation's Set path and the wall-clock time (ms) at which it
        dispatched Live's Consolidate. [any thread] */
    void rememberConsolidateDispatch (const juce::String& setPath, juce::int64 dispatchTimeMs);

    //==============================================================================
    // Clip histories [message thread]

    /** The clip histories of the data root, made on first use. */
    records::ClipHistoryStore& clipHistoryStore();

    /** The service that begins and settles the steps of KIVO's Applies, made on first use
        with the commands' store; a new KIVO session drops it so that the next Apply starts
        afresh. */
    records::ClipHistoryService& clipHistoryService();
    void dropClipHistoryService() { historyService.reset(); }

    /** The step filter of the user's release of held clips: every KIVO edit step, and a step
        of another kind whose start lies within 0.001 beat of an open journal item's clip. */
    static bool releasableHistoryStep (const records::cliphistory::Step& step,
                                       const std::vector<records::HeldRecord>& openItems);

private:
    class ActionHost;

    /** The parts of a request that the entry of the KIVO commands reads. */
    static orvantide::edit::EditActionRequest editActionRequest (const bridge::CommandRequest& request);

    juce::var buildStoppedApplies (const bridge::CommandRequest& request);
    void settleStoppedClips (const juce::String& operationId, const juce::Array<juce::var>& clips);

    /** The clip a request works on, for the checks while a warped preparation is active. */
    static WarpedClipPreparation::TargetClip targetClipOf (orvantide::edit::EditBridgeActions& actions,
                                                           const orvantide::edit::EditActionRequest& action);

    /** The warped decision for a clip, then the refusals every KIVO action meets. */
    bridge::CommandResponse warpedRecoveryPreflight (const bridge::CommandRequest& request);

    Services services;
    orvantide::edit::IEditWorkflow* workflow = nullptr;
    WarpedClipPreparation* warped = nullptr;
    SessionEditorChoice* editorChoice = nullptr;
    edit::EditModule* editModule = nullptr;
    std::atomic<int> bridgesLimitMs{ defaultBridgesLimitMs };

    mutable std::mutex consolidateDispatchLock;
    juce::String consolidateSetPath;
    juce::int64 consolidateDispatchTimeMs = 0;

    std::unique_ptr<records::ClipHistoryStore> historyStore;
    std::unique_ptr<records::ClipHistoryService> historyService;
    EditCommitCommands commit;

    JUCE_DECLARE_NON_COPYABLE (EditCommands)
};
} // namespace orvantide::app
