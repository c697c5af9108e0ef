#pragma once

#include "edit/EditWorkflowHost.h"
#include "live/BridgeCommand.h"

#include <juce_core/juce_core.h>

namespace orvantide::edit
{
/** The parts of a KIVO command from Live that its entry reads. */
struct EditActionRequest
{
    juce::String id;
    live::CommandName cmd;
    juce::String sessionId;
    juce::String lifecycleId;
    bool hasTempoMapId = false;
    juce::int64 tempoMapId = 0;
    juce::String leftOutClips;

    /** The clip the command names ("clip", or the first of "clips"), when it names one. */
    bool hasClip = false;
    int clipTrackIndex = -1;
    double clipStartBeats = 0.0;
    double clipLengthBeats = 0.0;
};

/** How a KIVO command was answered. */
struct EditActionReply
{
    enum class Route
    {
        /** ok and error are the answer. */
        answered = 0,
        /** The host's own body of the action answers it (tempo check, Bridges, stopped
            Applies); ok and error are not set. */
        host = 1,
        /** The command passed the entry's checks: the KIVO workflow's action answers it. */
        workflow = 2
    };

    Route route = Route::answered;
    bool ok = false;
    juce::String error;
};

/** The entry of every KIVO command from Live: the checks that come before a command, the
    common refusals of commands that touch a clip, and which way each command goes: refused
    here, answered by the host's own body, or handed to the KIVO workflow. No refusal changes
    Live or the records; a workflow without the engine's sessions refuses what it gets with
    unavailableText, never half done.

    Runs on the bridge's request thread, one command at a time; keeps no state between
    commands. */
class EditBridgeActions
{
public:
    explicit EditBridgeActions (EditWorkflowHost& host);

    EditActionReply handle (const EditActionRequest& request);

    /** The name is one of the 27 KIVO commands. */
    static bool isEditBridgeAction (const live::CommandName& command);

    /** "editCommitResult" or "editRevertResult": Live's answer to an Apply or Revert. */
    static bool isEditResultAction (const live::CommandName& command);

    static constexpr const char* unavailableText = "KIVO is not available in this runtime.";
    static constexpr const char* unknownCommandText = "Unknown KIVO command.";
    static constexpr const char* alignBusyText =
        "Finish the current TELVA operation before starting KIVO work.";
    static constexpr const char* alignUncertainText =
        "TELVA recovery is uncertain. Restart Orvantide before starting KIVO work.";

    /** Answered by the host's own body: the tempo check, Bridges, stopped Applies. */
    static bool isHostAnswered (const live::CommandName& command);

    /** Answered before the clip checks: status, editors, the Apply check, the preflight. */
    static bool isAnsweredBeforeClipChecks (const live::CommandName& command);

    /** Goes through the clip checks to the workflow. */
    static bool isDispatched (const live::CommandName& command);

    /** The clip a command works on: the one it names, else the open session's clip. */
    bool findTarget (const EditActionRequest& request, int& track, double& start, double& length);

private:
    void applyDeviceTempoMap (const EditActionRequest& request);

    EditWorkflowHost& host;
};
} // namespace orvantide::edit
