#pragma once

#include "edit/IEditWorkflow.h"

#include <atomic>
#include <functional>
#include <memory>

namespace orvantide::edit
{
class EditModule;
class EditCommitController;
class ClipOpening;
class ClipsOpening;
class GroupCommitActions;

/** The KIVO workflow over the edit engine: what the main window's checks ask about the open
    session is answered by the engine itself, as are the session's small actions (engage the
    Bridges, the original or the edit, close, status, the Apply check); the other KIVO actions
    and the records they keep go to the workflow given as the rest (the program's clip-hold
    answers, which hold clips by the KIVO recovery journal and refuse the other actions with a
    plain sentence). Both outlive this object. */
class EditWorkflow final : public IEditWorkflow
{
public:
    /** sessionClosed runs on the message thread after "editCloseSession" closed the session
        (the main window's Bridge flags go back to no session). The engine's one-clip commit
        controller tells whether its Apply or Revert runs. */
    EditWorkflow (EditModule& engine,
                  const EditCommitController& oneClipCommit,
                  IEditWorkflow& rest,
                  std::function<void()> sessionClosed = {});

    /** A close step that runs after this object went does nothing. */
    ~EditWorkflow() override;

    /** "editSelectClip" goes to this opening when given; it outlives the workflow. */
    void useClipOpening (ClipOpening* opening) { clipOpening = opening; }

    /** In a multi-clip session, Apply, Revert and Live's answers go to these group actions
        when given; they outlive the workflow. */
    void useGroupActions (GroupCommitActions* actions) { groupActions = actions; }

    /** "editSelectClips", "editAddClip" and "editRemoveClip" go to this one when given; it
        outlives the workflow. */
    void useClipsOpening (ClipsOpening* opening) { clipsOpening = opening; }

    static constexpr int closeLimitMs = 15000;
    static constexpr int showLimitMs = 60000;

    bridge::CommandResponse handleEditBridgeAction (const bridge::CommandRequest& request) override;
    bool isWarpedPreparationActive() override;
    bool isWarpedPreparationUncertain() override;
    bool warpedLockMayCoverClip (int trackIndex, double startBeats, double lengthBeats) override;
    bool findHeldRecordForClip (int trackIndex,
                                double startBeats,
                                double lengthBeats,
                                records::HeldRecord& recordOut) override;
    juce::String describeHeldClip (const records::HeldRecord& record) override;
    bool editGroupLeftUncertain() override;

    /** The engine's session. [any thread] */
    bool isEditSessionOpen() override;
    bool isEditSessionOfSeveralClips() override;
    bool editSessionHoldsClip (int trackIndex, const juce::String& filePath, double startBeats) override;
    bridge::LiveClip editSessionClip() override;

    bool isEditAlignRunning() override;
    void markEditClipsChanged (const std::vector<std::pair<int, double>>& clipRanges) override;
    bool bringEditorToFront() override;

    /** The single clip's commit controller is between a start and Live's checked answer. */
    bool isEditCommitRunning() override;
    bool editResultNotRecorded() override;
    /** The rest forgets the unrecorded result; the engine a late answer. */
    void editHoldsReleased() override;

    /** "This KIVO Bridge and Orvantide are different versions. ..." while a Bridge of another
        build holds the lanes dry, else "Bridge engaged.". */
    static juce::String bridgeEngagedText (const EditModule& engine);

private:
    bridge::CommandResponse engage (const bridge::CommandRequest& request);
    bridge::CommandResponse original (const bridge::CommandRequest& request);
    bridge::CommandResponse closeSession();
    bridge::CommandResponse openEditor();
    bridge::CommandResponse sessionStatus (const bridge::CommandRequest& request);

    /** The request's "notInLive" clips as (track index, start in beats). */
    static std::vector<std::pair<int, double>> clipsNoLongerInLive (const bridge::CommandRequest& request);

    EditModule& engine;
    const EditCommitController& oneClipCommit;
    IEditWorkflow& rest;
    ClipOpening* clipOpening = nullptr;
    ClipsOpening* clipsOpening = nullptr;
    GroupCommitActions* groupActions = nullptr;
    std::function<void()> sessionClosed;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
} // namespace orvantide::edit
