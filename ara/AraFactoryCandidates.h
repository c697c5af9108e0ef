#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::ara
{
/** The class names under which a plug-in's ARA factory is looked for, in order: the preferred
    name when given, then for each described plug-in its name, its name + "Ara", and its name
    cut after " VST" (any letter case) + "Ara"; each name once. Editors name their factory
    class in these ways. */
juce::StringArray araFactoryCandidateNames (const juce::String& preferredName,
                                            const juce::StringArray& pluginNames);
} // namespace orvantide::ara
