#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::ara
{
/** Where the user last put a plug-in's editor window on the desktop. */
struct EditorWindowBounds
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool valid = false;
};

/** The positions file of the KIVO editor windows: {"editors": {<plug-in name>: {"x", "y",
    "width", "height"}}, "version": 1}. Writing one plug-in's entry keeps everything else in
    the file; a file that is not a JSON object is replaced. [message thread] */
class EditorWindowPositions
{
public:
    /** Invalid for an empty name, a missing or unreadable file, or a size below the minimum. */
    static EditorWindowBounds load (const juce::File& file, const juce::String& name);

    /** False (and nothing written) for an empty name or a size below the minimum, or when the
        file could not be written. */
    static bool save (const juce::File& file, const juce::String& name, const juce::Rectangle<int>& bounds);

    static constexpr int minimumWidth = 320;
    static constexpr int minimumHeight = 240;
};
} // namespace orvantide::ara
