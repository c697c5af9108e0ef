#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace orvantide::panel
{
/** The bounds a view text from Live's side must keep before it is parsed. */
struct ViewJsonLimits
{
    size_t maxBytes = 1u << 20;
    /** Arrays and objects inside each other; a view needs 5. */
    int maxDepth = 32;
};

/** Parses a view text when it keeps the limits: its size first, then its nesting (counted
    outside strings, without parsing), so that no parser recursion or allocation follows a
    hostile text. Returns false with a sentence in problem otherwise. */
bool parseViewJson (const juce::String& text,
                    juce::var& parsed,
                    juce::String& problem,
                    const ViewJsonLimits& limits = {});
} // namespace orvantide::panel
