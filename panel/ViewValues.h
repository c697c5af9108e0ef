#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

namespace orvantide::panel
{
/** The value rules every reader of a panel view applies. A view comes from Live's side, so
    nothing in it is trusted: wrong types give the default, numbers are clamped before they are
    converted, texts are cut and lists are walked only up to a bound. [message thread] */

/** A JSON object (an array is not one). */
bool isViewObject (const juce::var& value);

/** True only for the JSON boolean true. */
bool viewBool (const juce::var& object, const juce::Identifier& key);

/** A JSON number (integer or floating point, fraction cut off, clamped to the int range);
    anything else, a text such as "3" included, gives the default. */
int viewInt (const juce::var& object, const juce::Identifier& key, int fallback);

/** Any value that converts to an integer (numbers, numeric texts, booleans); the rest gives
    the default. Out-of-range values are clamped rather than converted. */
int viewAnyInt (const juce::var& value, int fallback);

/** The value as text, cut to its first maxChars characters; an object or an array is no
    text and gives an empty one. */
juce::String viewText (const juce::var& value, int maxChars);
juce::String viewText (const juce::var& object, const juce::Identifier& key, int maxChars);

/** "#rrggbb" or "rrggbb" (either case, blanks around allowed) as an opaque ARGB colour;
    anything else gives the default. */
juce::uint32 viewColour (const juce::var& value, juce::uint32 fallback);

/** The most elements of one list a reader looks at, skipped ones included: a list that holds
    more is not walked to its end. */
constexpr int maxListElementsExamined = 256;

/** Calls take (element) for the JSON objects of the array, in order, until take has been
    called maxCount times; other elements are skipped. A value that is not an array gives
    nothing. */
void forEachViewObject (const juce::var& array,
                        int maxCount,
                        const std::function<void (const juce::var&)>& take);
} // namespace orvantide::panel
