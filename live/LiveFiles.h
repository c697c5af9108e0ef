#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace orvantide::live
{
/** Live's own files as the program reads them, and where the program's Live-side pieces are.

    Live's preferences are looked for in the "Ableton" folder of the user's application data
    (JUCE's user application data folder: the roaming application data on Windows, ~/.config on
    Linux), in each folder whose name matches "Live *", under "Preferences". Only the lines and
    elements the program needs are read. Nothing here keeps state. [any thread] */

/** The user's folders where Live's files are looked for: the application data folder (whose
    "Ableton" folder holds Live's preferences) and the documents folder (whose "Ableton/User
    Library" is Live's default User Library). */
struct LiveUserFolders
{
    juce::File applicationData;
    juce::File documents;
};

/** JUCE's user application data and documents folders, unless tests gave others. */
LiveUserFolders currentLiveUserFolders();

/** Makes the lookups start from other folders until cleared with an empty value. For tests,
    on every system alike. */
void overrideLiveUserFolders (std::optional<LiveUserFolders> folders);

/** Of the folders "Ableton/Live *" in the user's application data, in the order the listing
    gives them, each "Preferences/<fileName>" that exists as a file. */
juce::Array<juce::File> findLivePreferencesFiles (const juce::String& fileName);

/** Of those files, the one modified last; a later one replaces the chosen one only when its time
    is strictly later, so the first listed wins a tie. No file when there is none. */
juce::File newestLivePreferencesFile (const juce::String& fileName);

/** Live's "Log.txt": the newest one, or no file. */
juce::File findLiveLogFile();

/** The last 2 MiB of a file as UTF-8 text (the whole file when shorter); empty when it does not
    exist or cannot be opened. */
juce::String readLogTail (const juce::File& file);

/** A script file's version: of its first line that begins with `VERSION = "`, the text between
    that line's first and second double quote. Empty without the file or such a line. */
juce::String readScriptVersion (const juce::File& scriptFile);

/** Live's interface language from the "Language.cfg" beside its "Log.txt": trimmed and in lower
    case, when the file exists and holds at most 64 bytes; otherwise empty. */
juce::String readLiveLanguage();

/** Live's User Library: from the newest "Library.cfg" (orvantide::platform::userLibraryFromLibraryCfg),
    else Documents / "Ableton" / "User Library". Never empty; its existence is not tested. */
juce::File findLiveUserLibrary();

/** Every place Live's User Library may be, as UTF-8 path texts: first the default Documents /
    "Ableton" / "User Library", then what each "Library.cfg" names (userLibraryFromLibraryCfgText),
    in the order found; duplicates are kept. */
juce::StringArray findLiveLibraryFolders();

/** The control-surface script file as installed in Live's User Library:
    "Remote Scripts/orvantide/__init__.py". */
juce::File installedScriptFile();

/** The control-surface script folder that ships beside the program: "Remote Scripts/orvantide". */
juce::File shippedScriptFolder();
} // namespace orvantide::live
