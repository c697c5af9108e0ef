/*
 * Reads untyped JSON values into bounded C++ values: each reader tests the type first and answers
 * with a default, false or an empty text instead of failing. The integer readers pass wide numbers
 * through two shared clamps, so no conversion overflows an int. The keyed readers index the object
 * first; JUCE gives a void value for a missing key or for a value that is not an object, so
 * absence takes the same path as a wrong type.
 */
#include "panel/ViewValues.h"

#include <cmath>
#include <limits>

namespace orvantide::panel
{
namespace
{
    // NaN and infinity have no integer to clamp to, so they give the fallback. Both int limits are
    // exact as doubles, which keeps the final cast in range: 2.9 gives 2, -2.9 gives -2 and 1e12
    // gives 2147483647.
    int clampedToInt (double value, int fallback)
    {
        if (! std::isfinite (value))
            return fallback;

        constexpr auto lowest = (double) std::numeric_limits<int>::min();
        constexpr auto highest = (double) std::numeric_limits<int>::max();
        return (int) juce::jlimit (lowest, highest, std::trunc (value));
    }

    int clampedToInt (juce::int64 value)
    {
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(),
                                   value);
    }
} // namespace

bool isViewObject (const juce::var& value) { return value.getDynamicObject() != nullptr; }

bool viewBool (const juce::var& object, const juce::Identifier& key)
{
    const auto& value = object[key];
    // The type test comes first because a var holding 1 or "true" would also convert to true.
    return value.isBool() && (bool) value;
}

int viewInt (const juce::var& object, const juce::Identifier& key, int fallback)
{
    const auto& value = object[key];

    if (value.isInt())
        return (int) value;

    if (value.isInt64())
        return clampedToInt ((juce::int64) value);

    if (value.isDouble())
        return clampedToInt ((double) value, fallback);

    return fallback;
}

int viewAnyInt (const juce::var& value, int fallback)
{
    if (value.isInt() || value.isBool())
        return (int) value;

    if (value.isInt64())
        return clampedToInt ((juce::int64) value);

    if (value.isDouble())
        return clampedToInt ((double) value, fallback);

    // Parsed as a double, so that a long text is clamped instead of overflowing: "99999999999"
    // gives 2147483647 and " 3.7 " gives 3.
    if (value.isString())
        return clampedToInt (value.toString().trim().getDoubleValue(), fallback);

    return fallback;
}

juce::String viewText (const juce::var& value, int maxChars)
{
    // The framework writes an object or an array as its address: never a text to show.
    if (value.isVoid() || value.isUndefined() || value.isObject() || value.isArray())
        return {};

    return value.toString().substring (0, maxChars);
}

juce::String viewText (const juce::var& object, const juce::Identifier& key, int maxChars)
{
    return viewText (object[key], maxChars);
}

juce::uint32 viewColour (const juce::var& value, juce::uint32 fallback)
{
    // Integers are let in because a colour made only of digits may arrive as a number: 112233
    // becomes the text "112233" and is then read as hex.
    if (! (value.isString() || value.isInt() || value.isInt64()))
        return fallback;

    auto text = value.toString().substring (0, 64).trim();

    if (text.startsWithChar ('#'))
        text = text.substring (1);

    if (text.length() != 6 || ! text.containsOnly ("0123456789abcdefABCDEF"))
        return fallback;

    // Six digits fill only the low 24 bits, so the OR sets full opacity: "#7FA8FF" gives
    // 0xff7fa8ff.
    return 0xff000000u | (juce::uint32) text.getHexValue32();
}

void forEachViewObject (const juce::var& array,
                        int maxCount,
                        const std::function<void (const juce::var&)>& take)
{
    const auto* elements = array.getArray();

    if (elements == nullptr)
        return;

    // Skipped elements count towards this bound but not towards maxCount, so a long list without
    // objects still ends the loop.
    const int examined = juce::jmin (elements->size(), maxListElementsExamined);
    int taken = 0;

    for (int i = 0; i < examined && taken < maxCount; ++i)
    {
        const auto& element = elements->getReference (i);

        if (! isViewObject (element))
            continue;

        take (element);
        ++taken;
    }
}
} // namespace orvantide::panel
