#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::live
{
/** What one reading of Live's "Log.txt" says about its control-surface slots: the last block
    of slot lines after "AMidiIO: Midi Remote Scripts:". */
struct LiveLogScan
{
    bool found = false;  ///< the log holds a block of slots
    int slotsListed = 0; ///< slot lines numbered 0 to 6 in the last block
    int usedSlots = 0;   ///< of those, slots whose control surface is neither "None" nor empty
    bool ourScriptChosen = false;
    int ourScriptSlots = 0;
    bool turnedOff = false; ///< a slot with control surface "None" and the program's name as input
    int turnedOffSlot = 0;  ///< the first such slot with the program's name as input and output

    bool operator== (const LiveLogScan&) const = default;
};

/** Reads the last slot block of a log text. Only the marker line and the "MidiRemoteScript"
    lines after it are looked at. [any thread] */
LiveLogScan scanLiveLog (const juce::String& logText);
} // namespace orvantide::live
