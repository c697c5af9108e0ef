/*
 * Sorts each request into one of three ways: refused here with a text, left to the host, or passed
 * on to the workflow. handle does this by a fixed order of checks in which the first match
 * decides, so moving a check changes which commands can be refused and with which text. The static
 * name tests split the known commands into groups, and the host supplies the state the checks ask
 * about. Nothing is kept between requests.
 */
#include "edit/EditBridgeActions.h"

namespace orvantide::edit
{
namespace
{
    using live::BridgeCommand;

    EditActionReply refuse (const juce::String& text)
    {
        return { EditActionReply::Route::answered, false, text };
    }
} // namespace

EditBridgeActions::EditBridgeActions (EditWorkflowHost& hostToUse)
    : host (hostToUse)
{
}

bool EditBridgeActions::isEditBridgeAction (const live::CommandName& command)
{
    // The bridge's command table holds the one list of KIVO commands.
    return live::isEditBridgeAction (command);
}

// These two report on work already sent to Live, so handle lets them past the busy, uncertain and
// held-clip refusals.
bool EditBridgeActions::isEditResultAction (const live::CommandName& command)
{
    return command == BridgeCommand::editCommitResult || command == BridgeCommand::editRevertResult;
}

bool EditBridgeActions::isHostAnswered (const live::CommandName& command)
{
    switch (command.id())
    {
        case BridgeCommand::editTempoCheck:
        case BridgeCommand::editBridgesAdd:
        case BridgeCommand::editStoppedApplies:
        case BridgeCommand::editStoppedSettle:
            return true;
        default:
            return false;
    }
}

bool EditBridgeActions::isAnsweredBeforeClipChecks (const live::CommandName& command)
{
    switch (command.id())
    {
        case BridgeCommand::editSessionStatus:
        case BridgeCommand::editEditors:
        case BridgeCommand::editSelectEditor:
        case BridgeCommand::editCommitCheck:
        case BridgeCommand::editWarpedRecoveryPreflight:
            return true;
        default:
            return false;
    }
}

bool EditBridgeActions::isDispatched (const live::CommandName& command)
{
    // Every other KIVO command.
    return isEditBridgeAction (command) && ! isHostAnswered (command)
           && ! isAnsweredBeforeClipChecks (command);
}

void EditBridgeActions::applyDeviceTempoMap (const EditActionRequest& request)
{
    const bool measuresClips = request.cmd == BridgeCommand::editSelectClip
                               || request.cmd == BridgeCommand::editSelectClips
                               || request.cmd == BridgeCommand::editAddClip;

    // Only commands that select or add clips switch the tempo map, and only when the request
    // carries an id; otherwise the host's current map stays in use.
    if (request.hasTempoMapId && measuresClips)
        host.useDeviceTempoMap (request.tempoMapId);
}

// False means there is no clip to check. A command that should name its clip but does not gives
// false too, rather than falling back to the session's clip, which could be a different one.
bool EditBridgeActions::findTarget (const EditActionRequest& request,
                                    int& track,
                                    double& start,
                                    double& length)
{
    const bool namesItsClip =
        request.cmd == BridgeCommand::editSelectClips || request.cmd == BridgeCommand::editSelectClip
        || request.cmd == BridgeCommand::editAddClip || request.cmd == BridgeCommand::editWarpedConsolidate;

    if (namesItsClip)
    {
        if (! request.hasClip)
            return false;

        track = request.clipTrackIndex;
        start = request.clipStartBeats;
        length = request.clipLengthBeats;
        return true;
    }

    return host.sessionClip (track, start, length);
}

EditActionReply EditBridgeActions::handle (const EditActionRequest& request)
{
    if (! host.hasEditEngine())
        return refuse (unavailableText);

    // Comes before the routing and the clip checks, so a clip command that is refused further down
    // has already switched the map.
    applyDeviceTempoMap (request);

    if (isHostAnswered (request.cmd))
        return { EditActionReply::Route::host, false, {} };

    // Session status, the editor list and choice, the Apply check and the recovery preflight
    // come before the clip checks.
    if (isAnsweredBeforeClipChecks (request.cmd))
        return { EditActionReply::Route::workflow, false, {} };

    // The host's commands and the early ones have returned by now, so only names outside the KIVO
    // list fail here.
    if (! isDispatched (request.cmd))
        return refuse (unknownCommandText);

    // Logged ahead of the refusals below, so the left-out clips are on record even when the
    // selection is refused.
    if (request.cmd == BridgeCommand::editSelectClips && request.leftOutClips.isNotEmpty())
        host.appendRuntimeLog ("\nKIVO: left out of this set: " + request.leftOutClips);

    int track = -1;
    double start = 0.0, length = 0.0;
    const bool hasTarget = findTarget (request, track, start, length);
    juce::String heldText;
    // The order of the tests matters: without a target, track may still be -1 and the host is not
    // asked. Closing a session skips the question, so a held clip cannot keep a session open.
    const bool held = hasTarget && request.cmd != BridgeCommand::editCloseSession
                      && host.describeHeldClip (track, start, length, heldText);

    if (! isEditResultAction (request.cmd))
    {
        if (host.isAlignBusy())
            return refuse (alignBusyText);

        if (host.isAlignRecoveryUncertain())
            return refuse (alignUncertainText);

        // Revert may go ahead on a held clip, but the busy and uncertain checks above still stop
        // it.
        if (held && request.cmd != BridgeCommand::editRevert)
            return refuse (heldText);
    }

    // Opening, engaging, closing, Apply and Revert and the warped preparation.
    return { EditActionReply::Route::workflow, false, {} };
}
} // namespace orvantide::edit
