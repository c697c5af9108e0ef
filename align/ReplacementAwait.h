#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::align
{
/** The wait for Live's replacement of a Dub's audio, which the program around the workflow
    keeps with its watchdog. [any thread] */
class ReplacementAwait
{
public:
    virtual ~ReplacementAwait() = default;

    /** Live's replacement in the lifecycle is awaited from now on. */
    virtual void awaitReplacement (const juce::String& lifecycleId) = 0;

    /** Live's replacement is no longer awaited. */
    virtual void stopAwaitingReplacement() = 0;
};
} // namespace orvantide::align
