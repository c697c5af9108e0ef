#include "edit/opening/DubLabel.h"

namespace orvantide::edit
{
namespace
{
    constexpr int longestLabel = 28;
} // namespace

juce::String dubDisplayName (const bridge::LiveSession& list, int dubNumber)
{
    juce::String name;

    if (dubNumber == 1)
        name = list.dub.name;
    else if (dubNumber >= 2 && (size_t) (dubNumber - 2) < list.extraDubs.size())
        name = list.extraDubs[(size_t) (dubNumber - 2)].name;

    return name.isNotEmpty() ? name : "Dub " + juce::String (dubNumber);
}

juce::String shortDubLabel (const bridge::LiveSession& list, int dubNumber)
{
    const auto name = dubDisplayName (list, dubNumber);

    // Counted in characters, not bytes, so a name in any script is cut at a whole character.
    if (name.length() <= longestLabel)
        return name;

    return name.substring (0, longestLabel - 1).trimEnd() + juce::String::fromUTF8 ("\xe2\x80\xa6");
}
} // namespace orvantide::edit
