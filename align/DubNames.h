#pragma once

#include "live/BridgeRecords.h"

#include <juce_core/juce_core.h>

namespace orvantide::align
{
/** The Dubs of a TELVA list by number (1-based: Dub 1 is the list's first Dub) and the names
    the texts give them. [any thread] */
class DubNames
{
public:
    /** The Dub's clip, or null when the list has no such Dub. */
    static const bridge::LiveClip* clipOf (const bridge::LiveSession& list, int dubNumber);

    /** The clip's name, or "Dub n" when it has none. */
    static juce::String displayName (const bridge::LiveSession& list, int dubNumber);

    /** The display name, cut to 27 characters and an ellipsis when longer than 28. */
    static juce::String shortLabel (const bridge::LiveSession& list, int dubNumber);
};
} // namespace orvantide::align
