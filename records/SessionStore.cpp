/*
 * Decides where the program keeps its files and tidies what earlier sessions left behind. The
 * constructor settles on one data root, and the store's paths are built from it and from ids
 * reduced to plain letters, digits, hyphens and underscores. The path methods compose names
 * without touching the disk; creating and deleting happen in separate methods. The two cleaning
 * methods differ in reach: one deletes whole session folders that hold nothing worth keeping, the
 * other deletes single leftover files inside session folders. Free functions choose the root, name
 * the cause of a failed consolidate and turn a path from Live into a local file.
 */
#include "records/SessionStore.h"

#include "platform/NewFolder.h"
#include "records/FileReplacement.h"

#include <cmath>

namespace orvantide::records
{
namespace
{
    const char* const newRootName = "Orvantide";
    const char* const legacyRootName = "Quendale";

    // Decides which files keep a session folder from being deleted. The prepared and aligned files
    // are known by prefix because their extension varies: "prepared-dub.aif" counts as well as
    // "prepared-dub.wav".
    bool isRecordFileName (const juce::String& name)
    {
        const auto lower = name.toLowerCase();
        return name == "recovery.json" || name == "group.json" || lower.startsWith ("prepared-dub")
               || lower.startsWith ("aligned-");
    }

    // Looks at the files directly in the folder and stops at the first hit; subfolders are left to
    // the caller.
    bool holdsRecordFile (const juce::File& folder)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            if (isRecordFileName (entry.getFile().getFileName()))
                return true;

        return false;
    }

    /** A session folder is kept while it, or one of its "dub-" folders, holds a record or a
        prepared or aligned Dub. */
    bool isProtectedSessionFolder (const juce::File& folder)
    {
        if (holdsRecordFile (folder))
            return true;

        // One level down is enough, because dubFolder places the further Dubs directly in the
        // session folder as "dub-2", "dub-3" and so on.
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
            if (entry.getFile().getFileName().startsWith ("dub-") && holdsRecordFile (entry.getFile()))
                return true;

        return false;
    }

    /** Keeps an extension to characters a file name may hold, so it cannot name another folder. */
    juce::String legalExtension (const juce::String& extension)
    {
        // "aif" and " .aif " both give ".aif". With the separators removed, the result stays part
        // of one file name.
        auto legal = extension.trim().removeCharacters ("/\\:*?\"<>|");

        if (legal.isEmpty())
            return ".wav";

        return legal.startsWithChar ('.') ? legal : "." + legal;
    }

    juce::var formatObject (const AudioFileInfo& format)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        // Stored as a whole number, so a rate of 44099.9996 is written as 44100.
        object->setProperty ("sampleRate", (juce::int64) std::round (format.sampleRate));
        object->setProperty ("bitDepth", format.bitDepth);
        object->setProperty ("channels", format.channels);
        return juce::var (object.release());
    }

    // Searches a folder tree depth first for one file whose path is given as text, ignoring case.
    // Folder names on the disk are matched against the start of the remaining text. The search has
    // a fixed budget of folder visits, and its match is of use only when filesFound is 1 and
    // outOfVisits is false.
    struct DriveWalk
    {
        int visitsLeft = 0;
        int filesFound = 0;
        // Set when the budget ran out with folders still to open; a match found by then cannot be
        // called the only one.
        bool outOfVisits = false;
        juce::File match;

        // A second file already makes the answer ambiguous, so there is no need to count further.
        bool finished() const { return filesFound >= 2 || outOfVisits; }

        // rest is the part of the path still to be matched, starting at the slash after this
        // folder's name. For "/Music/a.wav" a folder "MUSIC" matches, and its own visit receives
        // "/a.wav".
        void visit (const juce::File& folder, juce::String rest)
        {
            if (finished())
                return;

            // Each folder entered costs one visit, dead ends included. A budget of 0 ends the
            // search at the root.
            if (visitsLeft <= 0)
            {
                outOfVisits = true;
                return;
            }

            --visitsLeft;

            // The names are separated by forward slashes; a name must end where one begins.
            auto slashes = 0;

            // Several slashes in a row count as one separator.
            while (slashes < rest.length() && rest[slashes] == '/')
                ++slashes;

            // No slash means the folder's name was just the beginning of a longer name: "Mus"
            // against "Music/a.wav" leaves "ic/a.wav", which is a dead end.
            if (slashes == 0)
                return;

            rest = rest.substring (slashes);

            // The path ended in a slash, so it names a folder and not a file.
            if (rest.isEmpty())
                return;

            for (const auto& entry :
                 juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            {
                const auto name = entry.getFile().getFileName();

                if (entry.isDirectory())
                {
                    // The name must be shorter than the text, since a folder that uses all of it
                    // leaves no file name to find.
                    if (name.length() < rest.length() && rest.startsWithIgnoreCase (name))
                        visit (entry.getFile(), rest.substring (name.length()));
                }
                else if (rest.equalsIgnoreCase (name))
                {
                    ++filesFound;
                    match = entry.getFile();
                }

                // Checked after each entry, so that a result found deep in the tree also ends the
                // loops of the folders above it.
                if (finished())
                    return;
            }
        }
    };
} // namespace

