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

/** Which clips are held, answered for the KIVO workflow over the edit engine and for the
    checks before a clip changes: a clip held by an open record of the KIVO recovery journal
    (the run's recovery records when given, else the journal on disk, so a clip that an earlier
    run left unfinished stays held), and whether the warped-clip preparation is under way or
    uncertain and its lock may cover a clip (without a preparation, every clip). It is the rest
    behind the engine's workflow: the KIVO actions the engine does not take are refused with a
    plain sentence, and it carries no session. Until the program has made the TELVA workflow
    (and in tests), it is TELVA's workflow too: Align, Apply and Revert are refused and change
    nothing in Live, a list change prepares nothing and keeps no clip. */
class ClipHoldAnswers : public orvantide::edit::IEditWorkflow, public orvantide::align::IAlignWorkflow
{
public:
    ClipHoldAnswers (const records::SessionStore& store, records::AlignOperationGate& gate);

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

    /** The refusals: a KIVO action the engine does not take, a TELVA list change, a TELVA Align,
        Apply or Revert. */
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
