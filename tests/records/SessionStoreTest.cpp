/*
 * Checks where session data is placed on disk, which session folders and temporary files a cleanup
 * may delete, and how paths given as text are resolved to existing files. The tests work in
 * temporary folders with real files: touch lays out a small tree, a SessionStore or a free
 * function runs on it, and the tree or the returned path is compared with the expected one. Tests
 * share no state, so they can run in any order. The exception to explicit roots is the
 * default-root test, which redirects HOME before it builds its store.
 */
#include "records/SessionStore.h"

#include "support/ScopedEnvironment.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

namespace
{
juce::File tempRoot (const orvtest::TemporaryFolder& folder) { return juce::File (folder.path()); }

void touch (const juce::File& file)
{
    // The parent folders are made first, so a test can name a deeply nested file in one call.
    file.getParentDirectory().createDirectory();
    // ASSERT_TRUE returns from touch alone. A failed write marks the test as failed, but the
    // caller still runs on.
    ASSERT_TRUE (file.replaceWithText ("x"));
}
} // namespace

TEST (SessionStoreTest, DataRootPrefersTheNewFolderUnlessOnlyTheLegacyOneExists)
{
    orvtest::TemporaryFolder folder;
    const auto music = tempRoot (folder);

    // Three states are tried in turn: neither folder exists, only the legacy one, then both. The
    // steps build on each other, so their order matters.
    EXPECT_EQ (dataRootInMusicFolder (music), music.getChildFile ("Orvantide"));
    EXPECT_FALSE (music.getChildFile ("Orvantide").exists()) << "finding the root creates nothing";

    ASSERT_TRUE (music.getChildFile ("Quendale").createDirectory());
    EXPECT_EQ (dataRootInMusicFolder (music), music.getChildFile ("Quendale"));

    // With both folders present the new one wins again, even though the legacy folder is still
    // there.
    ASSERT_TRUE (music.getChildFile ("Orvantide").createDirectory());
    EXPECT_EQ (dataRootInMusicFolder (music), music.getChildFile ("Orvantide"));

    // An explicit root is returned as given, with no folder name added and no need for it to
    // exist.
    const juce::File overrideRoot ("/somewhere/else");
    EXPECT_EQ (appDataFolder (overrideRoot), overrideRoot);
}

TEST (SessionStoreTest, DefaultRootIsInTheUsersMusicFolder)
{
    orvtest::TemporaryFolder folder;
    // HOME has to change before the store is built, because the default root is derived from it.
    // Being declared after folder, this guard is destroyed first, so HOME is restored before
    // folder goes away.
    const orvtest::ScopedEnvironment home ("HOME", folder.path());

    const SessionStore store;
#if JUCE_WINDOWS
    // Windows takes the Music folder from the shell, not from HOME.
    EXPECT_EQ (store.root(),
               dataRootInMusicFolder (juce::File::getSpecialLocation (juce::File::userMusicDirectory)));
    return;
#endif
    EXPECT_EQ (store.root(), tempRoot (folder).getChildFile ("Music").getChildFile ("Orvantide"));
    // Building a store must not touch the disk; making folders is left to createFolders.
    EXPECT_FALSE (store.root().exists());
}

TEST (SessionStoreTest, SafeFolderNames)
{
    // ASCII letters, digits, hyphen and underscore stay, while spaces, dots, slashes, colons and
    // accented letters are dropped. If nothing is left, the name becomes "session", so a folder
    // name is never empty. "../../etc" loses its dots and slashes and gives "etc", which cannot
    // climb out of the parent folder.
    const std::pair<const char*, const char*> cases[] = {
        { "", "session" },
        { "\xC3\xA9\xC3\xA0 / \\", "session" },
        { "my session 1", "mysession1" },
        { "../../etc", "etc" },
        { "a-b_C9", "a-b_C9" },
        { "C:\\Users\\x", "CUsersx" },
    };

    // The plain const char* constructor of juce::String expects ASCII, so the case with bytes
    // above 127 has to go through fromUTF8.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (SessionStore::safeFolderName (juce::String::fromUTF8 (text)), expected) << text;
}

