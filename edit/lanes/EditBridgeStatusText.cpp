/*
 * Sorts one of the engine's Bridge sentences by fixed phrases, matched with exact case, so a
 * reworded sentence stops matching unless its phrase here changes with it; a text without a match
 * leaves the flags false.
 */
#include "edit/lanes/EditBridgeStatusText.h"

namespace orvantide::edit
{
EditBridgeStatusText EditBridgeStatusText::read (const juce::String& text, bool multiTrack)
{
    const auto says = [&text, multiTrack] (const char* phrase)
    { return multiTrack ? text.contains (phrase) : text.startsWith (phrase); };

    EditBridgeStatusText meaning;
    meaning.missing = says ("KIVO Bridge missing");
    meaning.restored = says ("KIVO Bridge restored");
    meaning.wantsFullState = text.contains ("different versions") || text.contains ("KIVO Bridge not heard");
    return meaning;
}
} // namespace orvantide::edit
