#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::app
{
/** Which aligner TELVA's user texts have to name: they are written for VocAlign. */
enum class ActiveAligner
{
    vocAlign,
    syncVx,
    builtIn
};

/** A TELVA user text worded for the active aligner: with Sync Vx, the VocAlign hints become
    Sync Vx hints and every other "VocAlign" becomes "Sync Vx"; with the built-in engine, the
    hints to match in VocAlign become hints to press Align (other mentions stay). Keeps no
    state; any thread. */
juce::String wordForAligner (const juce::String& text, ActiveAligner aligner);
} // namespace orvantide::app