juce::File dataRootInMusicFolder (const juce::File& musicFolder)
{
    const auto newRoot = musicFolder.getChildFile (newRootName);
    const auto legacyRoot = musicFolder.getChildFile (legacyRootName);

    // The older folder is used only while nothing at all bears the new name. As soon as the new
    // one exists it wins, and with neither present the new name is returned for a folder yet to be
    // made.
    if (legacyRoot.isDirectory() && ! newRoot.exists())
        return legacyRoot;

    return newRoot;
}

juce::File appDataFolder (const juce::File& overrideFolder)
{
    // An override is taken as the data root itself; the Music folders below get a root folder name
    // added.
    if (overrideFolder.getFullPathName().isNotEmpty())
        return overrideFolder;

    // Tests give the program a Music folder of its own; Windows has no variable of its own for it.
    const auto testMusicFolder =
        juce::SystemStats::getEnvironmentVariable ("ORVANTIDE_TEST_MUSIC_FOLDER", {});
    // A relative value is passed over, because it would depend on the current directory.
    if (juce::File::isAbsolutePath (testMusicFolder))
        return dataRootInMusicFolder (juce::File (testMusicFolder));

    return dataRootInMusicFolder (juce::File::getSpecialLocation (juce::File::userMusicDirectory));
}

// Finds the likely cause after a copy has failed; it copies nothing itself, though it creates the
// folder if that is missing. The folder is tested first, since free space says little about a
// folder that cannot be used. Free space equal to bytesNeeded counts as enough and gives the copy
// failure code.
juce::String consolidateFailureCode (const juce::File& targetFolder, int64_t bytesNeeded)
{
    if (! targetFolder.createDirectory().wasOk() || ! targetFolder.isDirectory()
        || ! targetFolder.hasWriteAccess())
        return "consolidate-folder";

    return targetFolder.getBytesFreeOnVolume() < bytesNeeded ? "consolidate-disk-full"
                                                             : "consolidate-copy-failed";
}

juce::File
findFileIgnoringCase (const juce::File& rootFolder, const juce::String& pathAfterDrive, int maxVisits)
{
    DriveWalk walk;
    walk.visitsLeft = maxVisits;
    walk.visit (rootFolder, pathAfterDrive);

    // An empty file is returned for no match, for two matches and for a search cut short, so the
    // caller never gets a guess. Two matches can occur where a folder holds names that differ only
    // in case.
    if (walk.outOfVisits || walk.filesFound != 1)
        return {};

    return walk.match;
}

// Returns an existing file or an empty one. A drive path written purely with forward slashes is
// looked up name by name; other paths must be absolute and exist as they are written.
juce::File localFileFromLivePath (const juce::String& pathText)
{
    const auto text = pathText.trim();

#if JUCE_WINDOWS
    // Live may write a drive path with forward slashes and another case than the disk's.
    if (text.length() >= 3 && juce::CharacterFunctions::isLetter (text[0]) && text[1] == ':'
        && text.containsChar ('/') && ! text.containsChar ('\\'))
    {
        // The backslash matters: on Windows "C:" alone means the current directory of that drive,
        // not its root.
        const juce::File driveRoot (text.substring (0, 2) + "\\");

        if (! driveRoot.isDirectory())
            return {};

        // "C:/Music/a.wav" is searched as "/Music/a.wav" below "C:\"; the leading slash is kept
        // because the walk expects one before each name.
        return findFileIgnoringCase (driveRoot, text.substring (2));
    }

    const auto isAbsolute = text.startsWithChar ('\\') || (text.length() >= 2 && text[1] == ':');
#else
    const auto isAbsolute = text.startsWithChar ('/');
#endif

    // The test for an absolute path comes first because juce::File expects one.
    if (isAbsolute && juce::File (text).existsAsFile())
        return juce::File (text);

    return {};
}