TEST (SessionStoreTest, FolderAndFileNames)
{
    orvtest::TemporaryFolder folder;
    const SessionStore store (tempRoot (folder));
    const auto sessions = tempRoot (folder).getChildFile ("sessions");

    EXPECT_EQ (store.sessionsFolder(), sessions);
    EXPECT_EQ (store.editSessionsFolder(), sessions.getChildFile ("edit"));
    EXPECT_EQ (store.historyFolder(), tempRoot (folder).getChildFile ("history"));
    EXPECT_EQ (store.alignedFile(), tempRoot (folder).getChildFile ("out/aligned.wav"));

    // The two names are cleaned separately and joined by a hyphen. An empty second name is left
    // out together with the hyphen, but one that only becomes empty through cleaning, such as
    // "///", turns into "session".
    EXPECT_EQ (store.sessionFolder ("abc", ""), sessions.getChildFile ("abc"));
    EXPECT_EQ (store.sessionFolder ("abc", "///"), sessions.getChildFile ("abc-session"));
    EXPECT_EQ (store.sessionFolder ("../..", "../x"), sessions.getChildFile ("session-x"));
    EXPECT_EQ (store.guideFile ("s", "l"), sessions.getChildFile ("s-l/guide.wav"));
    EXPECT_EQ (store.dubFile ("s", "l"), sessions.getChildFile ("s-l/dub.wav"));
    EXPECT_EQ (store.recoveryFile ("s", "l"), sessions.getChildFile ("s-l/recovery.json"));

    // Dub numbers 0 and 1 both mean the session folder itself; a higher number such as 3 gets its
    // own subfolder.
    EXPECT_EQ (store.dubFolder ("s", "", 0), sessions.getChildFile ("s"));
    EXPECT_EQ (store.dubFolder ("s", "", 1), sessions.getChildFile ("s"));
    EXPECT_EQ (store.dubFolder ("s", "", 3), sessions.getChildFile ("s/dub-3"));

    // An empty extension falls back to wav. Spaces around the extension are trimmed, and a dot is
    // added only where it is missing, so " aif " and ".flac" both end up with one dot.
    EXPECT_EQ (store.preparedDubFile ("s", "", ""), sessions.getChildFile ("s/prepared-dub.wav"));
    EXPECT_EQ (store.preparedDubFile ("s", "", " aif "), sessions.getChildFile ("s/prepared-dub.aif"));
    EXPECT_EQ (store.preparedDubFile ("s", "", ".flac"), sessions.getChildFile ("s/prepared-dub.flac"));
    // Removing the three slashes from "/../../x" leaves "....x". That already starts with a dot,
    // so none is added and the name stays a single path component.
    EXPECT_EQ (store.preparedDubFile ("s", "", "/../../x"), sessions.getChildFile ("s/prepared-dub....x"))
        << "an extension can never lead out of the session folder";

    // Empty parts are skipped when the three names are joined, so "e 1", "" and "r/2" give
    // "e1-r2". With all three empty a fixed name is used, otherwise the result would be the edit
    // folder itself.
    EXPECT_EQ (store.editSessionFolder ("", "", ""), sessions.getChildFile ("edit/edit-session"));
    EXPECT_EQ (store.editSessionFolder ("e 1", "", "r/2"), sessions.getChildFile ("edit/e1-r2"));
    EXPECT_EQ (store.editSessionFolder ("e", "l", "r"), sessions.getChildFile ("edit/e-l-r"));
}

TEST (SessionStoreTest, CreateFoldersMakesTheFourFoldersAndReportsFailure)
{
    orvtest::TemporaryFolder folder;
    // Neither "deep" nor "root" exists yet, so createFolders has to make the missing parents too.
    const SessionStore store (tempRoot (folder).getChildFile ("deep/root"));
    ASSERT_TRUE (store.createFolders());

    for (const auto* name : { "in", "out", "sessions", "Backups" })
        EXPECT_TRUE (store.root().getChildFile (name).isDirectory()) << name;

    EXPECT_TRUE (store.createFolders()) << "existing folders count as success";

    // A plain file sits where the root should be, so no folder can be made below it and the call
    // must report false.
    touch (tempRoot (folder).getChildFile ("blocked"));
    EXPECT_FALSE (SessionStore (tempRoot (folder).getChildFile ("blocked")).createFolders());
}

