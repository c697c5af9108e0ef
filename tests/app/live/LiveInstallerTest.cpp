/*
 * Lays out a program folder, a User Library, a VST3 folder and a Music folder in a temporary tree,
 * runs the install and removal functions on them, and reads the disk back. The fixture passes
 * every place in through one InstallerPlaces, so a test arranges files first, then calls
 * installLiveDeviceAndScript or removeUserBridgeBundle, then compares folder listings and file
 * texts. The last test uses no fixture: it swaps the home folder instead, because
 * findLiveUserLibrary takes no arguments and looks for Live's preferences there.
 */
#include "app/live/LiveInstaller.h"
#include "../AppTestSupport.h"
#include "live/LiveFiles.h"
#include "records/SessionStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace orvantide::app;
using namespace orvantide::live;
using namespace orvantide::records;

// The installer on places of a test's own: a program folder with or without the Live-side
// files, a User Library, a per-user VST3 folder and a Music folder.

namespace
{
class InstallerTest : public ::testing::Test
{
protected:
    // Members are initialised in the order of declaration, so temp has to stay ahead of root, and
    // root ahead of the folders derived from it.
    orvtest::TemporaryFolder temp;
    juce::File root{ temp.path() };
    juce::File programFolder = root.getChildFile ("program");
    juce::File library = root.getChildFile ("Library/User Library");
    InstallerPlaces places;

    void SetUp() override
    {
        programFolder.createDirectory();
        places.programFile = programFolder.getChildFile ("Orvantide");
        places.programFile.replaceWithText ("program");
        places.deviceSource = programFolder.getChildFile ("Orvantide.amxd");
        // Only the path is set here. Neither the device nor the script exists until a test creates
        // it, so a test that skips shipDeviceAndScript has a program folder without them.
        places.scriptSource = programFolder.getChildFile ("Remote Scripts/orvantide");
        places.userLibrary = [this] { return library; };
        places.perUserVst3Folder = root.getChildFile ("vst3");
        // Worked out again at each call, so the answer follows the folders that exist at that
        // moment. The legacy folder test relies on this when it changes the Music folder between
        // two installs.
        places.dataRoot = [this] { return dataRootInMusicFolder (root.getChildFile ("Music")); };
    }

    void shipDeviceAndScript()
    {
        places.deviceSource.replaceWithText ("device v2");
        // create() also makes the missing parent folders, so the text written next has a folder to
        // go to.
        places.scriptSource.getChildFile ("__init__.py").create();
        places.scriptSource.getChildFile ("__init__.py").replaceWithText ("VERSION = \"1.2.0-br11\"\n");
        // A file one level down shows whether the copy reaches nested folders.
        places.scriptSource.getChildFile ("parts/link.py").create();
    }

    // Lists files and folders by relative path. Contents are not compared, so a test that cares
    // about a file's text has to load it as well.
    juce::StringArray everythingUnder (const juce::File& folder) const
    {
        juce::StringArray paths;
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            paths.add (file.getRelativePathFrom (folder));
        // The file system decides the order of the listing, so it is sorted to make two listings
        // comparable. The sort is case-sensitive: "Other Script" comes before "orvantide" because
        // capitals sort first.
        paths.sort (false);
        return paths;
    }

    juce::File scriptFolder() const { return library.getChildFile ("Remote Scripts"); }
};
} // namespace

TEST_F (InstallerTest, WithoutTheDeviceFileNothingAtAllChanges)
{
    places.scriptSource.getChildFile ("__init__.py").create();
    // An installed script that a replacement would delete. If the script were handled before the
    // device file was checked, this path would be gone from the second listing.
    library.getChildFile ("Remote Scripts/orvantide/old.py").create();
    const auto before = everythingUnder (root);

    EXPECT_FALSE (installLiveDeviceAndScript (places));
    EXPECT_EQ (everythingUnder (root), before);
}

