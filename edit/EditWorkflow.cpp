#include "edit/EditWorkflow.h"

#include "edit/EditModule.h"

namespace orvantide::edit
{
EditWorkflow::EditWorkflow (EditModule& engineToUse, IEditWorkflow& restToUse)
    : engine (engineToUse)
    , rest (restToUse)
{
}

bridge::CommandResponse EditWorkflow::handleEditBridgeAction (const bridge::CommandRequest& request)
{
    return rest.handleEditBridgeAction (request);
}

bool EditWorkflow::isWarpedPreparationActive() { return rest.isWarpedPreparationActive(); }

bool EditWorkflow::isWarpedPreparationUncertain() { return rest.isWarpedPreparationUncertain(); }

bool EditWorkflow::warpedLockMayCoverClip (int trackIndex, double startBeats, double lengthBeats)
{
    return rest.warpedLockMayCoverClip (trackIndex, startBeats, lengthBeats);
}

bool EditWorkflow::findHeldRecordForClip (int trackIndex,
                                          double startBeats,
                                          double lengthBeats,
                                          HeldRecord& recordOut)
{
    return rest.findHeldRecordForClip (trackIndex, startBeats, lengthBeats, recordOut);
}

juce::String EditWorkflow::describeHeldClip (const HeldRecord& record)
{
    return rest.describeHeldClip (record);
}

bool EditWorkflow::editGroupLeftUncertain() { return rest.editGroupLeftUncertain(); }

bool EditWorkflow::isEditSessionOpen() { return engine.isSessionOpen(); }

bool EditWorkflow::isEditSessionOfSeveralClips()
{
    return engine.isSessionOpen() && engine.isMultiClipSession();
}

bool EditWorkflow::editSessionHoldsClip (int trackIndex, const juce::String&, double startBeats)
{
    return engine.holdsClip (trackIndex, {}, startBeats);
}

bridge::LiveClip EditWorkflow::editSessionClip()
{
    bridge::LiveClip clip;

    if (! engine.isSessionOpen())
        return clip;

    const auto spec = engine.sessionSpec();
    clip.name = spec.clipName;
    clip.track = spec.trackName;
    clip.filePath = spec.sourceFile.getFullPathName();
    clip.trackIndex = spec.trackIndex;
    clip.startBeats = spec.startBeats;
    clip.lengthBeats = spec.lengthBeats;
    clip.clipId = spec.clipId;
    clip.lifecycleId = spec.lifecycleId;
    clip.sampleRate = spec.sessionSampleRate;
    clip.channelCount = spec.channelCount;
    return clip;
}

bool EditWorkflow::isEditAlignRunning() { return rest.isEditAlignRunning(); }

void EditWorkflow::markEditClipsChanged (const std::vector<std::pair<int, double>>& clipRanges)
{
    rest.markEditClipsChanged (clipRanges);
}

bool EditWorkflow::bringEditorToFront() { return engine.isSessionOpen() && engine.bringEditorToFront(); }
} // namespace orvantide::edit