// The root is chosen once, here, so later changes to the environment or the Music folder do not
// move a store in use. No folder is created yet.
SessionStore::SessionStore (const juce::File& overrideRoot)
    : dataRoot (appDataFolder (overrideRoot))
{
}

// Stops at the first folder that cannot be made, and leaves the ones made before it in place.
bool SessionStore::createFolders() const
{
    // The session folders under "sessions" hold files Live plays: no one else writes beside them.
    for (const auto* name : { "in", "out", "sessions", "Backups" })
        if (! platform::createFoldersWritableByOwnerOnly (
                dataRoot.getChildFile (name).getFullPathName().toStdString()))
            return false;

    return true;
}

juce::File SessionStore::sessionsFolder() const { return dataRoot.getChildFile ("sessions"); }

// This folder lies among the session folders, which is why both cleaning methods skip the name
// "edit".
juce::File SessionStore::editSessionsFolder() const { return sessionsFolder().getChildFile ("edit"); }

juce::File SessionStore::historyFolder() const { return dataRoot.getChildFile ("history"); }

juce::File SessionStore::alignedFile() const
{
    return dataRoot.getChildFile ("out").getChildFile ("aligned.wav");
}

// Ids "a.1" and "7" give "a1-7". An empty second id adds no hyphen, so the folder is then named
// after the session alone.
juce::File SessionStore::sessionFolder (const juce::String& sessionId, const juce::String& secondId) const
{
    auto name = safeFolderName (sessionId);

    if (secondId.isNotEmpty())
        name << "-" << safeFolderName (secondId);

    return sessionsFolder().getChildFile (name);
}

juce::File SessionStore::editSessionFolder (const juce::String& sessionId,
                                            const juce::String& secondId,
                                            const juce::String& thirdId) const
{
    // An empty session id gets a name of its own here, where safeFolderName would have given
    // "session".
    auto name = sessionId.isEmpty() ? juce::String ("edit-session") : safeFolderName (sessionId);

    // Empty ids are left out together with their hyphen: "a", "" and "c" give "a-c".
    for (const auto* id : { &secondId, &thirdId })
        if (id->isNotEmpty())
            name << "-" << safeFolderName (*id);

    return editSessionsFolder().getChildFile (name);
}

juce::File SessionStore::guideFile (const juce::String& sessionId, const juce::String& secondId) const
{
    return sessionFolder (sessionId, secondId).getChildFile ("guide.wav");
}

juce::File SessionStore::dubFile (const juce::String& sessionId, const juce::String& secondId) const
{
    return sessionFolder (sessionId, secondId).getChildFile ("dub.wav");
}

juce::File SessionStore::recoveryFile (const juce::String& sessionId, const juce::String& secondId) const
{
    return sessionFolder (sessionId, secondId).getChildFile ("recovery.json");
}

juce::File
SessionStore::dubFolder (const juce::String& sessionId, const juce::String& secondId, int dubNumber) const
{
    const auto folder = sessionFolder (sessionId, secondId);
    // The first Dub lives in the session folder itself, as does any number below 1; number 2 gives
    // the subfolder "dub-2". The cleaning methods look for the same "dub-" prefix, so it has to
    // change in all of these places together.
    return dubNumber > 1 ? folder.getChildFile ("dub-" + juce::String (dubNumber)) : folder;
}

juce::File SessionStore::preparedDubFile (const juce::String& sessionId,
                                          const juce::String& secondId,
                                          const juce::String& extension) const
{
    // The fixed prefix is one that isRecordFileName knows, so a session with a prepared Dub is
    // kept by removeStaleSessions.
    return sessionFolder (sessionId, secondId).getChildFile ("prepared-dub" + legalExtension (extension));
}

