/*
 * Writes real files, folders, links and a FIFO into a temporary folder and reads them back through
 * readRegularFile, comparing the outcome and, for plain files, the bytes. The byte limit is passed
 * with each call. Paths are built as fs::path and go through utf8() on the way, since the reader
 * takes UTF-8 text. Cases that need POSIX file types are built only off Windows; there a skipped
 * test stands in their place.
 */
#include "platform/RegularFileRead.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#if ! defined(_WIN32)
#include <sys/stat.h>
#endif

namespace platform = orvantide::platform;
namespace fs = std::filesystem;
using platform::RegularFileReadOutcome;

namespace
{
std::string utf8 (const fs::path& path)
{
    // u8string() gives std::string in C++17 and std::u8string in C++20; copying by iterators
    // compiles with both.
    const auto text = path.u8string();
    return std::string (text.begin(), text.end());
}

void writeAll (const fs::path& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // reader sees the whole file. Binary mode keeps Windows from turning a newline into two bytes.
    std::ofstream (path, std::ios::binary) << bytes;
}
} // namespace

TEST (RegularFileRead, APlainFileIsReadWholeUpToTheLimitAndNotAtAllBeyondIt)
{
    orvtest::TemporaryFolder folder;
    const fs::path root (folder.path());

    struct Case
    {
        std::size_t size;
        RegularFileReadOutcome outcome;
    };

    // The limit is inclusive: 65536 bytes are read whole and 65537 are refused. An empty file
    // counts as read, not as missing.
    for (const auto& c : { Case{ 0, RegularFileReadOutcome::read },
                           Case{ 100, RegularFileReadOutcome::read },
                           Case{ 65536, RegularFileReadOutcome::read },
                           Case{ 65537, RegularFileReadOutcome::tooLarge },
                           Case{ 3 * 65536, RegularFileReadOutcome::tooLarge } })
    {
        const auto path = root / ("file-" + std::to_string (c.size));
        const std::string bytes (c.size, 'x');
        writeAll (path, bytes);

        const auto read = platform::readRegularFile (utf8 (path), 65536);
        EXPECT_EQ (read.outcome, c.outcome) << c.size;
        // A refused file yields no bytes at all, so a caller never gets the first 65536 bytes of a
        // longer file.
        EXPECT_EQ (read.bytes, c.outcome == RegularFileReadOutcome::read ? bytes : std::string()) << c.size;
    }
}

TEST (RegularFileRead, NothingAtThePathAndAFolderAreNotRead)
{
    orvtest::TemporaryFolder folder;
    const fs::path root (folder.path());

    EXPECT_EQ (platform::readRegularFile (utf8 (root / "absent"), 64).outcome,
               RegularFileReadOutcome::missing);
    // A missing parent folder gives the same outcome as a missing file.
    EXPECT_EQ (platform::readRegularFile (utf8 (root / "absent" / "deeper"), 64).outcome,
               RegularFileReadOutcome::missing);
    EXPECT_EQ (platform::readRegularFile ({}, 64).outcome, RegularFileReadOutcome::missing);
    // The folder does exist, so it is told apart from a missing path.
    EXPECT_EQ (platform::readRegularFile (utf8 (root), 64).outcome, RegularFileReadOutcome::notRegular);

    // The message names the path and the limit passed in; the file's real size is not part of it.
    EXPECT_EQ (
        platform::describeRegularFileRefusal (RegularFileReadOutcome::tooLarge, "/x/Info.plist", 65536),
        "/x/Info.plist is larger than 65536 bytes, so it was not read");
}

#if defined(_WIN32)
TEST (RegularFileRead, FifosDevicesAndLinksAreCheckedOnLinuxOnly)
{
    GTEST_SKIP() << "wine cannot make a FIFO or a link to a device; the Linux build tests them";
}
#else
TEST (RegularFileRead, AFifoADeviceAndLinksToThemAreRefusedWithoutWaiting)
{
    orvtest::TemporaryFolder folder;
    const fs::path root (folder.path());

    // A FIFO with no writer: opening it for reading the usual way would wait for ever.
    const auto fifo = root / "Info.plist";
    ASSERT_EQ (::mkfifo (utf8 (fifo).c_str(), 0600), 0);
    EXPECT_EQ (platform::readRegularFile (utf8 (fifo), 65536).outcome, RegularFileReadOutcome::notRegular);

    // Links are followed to what they name, and that is checked.
    fs::create_symlink (fifo, root / "to-fifo");
    // /dev/zero never reaches an end, so reading it until the end would not stop.
    fs::create_symlink ("/dev/zero", root / "to-zero");
    // The link itself exists but its target does not, and the target decides: the outcome is
    // missing.
    fs::create_symlink (root / "nowhere", root / "dangling");
    writeAll (root / "plain", "<plist/>");
    fs::create_symlink (root / "plain", root / "to-plain");

    EXPECT_EQ (platform::readRegularFile (utf8 (root / "to-fifo"), 65536).outcome,
               RegularFileReadOutcome::notRegular);
    EXPECT_EQ (platform::readRegularFile (utf8 (root / "to-zero"), 65536).outcome,
               RegularFileReadOutcome::notRegular);
    EXPECT_EQ (platform::readRegularFile ("/dev/zero", 65536).outcome, RegularFileReadOutcome::notRegular);
    EXPECT_EQ (platform::readRegularFile (utf8 (root / "dangling"), 65536).outcome,
               RegularFileReadOutcome::missing);

    // A link to a plain file is as good as the file: the 8 bytes of the target come back.
    const auto linked = platform::readRegularFile (utf8 (root / "to-plain"), 65536);
    EXPECT_EQ (linked.outcome, RegularFileReadOutcome::read);
    EXPECT_EQ (linked.bytes, "<plist/>");
}
#endif
