#pragma once

#include "live/CommandResponse.h"
#include "live/RuntimeStatus.h"

namespace orvantide::live
{
/** Writes a reply as the one-line JSON object that goes back to Live's side: a fixed key order,
    most keys only when they carry something, the per-command results, the runtime block and,
    for the TELVA list commands, the list. Warp routes of the replacements that share a marker
    list are sent with one shared table. A pure function, safe on any thread. */
juce::String writeCommandResponse (const bridge::CommandResponse& response);

/** "unavailable", "starting", "blocked", "ready", "degraded", "failed", "hidden", else "unknown". */
juce::String moduleStatusName (ModuleState state);

/** "starting", "ready", "degraded", "disconnected", "shuttingDown", "stopped", else "unknown". */
juce::String runtimeConnectionName (RuntimeConnection connection);

/** The rate as a whole number, halves to the even neighbour (44100.5 gives 44100, 44101.5 gives
    44102). */
std::int64_t roundHalfToEven (double value);
} // namespace orvantide::live
