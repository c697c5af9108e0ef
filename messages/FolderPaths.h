#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::messages
{
/** Folder paths joined and compared with either separator, and the check for Live's temporary
    places. None keeps state; any thread. */

/** The folder and the name joined with the folder's own separator ("\" when the folder holds
    "\" and no "/", else "/"); empty for an empty folder. */
juce::String joinPath (const juce::String& folder, const juce::String& name);

/** A folder path in a form that compares: ASCII letters lower-cased, "\" turned into "/",
    trailing "/" removed. */
juce::String normalizeFolderPath (const juce::String& path);

/** Whether the path lies inside the folder (after normalizing both); false for an empty folder. */
bool liveSetHasMixedFolders (const juce::String& path, const juce::String& folder);

/** Whether a Live Set lives in one of Live's temporary places: equal to or inside one of the
    given folders, or in a folder whose name ends with "temp project". */
bool checkLiveSetFolder (const juce::String& setFolder, const juce::StringArray& liveTemporaryFolders);
} // namespace orvantide::messages
