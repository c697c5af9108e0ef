#pragma once

#include <cstdint>

namespace orvantide::live
{
/** The state codes of the program's control-surface script in Live; their words are
    scriptStateName's (messages/ScriptMessages.h). */
enum ScriptState : std::int32_t
{
    scriptConnected = 0,       ///< answers and is the current version
    scriptWaitingForLive = 1,  ///< chosen in a slot, does not answer
    scriptTurnedOff = 2,       ///< a slot that held it was set to None
    scriptSlotsFull = 3,       ///< every slot is in use (the one-shot check's word)
    scriptNeedsRestart = 4,    ///< an older script answers while the installed file is current
    scriptNeedsReinstall = 5,  ///< the installed script is not current
    scriptNotConnected = 6,    ///< nothing can be told
    scriptPickByHand = 7,      ///< installed, but no slot uses it
    scriptSlotsFullByHand = 8, ///< every slot is in use (the watch's word)
    scriptGettingReady = 9,    ///< known to the words; never produced here
};

/** The version of the control-surface script this program speaks with. */
inline constexpr const char* currentScriptVersion = "1.2.0-br11";

/** What the script watch last found out about the control-surface script. */
struct ScriptStatus
{
    std::int32_t state = scriptNotConnected;
    bool extraSlot = false; ///< the script is chosen in more than one slot
    std::int32_t slot = 0;  ///< for turned-off, the slot that was set to None; otherwise 0

    bool operator== (const ScriptStatus&) const = default;
};
} // namespace orvantide::live