// Drops every character outside the ASCII letters, digits, "-" and "_", so no result can contain a
// separator or start with a dot. "../x" gives "x", and a text with nothing left, such as "..",
// gives "session".
juce::String SessionStore::safeFolderName (const juce::String& text)
{
    juce::String safe;

    for (auto c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_')
            safe << juce::String::charToString (c);

    return safe.isEmpty() ? juce::String ("session") : safe;
}

// Deletes the session folders other than the given session's, unless they hold a record or a
// prepared or aligned Dub.
void SessionStore::removeStaleSessions (const juce::String& sessionId, const juce::String& secondId) const
{
    const auto current = sessionFolder (sessionId, secondId).getFileName();
    const auto sessions = sessionsFolder();

    if (! sessions.isDirectory())
        return;

    // The full list is collected before anything is deleted, so the deletions do not disturb the
    // walk.
    for (const auto& folder : sessions.findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = folder.getFileName();

        // A name that begins with a dot is no session's (TELVA's notes of the files it makes).
        if (name == current || name == "edit" || name.startsWith (".") || isProtectedSessionFolder (folder))
            continue;

        // Links inside are removed, never followed; what cannot be deleted stays.
        folder.deleteRecursively (false);
    }
}

// Goes through the session folders, the current and the protected ones included, and deletes just
// the files that FileReplacement reports as leftovers. The result lists the files that were really
// deleted.
juce::Array<juce::File> SessionStore::removeCutShortWrites() const
{
    juce::Array<juce::File> removed;

    for (const auto& session : sessionsFolder().findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = session.getFileName();

        // Links are skipped here and again for the Dub folders and the files, since a link may
        // lead out of the sessions folder.
        if (name == "edit" || name.startsWith (".") || session.isSymbolicLink())
            continue;

        juce::Array<juce::File> folders{ session };
        folders.addArray (session.findChildFiles (juce::File::findDirectories, false, "dub-*"));

        for (const auto& folder : folders)
            if (! folder.isSymbolicLink())
                for (const auto& file : FileReplacement::leftoversIn (folder))
                    if (! file.isSymbolicLink() && file.deleteFile())
                        removed.add (file);
    }

    return removed;
}

// Writes "format.json" into the session folder. The top level carries a rate or bit depth only
// when both files share it; the separate "guide" and "dub" objects carry each file's own values in
// any case.
bool SessionStore::writeFormatRecord (const juce::String& sessionId,
                                      const juce::String& secondId,
                                      const AudioFileInfo& guide,
                                      const AudioFileInfo& dub,
                                      double liveSampleRate,
                                      int32_t liveBitDepth) const
{
    auto record = std::make_unique<juce::DynamicObject>();
    const auto guideRate = (juce::int64) std::round (guide.sampleRate);

    // With a Guide at 48000 and a Dub at 44100 there is no common "sampleRate" key.
    if (sampleRatesMatch (guide.sampleRate, dub.sampleRate) && guideRate > 0)
        record->setProperty ("sampleRate", guideRate);

    if (guide.bitDepth == dub.bitDepth && guide.bitDepth > 0)
        record->setProperty ("bitDepth", guide.bitDepth);

    // A value of zero or less is left out instead of being written as if it were a format.
    if (liveSampleRate > 0.0)
        record->setProperty ("liveSampleRate", (juce::int64) std::round (liveSampleRate));

    if (liveBitDepth > 0)
        record->setProperty ("liveBitDepth", liveBitDepth);

    record->setProperty ("guide", formatObject (guide));
    record->setProperty ("dub", formatObject (dub));

    const auto file = sessionFolder (sessionId, secondId).getChildFile ("format.json");

    // The session folder may not exist yet, as composing its path does not create it.
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    return replaceFileText (file, juce::JSON::toString (juce::var (record.release()), true, 15));
}

// Builds the text from the disk's state at the time of the call. The Guide and Dub named here are
// the fixed files in "in", not the copies in a session folder, and they alone are checked for
// presence.
juce::String SessionStore::describeFolders() const
{
    const auto in = dataRoot.getChildFile ("in");
    const auto presence = [] (const juce::File& file)
    { return file.getFullPathName() + (file.existsAsFile() ? " (present)" : " (missing)"); };

    juce::StringArray lines;
    lines.add ("Root: " + dataRoot.getFullPathName());
    lines.add ("Input:  " + in.getFullPathName());
    lines.add ("Output: " + dataRoot.getChildFile ("out").getFullPathName());
    lines.add ("Sessions: " + sessionsFolder().getFullPathName());
    lines.add ("Backups: " + dataRoot.getChildFile ("Backups").getFullPathName());
    lines.add ("Guide:  " + presence (in.getChildFile ("guide.wav")));
    lines.add ("Dub:    " + presence (in.getChildFile ("dub.wav")));
    lines.add ("Export: " + alignedFile().getFullPathName());
    return lines.joinIntoString ("\n");
}
} // namespace orvantide::records
