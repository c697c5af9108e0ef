#pragma once

#include "live/BridgeRecords.h"
#include "live/CommandResponse.h"
#include "records/EditRecoveryStore.h"

#include <utility>
#include <vector>

namespace orvantide::edit
{
/** What the Live action routing and the main window's state checks use of the KIVO workflow
    and its edit engine. The main window holds one and replaces it only before Live's side
    sends anything (tests). Each operation says on which thread it is called. */
class IEditWorkflow
{
public:
    virtual ~IEditWorkflow() = default;

    /** One KIVO action, answered with its whole reply. [bridge request thread] */
    virtual bridge::CommandResponse handleEditBridgeAction (const bridge::CommandRequest& request) = 0;

    /** A warped-clip preparation is not idle / is in its uncertain phase. [any thread] */
    virtual bool isWarpedPreparationActive() = 0;
    virtual bool isWarpedPreparationUncertain() = 0;

    /** While a warped preparation is uncertain: whether its lock may name a clip on that track
        overlapping the range (an incomplete lock counts as yes). [any thread] */
    virtual bool warpedLockMayCoverClip (int trackIndex, double startBeats, double lengthBeats) = 0;

    /** An open KIVO record holds the clip; the record goes to recordOut. [any thread] */
    virtual bool findHeldRecordForClip (int trackIndex,
                                        double startBeats,
                                        double lengthBeats,
                                        records::HeldRecord& recordOut) = 0;

    /** The user text that says why the clip of that record is held. [any thread] */
    virtual juce::String describeHeldClip (const records::HeldRecord& record) = 0;

    /** A KIVO group entry was left uncertain in this run. [any thread] */
    virtual bool editGroupLeftUncertain() = 0;

    /** The open KIVO session, as far as the selection checks need it. [any thread] */
    virtual bool isEditSessionOpen() = 0;
    virtual bool isEditSessionOfSeveralClips() = 0;
    virtual bool editSessionHoldsClip (int trackIndex, const juce::String& filePath, double startBeats) = 0;
    virtual bridge::LiveClip editSessionClip() = 0;

    /** The KIVO engine runs a TELVA pass inside a KIVO session. [message thread] */
    virtual bool isEditAlignRunning() = 0;

    /** Tells the engine which clips of the Set changed: (track index, start in beats). */
    virtual void markEditClipsChanged (const std::vector<std::pair<int, double>>& clipRanges) = 0;

    /** Brings the KIVO editor window to the front; false when it has none. [message thread] */
    virtual bool bringEditorToFront() = 0;

    //==============================================================================
    // The user's release of held clips ("clear unfinished changes"). [message thread]
    // A workflow without a commit controller holds nothing, so these have answers of their own.

    /** The commit controller is between the start of an Apply or Revert and the check of
        Live's answer. */
    virtual bool isEditCommitRunning() { return false; }

    /** Recording a KIVO result failed in this run. */
    virtual bool editResultNotRecorded() { return false; }

    /** The held records were moved aside: forget an unrecorded result, note that the user
        restored an uncertain warped clip (its lock goes), clear the engine's commit state and
        the last finished operation. */
    virtual void editHoldsReleased() {}
};
} // namespace orvantide::edit
