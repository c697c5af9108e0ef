/*
 * Finds and reads the pieces of Live's and the script's files that the program needs. The
 * preference lookups start from currentLiveUserFolders, list the version folders and pick the file
 * changed last; the log, language and library readers build on that choice. An override held in
 * one static value redirects these lookups, while the shipped script is looked for beside the
 * executable. Missing files give empty results, except that the User Library falls back to a path
 * under documents.
 */
#include "live/LiveFiles.h"

#include "messages/LiveSetLocation.h"
#include "platform/LiveLibraryConfig.h"

using namespace orvantide::messages;

namespace orvantide::live
{
namespace
{
    constexpr juce::int64 logTailBytes = 2 * 1024 * 1024;
    constexpr juce::int64 languageFileLimit = 64;

    // One value for the whole program, made on first use. overrideLiveUserFolders writes through
    // the returned reference and currentLiveUserFolders reads through it, so a change applies from
    // the next lookup on.
    std::optional<LiveUserFolders>& userFoldersOverride()
    {
        static std::optional<LiveUserFolders> folders;
        return folders;
    }

    juce::File abletonPreferencesRoot()
    {
        return currentLiveUserFolders().applicationData.getChildFile ("Ableton");
    }

    juce::File documentsUserLibrary()
    {
        return currentLiveUserFolders().documents.getChildFile ("Ableton").getChildFile ("User Library");
    }

    /** Skips the continuation bytes of a character cut off by the start of a tail. */
    int firstWholeCharacter (const juce::MemoryBlock& bytes)
    {
        int start = 0;
        const auto* data = static_cast<const unsigned char*> (bytes.getData());

        // Continuation bytes have the top bits 10, and a UTF-8 character has at most four bytes.
        // If the tail starts after the first byte of E2 82 AC, then 82 and AC are skipped and the
        // result is 2. The size is tested first, so an empty block is not read.
        while (start < (int) bytes.getSize() && start < 4 && (data[start] & 0xc0) == 0x80)
            ++start;

        return start;
    }
} // namespace

LiveUserFolders currentLiveUserFolders()
{
    if (const auto& folders = userFoldersOverride())
        return *folders;

    return { juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
             juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) };
}

void overrideLiveUserFolders (std::optional<LiveUserFolders> folders)
{
    userFoldersOverride() = std::move (folders);
}

juce::Array<juce::File> findLivePreferencesFiles (const juce::String& fileName)
{
    juce::Array<juce::File> files;

    for (const auto& versionFolder :
         abletonPreferencesRoot().findChildFiles (juce::File::findDirectories, false, "Live *"))
    {
        const auto file = versionFolder.getChildFile ("Preferences").getChildFile (fileName);

        if (file.existsAsFile())
            files.add (file);
    }

    return files;
}

juce::File newestLivePreferencesFile (const juce::String& fileName)
{
    juce::File newest;
    juce::int64 newestTime = 0;

    for (const auto& file : findLivePreferencesFiles (fileName))
    {
        const auto time = file.getLastModificationTime().toMilliseconds();

        // The first file is taken whatever its time, so one whose time reads as 0 is still found.
        if (newest == juce::File() || time > newestTime)
        {
            newest = file;
            newestTime = time;
        }
    }

    return newest;
}

juce::File findLiveLogFile() { return newestLivePreferencesFile ("Log.txt"); }

juce::String readLogTail (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return {};

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return {};

    const auto length = stream.getTotalLength();
    const auto start = juce::jmax<juce::int64> (0, length - logTailBytes);

    if (! stream.setPosition (start))
        return {};

    juce::MemoryBlock bytes;
    // The length was taken before reading, so text appended meanwhile is left for a later read. A
    // 3 MiB file is read from 1 MiB on.
    stream.readIntoMemoryBlock (bytes, length - start);

    const int skip = start > 0 ? firstWholeCharacter (bytes) : 0;
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + skip,
                                   (int) bytes.getSize() - skip);
}

juce::String readScriptVersion (const juce::File& scriptFile)
{
    if (! scriptFile.existsAsFile())
        return {};

    juce::StringArray lines;
    scriptFile.readLines (lines);

    // The text must stand at the very start of the line: VERSION = "1.4" gives 1.4, while an
    // indented line is passed over.
    for (const auto& line : lines)
        if (line.startsWith ("VERSION = \""))
            return line.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);

    return {};
}

juce::String readLiveLanguage()
{
    const auto log = findLiveLogFile();

    if (log == juce::File())
        return {};

    // Taken from the same Preferences folder as the newest log, so the language belongs to the
    // Live version whose log changed last.
    const auto language = log.getSiblingFile ("Language.cfg");

    if (! language.existsAsFile() || language.getSize() > languageFileLimit)
        return {};

    return language.loadFileAsString().trim().toLowerCase();
}

juce::File findLiveUserLibrary()
{
    const auto config = newestLivePreferencesFile ("Library.cfg");

    if (config != juce::File())
    {
        const auto named =
            orvantide::platform::userLibraryFromLibraryCfg (config.loadFileAsString().toStdString());

        // Only the newest file is asked. When it names no folder, the default under documents is
        // used, not an older version's file.
        if (! named.empty())
            return juce::File (juce::String::fromUTF8 (named.c_str()));
    }

    return documentsUserLibrary();
}

juce::StringArray findLiveLibraryFolders()
{
    juce::StringArray folders;
    folders.add (documentsUserLibrary().getFullPathName());

    for (const auto& config : findLivePreferencesFiles ("Library.cfg"))
    {
        const auto named = userLibraryFromLibraryCfgText (config.loadFileAsString());

        if (named.isNotEmpty())
            folders.add (named);
    }

    return folders;
}

juce::File installedScriptFile()
{
    return findLiveUserLibrary()
        .getChildFile ("Remote Scripts")
        .getChildFile ("orvantide")
        .getChildFile ("__init__.py");
}

juce::File shippedScriptFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getSiblingFile ("Remote Scripts")
        .getChildFile ("orvantide");
}
} // namespace orvantide::live
