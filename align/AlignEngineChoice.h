#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::align
{
/** One entry of the TELVA panel's engine menu: an aligner the workflow can use. */
struct AlignEngineChoice
{
    juce::String id;
    juce::String label;
    bool builtIn = false;
};
} // namespace orvantide::align
