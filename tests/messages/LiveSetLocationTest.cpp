/*
 * Checks where a Set's audio is to be kept, working on path text alone. checkLiveSetLocation takes
 * the Set's path, the app's storage folder and a list of Live folders, and answers either with a
 * project folder and its Samples/Imported folder, or with the storage folder and a reason. The
 * later tests cover the text helpers that dig the User Library path out of an XML config, where a
 * failed read gives an empty string rather than an error. The only shared state is the constant
 * storage path, so the tests don't depend on order.
 */
#include "messages/LiveSetLocation.h"

#include <gtest/gtest.h>

using namespace orvantide::messages;

namespace
{
// OrvantideOld, used further down, begins with this same text, so a bare prefix comparison without
// a separator check would take that sibling folder for storage.
const juce::String storage = "C:\\Users\\x\\Music\\Orvantide";

TEST (LiveSetLocation, UnsavedSetStaysInStorage)
{
    // An empty path stands for a Set that was never saved. The media folder falls back to storage,
    // while projectFolder stays empty.
    const auto location = checkLiveSetLocation ({}, storage, {});
    EXPECT_TRUE (location.keepInOwnStorage);
    EXPECT_EQ (location.reason, "The Set has not been saved, so it has no project folder.");
    EXPECT_EQ (location.mediaFolder, storage);
    EXPECT_TRUE (location.projectFolder.isEmpty());
}

TEST (LiveSetLocation, SavedSetUsesItsProjectFolder)
{
    struct Case
    {
        const char *setPath, *projectFolder, *mediaFolder;
    };

    // The project folder is the Set's parent, and the separators in mediaFolder follow the Set's
    // path: backslashes for "C:\...", slashes for "/home/...". A folder called "Temp Project"
    // alone doesn't make a Set temporary.
    for (const auto& c :
         { Case{ "C:\\Users\\x\\Music\\My Song Project\\My Song.als",
                 "C:\\Users\\x\\Music\\My Song Project",
                 "C:\\Users\\x\\Music\\My Song Project\\Samples\\Imported" },
           Case{ "/home/x/Music/My Song Project/My Song.als",
                 "/home/x/Music/My Song Project",
                 "/home/x/Music/My Song Project/Samples/Imported" },
           Case{ "C:\\Users\\x\\Music\\OrvantideOld\\a.als",
                 "C:\\Users\\x\\Music\\OrvantideOld",
                 "C:\\Users\\x\\Music\\OrvantideOld\\Samples\\Imported" },
           Case{ "/x/Temp Project/a.als", "/x/Temp Project", "/x/Temp Project/Samples/Imported" } })
    {
        // The empty entry in the folder list must match nothing. Taken as a prefix it would cover
        // any path, and these saved Sets would all be kept in storage.
        const auto location = checkLiveSetLocation (c.setPath, storage, { "", "D:\\Live Recordings" });
        EXPECT_FALSE (location.keepInOwnStorage) << c.setPath;
        EXPECT_EQ (location.projectFolder, c.projectFolder);
        EXPECT_EQ (location.mediaFolder, c.mediaFolder);
        EXPECT_EQ (location.reason, "The Set is saved, so Live's own reference graph can govern this.");
    }
}

TEST (LiveSetLocation, SetsThatKeepAudioInStorage)
{
    struct Case
    {
        const char *setPath, *reason;
    };

    // One folder ends in a separator and the other doesn't; both have to match the Sets inside
    // them.
    const juce::StringArray liveFolders{ "C:\\Users\\x\\Documents\\Ableton\\User Library\\",
                                         "/home/x/Live Recordings" };

    // A path with no named parent folder, such as "song.als" or "/song.als", counts as unreadable.
    // The folder comparisons ignore case and slash direction for the Windows paths:
    // "c:/users/x/music/orvantide/sets/a.als" is inside storage although that is written with
    // capitals and backslashes.
    for (const auto& c : {
             Case{ "song.als", "The Set's location could not be read." },
             Case{ "/song.als", "The Set's location could not be read." },
             Case{ "c:/users/x/documents/ableton/user library/Sets/a.als",
                   "The Set is in one of Live's own temporary locations." },
             Case{ "C:\\Users\\x\\Documents\\Ableton\\User Library\\a.als",
                   "The Set is in one of Live's own temporary locations." },
             Case{ "/home/x/Live Recordings/a.als", "The Set is in one of Live's own temporary locations." },
             Case{ "C:\\Temp\\Untitled Temp Project\\a.als",
                   "The Set is in one of Live's own temporary locations." },
             Case{ "c:/users/x/music/orvantide/sets/a.als",
                   "The Live source is inside Orvantide's own storage." },
             Case{ "C:\\Users\\X\\Music\\Orvantide\\s\\a.als",
                   "The Live source is inside Orvantide's own storage." },
         })
    {
        const auto location = checkLiveSetLocation (c.setPath, storage, liveFolders);
        EXPECT_TRUE (location.keepInOwnStorage) << c.setPath;
        EXPECT_EQ (location.reason, c.reason) << c.setPath;
        EXPECT_EQ (location.mediaFolder, storage);
    }
}

// The path and name go into the XML as given, so a caller who wants an ampersand must pass it
// already escaped.
juce::String libraryCfg (const juce::String& path, const juce::String& name)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\">\n\t<ContentLibrary>\n"
           "\t\t<UserLibrary>\n\t\t\t<LibraryProject>\n"
           "\t\t\t\t<ProjectPath Value=\""
           + path
           + "\" />\n"
             "\t\t\t\t<ProjectName Value=\""
           + name
           + "\" />\n"
             "\t\t\t</LibraryProject>\n\t\t</UserLibrary>\n\t</ContentLibrary>\n</Ableton>\n";
}