TEST_F (InstallerTest, InstallsTheDeviceAndReplacesTheScriptAsAWhole)
{
    shipDeviceAndScript();
    // Exists only in the installed copy, so it survives if the new script is merely copied over
    // the old one.
    scriptFolder().getChildFile ("orvantide/only-in-the-old-copy.py").create();
    // Differs from the script folder's name only in case. The listing expected below has no
    // "Orvantide", so this copy has to go too, while the unrelated "Other Script" stays.
    scriptFolder().getChildFile ("Orvantide/__init__.py").create();
    scriptFolder().getChildFile ("Other Script/__init__.py").create();
    const auto oldDevice = library.getChildFile ("Presets/Audio Effects/Max Audio Effect/Orvantide.amxd");
    oldDevice.create();
    oldDevice.replaceWithText ("device v1");

    EXPECT_TRUE (installLiveDeviceAndScript (places));

    EXPECT_EQ (oldDevice.loadFileAsString(), "device v2");
    // Comparing the whole listing catches leftovers as well as missing files, which single
    // existence checks would not.
    EXPECT_EQ (everythingUnder (scriptFolder()),
               (juce::StringArray{ "Other Script",
                                   "Other Script/__init__.py",
                                   "orvantide",
                                   "orvantide/__init__.py",
                                   "orvantide/parts",
                                   "orvantide/parts/link.py" }));

    // The test creates no Music folder, so the installer has to make the folders on the way to
    // this file.
    const auto helper = root.getChildFile ("Music/Orvantide/helper-app.txt");
    ASSERT_TRUE (helper.existsAsFile());
    EXPECT_EQ (helper.loadFileAsString(), places.programFile.getFullPathName())
        << "the path alone, no line end";
}

TEST_F (InstallerTest, TheHelperFileGoesToTheLegacyFolderOnlyWhenItIsTheOnlyOne)
{
    shipDeviceAndScript();
    const auto legacy = root.getChildFile ("Music/Quendale");
    // With Quendale alone in the Music folder, the data root is Quendale, and the install must not
    // create Orvantide beside it.
    legacy.createDirectory();

    ASSERT_TRUE (installLiveDeviceAndScript (places));
    EXPECT_TRUE (legacy.getChildFile ("helper-app.txt").existsAsFile());
    EXPECT_FALSE (root.getChildFile ("Music/Orvantide").exists());

    // The first install left this file behind. Without deleting it, the check after the second
    // install could not tell an old file from a new one.
    legacy.getChildFile ("helper-app.txt").deleteFile();
    // Now both folders exist, and the data root moves to Orvantide even though the legacy folder
    // is still there.
    root.getChildFile ("Music/Orvantide").createDirectory();
    ASSERT_TRUE (installLiveDeviceAndScript (places));
    EXPECT_FALSE (legacy.getChildFile ("helper-app.txt").exists());
    EXPECT_TRUE (root.getChildFile ("Music/Orvantide/helper-app.txt").existsAsFile());
}

