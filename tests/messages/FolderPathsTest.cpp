/*
 * Checks the path rules used to tell where a Live Set lies. Paths are compared in a normalised
 * form, so slashes, ASCII letter case and a trailing separator make no difference. On that basis
 * the tests decide whether one folder lies inside another and whether a Set is in a temporary
 * folder, also when it is reached through a symbolic link.
 */
#include "messages/FolderPaths.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::messages;

namespace
{
TEST (FolderPaths, PathsJoinAndCompare)
{
    EXPECT_EQ (joinPath ("C:\\Music", "a.wav"), "C:\\Music\\a.wav");
    // A folder that contains a "/" is joined with "/", even if it has backslashes too.
    EXPECT_EQ (joinPath ("C:/x\\y", "a"), "C:/x\\y/a");
    EXPECT_EQ (joinPath ("/home/me/", "a"), "/home/me/a");
    EXPECT_EQ (joinPath ("", "a"), "");

    // ASCII letters are lowered but the umlaut keeps its case. The literals are split because
    // "\x84B" would be read as one longer hex escape.
    EXPECT_EQ (normalizeFolderPath (juce::String::fromUTF8 ("C:\\Users\\\xc3\x84"
                                                            "B\\")),
               juce::String::fromUTF8 ("c:/users/\xc3\x84"
                                       "b"));
    EXPECT_TRUE (liveSetHasMixedFolders ("C:\\A\\B", "c:/a"));
    // A shared beginning is not enough: the match must end at a folder boundary, so "C:\AB" is not
    // inside "C:\A".
    EXPECT_FALSE (liveSetHasMixedFolders ("C:\\AB", "C:\\A"));
    EXPECT_FALSE (liveSetHasMixedFolders ("C:\\A", "C:\\A\\"));
    EXPECT_FALSE (liveSetHasMixedFolders ("C:\\A\\B", ""));
}

TEST (FolderPaths, LiveTemporaryFolders)
{
    const juce::StringArray temporary{ "C:\\Users\\me\\AppData\\Local\\Ableton\\Live\\Temp" };

    EXPECT_TRUE (checkLiveSetFolder ("c:/users/me/appdata/local/ableton/live/temp/", temporary));
    EXPECT_TRUE (checkLiveSetFolder ("C:\\Users\\me\\AppData\\Local\\Ableton\\Live\\Temp\\Song", temporary));
    EXPECT_FALSE (checkLiveSetFolder ("C:\\Users\\me\\AppData\\Local\\Ableton\\Live\\Temporary", temporary));
    // With no temporary folders listed, the folder's own name decides: it must have something in
    // front of "temp project".
    EXPECT_TRUE (checkLiveSetFolder ("D:\\Sets\\Untitled Temp Project", {}));
    EXPECT_TRUE (checkLiveSetFolder ("D:\\Sets\\a temp project\\", {}));
    EXPECT_FALSE (checkLiveSetFolder ("D:\\Sets\\temp project", {})) << "a name of 12 characters";
    EXPECT_FALSE (checkLiveSetFolder ("D:\\Sets\\My Project", temporary));
}

#if ! JUCE_WINDOWS
TEST (FolderPaths, LiveTemporaryFolderReachedThroughALink)
{
    orvtest::TemporaryFolder folder;
    const auto real = juce::File (folder.path()).getChildFile ("real temp");
    const auto link = juce::File (folder.path()).getChildFile ("link");
    ASSERT_TRUE (real.getChildFile ("Song").createDirectory());
    ASSERT_TRUE (real.createSymbolicLink (link, true));

    // The link is tried on both sides, first in the Set's path and then in the list of temporary
    // folders.
    EXPECT_TRUE (
        checkLiveSetFolder (link.getChildFile ("Song").getFullPathName(), { real.getFullPathName() }));
    EXPECT_TRUE (checkLiveSetFolder (real.getChildFile ("Song/../Song").getFullPathName(),
                                     { link.getFullPathName() }));
    // The parent of a temporary folder does not count as temporary.
    EXPECT_FALSE (
        checkLiveSetFolder (juce::File (folder.path()).getFullPathName(), { real.getFullPathName() }));
}
#endif
} // namespace
