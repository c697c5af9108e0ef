#pragma once

#include "records/AudioFileHelpers.h"

#include <juce_core/juce_core.h>

namespace orvantide::records
{
/** The data root: the override folder when one is given, else "Orvantide" in the user's Music
    folder, or the legacy "Quendale" there when only that exists. Creates nothing. */
juce::File appDataFolder (const juce::File& overrideFolder = {});

/** The data root rule applied to a given Music folder (what appDataFolder uses). */
juce::File dataRootInMusicFolder (const juce::File& musicFolder);

/** The problem code after copying consolidated audio into the target folder failed:
    "consolidate-folder", "consolidate-disk-full" or "consolidate-copy-failed". */
juce::String consolidateFailureCode (const juce::File& targetFolder, int64_t bytesNeeded);

/** The local file a path text from Live names, or an empty file value when it names none.
    Callers use the result only when it exists and otherwise fall back to the clip's own path. */
juce::File localFileFromLivePath (const juce::String& pathText);

/** Looks a drive-relative path text ("/Folder/Sub/File.wav") up under a root folder, comparing
    names ignoring case. At most maxVisits folders are entered (the root included); the result is
    the one file found, or empty when none, more than one, or too many folders were involved. */
juce::File
findFileIgnoringCase (const juce::File& rootFolder, const juce::String& pathAfterDrive, int maxVisits = 4000);

/** The data root and the names of every folder and file under it that KIVO and TELVA work in.
    Holds nothing but the root, so every operation may run on any thread without a lock; names
    that come from Live become folder names only through safeFolderName.
*/
class SessionStore
{
public:
    /** The store over appDataFolder (overrideRoot). */
    explicit SessionStore (const juce::File& overrideRoot = {});

    juce::File root() const { return dataRoot; }

    /** Creates "in", "out", "sessions" and "Backups" under the root, each folder it makes writable
        by its owner alone; true when all four exist. */
    bool createFolders() const;

    juce::File sessionsFolder() const;
    juce::File editSessionsFolder() const;
    juce::File historyFolder() const;
    juce::File alignedFile() const;

    /** sessions/<safe session id>[-<safe second id>]: the folder of one TELVA session. */
    juce::File sessionFolder (const juce::String& sessionId, const juce::String& secondId) const;

    /** sessions/edit/<safe session id or "edit-session">[-<safe second>][-<safe third>]. */
    juce::File editSessionFolder (const juce::String& sessionId,
                                  const juce::String& secondId,
                                  const juce::String& thirdId) const;

    juce::File guideFile (const juce::String& sessionId, const juce::String& secondId) const;
    juce::File dubFile (const juce::String& sessionId, const juce::String& secondId) const;
    juce::File recoveryFile (const juce::String& sessionId, const juce::String& secondId) const;

    /** "dub-<n>" inside the session folder for n above 1, else the session folder itself. */
    juce::File dubFolder (const juce::String& sessionId, const juce::String& secondId, int dubNumber) const;

    /** "prepared-dub" plus the extension (".wav" when empty; a dot is added when missing). */
    juce::File preparedDubFile (const juce::String& sessionId,
                                const juce::String& secondId,
                                const juce::String& extension) const;

    /** Keeps only ASCII letters, digits, "-" and "_"; "session" when nothing is left. */
    static juce::String safeFolderName (const juce::String& text);

    /** Deletes every other TELVA session folder that holds no record, prepared Dub or aligned
        file (directly or in a "dub-" folder); a folder whose name begins with a dot is no
        session's and stays. Never fails: what cannot be deleted stays. */
    void removeStaleSessions (const juce::String& sessionId, const juce::String& secondId) const;

    /** Deletes what writes cut short left in TELVA's session folders and their "dub-" folders:
        the hidden temporaries of records::FileReplacement, which a finished write never leaves.
        Only while nothing writes there (TELVA's start). Returns the files removed. */
    juce::Array<juce::File> removeCutShortWrites() const;

    /** Writes the session's "format.json" (written, never read); true when it was replaced. */
    bool writeFormatRecord (const juce::String& sessionId,
                            const juce::String& secondId,
                            const AudioFileInfo& guide,
                            const AudioFileInfo& dub,
                            double liveSampleRate,
                            int32_t liveBitDepth) const;

    /** The folder summary of the TELVA integration report, one line per place. */
    juce::String describeFolders() const;

    /** Copies frames [start, start + count) of the source into a WAV working copy at the target
        rate (converting when the rates differ), replacing the target only once the copy is whole.
        A negative count means up to the end; a target rate of 0 or less keeps the source's rate.
        The source is never written. On failure the reason goes to errorOut when given. */
    static bool makeWorkingCopy (const juce::File& source,
                                 const juce::File& target,
                                 int64_t startFrame,
                                 int64_t frameCount,
                                 double targetSampleRate,
                                 juce::String* errorOut = nullptr);

private:
    juce::File dataRoot;
};
} // namespace orvantide::records
