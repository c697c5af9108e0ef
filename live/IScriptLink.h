#pragma once

#include "live/ScriptStatus.h"

#include <juce_core/juce_core.h>

namespace orvantide::live
{
/** One tempo-map read's outcome (LiveScriptLink.h defines it). */
struct TempoMapRead;

/** What the workflows and the KIVO commands ask of the control-surface script in Live.
    LiveScriptLink is the program's one; tests hand in a fake. [any thread] */
class IScriptLink
{
public:
    virtual ~IScriptLink() = default;

    /** Asks the script to close Live's undo step; false when it did not answer in time. */
    virtual bool undoBoundary (int limitMs) = 0;

    /** Asks the script to put the bridge plug-in on the tracks; the script's reply, or a void
        value without an answer. */
    virtual juce::var addBridges (const juce::Array<int>& tracks,
                                  const juce::StringArray& names,
                                  int trackCount,
                                  int limitMs) = 0;

    /** One tempo-map read up to `toBeat`, for the clip at `track` and `startBeat`; never
        throws. [not the message thread: it may wait up to the limit] */
    virtual TempoMapRead readTempoMap (double toBeat, int track, double startBeat, int limitMs) = 0;

    /** The script watch's last status. */
    virtual ScriptStatus currentStatus() const = 0;
};
} // namespace orvantide::live