TEST_F (InstallerTest, NothingOutsideTheUserLibraryIsDeletedThroughALink)
{
    shipDeviceAndScript();
    const auto elsewhere = root.getChildFile ("elsewhere");
    elsewhere.getChildFile ("orvantide/precious.txt").create();
    // symlink() does not create parent folders, so the library has to exist before the link is
    // placed in it.
    library.createDirectory();
    // Remote Scripts itself becomes a link to elsewhere. The path Remote Scripts/orvantide then
    // resolves to elsewhere/orvantide, so deleting the old script by that path would take
    // precious.txt with it.
    ASSERT_EQ (
        ::symlink (elsewhere.getFullPathName().toRawUTF8(), scriptFolder().getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (installLiveDeviceAndScript (places)) << "the device is still installed";
    EXPECT_TRUE (elsewhere.getChildFile ("orvantide/precious.txt").existsAsFile());

    // A link in place of the script folder itself is removed as a link; its target stays.
    scriptFolder().deleteFile();
    // A real folder this time, so that only the orvantide entry inside it is a link.
    scriptFolder().createDirectory();
    ASSERT_EQ (::symlink (elsewhere.getChildFile ("orvantide").getFullPathName().toRawUTF8(),
                          scriptFolder().getChildFile ("orvantide").getFullPathName().toRawUTF8()),
               0);
    EXPECT_TRUE (installLiveDeviceAndScript (places));
    EXPECT_TRUE (elsewhere.getChildFile ("orvantide/precious.txt").existsAsFile());
    // Both checks are needed: the file below would also be found through a link, so the entry must
    // be a real folder that holds the new script.
    EXPECT_FALSE (scriptFolder().getChildFile ("orvantide").isSymbolicLink());
    EXPECT_TRUE (scriptFolder().getChildFile ("orvantide/__init__.py").existsAsFile());
}

TEST_F (InstallerTest, OnlyABundleWithTheBridgeModuleIsRemoved)
{
    const auto bundle = places.perUserVst3Folder.getChildFile ("Orvantide KIVO Bridge.vst3");
    // The bundle folder has the right name but holds no module, so the name alone must not be
    // enough to delete it.
    bundle.getChildFile ("Contents/Resources/moduleinfo.json").create();
    EXPECT_FALSE (removeUserBridgeBundle (places.perUserVst3Folder));
    EXPECT_TRUE (bundle.isDirectory()) << "no module file: left alone";

    // One module path per platform layout. Each is tried on every system, and each pass builds the
    // bundle anew because the pass before removed it whole.
    for (const char* module : { "Contents/x86_64-win/Orvantide KIVO Bridge.vst3",
                                "Contents/arm64x-win/Orvantide KIVO Bridge.vst3",
                                "Contents/MacOS/Orvantide KIVO Bridge",
                                "Contents/x86_64-linux/Orvantide KIVO Bridge.so" })
    {
        bundle.getChildFile (module).create();
        EXPECT_TRUE (removeUserBridgeBundle (places.perUserVst3Folder)) << module;
        EXPECT_FALSE (bundle.exists()) << module;
    }

    // The loop left no bundle behind, so this covers the case where there is nothing to remove.
    EXPECT_FALSE (removeUserBridgeBundle (places.perUserVst3Folder));
}

TEST (LiveUserLibrary, TheNewestLibraryCfgDecidesElseDocuments)
{
    orvtest::TemporaryHome home;
    const juce::File base (home.folder.path());
    const auto documentsLibrary = base.getChildFile ("Documents/Ableton/User Library");
    // No Library.cfg exists yet, and the folder in Documents is returned although the test has not
    // created it.
    EXPECT_EQ (findLiveUserLibrary(), documentsLibrary);

    // Makes the Preferences folder of one Live version and returns its Library.cfg, which the
    // caller still has to write.
    const auto prefs = [&] (const char* version)
    {
        auto folder =
            base.getChildFile (".config/Ableton").getChildFile (version).getChildFile ("Preferences");
        folder.createDirectory();
        return folder.getChildFile ("Library.cfg");
    };
    // The smallest Library.cfg that names a library. The library is the path joined with the name:
    // libraries and "Twelve" give libraries/Twelve.
    const auto cfg = [] (const juce::File& path, const char* name)
    {
        return "<Ableton><UserLibrary><P><ProjectPath Value=\"" + path.getFullPathName()
               + "\"/><ProjectName Value=\"" + juce::String (name) + "\"/></P></UserLibrary></Ableton>";
    };

    const auto libraries = base.getChildFile ("libraries");
    // Only the parent folder is created. The test does not make libraries/Eleven or
    // libraries/Twelve, yet they are accepted, while a missing parent leads to the fallback
    // further down.
    libraries.createDirectory();
    const auto eleven = prefs ("Live 11.3"), twelve = prefs ("Live 12.1");
    eleven.replaceWithText (cfg (libraries, "Eleven"));
    twelve.replaceWithText (cfg (libraries, "Twelve"));

    const auto now = juce::Time::getCurrentTime();
    // The times are set explicitly because two files written one after the other may carry the
    // same time.
    eleven.setLastModificationTime (now - juce::RelativeTime::seconds (60));
    twelve.setLastModificationTime (now);
    EXPECT_EQ (findLiveUserLibrary(), libraries.getChildFile ("Twelve"));

    // Equal times: the one listed first.
    eleven.setLastModificationTime (now);
    // The order of this listing depends on the file system, so the expected library is taken from
    // the same kind of listing instead of a fixed version.
    const auto listed =
        base.getChildFile (".config/Ableton").findChildFiles (juce::File::findDirectories, false, "Live *");
    ASSERT_EQ (listed.size(), 2);
    EXPECT_EQ (findLiveUserLibrary(),
               libraries.getChildFile (listed[0].getFileName() == "Live 11.3" ? "Eleven" : "Twelve"));

    // A newest file that names nothing usable falls back to Documents.
    twelve.replaceWithText (cfg (base.getChildFile ("missing"), "Twelve"));
    // Live 11.3 still names a usable library, but it is older. The result is Documents, so an
    // unusable newest file does not pass the choice on to the next one.
    eleven.setLastModificationTime (now - juce::RelativeTime::seconds (60));
    twelve.setLastModificationTime (now);
    EXPECT_EQ (findLiveUserLibrary(), documentsLibrary);

    // Every place Live's User Library may be, the default first.
    EXPECT_EQ (findLiveLibraryFolders()[0], documentsLibrary.getFullPathName());
    // The list is wider than the single choice above: it includes the library of the older
    // version, which findLiveUserLibrary just passed over.
    EXPECT_TRUE (findLiveLibraryFolders().contains (libraries.getChildFile ("Eleven").getFullPathName()));
}