TEST (LiveSetLocation, UserLibraryFromLibraryCfg)
{
    // Exactly one separator joins path and name: a trailing one isn't doubled, and a missing one
    // is added in the path's own style.
    EXPECT_EQ (userLibraryFromLibraryCfgText (libraryCfg ("C:/Users/x/Documents/Ableton/", "User Library")),
               "C:/Users/x/Documents/Ableton/User Library");
    EXPECT_EQ (
        userLibraryFromLibraryCfgText (libraryCfg ("C:\\Users\\x\\Documents\\Ableton", "User Library")),
        "C:\\Users\\x\\Documents\\Ableton\\User Library");
    EXPECT_EQ (userLibraryFromLibraryCfgText (libraryCfg ("/home/x/Ableton", "A &amp; B")),
               "/home/x/Ableton/A & B");

    // Both values must be present and inside a closed UserLibrary element. An empty name, a path
    // outside the element, a missing end tag or a cut-off tag each give an empty result, not half
    // a path.
    EXPECT_EQ (userLibraryFromLibraryCfgText (libraryCfg ("/home/x/Ableton", "")), "");
    EXPECT_EQ (
        userLibraryFromLibraryCfgText ("<Ableton><UserLibrary/><ProjectPath Value=\"/a\" /></Ableton>"), "");
    EXPECT_EQ (userLibraryFromLibraryCfgText (
                   "<UserLibrary><ProjectPath Value=\"/a\" /><ProjectName Value=\"b\" />"),
               "");
    EXPECT_EQ (userLibraryFromLibraryCfgText ("<UserLibrary"), "");
    EXPECT_EQ (userLibraryFromLibraryCfgText ("<Ableton></Ableton>"), "");
}

TEST (LiveSetLocation, XmlValues)
{
    // The last entity must decode just once, to "&lt;". Replacing &amp; before &lt; would decode
    // it twice and leave "<".
    EXPECT_EQ (decodeXmlEntities ("&quot;x&apos; &lt;y&gt; &amp;lt;"), "\"x' <y> &lt;");
    EXPECT_EQ (xmlElementValue ("<ProjectName Value=\"A &amp; B\" />", "ProjectName"), "A & B");
    // The attribute has to sit inside the tag itself, its quote must close, and the tag name must
    // match whole, so ProjectNames is not ProjectName.
    EXPECT_EQ (xmlElementValue ("<ProjectName Other=\"1\"> Value=\"late\"", "ProjectName"), "");
    EXPECT_EQ (xmlElementValue ("<ProjectName Value=\"open", "ProjectName"), "");
    EXPECT_EQ (xmlElementValue ("<ProjectNames Value=\"x\" />", "ProjectName"), "");
}
} // namespace
