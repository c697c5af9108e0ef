#pragma once

#include "align/AlignCheck.h"
#include "align/AlignEngineChoice.h"
#include "align/AlignFileClaims.h"
#include "align/AlignRun.h"
#include "align/AlignedFilePlacement.h"
#include "align/AlignerCaptureSteps.h"
#include "align/AlignerControl.h"
#include "align/DubPreRenders.h"
#include "align/IAlignWorkflow.h"
#include "align/ListPreparation.h"
#include "align/ProtectedDub.h"
#include "align/ReplacementAwait.h"
#include "align/ReplacementSettlement.h"
#include "align/TelvaLifecycle.h"
#include "align/TelvaReports.h"
#include "align/TelvaWorkingAudio.h"
#include "align/engine/BuiltInAlignAdapter.h"
#include "live/LiveBridgeServer.h"
#include "records/AlignOperationGate.h"
#include "records/GroupRecord.h"
#include "records/SetMemory.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace orvantide::align
{
/** TELVA from Live's side up to the aligned Dubs: the Guide and Dub list changes (prepared by
    ListPreparation), the choice of the one aligner adapter (the built-in engine, or the aligner
    plug-ins' adapter), the Align step with the built-in run on its own thread and the engine's
    pool, the stop of a run, the reload of a held Guide and Dub after a discovery run, and the
    Apply and Revert: each Dub prepared by ProtectedDub, the files placed by
    AlignedFilePlacement, Live's answers settled by ReplacementSettlement.

    [message thread] unless said otherwise; the preparation job and the built-in worker run on
    their own threads and reach the message thread only by posting. */
class TelvaWorkflow final : public IAlignWorkflow, private ListPreparation::Owner
{
public:
    /** What the workflow uses; each outlives it. The program around the workflow implements
        the narrow interfaces (tests give fakes) and keeps TELVA's run state. */
    struct Services
    {
        TelvaReports& reports;
        AlignerControl& aligner;
        AlignerCaptureSteps& captureSteps;
        ReplacementAwait& replacements;
        TelvaLifecycle& lifecycle;
        /** The stop request, the selection last aligned and the recovery-uncertain latch. */
        AlignRun& run;
        records::SetMemory& setMemory;
        records::AlignOperationGate& gate;
        const records::SessionStore& store;
        records::SharedTempoMap& tempoMap;
        records::AudioAnalysisCache& analysis;
        live::LiveBridgeServer& bridge;
        /** Runs the preparation job's body (the commands' session update job). [job thread] */
        std::function<void (const bridge::CommandRequest&, const bridge::LiveSession&, const juce::String&)>
            runPreparationJob;
    };

    /** The built-in engine stands in for tests through the engine call (empty: the engine). */
    explicit TelvaWorkflow (Services services, BuiltInAlignAdapter::EngineCall engineCall = {});
    ~TelvaWorkflow() override;

    //==============================================================================
    // IAlignWorkflow
    void handleLiveSessionUpdate (const bridge::CommandRequest& request,
                                  const bridge::LiveSession& list,
                                  FinishPreparation finish) override;
    void startAligning (const bridge::LiveSession& list,
                        const juce::String& operationId,
                        std::shared_ptr<AlignJob> job) override;
    void continueAlignApply (const AlignApplyStep& step) override;
    void revertPreparedDubs (const bridge::CommandRequest& request,
                             const bridge::LiveSession& list,
                             bridge::CommandResponse& reply) override;
    bool finishReplacementResult (const bridge::CommandRequest& request,
                                  const bridge::LiveSession& list,
                                  bool revert,
                                  bridge::CommandResponse& reply) override;
    bool checkGuideAndDubAudio (const bridge::LiveSession& list, juce::String& errorOut) override;
    juce::String placeRevertedAudio (const records::RecoveryRecord& record,
                                     const juce::String& projectPath) override;
    bool checkAlignRequestStillOpen (const bridge::CommandRequest& request,
                                     bridge::CommandResponse& reply) override;
    juce::String alignSelectionKey (const bridge::LiveSession& list) override;
    void wakeAlignment() override;
    bool prepareAlignWorkingAudio (const bridge::LiveSession& list, juce::String& textOut) override;
    bool checkAlignWorkingFiles (bridge::LiveSession& list, juce::String& textOut) override;
    bool ensureSharedArrangementWindow (const bridge::LiveSession& list, juce::String& textOut) override;
    void applyPreparedAlignSession (const SessionUpdateResult& result) override;
    juce::File guideFileFor (const bridge::LiveSession& list) override;
    juce::File dubFileFor (const bridge::LiveSession& list) override;
    juce::String explainAlignFailure (const juce::String& failure, bool preparedAudioIntact) override;
    bool alignChangeBlocker (const records::RecoveryRecord& record, juce::String& reasonOut) override;
    bool alignRecordsUncertain (const bridge::LiveSession& list) override;
    int groupMemberForOperation (const juce::String& operationId) override;
    void endGroupAsUncertain (const bridge::LiveSession& list) override;
    void filesGoToLive (const records::RecoveryRecord& record) override;

    //==============================================================================
    // The aligner

    /** Makes the adapter of the record's kind when the current one is of the other kind (or
        there is none); false when the current one already has the right kind. */
    bool createAlignAdapter (const plugins::IntegrationRecord& record);

    /** The adapter in use, or null before the first list change chose one. */
    AlignmentEngineAdapter* alignAdapter() const override { return adapter; }

    /** The adapter as the built-in engine, or null when the aligner in use is a plug-in. */
    BuiltInAlignAdapter* builtInAlignAdapter() const;

    /** The usable aligners of the last discovery run (each once), then the built-in engine. */
    std::vector<AlignEngineChoice>
    alignEngineChoices (const std::vector<plugins::IntegrationRecord>& usable) const;

    /** The built-in engine's last results for the panels' check view; empty unless the
        built-in engine is the aligner in use. */
    AlignCheck buildAlignCheck();

    /** Cancels a running built-in alignment and joins its worker. Never on the worker. */
    void stopAlignThread() override;

    /** Loads the list's working files into the adapter; false (and sometimes a problem filed)
        when it could not. */
    bool startAlignEngine (const bridge::LiveSession& list);

    /** After a discovery run: loads the bridge's held Guide and one Dub (the list) into the
        aligner chosen now; nothing while TELVA works or an engine problem is recorded. */
    void reloadAfterDiscovery (const bridge::LiveSession& list, bool engineProblemRecorded);

    /** Forgets what the workflow kept of the TELVA list after Live's device changed: the
        Arrangement window's figures and flag. */
    void forgetAlignSession();

    /** Joins the preparation job and the built-in worker (shutdown). */
    void stopThreads();

    /** The flags the status texts read. [any thread] */
    bool isBuiltInActive() const { return builtInActive.load(); }
    bool isSyncVxActive() const { return syncVxActive.load(); }

    TelvaWorkingAudio& workingAudio() { return working; }

    //==============================================================================
    // The Apply

    /** The folder of committed audio for the Set (see AlignedFilePlacement). */
    juce::File commitAudioFolder (const juce::String& projectPath, const juce::File& ownFolder)
    {
        return placement.commitAudioFolder (projectPath, ownFolder);
    }

    /** Writes the aligner's current result for Dub 1 to "aligned.wav" in the data root's "out"
        folder, without touching Live; a failure is filed as a TELVA problem. */
    bool exportAlignedAudio() { return placement.exportAlignedAudio (adapter); }

    /** Prepares every Dub of the list under protection, then writes them together with a group
        record, so that either every Dub is ready for Live or none is. */
    bool applyPreparedDubs (const AlignApplyStep& step, CommitJob& job);

    /** The preparation of the Apply once the renders ahead of it are done: one Dub with its
        own record, or the group; fills the step's job and signals it. */
    void applyPreparedAlignment (const AlignApplyStep& step);

    /** The renders of the aligner's current state made ahead of an Apply. */
    DubPreRenders& preRenders() { return dubPreRenders; }

    /** recovery.json of Dub n (Dub 1: the lifecycle's; Dub n >= 2: in its dub-n folder). */
    juce::File alignRecoveryFile (const bridge::LiveSession& list, int dubNumber) const;

    /** Text of an Apply or Revert this version does not make. */
    static constexpr const char* applyUnavailable =
        "TELVA can't put aligned Dubs into Live in this version of Orvantide. Nothing in Live was changed.";

private:
    /** The check rows of the built-in engine's last results, named by the current session's Dubs. */
    AlignCheck builtInAlignCheck (const BuiltInAlignAdapter& engine) const;
    bool useChosenAligner (const plugins::IntegrationRecord& chosen, juce::String& errorOut) override;
    void startBuiltInRun (const bridge::LiveSession& list,
                          const juce::String& operationId,
                          std::shared_ptr<AlignJob> job);
    void builtInAlignWorker (const juce::String& selectionKey,
                             const juce::String& operationId,
                             std::shared_ptr<AlignJob> job);
    void finishBuiltInAlignment (const juce::String& selectionKey,
                                 const juce::String& firstError,
                                 const juce::String& logText,
                                 const juce::String& matchNote,
                                 bool stopped,
                                 std::shared_ptr<AlignJob> job);
    void finishAlignStep (const juce::String& operationId, AlignJob& job);

    /** The working files of Dubs 2 and on; false when one is missing or the Arrangement window
        is not applied. */
    bool collectFurtherDubFiles (const bridge::LiveSession& list, juce::Array<juce::File>& further) const;

    /** Files the aligner's failure to load the list as an engine problem and tells Live's side. */
    void reportAlignerLoadFailure (const juce::String& error);

    /** One Dub's preparation as the Apply step asks it. */
    ProtectedDub::Request
    protectedDubRequest (const AlignApplyStep& step, int dubNumber, bool writeRecord) const;

    /** The Dubs of a Revert: every committed Dub of the list (or the one asked for), the last
        first; false with the reply's error when one of their records forbids it. */
    bool collectRevertMembers (const bridge::CommandRequest& request,
                               const bridge::LiveSession& list,
                               std::vector<records::GroupMember>& members,
                               bridge::CommandResponse& reply);

    /** Removes what TELVA made for Live that no record names and Live never got, and logs it. */
    void removeUnrecordedFiles() override;

    /** At start: removes the hidden temporaries of writes cut short in the session folders. */
    void removeCutShortWrites();

    /** Deletes files made for an Apply or Revert that stopped before Live, with their notes. */
    void dropFiles (const std::vector<juce::File>& files);

    Services services;
    AlignFileClaims claims;
    TelvaWorkingAudio working;
    DubPreRenders dubPreRenders;
    AlignedFilePlacement placement;
    ProtectedDub protectedDub;
    ReplacementSettlement settlement;
    ListPreparation preparation;
    BuiltInAlignAdapter::EngineCall engineCall;

    std::unique_ptr<BuiltInAlignAdapter> builtIn;
    AlignmentEngineAdapter* adapter = nullptr;
    std::atomic<bool> builtInActive{ false };
    std::atomic<bool> syncVxActive{ false };

    juce::uint32 alignStartedAtMs = 0;
    /** How long the Apply waited in the message queue (high-resolution milliseconds). */
    double commitQueuedMs = 0.0;

    std::thread builtInThread;
    std::mutex cancelLock;
    std::shared_ptr<BuiltInAlignAdapter::Cancel> currentCancel;

    JUCE_DECLARE_NON_COPYABLE (TelvaWorkflow)
};
} // namespace orvantide::align
