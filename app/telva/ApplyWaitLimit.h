#pragma once

#include "records/AudioFileHelpers.h"

namespace orvantide::app
{
/** How long a TELVA Apply may take to prepare: 2 seconds per second of the first Dub's audio per
    Dub on top of 20 seconds, and never less than 20 seconds (also when the Dub cannot be read).
    Keeps no state; any thread. */
int alignApplyWaitLimitMs (const records::AudioFileInfo& firstDub, int dubCount);
} // namespace orvantide::app
