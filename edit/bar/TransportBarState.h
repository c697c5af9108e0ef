#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace orvantide::edit
{
/** What the transport bar above a KIVO editor shows: the engine's state completed with Live's
    playing and looping flags. */
struct TransportBarState
{
    enum ApplyState : std::int32_t
    {
        readyToApply = 0,
        applying = 1,
        reverting = 2,
        applied = 3,
        nothingToApply = 4
    };

    juce::String label;
    /** At least 1. */
    std::int32_t applyCount = 1;
    bool severalClips = false;
    bool playing = false;
    bool looping = false;
    bool listeningToOriginal = false;
    std::int32_t applyState = readyToApply;

    /** Equal for the bar: the several-clips flag is not compared, as it changes nothing
        unless another field changes too. */
    bool showsLike (const TransportBarState& other) const
    {
        return label == other.label && applyCount == other.applyCount && playing == other.playing
               && looping == other.looping && listeningToOriginal == other.listeningToOriginal
               && applyState == other.applyState;
    }
};
} // namespace orvantide::edit
