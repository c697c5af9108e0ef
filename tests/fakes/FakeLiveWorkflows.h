#pragma once

#include "app/ClipHoldAnswers.h"
#include "app/MainWindowStandIns.h"
#include "fakes/FakeScriptLink.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace orvtest
{
/** Workflows and script commands whose answers a test sets: each hook left empty answers as
    the clip-hold answers do (clips held by the KIVO recovery journal); every undo boundary
    is counted and answered. Set everything before Live's side sends anything; the counters
    may be read at any time. */
class FakeLiveWorkflows final : public orvantide::app::ClipHoldAnswers, public FakeScriptLink
{
public:
    using orvantide::app::ClipHoldAnswers::ClipHoldAnswers;

    /** Has a window made with standIns serve its workflows and script commands by a fake made
        with what the program's own workflows are given; made points at it from then on. */
    static void standIn (orvantide::app::MainWindowStandIns& standIns, FakeLiveWorkflows*& made)
    {
        standIns.workflows = [&made] (const orvantide::app::MainWindowStandIns::WorkflowParts& parts)
        {
            auto fake = std::make_shared<FakeLiveWorkflows> (parts.store, parts.gate);
            fake->givenRun = &parts.run;
            made = fake.get();
            return orvantide::app::LiveWorkflowSet::of (std::move (fake));
        };
    }

    /** TELVA's operation gate the window handed its workflows: a TELVA operation the test
        begins or ends on it is one the workflow began or ended. */
    orvantide::records::AlignOperationGate& operationGate() { return gate; }

    /** TELVA's run state the window handed its workflows (as a workflow made by standIn() is
        given it): what the test sets there is what a workflow records after its alignment or
        a failed Apply. */
    orvantide::align::AlignRun& alignRun() { return *givenRun; }

    // KIVO
    std::function<orvantide::bridge::CommandResponse (const orvantide::bridge::CommandRequest&)> onEditAction;
    std::atomic<bool> warpedActive{ false }, warpedUncertain{ false }, warpedCovers{ true };
    std::optional<orvantide::records::HeldRecord> heldRecord;
    juce::String heldText = "Vox still has an unfinished change from before, so KIVO leaves it alone.";
    std::atomic<bool> recordsUncertain{ false }, groupUncertain{ false };
    bool editSessionOpen = false, severalClips = false;
    orvantide::bridge::LiveClip sessionClip;
    std::function<bool (int, const juce::String&, double)> sessionHolds;
    std::atomic<bool> editAlignRunning{ false }, editorInFront{ false };
    std::vector<std::pair<int, double>> changedRanges;

    // TELVA
    std::function<void (const orvantide::bridge::CommandRequest&,
                        const orvantide::bridge::LiveSession&,
                        FinishPreparation)>
        onSessionUpdate;
    std::function<void (const orvantide::bridge::LiveSession&,
                        const juce::String&,
                        std::shared_ptr<orvantide::align::AlignJob>)>
        onStartAligning;
    std::function<void (const orvantide::align::AlignApplyStep&)> onApply;
    std::function<bool (const orvantide::bridge::CommandRequest&, bool, orvantide::bridge::CommandResponse&)>
        onResult;
    std::function<void (const orvantide::align::SessionUpdateResult&)> onPreparedSession;
    std::atomic<bool> audioUsable{ true };
    juce::File guideFile, dubFile;
    /** The copy a Revert gives Live, and how many a Revert asked for. */
    juce::String revertCopy;
    std::atomic<int> revertCopiesPlaced{ 0 };
    std::atomic<int> wakes{ 0 };
    /** The Dub number of a running group's current member, and how often a group was ended
        as uncertain. */
    std::atomic<int> groupMember{ 0 }, groupsEndedUncertain{ 0 };
    orvantide::align::AlignRun* givenRun = nullptr;

    int groupMemberForOperation (const juce::String&) override { return groupMember; }
    void endGroupAsUncertain (const orvantide::bridge::LiveSession&) override { ++groupsEndedUncertain; }

    orvantide::bridge::CommandResponse
    handleEditBridgeAction (const orvantide::bridge::CommandRequest& request) override
    {
        return onEditAction ? onEditAction (request)
                            : orvantide::app::ClipHoldAnswers::handleEditBridgeAction (request);
    }

    bool isWarpedPreparationActive() override { return warpedActive; }
    bool isWarpedPreparationUncertain() override { return warpedUncertain; }
    bool warpedLockMayCoverClip (int, double, double) override { return warpedCovers; }

    bool findHeldRecordForClip (int trackIndex,
                                double startBeats,
                                double lengthBeats,
                                orvantide::records::HeldRecord& recordOut) override
    {
        if (! heldRecord)
            return orvantide::app::ClipHoldAnswers::findHeldRecordForClip (
                trackIndex, startBeats, lengthBeats, recordOut);

        if (! orvantide::records::EditRecoveryStore::recordMatchesClip (
                *heldRecord, trackIndex, startBeats, lengthBeats))
            return false;

        recordOut = *heldRecord;
        return true;
    }

    juce::String describeHeldClip (const orvantide::records::HeldRecord& record) override
    {
        return heldRecord ? heldText : orvantide::app::ClipHoldAnswers::describeHeldClip (record);
    }

    bool alignRecordsUncertain (const orvantide::bridge::LiveSession&) override { return recordsUncertain; }
    bool editGroupLeftUncertain() override { return groupUncertain; }
    bool isEditSessionOpen() override { return editSessionOpen; }
    bool isEditSessionOfSeveralClips() override { return severalClips; }

    bool editSessionHoldsClip (int track, const juce::String& path, double start) override
    {
        return sessionHolds && sessionHolds (track, path, start);
    }

    orvantide::bridge::LiveClip editSessionClip() override { return sessionClip; }
    bool isEditAlignRunning() override { return editAlignRunning; }
    void markEditClipsChanged (const std::vector<std::pair<int, double>>& ranges) override
    {
        changedRanges = ranges;
    }
    bool bringEditorToFront() override { return editorInFront; }

    void handleLiveSessionUpdate (const orvantide::bridge::CommandRequest& request,
                                  const orvantide::bridge::LiveSession& list,
                                  FinishPreparation finish) override
    {
        if (onSessionUpdate)
            onSessionUpdate (request, list, std::move (finish));
        else
            orvantide::app::ClipHoldAnswers::handleLiveSessionUpdate (request, list, std::move (finish));
    }

    void startAligning (const orvantide::bridge::LiveSession& list,
                        const juce::String& operationId,
                        std::shared_ptr<orvantide::align::AlignJob> job) override
    {
        if (onStartAligning)
            onStartAligning (list, operationId, std::move (job));
        else
            orvantide::app::ClipHoldAnswers::startAligning (list, operationId, std::move (job));
    }

    void continueAlignApply (const orvantide::align::AlignApplyStep& step) override
    {
        if (onApply)
            onApply (step);
        else
            orvantide::app::ClipHoldAnswers::continueAlignApply (step);
    }

    bool finishReplacementResult (const orvantide::bridge::CommandRequest& request,
                                  const orvantide::bridge::LiveSession& list,
                                  bool revert,
                                  orvantide::bridge::CommandResponse& reply) override
    {
        if (onResult)
            return onResult (request, revert, reply);

        return orvantide::app::ClipHoldAnswers::finishReplacementResult (request, list, revert, reply);
    }

    bool checkGuideAndDubAudio (const orvantide::bridge::LiveSession&, juce::String& errorOut) override
    {
        if (audioUsable)
            return true;

        errorOut = "The Guide and Dub must use the same sample rate as Live.";
        return false;
    }

    juce::String placeRevertedAudio (const orvantide::records::RecoveryRecord&, const juce::String&) override
    {
        ++revertCopiesPlaced;
        return revertCopy;
    }
    void wakeAlignment() override { ++wakes; }

    void applyPreparedAlignSession (const orvantide::align::SessionUpdateResult& result) override
    {
        if (onPreparedSession)
            onPreparedSession (result);
    }

    juce::File guideFileFor (const orvantide::bridge::LiveSession& list) override
    {
        return guideFile != juce::File() ? guideFile : orvantide::app::ClipHoldAnswers::guideFileFor (list);
    }

    juce::File dubFileFor (const orvantide::bridge::LiveSession& list) override
    {
        return dubFile != juce::File() ? dubFile : orvantide::app::ClipHoldAnswers::dubFileFor (list);
    }

    juce::String explainAlignFailure (const juce::String& failure, bool intact) override
    {
        return "[" + juce::String (intact ? "intact" : "plain") + "] " + failure;
    }
};
} // namespace orvtest
