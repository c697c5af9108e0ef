/*
 * Checks that a whole chain of missing folders is made with write access for the owner alone,
 * while a folder that was already there keeps its own. The test clears the umask, creates three
 * levels under an existing folder, looks at each one, and then puts a plain file in the way.
 */
#include "platform/NewFolder.h"
#include "support/FileAccess.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace platform = orvantide::platform;
namespace fs = std::filesystem;

namespace
{
fs::path fromUtf8 (const std::string& path) { return fs::path (std::u8string (path.begin(), path.end())); }
} // namespace

TEST (NewFolder, EachFolderMadeForAnotherProgramsFilesIsWritableByItsOwnerAloneWhateverTheUmask)
{
    orvtest::TemporaryFolder folder;
    const auto kept = folder.path() + "/Song Project";
    const auto deepest = kept + "/Samples/Imported/\xc3\xa9t\xc3\xa9";
    ASSERT_TRUE (fs::create_directory (fromUtf8 (kept)));
    using fs::perms;

#if ! defined(_WIN32)
    fs::permissions (fromUtf8 (kept), perms::all); // the user's own folder, as the user left it
#endif

    {
        // With nothing masked, missing write bits can only come from the function itself. The
        // second call shows that existing folders count as success.
        const orvtest::ScopedUmask everythingThrough (0);
        ASSERT_TRUE (platform::createFoldersWritableByOwnerOnly (deepest));
        EXPECT_TRUE (platform::createFoldersWritableByOwnerOnly (deepest)) << "already there";
    }

    for (const auto* made : { "/Samples", "/Samples/Imported", "/Samples/Imported/\xc3\xa9t\xc3\xa9" })
        EXPECT_TRUE (orvtest::isFolderWritableByOwnerOnly (
            juce::File (juce::String::fromUTF8 ((kept + made).c_str()))))
            << made;

#if ! defined(_WIN32)
    EXPECT_EQ (fs::status (fromUtf8 (kept)).permissions(), perms::all)
        << "a folder already there keeps its access";
#endif

    // A file in the way is no folder.
    std::ofstream (fromUtf8 (kept + "/Set.als")) << "set";
    // The file blocks the path as its last part here, and as a parent in the next call.
    EXPECT_FALSE (platform::createFoldersWritableByOwnerOnly (kept + "/Set.als"));
    EXPECT_FALSE (platform::createFoldersWritableByOwnerOnly (kept + "/Set.als/Samples"));
    EXPECT_FALSE (platform::createFoldersWritableByOwnerOnly (""));
}
