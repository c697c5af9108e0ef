#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::edit
{
/** What the entry of the KIVO commands asks of the program around it: the engine, the
    tempo map, the runtime log, the TELVA gate and the held clips. The main window's KIVO
    command owner implements it; tests give a fake. Called on the bridge's request thread. */
class EditWorkflowHost
{
public:
    virtual ~EditWorkflowHost() = default;

    /** The KIVO edit engine has been made and bound. */
    virtual bool hasEditEngine() = 0;

    /** Lets the device's tempo map id count: 0 makes the process-wide map one tempo; another
        id that differs from the map's version is only logged. */
    virtual void useDeviceTempoMap (juce::int64 tempoMapId) = 0;

    /** Appends a line to the runtime log as it is (no line break is added). */
    virtual void appendRuntimeLog (const juce::String& text) = 0;

    /** A TELVA operation is under way. */
    virtual bool isAlignBusy() = 0;

    /** TELVA recovery is uncertain. */
    virtual bool isAlignRecoveryUncertain() = 0;

    /** When a KIVO record holds this clip: true with the user text that says so. */
    virtual bool
    describeHeldClip (int trackIndex, double startBeats, double lengthBeats, juce::String& textOut) = 0;

    /** The clip of the open KIVO session; false when none is open. */
    virtual bool sessionClip (int& trackIndex, double& startBeats, double& lengthBeats) = 0;
};
} // namespace orvantide::edit
