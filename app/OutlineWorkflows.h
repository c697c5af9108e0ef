#pragma once

#include "align/IAlignWorkflow.h"
#include "edit/EditBridgeActions.h"
#include "edit/IEditWorkflow.h"
#include "messages/AlignFailureText.h"
#include "records/AlignOperationGate.h"
#include "records/SessionStore.h"

namespace orvantide::app
{
class EditRecoveryRecords;
class WarpedClipPreparation;

/** What the main window does until the KIVO and TELVA workflows, the KIVO edit engine and the
    replacement finalization are built: every KIVO action and every TELVA Align, Apply and
    Revert is refused with a plain sentence and changes nothing in Live; a TELVA list change
    prepares nothing and keeps no clip; held clips come from the KIVO recovery journal itself,
    so a clip that an earlier run left unfinished stays held. */
class OutlineWorkflows : public orvantide::edit::IEditWorkflow, public orvantide::align::IAlignWorkflow
{
public:
    OutlineWorkflows (const records::SessionStore& store, records::AlignOperationGate& gate);

    bridge::CommandResponse handleEditBridgeAction (const bridge::CommandRequest& request) override;
    /** The warped-clip preparation whose transaction and lock the state checks consult; without
        one no preparation is under way. */
    void useWarpedPreparation (WarpedClipPreparation* preparation) { warped = preparation; }

    /** The KIVO records that answer which clips are held, with the run's unrecorded result;
        without them the journal alone answers. */
    void useRecoveryRecords (EditRecoveryRecords* recordsToUse) { recoveryRecords = recordsToUse; }
    bool editResultNotRecorded() override;
    void editHoldsReleased() override;

    bool isWarpedPreparationActive() override;
    bool isWarpedPreparationUncertain() override;
    bool warpedLockMayCoverClip (int trackIndex, double startBeats, double lengthBeats) override;
    bool findHeldRecordForClip (int trackIndex,
                                double startBeats,
                                double lengthBeats,
                                records::HeldRecord& recordOut) override;
    juce::String describeHeldClip (const records::HeldRecord& record) override;
    bool alignRecordsUncertain (const bridge::LiveSession&) override { return false; }
    bool editGroupLeftUncertain() override { return false; }
    bool isEditSessionOpen() override { return false; }
    bool isEditSessionOfSeveralClips() override { return false; }
    bool editSessionHoldsClip (int, const juce::String&, double) override { return false; }
    bridge::LiveClip editSessionClip() override { return {}; }
    bool isEditAlignRunning() override { return false; }
    void markEditClipsChanged (const std::vector<std::pair<int, double>>&) override {}
    bool bringEditorToFront() override { return false; }

    void handleLiveSessionUpdate (const bridge::CommandRequest& request,
                                  const bridge::LiveSession& list,
                                  FinishPreparation finish) override;
    void startAligning (const bridge::LiveSession& list,
                        const juce::String& operationId,
                        std::shared_ptr<align::AlignJob> job) override;
    void continueAlignApply (const align::AlignApplyStep& step) override;
    void revertPreparedDubs (const bridge::CommandRequest& request,
                             const bridge::LiveSession& list,
                             bridge::CommandResponse& reply) override;
    bool finishReplacementResult (const bridge::CommandRequest& request,
                                  const bridge::LiveSession& list,
                                  bool revert,
                                  bridge::CommandResponse& reply) override;
    bool checkGuideAndDubAudio (const bridge::LiveSession& list, juce::String& errorOut) override;
    juce::String placeRevertedAudio (const records::RecoveryRecord&, const juce::String&) override
    {
        return {};
    }
    bool checkAlignRequestStillOpen (const bridge::CommandRequest&, bridge::CommandResponse&) override
    {
        return false;
    }
    juce::String alignSelectionKey (const bridge::LiveSession& list) override;
    void wakeAlignment() override {}
    bool prepareAlignWorkingAudio (const bridge::LiveSession& list, juce::String& textOut) override;
    bool checkAlignWorkingFiles (bridge::LiveSession& list, juce::String& textOut) override;
    bool ensureSharedArrangementWindow (const bridge::LiveSession&, juce::String&) override { return true; }
    void applyPreparedAlignSession (const align::SessionUpdateResult&) override {}
    juce::File guideFileFor (const bridge::LiveSession& list) override;
    juce::File dubFileFor (const bridge::LiveSession& list) override;
    juce::String explainAlignFailure (const juce::String& failure, bool preparedDubSafe) override
    {
        return orvantide::messages::explainAlignFailure (failure, preparedDubSafe);
    }
    bool alignChangeBlocker (const records::RecoveryRecord&, juce::String&) override { return true; }

    /** The KIVO actions need the engine's sessions, which this program does not carry yet. */
    static constexpr const char* editUnavailable = orvantide::edit::EditBridgeActions::unavailableText;
    static constexpr const char* prepareUnavailable =
        "TELVA can't prepare clips in this version of Orvantide. Nothing in Live was changed.";
    static constexpr const char* alignUnavailable =
        "TELVA can't line up Dubs in this version of Orvantide. Nothing in Live was changed.";

protected:
    /** The lifecycle key of a list's working files: the Dub's lifecycle id, else the session id,
        else "legacy". */
    static juce::String lifecycleKey (const bridge::LiveSession& list);

    const records::SessionStore& store;
    records::AlignOperationGate& gate;
    WarpedClipPreparation* warped = nullptr;
    EditRecoveryRecords* recoveryRecords = nullptr;
};
} // namespace orvantide::app
