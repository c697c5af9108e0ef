#include "align/DubNames.h"

namespace orvantide::align
{
const bridge::LiveClip* DubNames::clipOf (const bridge::LiveSession& list, int dubNumber)
{
    if (! list.hasDub || dubNumber > list.clipRangeCount())
        return nullptr;

    return dubNumber <= 1 ? &list.dub : &list.extraDubs[(size_t) dubNumber - 2];
}

juce::String DubNames::displayName (const bridge::LiveSession& list, int dubNumber)
{
    const auto n = std::max (1, dubNumber);

    if (const auto* clip = clipOf (list, n); clip != nullptr && clip->name.isNotEmpty())
        return clip->name;

    return "Dub " + juce::String (n);
}

juce::String DubNames::shortLabel (const bridge::LiveSession& list, int dubNumber)
{
    const auto name = displayName (list, dubNumber);

    if (name.length() <= 28)
        return name;

    return name.substring (0, 27).trimEnd() + juce::String::charToString ((juce::juce_wchar) 0x2026);
}
} // namespace orvantide::align
