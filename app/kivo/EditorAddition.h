#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace orvantide::app
{
/** A problem that keeps a chosen ARA editor from being added. */
struct EditorAddRefusal
{
    juce::String tag;
    juce::String text;
    juce::String detail;
};

/** Why an editor the user chose by hand cannot be added now: a file that is not a ".vst3"
    plug-in, or work under way (adding an editor rescans plug-ins, which waits for idle). */
std::optional<EditorAddRefusal> editorAddRefusal (const juce::File& chosen, bool busy);
} // namespace orvantide::app
