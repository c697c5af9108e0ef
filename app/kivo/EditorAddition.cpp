/*
 * Checks the chosen file's extension, ignoring case, before the busy state, so a wrong file is
 * reported as such even while work runs; an empty result lets the addition go ahead.
 */
#include "app/kivo/EditorAddition.h"

namespace orvantide::app
{
std::optional<EditorAddRefusal> editorAddRefusal (const juce::File& chosen, bool busy)
{
    if (! chosen.getFileExtension().equalsIgnoreCase (".vst3"))
        return EditorAddRefusal{ "ARA-EDITOR-TYPE", "Choose a .vst3 plug-in.", chosen.getFullPathName() };

    if (busy)
        return EditorAddRefusal{ "ARA-EDITOR-ADD-BUSY",
                                 "Close the KIVO session and finish the current work, then add the editor.",
                                 "Adding an ARA editor is idle-only." };

    return std::nullopt;
}
} // namespace orvantide::app
