#include "edit/EditBridgeActions.h"

#include "live/RequestParsing.h"

#include <array>

namespace orvantide::edit
{
namespace
{
    template <std::size_t N>
    bool isOneOf (const juce::String& command, const std::array<const char*, N>& names)
    {
        for (const auto* name : names)
            if (command == name)
                return true;

        return false;
    }

    EditActionReply refuse (const juce::String& text)
    {
        return { EditActionReply::Route::answered, false, text };
    }
} // namespace

EditBridgeActions::EditBridgeActions (EditWorkflowHost& hostToUse)
    : host (hostToUse)
{
}

bool EditBridgeActions::isEditBridgeAction (const juce::String& command)
{
    // The bridge's request parsing holds the one list of KIVO commands.
    return orvantide::live::isEditBridgeAction (command);
}

bool EditBridgeActions::isEditResultAction (const juce::String& command)
{
    return command == "editCommitResult" || command == "editRevertResult";
}

bool EditBridgeActions::isHostAnswered (const juce::String& command)
{
    static constexpr std::array<const char*, 4> names{
        "editTempoCheck", "editBridgesAdd", "editStoppedApplies", "editStoppedSettle"
    };
    return isOneOf (command, names);
}

bool EditBridgeActions::isAnsweredBeforeClipChecks (const juce::String& command)
{
    static constexpr std::array<const char*, 5> names{ "editSessionStatus",
                                                       "editEditors",
                                                       "editSelectEditor",
                                                       "editCommitCheck",
                                                       "editWarpedRecoveryPreflight" };
    return isOneOf (command, names);
}

bool EditBridgeActions::isDispatched (const juce::String& command)
{
    static constexpr std::array<const char*, 18> names{ "editWarpedConsolidate",
                                                        "editWarpedMarkCopied",
                                                        "editWarpedAuthorizeUndo",
                                                        "editWarpedAuthorizeRollback",
                                                        "editWarpedComplete",
                                                        "editWarpedAbort",
                                                        "editSelectClip",
                                                        "editSelectClips",
                                                        "editAddClip",
                                                        "editRemoveClip",
                                                        "editOpenEditor",
                                                        "editEngage",
                                                        "editOriginal",
                                                        "editCloseSession",
                                                        "editCommit",
                                                        "editRevert",
                                                        "editCommitResult",
                                                        "editRevertResult" };
    return isOneOf (command, names);
}

void EditBridgeActions::applyDeviceTempoMap (const EditActionRequest& request)
{
    const bool measuresClips =
        request.cmd == "editSelectClip" || request.cmd == "editSelectClips" || request.cmd == "editAddClip";

    if (request.hasTempoMapId && measuresClips)
        host.useDeviceTempoMap (request.tempoMapId);
}

bool EditBridgeActions::findTarget (const EditActionRequest& request,
                                    int& track,
                                    double& start,
                                    double& length)
{
    const bool namesItsClip = request.cmd == "editSelectClips" || request.cmd == "editSelectClip"
                              || request.cmd == "editAddClip" || request.cmd == "editWarpedConsolidate";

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

    applyDeviceTempoMap (request);

    if (isHostAnswered (request.cmd))
        return { EditActionReply::Route::host, false, {} };

    // Session status, the editor list and choice, the Apply check and the recovery preflight
    // come before the clip checks.
    if (isAnsweredBeforeClipChecks (request.cmd))
        return { EditActionReply::Route::workflow, false, {} };

    if (! isDispatched (request.cmd))
        return refuse (unknownCommandText);

    if (request.cmd == "editSelectClips" && request.leftOutClips.isNotEmpty())
        host.appendRuntimeLog ("\nKIVO: left out of this set: " + request.leftOutClips);

    int track = -1;
    double start = 0.0, length = 0.0;
    const bool hasTarget = findTarget (request, track, start, length);
    juce::String heldText;
    const bool held = hasTarget && request.cmd != "editCloseSession"
                      && host.describeHeldClip (track, start, length, heldText);

    if (! isEditResultAction (request.cmd))
    {
        if (host.isAlignBusy())
            return refuse (alignBusyText);

        if (host.isAlignRecoveryUncertain())
            return refuse (alignUncertainText);

        if (held && request.cmd != "editRevert")
            return refuse (heldText);
    }

    // Opening, engaging, closing, Apply and Revert and the warped preparation.
    return { EditActionReply::Route::workflow, false, {} };
}
} // namespace orvantide::edit