TEST (SessionStoreTest, RemoveStaleSessionsKeepsFoldersWithRecords)
{
    orvtest::TemporaryFolder folder;
    const SessionStore store (tempRoot (folder));
    const auto sessions = store.sessionsFolder();

    // This is the folder that sessionFolder gives for "current" and "life". It holds the same file
    // as "plain", which is removed, so it stays because it is the running session and not because
    // of its content.
    touch (sessions.getChildFile ("current-life/guide.wav"));
    touch (sessions.getChildFile ("edit/edit-recovery.json.old"));
    // A record one level down counts if its folder is named like "dub-2" in lower case. "Dub-2" in
    // capitalDub and "deeper" in recordInside do not match, so the records there do not save their
    // sessions.
    touch (sessions.getChildFile ("withDubRecord/dub-2/recovery.json"));
    touch (sessions.getChildFile ("capitalDub/Dub-2/recovery.json"));
    // Unlike the dub folder names, this file name is matched whatever its case.
    touch (sessions.getChildFile ("capitalPrepared/PREPARED-DUB.WAV"));
    touch (sessions.getChildFile ("aligned/Aligned-1.wav"));
    touch (sessions.getChildFile ("group/group.json"));
    touch (sessions.getChildFile ("plain/guide.wav"));
    touch (sessions.getChildFile ("recordInside/deeper/recovery.json"));
    touch (sessions.getChildFile (".claims/note.claim"));
    // The name alone is not enough: here recovery.json is a folder, so it does not count as a
    // record and the session goes.
    ASSERT_TRUE (sessions.getChildFile ("folderNamedRecovery/recovery.json").createDirectory());
    ASSERT_TRUE (sessions.getChildFile ("empty").createDirectory());

    // A link inside a stale folder is removed, its target left alone.
    orvtest::TemporaryFolder outside;
    touch (tempRoot (outside).getChildFile ("keep.wav"));
    ASSERT_TRUE (sessions.getChildFile ("linked").createDirectory());
    // Where no link can be made, "linked" is just an empty folder and has to be removed all the
    // same.
    const bool linked = tempRoot (outside).createSymbolicLink (sessions.getChildFile ("linked/out"), true);
#if ! JUCE_WINDOWS
    ASSERT_TRUE (linked); // Windows makes links only with a privilege (wine not at all)
#endif
    // On Windows the assertion above is compiled out, which would leave the variable unused.
    juce::ignoreUnused (linked);

    store.removeStaleSessions ("current", "life");

    for (const auto* kept :
         { "current-life", "edit", "withDubRecord", "capitalPrepared", "aligned", "group", ".claims" })
        EXPECT_TRUE (sessions.getChildFile (kept).isDirectory()) << kept;

    for (const auto* removed :
         { "capitalDub", "plain", "recordInside", "folderNamedRecovery", "empty", "linked" })
        EXPECT_FALSE (sessions.getChildFile (removed).exists()) << removed;

    EXPECT_TRUE (tempRoot (outside).getChildFile ("keep.wav").existsAsFile());

    // A root without a sessions folder has nothing to clean. The call only has to return without
    // trouble.
    SessionStore (tempRoot (folder).getChildFile ("nothing-here")).removeStaleSessions ("a", "b");
}

