#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::edit
{
/** What one of the engine's Bridge sentences tells the Live link: a lane's Bridge went missing
    or came back (for a multi-track session anywhere in the text, since the track's name comes
    first), or the Bridge is of another build or was never heard, when Live's side wants the
    whole Bridge state again. */
struct EditBridgeStatusText
{
    bool missing = false;
    bool restored = false;
    bool wantsFullState = false;

    static EditBridgeStatusText read (const juce::String& text, bool multiTrack);
};
} // namespace orvantide::edit
