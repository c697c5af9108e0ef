/*
 * Tests the creation of files at names that must be free, and the narrowing of a file's write
 * access to its owner. The first test builds a starting state per table row, calls createNewFile
 * and compares outcome, descriptor, bytes and file type with what was there before. The others
 * claim one name twice, or set permission bits and look at them after keepWritableByOwnerOnly or
 * claimNewFile. Outside Windows they also put a link and a FIFO at the path and clear the umask,
 * so that the mode seen is the mode asked for.
 */
#include "platform/NewFile.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform = orvantide::platform;
namespace fs = std::filesystem;

namespace
{
// Going through u8string marks the bytes as UTF-8; a plain std::string would be read in the
// system's narrow encoding on Windows.
fs::path fromUtf8 (const std::string& path) { return fs::path (std::u8string (path.begin(), path.end())); }

// Follows links, and gives an empty string for a file that cannot be opened.
std::string readAll (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll (const fs::path& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are in the file on
    // return. Older content is cut off.
    std::ofstream (path, std::ios::binary) << bytes;
}

bool writeToDescriptor (int descriptor, const std::string& bytes)
{
#if defined(_WIN32)
    const bool ok = ::_write (descriptor, bytes.data(), (unsigned) bytes.size()) == (int) bytes.size();
    return ::_close (descriptor) == 0 && ok;
#else
    const bool ok = ::write (descriptor, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
    // The close stands first in the condition so that it also runs after a failed or short write.
    return ::close (descriptor) == 0 && ok;
#endif
}

/** True when this system lets the test make a link (wine and some Windows setups do not). */
bool makeLink (const fs::path& target, const fs::path& link)
{
    // With an error code, a system that refuses links gives false instead of an exception.
    std::error_code error;
    fs::create_symlink (target, link, error);
    // symlink_status looks at the link itself, so one that leads nowhere still counts as made.
    return ! error && fs::is_symlink (fs::symlink_status (link));
}
} // namespace

TEST (NewFile, TakesOnlyAFreeNameAndLeavesWhateverIsThereAsItWas)
{
    orvtest::TemporaryFolder folder;
    const fs::path root = fromUtf8 (folder.path());
    const auto victim = root / "victim.txt";
    const std::string victimBytes = "the user's own file";

    // Two rows depend on the loop below: the second gets the non-ASCII name by its index, and the
    // one expecting failed is given a path in a folder that is never made.
    const struct
    {
        const char* what;
        std::function<bool (const fs::path&)> prepare; // false: this system cannot make the case
        platform::NewFileOutcome expected;
    } cases[] = {
        { "a free name", [] (const fs::path&) { return true; }, platform::NewFileOutcome::created },
        { "a free name with non-ASCII letters",
          [] (const fs::path&) { return true; },
          platform::NewFileOutcome::created },
        { "an existing file",
          [&] (const fs::path& p)
          {
              writeAll (p, "old bytes");
              return true;
          },
          platform::NewFileOutcome::pathTaken },
        { "a link to another file",
          [&] (const fs::path& p) { return makeLink (victim, p); },
          platform::NewFileOutcome::pathTaken },
        { "a link that leads nowhere",
          [&] (const fs::path& p) { return makeLink (root / "nowhere.txt", p); },
          platform::NewFileOutcome::pathTaken },
        { "a folder",
          [] (const fs::path& p) { return fs::create_directory (p); },
          platform::NewFileOutcome::pathTaken },
        { "a name in a missing folder",
          [] (const fs::path&) { return true; },
          platform::NewFileOutcome::failed },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        // Written afresh for each case, so damage done in one is not reported again in the next.
        writeAll (victim, victimBytes);
        // Row 1 becomes "Gesang äö 1.wav", the letters spelled as UTF-8 bytes; row 3 becomes "case
        // 3.wav".
        const auto name =
            std::string (index == 1 ? "Gesang \xc3\xa4\xc3\xb6 " : "case ") + std::to_string (index) + ".wav";
        // Raised before the possible skip, so the numbers stay in step with the rows.
        ++index;
        const auto utf8Path =
            folder.path() + (c.expected == platform::NewFileOutcome::failed ? "/missing/" : "/") + name;
        const auto path = fromUtf8 (utf8Path);
        if (! c.prepare (path))
        {
            std::printf ("[ skipped  ] %s: this system makes no links\n", c.what);
            continue;
        }
        // The type of the entry itself: with status a link would show as the file it leads to, and
        // its replacement by a plain file would go unseen.
        const auto before = fs::symlink_status (path).type();
        // Only a plain file is read; for a link this would pick up the victim's bytes, which are
        // checked separately.
        const auto beforeBytes =
            fs::is_regular_file (fs::symlink_status (path)) ? readAll (path) : std::string();

        const auto file = platform::createNewFile (utf8Path);

        EXPECT_EQ (file.outcome, c.expected) << c.what;
        EXPECT_EQ (readAll (victim), victimBytes) << c.what;
        // Creating through the link that leads nowhere would have made this file.
        EXPECT_FALSE (fs::exists (root / "nowhere.txt")) << c.what;

        if (c.expected == platform::NewFileOutcome::created)
        {
            ASSERT_GE (file.descriptor, 0) << c.what;
            // The bytes go through the returned descriptor and are read back by path, which shows
            // that both mean the same file.
            EXPECT_TRUE (writeToDescriptor (file.descriptor, "new bytes")) << c.what;
            EXPECT_EQ (readAll (path), "new bytes") << c.what;
        }
        else
        {
            EXPECT_EQ (file.descriptor, -1) << c.what;
            EXPECT_EQ (fs::symlink_status (path).type(), before) << c.what;
            if (before == fs::file_type::regular)
            {
                EXPECT_EQ (readAll (path), beforeBytes) << c.what;
            }
        }
    }
}

TEST (NewFile, AClaimedNameIsAnEmptyFileThatASecondClaimCannotTake)
{
    orvtest::TemporaryFolder folder;
    const auto path = folder.path() + "/claimed.tmp";

    // Only the outcome comes back, no descriptor: the claim consists of the empty file left at the
    // name.
    EXPECT_EQ (platform::claimNewFile (path), platform::NewFileOutcome::created);
    EXPECT_TRUE (fs::is_regular_file (fromUtf8 (path)));
    EXPECT_EQ (fs::file_size (fromUtf8 (path)), 0u);
    // The first claim's own empty file is now what takes the name, so two callers cannot both get
    // it.
    EXPECT_EQ (platform::claimNewFile (path), platform::NewFileOutcome::pathTaken);
    // An empty path counts as failed, not as taken.
    EXPECT_EQ (platform::createNewFile ("").outcome, platform::NewFileOutcome::failed);

    const auto text = platform::describeNewFileFailure (platform::NewFileOutcome::pathTaken, path);
    EXPECT_NE (text.find (path), std::string::npos);
    EXPECT_NE (text.find ("left as it was"), std::string::npos);
}

TEST (NewFile, AFileForAnotherProgramIsWritableByItsOwnerAlone)
{
    orvtest::TemporaryFolder folder;
    const auto path = folder.path() + "/handed.wav";
    const auto file = fromUtf8 (path);
    writeAll (file, "audio");
    using fs::perms;

#if defined(_WIN32)
    fs::permissions (file, perms::owner_write, fs::perm_options::remove); // the read-only attribute
    ASSERT_TRUE (platform::keepWritableByOwnerOnly (path));
    EXPECT_NE (fs::status (file).permissions() & perms::owner_write, perms::none);
#else
    constexpr auto sharedWrite = perms::group_write | perms::others_write;

    // Whatever a umask let through, and the read bits it gave stay.
    for (const auto mode : { perms::all, perms::owner_read | perms::group_read, perms::owner_all })
    {
        // From 0777 both shared write bits must go; from 0440 the owner must gain write while the
        // group keeps read; from 0700 nobody else may gain anything. The execute bits are not
        // compared.
        fs::permissions (file, mode);
        ASSERT_TRUE (platform::keepWritableByOwnerOnly (path));
        const auto now = fs::status (file).permissions();
        EXPECT_EQ (now & sharedWrite, perms::none);
        EXPECT_EQ (now & (perms::owner_read | perms::owner_write), perms::owner_read | perms::owner_write);
        EXPECT_EQ (now & (perms::group_read | perms::others_read),
                   mode & (perms::group_read | perms::others_read));
    }

    // A link at the path is refused, and what it leads to keeps its access.
    const auto link = fromUtf8 (folder.path() + "/link.wav");
    // Wide open first, so a change made through the link would show in the file's mode.
    fs::permissions (file, perms::all);
    fs::create_symlink (file, link);
    EXPECT_FALSE (platform::keepWritableByOwnerOnly (folder.path() + "/link.wav"));
    EXPECT_EQ (fs::status (file).permissions(), perms::all);
#endif

    EXPECT_FALSE (platform::keepWritableByOwnerOnly (folder.path() + "/missing.wav"));
    EXPECT_FALSE (platform::keepWritableByOwnerOnly (folder.path())) << "a folder";
}

#if ! defined(_WIN32)
TEST (NewFile, AFifoAtAHandedFilesNameIsRefusedWithoutWaitingForAWriter)
{
    orvtest::TemporaryFolder folder;
    const auto path = folder.path() + "/handed.wav";
    ASSERT_EQ (::mkfifo (path.c_str(), 0666), 0);
    ::chmod (path.c_str(), 0666); // whatever the umask took

    // Opening a FIFO can block until its other end is opened, so the call runs on a thread of its
    // own and the test can time it.
    auto answer =
        std::async (std::launch::async, [&path] { return platform::keepWritableByOwnerOnly (path); });
    const bool answered = answer.wait_for (std::chrono::seconds (10)) == std::future_status::ready;

    if (! answered)
    {
        // A reader and writer of our own lets the waiting open go, so the test can end.
        const int release = ::open (path.c_str(), O_RDWR | O_NONBLOCK);
        // The thread must be done before the test returns, because the future from std::async
        // waits for it in its destructor.
        answer.wait();
        ::close (release);
    }

    EXPECT_TRUE (answered) << "the call waited for a writer on the FIFO";
    EXPECT_FALSE (answer.get());
    struct stat info
    {
    };
    // lstat does not open the FIFO, so this look cannot block.
    ASSERT_EQ (::lstat (path.c_str(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_EQ (info.st_mode & 0777, 0666u) << "the FIFO's access was changed";
}

TEST (NewFile, AFileForAnotherProgramIsCreatedWritableByItsOwnerAlone)
{
    orvtest::TemporaryFolder folder;
    const auto previous = ::umask (0); // nothing taken: the mode asked for is the mode given
    const auto modeOf = [] (const std::string& path)
    {
        struct stat info
        {
        };
        // If stat fails the result is 07777, which the mask of 0777 can never give, so no expected
        // mode matches it.
        return ::stat (path.c_str(), &info) == 0 ? info.st_mode & 0777 : 07777u;
    };

    const auto usual = folder.path() + "/usual.tmp";
    const auto handed = folder.path() + "/handed.wav";
    const auto usualOutcome = platform::claimNewFile (usual);
    // With no umask the plain claim gives 0666; this one must leave out the write bits of group
    // and others (022), which gives 0644.
    const auto handedOutcome = platform::claimNewFile (handed, platform::NewFileAccess::writableByOwnerOnly);
    ::umask (previous);

    EXPECT_EQ (usualOutcome, platform::NewFileOutcome::created);
    EXPECT_EQ (handedOutcome, platform::NewFileOutcome::created);
    EXPECT_EQ (modeOf (usual), 0666u);
    EXPECT_EQ (modeOf (handed), 0644u);
}
#endif