TEST (SessionStoreTest, AStartRemovesTheTemporariesOfWritesCutShortInTheSessionFolders)
{
    orvtest::TemporaryFolder folder;
    const SessionStore store (tempRoot (folder));
    const auto session = store.sessionFolder ("s1", "life-1");
    // A leftover of an interrupted write has a leading dot and "_temp" in its name. It is looked
    // for in the session folder and in its dub folders, hence the one in "dub-2".
    const juce::Array<juce::File> cutShort{ session.getChildFile (".recovery_temp1a2b3c4d.json"),
                                            session.getChildFile (".dub_temp5e6f.wav"),
                                            session.getChildFile ("dub-2").getChildFile (
                                                ".prepared-dub_temp9.wav") };
    // Each entry misses one condition: the first is a finished record, the second has no "_temp",
    // and the last three have a matching name but lie in a subfolder that is no dub folder, in an
    // edit session and in the data root.
    const juce::Array<juce::File> kept{ session.getChildFile ("recovery.json"),
                                        session.getChildFile (".hidden.wav"),
                                        session.getChildFile ("deeper").getChildFile (".guide_temp1.wav"),
                                        store.editSessionsFolder().getChildFile ("e-1").getChildFile (
                                            ".x_temp1.json"),
                                        store.root().getChildFile (".dub-tracks_temp1.json") };

    for (const auto& file : cutShort)
        touch (file);

    for (const auto& file : kept)
        touch (file);

    const auto removed = store.removeCutShortWrites();
    // The returned list names what was deleted, so its size must be exactly the three files of
    // cutShort.
    EXPECT_EQ (removed.size(), cutShort.size());

    for (const auto& file : cutShort)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();

    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
}

TEST (SessionStoreTest, FormatRecord)
{
    orvtest::TemporaryFolder folder;
    const SessionStore store (tempRoot (folder));
    const auto file = store.sessionFolder ("s", "l").getChildFile ("format.json");

    // Rates are rounded, not truncated: 48000.4 and 47999.6 both become 48000, where truncation
    // would give 47999 for the second. The fourth number of each format, 100 and 50, does not
    // appear in the record.
    ASSERT_TRUE (
        store.writeFormatRecord ("s", "l", { 48000.4, 24, 2, 100 }, { 47999.6, 24, 1, 50 }, 48000.0, 24));
    EXPECT_EQ (file.loadFileAsString(),
               "{\"sampleRate\": 48000, \"bitDepth\": 24, \"liveSampleRate\": 48000, \"liveBitDepth\": 24, "
               "\"guide\": {\"sampleRate\": 48000, \"bitDepth\": 24, \"channels\": 2}, "
               "\"dub\": {\"sampleRate\": 48000, \"bitDepth\": 24, \"channels\": 1}}");

    // With live values of zero and two formats that differ, the four top-level numbers are left
    // out and just the guide and dub blocks remain. The second write replaces the first record
    // completely.
    ASSERT_TRUE (store.writeFormatRecord ("s", "l", { 44100.0, 16, 2, 1 }, { 48000.0, 24, 2, 1 }, 0.0, 0));
    EXPECT_EQ (file.loadFileAsString(),
               "{\"guide\": {\"sampleRate\": 44100, \"bitDepth\": 16, \"channels\": 2}, "
               "\"dub\": {\"sampleRate\": 48000, \"bitDepth\": 24, \"channels\": 2}}");

    // The search does not ask for hidden files to be ignored, so a temporary with a leading dot
    // would raise the count above 1.
    EXPECT_EQ (file.getParentDirectory()
                   .findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no)
                   .size(),
               1)
        << "no temporary file is left beside the record";
}

TEST (SessionStoreTest, DescribeFolders)
{
    orvtest::TemporaryFolder folder;
    const SessionStore store (tempRoot (folder));
    // Only the guide exists, so the text below shows both outcomes: "(present)" for the guide and
    // "(missing)" for the dub.
    touch (tempRoot (folder).getChildFile ("in/guide.wav"));
    const auto root = tempRoot (folder).getFullPathName();
    const auto in = root + juce::File::getSeparatorString() + "in";
    const auto out = root + juce::File::getSeparatorString() + "out";
    const auto separator = juce::File::getSeparatorString();

    EXPECT_EQ (store.describeFolders(),
               "Root: " + root + "\nInput:  " + in + "\nOutput: " + out + "\nSessions: " + root + separator
                   + "sessions\nBackups: " + root + separator + "Backups\nGuide:  " + in + separator
                   + "guide.wav (present)\nDub:    " + in + separator + "dub.wav (missing)\nExport: " + out
                   + separator + "aligned.wav");
}

