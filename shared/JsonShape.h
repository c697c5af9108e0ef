#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::shared
{
/** What a reader needs to know of a JSON text before the framework's parser sees it, found in
    one pass without building the value: whether it nests deeper than allowed (the framework's
    parser recurses once per level) and the top-level object's "cmd" when that is a text. */
struct JsonShape
{
    bool tooDeep = false;
    juce::String topLevelCommand;
};

JsonShape inspectJson (const juce::String& text, int maxDepth);
} // namespace orvantide::shared
