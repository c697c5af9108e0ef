#pragma once

#include "edit/IEditWorkflow.h"

class EditModule;

namespace orvantide::edit
{
/** The KIVO workflow over the edit engine: what the main window's checks ask about the open
    session is answered by the engine itself; the KIVO actions and the records they keep go to
    the workflow given as the rest (the outline, which refuses the actions this program does not
    carry yet with a plain sentence). Both outlive this object. */
class EditWorkflow final : public IEditWorkflow
{
public:
    EditWorkflow (EditModule& engine, IEditWorkflow& rest);

    bridge::CommandResponse handleEditBridgeAction (const bridge::CommandRequest& request) override;
    bool isWarpedPreparationActive() override;
    bool isWarpedPreparationUncertain() override;
    bool warpedLockMayCoverClip (int trackIndex, double startBeats, double lengthBeats) override;
    bool findHeldRecordForClip (int trackIndex,
                                double startBeats,
                                double lengthBeats,
                                HeldRecord& recordOut) override;
    juce::String describeHeldClip (const HeldRecord& record) override;
    bool editGroupLeftUncertain() override;

    /** The engine's session. [any thread] */
    bool isEditSessionOpen() override;
    bool isEditSessionOfSeveralClips() override;
    bool editSessionHoldsClip (int trackIndex, const juce::String& filePath, double startBeats) override;
    bridge::LiveClip editSessionClip() override;

    bool isEditAlignRunning() override;
    void markEditClipsChanged (const std::vector<std::pair<int, double>>& clipRanges) override;
    bool bringEditorToFront() override;

private:
    EditModule& engine;
    IEditWorkflow& rest;
};
} // namespace orvantide::edit