TEST (SessionStoreTest, ConsolidateFailureCodes)
{
    orvtest::TemporaryFolder folder;
    const auto target = tempRoot (folder).getChildFile ("new/target");

    // The function tries to make the target folder, then compares the byte count with the free
    // space. No disk has room for the largest int64_t, so this gives the disk-full code and leaves
    // the new folder behind.
    EXPECT_EQ (consolidateFailureCode (target, std::numeric_limits<int64_t>::max()), "consolidate-disk-full");
    EXPECT_TRUE (target.isDirectory());
    // The folder exists and one byte fits, so the copy itself is what remains to blame.
    EXPECT_EQ (consolidateFailureCode (target, 1), "consolidate-copy-failed");

    // "file" is a plain file, so the folder "file/sub" cannot be made. That cause is reported
    // before space is considered.
    touch (tempRoot (folder).getChildFile ("file"));
    EXPECT_EQ (consolidateFailureCode (tempRoot (folder).getChildFile ("file/sub"), 1), "consolidate-folder");
}

TEST (SessionStoreTest, LocalFileFromLivePath)
{
    orvtest::TemporaryFolder folder;
    const auto file = tempRoot (folder).getChildFile ("clip.wav");
    touch (file);

    EXPECT_EQ (localFileFromLivePath ("  " + file.getFullPathName() + "\n"), file);
    // A default-constructed juce::File is the answer for every text that names no existing file,
    // so callers must check for it.
    EXPECT_EQ (localFileFromLivePath (tempRoot (folder).getChildFile ("missing.wav").getFullPathName()),
               juce::File());
    EXPECT_EQ (localFileFromLivePath (tempRoot (folder).getFullPathName()), juce::File())
        << "a folder is not a file";
    EXPECT_EQ (localFileFromLivePath ("clip.wav"), juce::File()) << "relative paths are not used";
    EXPECT_EQ (localFileFromLivePath (""), juce::File());
}

TEST (SessionStoreTest, DriveWalkFindsExactlyOneFileIgnoringCase)
{
    orvtest::TemporaryFolder folder;
    const auto root = tempRoot (folder);
    touch (root.getChildFile ("Users/Me/Music/Take 1.wav"));

    // Names are compared without case at every level, but the result carries the spelling found on
    // disk.
    EXPECT_EQ (findFileIgnoringCase (root, "/users/ME/music/take 1.WAV"),
               root.getChildFile ("Users/Me/Music/Take 1.wav"));
    EXPECT_EQ (findFileIgnoringCase (root, "//Users//Me/Music/Take 1.wav"),
               root.getChildFile ("Users/Me/Music/Take 1.wav"));
    EXPECT_EQ (findFileIgnoringCase (root, "/Users/Me/Music/Take 2.wav"), juce::File());
    EXPECT_EQ (findFileIgnoringCase (root, "/UsersMe/Music/Take 1.wav"), juce::File())
        << "names end at a slash";
    // The last argument limits how many folders may be searched. Reaching the file means listing
    // the root, Users, Me and Music, so 3 stops too early and 4 is just enough.
    EXPECT_EQ (findFileIgnoringCase (root, "/Users/Me/Music/Take 1.wav", 3), juce::File())
        << "four folders needed";
    EXPECT_EQ (findFileIgnoringCase (root, "/Users/Me/Music/Take 1.wav", 4),
               root.getChildFile ("Users/Me/Music/Take 1.wav"));

#if ! JUCE_WINDOWS
    // Two folders whose names differ only in case make the text name two files (not on a file
    // system that ignores case, where they are one folder).
    touch (root.getChildFile ("users/Me/Music/Take 1.wav"));
    // One of the two paths matches the text exactly, yet that does not win: with two candidates no
    // file is returned.
    EXPECT_EQ (findFileIgnoringCase (root, "/Users/Me/Music/Take 1.wav"), juce::File());
#endif
}
