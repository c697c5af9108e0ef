#pragma once

#include "app/OutlineWorkflows.h"
#include "fakes/FakeScriptLink.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace orvtest
{
/** Workflows and script commands whose answers a test sets: each hook left empty behaves as
    the outline does (which holds clips by the KIVO recovery journal); every undo boundary
    is counted and answered. Set everything before Live's side sends anything; the counters
    may be read at any time. */
class FakeLiveWorkflows final : public OutlineWorkflows, public FakeScriptLink
{
public:
    using OutlineWorkflows::OutlineWorkflows;

    // KIVO
    std::function<bridge::CommandResponse (const bridge::CommandRequest&)> onEditAction;
    std::atomic<bool> warpedActive{ false }, warpedUncertain{ false }, warpedCovers{ true };
    std::optional<HeldRecord> heldRecord;
    juce::String heldText = "Vox still has an unfinished change from before, so KIVO leaves it alone.";
    std::atomic<bool> recordsUncertain{ false }, groupUncertain{ false };
    bool editSessionOpen = false, severalClips = false;
    bridge::LiveClip sessionClip;
    std::function<bool (int, const juce::String&, double)> sessionHolds;
    std::atomic<bool> editAlignRunning{ false }, editorInFront{ false };
    std::vector<std::pair<int, double>> changedRanges;

    // TELVA
    std::function<void (const bridge::CommandRequest&, const bridge::LiveSession&, FinishPreparation)>
        onSessionUpdate;
    std::function<void (const bridge::LiveSession&, const juce::String&, std::shared_ptr<AlignJob>)>
        onStartAligning;
    std::function<void (const AlignApplyStep&)> onApply;
    std::function<bool (const bridge::CommandRequest&, bool, bridge::CommandResponse&)> onResult;
    std::function<void (const SessionUpdateResult&)> onPreparedSession;
    std::atomic<bool> audioUsable{ true };
    juce::File guideFile, dubFile;
    juce::String revertCopy;
    std::atomic<int> wakes{ 0 };
    /** The Dub number of a running group's current member, and how often a group was ended
        as uncertain. */
    std::atomic<int> groupMember{ 0 }, groupsEndedUncertain{ 0 };

    int groupMemberForOperation (const juce::String&) override { return groupMember; }
    void endGroupAsUncertain (const bridge::LiveSession&) override { ++groupsEndedUncertain; }

    bridge::CommandResponse handleEditBridgeAction (const bridge::CommandRequest& request) override
    {
        return onEditAction ? onEditAction (request) : OutlineWorkflows::handleEditBridgeAction (request);
    }

    bool isWarpedPreparationActive() override { return warpedActive; }
    bool isWarpedPreparationUncertain() override { return warpedUncertain; }
    bool warpedLockMayCoverClip (int, double, double) override { return warpedCovers; }

    bool findHeldRecordForClip (int trackIndex,
                                double startBeats,
                                double lengthBeats,
                                HeldRecord& recordOut) override
    {
        if (! heldRecord)
            return OutlineWorkflows::findHeldRecordForClip (trackIndex, startBeats, lengthBeats, recordOut);

        if (! EditRecoveryStore::recordMatchesClip (*heldRecord, trackIndex, startBeats, lengthBeats))
            return false;

        recordOut = *heldRecord;
        return true;
    }

    juce::String describeHeldClip (const HeldRecord& record) override
    {
        return heldRecord ? heldText : OutlineWorkflows::describeHeldClip (record);
    }

    bool alignRecordsUncertain (const bridge::LiveSession&) override { return recordsUncertain; }
    bool editGroupLeftUncertain() override { return groupUncertain; }
    bool isEditSessionOpen() override { return editSessionOpen; }
    bool isEditSessionOfSeveralClips() override { return severalClips; }

    bool editSessionHoldsClip (int track, const juce::String& path, double start) override
    {
        return sessionHolds && sessionHolds (track, path, start);
    }

    bridge::LiveClip editSessionClip() override { return sessionClip; }
    bool isEditAlignRunning() override { return editAlignRunning; }
    void markEditClipsChanged (const std::vector<std::pair<int, double>>& ranges) override
    {
        changedRanges = ranges;
    }
    bool bringEditorToFront() override { return editorInFront; }

    void handleLiveSessionUpdate (const bridge::CommandRequest& request,
                                  const bridge::LiveSession& list,
                                  FinishPreparation finish) override
    {
        if (onSessionUpdate)
            onSessionUpdate (request, list, std::move (finish));
        else
            OutlineWorkflows::handleLiveSessionUpdate (request, list, std::move (finish));
    }

    void startAligning (const bridge::LiveSession& list,
                        const juce::String& operationId,
                        std::shared_ptr<AlignJob> job) override
    {
        if (onStartAligning)
            onStartAligning (list, operationId, std::move (job));
        else
            OutlineWorkflows::startAligning (list, operationId, std::move (job));
    }

    void continueAlignApply (const AlignApplyStep& step) override
    {
        if (onApply)
            onApply (step);
        else
            OutlineWorkflows::continueAlignApply (step);
    }

    bool finishReplacementResult (const bridge::CommandRequest& request,
                                  const bridge::LiveSession& list,
                                  bool revert,
                                  bridge::CommandResponse& reply) override
    {
        if (onResult)
            return onResult (request, revert, reply);

        return OutlineWorkflows::finishReplacementResult (request, list, revert, reply);
    }

    bool checkGuideAndDubAudio (const bridge::LiveSession&, juce::String& errorOut) override
    {
        if (audioUsable)
            return true;

        errorOut = "The Guide and Dub must use the same sample rate as Live.";
        return false;
    }

    juce::String placeRevertedAudio (const RecoveryRecord&, const juce::String&) override
    {
        return revertCopy;
    }
    void wakeAlignment() override { ++wakes; }

    void applyPreparedAlignSession (const SessionUpdateResult& result) override
    {
        if (onPreparedSession)
            onPreparedSession (result);
    }

    juce::File guideFileFor (const bridge::LiveSession& list) override
    {
        return guideFile != juce::File() ? guideFile : OutlineWorkflows::guideFileFor (list);
    }

    juce::File dubFileFor (const bridge::LiveSession& list) override
    {
        return dubFile != juce::File() ? dubFile : OutlineWorkflows::dubFileFor (list);
    }

    juce::String explainAlignFailure (const juce::String& failure, bool intact) override
    {
        return "[" + juce::String (intact ? "intact" : "plain") + "] " + failure;
    }
};
} // namespace orvtest
