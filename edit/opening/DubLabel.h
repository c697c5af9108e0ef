#pragma once

#include "live/BridgeRecords.h"

namespace orvantide::edit
{
/** The Dub's name as the user sees it: the clip's name, else "Dub " and its number (1 is the
    first Dub of the list, 2 the first extra Dub, and so on). */
juce::String dubDisplayName (const bridge::LiveSession& list, int dubNumber);

/** The Dub's display name cut for a short label: past 28 characters, its first 27 without
    trailing white space, then "…". */
juce::String shortDubLabel (const bridge::LiveSession& list, int dubNumber);
} // namespace orvantide::edit
