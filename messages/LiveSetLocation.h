#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::messages
{
/** Where audio that KIVO commits may go for the current Live Set, and why. */
struct LiveSetLocation
{
    bool keepInOwnStorage = true; // committed audio stays in the program's own storage
    juce::String projectFolder;   // the Set's folder; only when keepInOwnStorage is false
    juce::String mediaFolder;     // the project's "Samples/Imported", else the storage folder
    juce::String reason;          // one sentence that says why
};

/** Decides from the Set file's path (empty when never saved) whether committed audio may go into
    the Set's project folder or must stay in the storage folder. liveFolders are Live's own
    folders (recordings folders and User Libraries); a Set in one of them, or inside the storage
    folder, keeps the audio in storage. */
LiveSetLocation checkLiveSetLocation (const juce::String& setPath,
                                      const juce::String& storageFolder,
                                      const juce::StringArray& liveFolders);

/** The User Library folder named in the text of Live's "Library.cfg" (ProjectPath joined with
    ProjectName in its UserLibrary section), or an empty text when it names none. */
juce::String userLibraryFromLibraryCfgText (const juce::String& text);

/** The decoded Value attribute of the first element of that name in the text, or empty. */
juce::String xmlElementValue (const juce::String& text, const juce::String& elementName);

/** Decodes &quot; &apos; &lt; &gt; and &amp;, in that order, each in one pass. */
juce::String decodeXmlEntities (const juce::String& text);
} // namespace orvantide::messages
