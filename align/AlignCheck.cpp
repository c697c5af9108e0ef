/*
 * Looks a Dub up by exact, case-sensitive name; the pointer returned lies inside results, so
 * changing that vector can invalidate it.
 */
#include "align/AlignCheck.h"

namespace orvantide::align
{
const AlignCheck::Result* AlignCheck::findDub (const juce::String& name) const
{
    for (const auto& result : results)
        if (result.name == name)
            return &result;

    return nullptr;
}
} // namespace orvantide::align
